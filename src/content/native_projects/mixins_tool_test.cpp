// The pinned mixins tool from a loopback code host: the prebuilt road believes the
// checksum list only through its signature, the source road only a tree matching its
// pinned digest, a revision the launcher doesn't pin is never built, and one tool
// folder serves every project of its revision.
#include "content/native_projects/mixins_tool.hpp"

#include <gtest/gtest.h>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "content/native_mods/build_log.hpp"
#include "mod_package/native/mixins_tool.hpp"
#include "support/canned_server.hpp"
#include "support/fake_sdk_release.hpp"
#include "support/tar_maker.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"

namespace varneth::native_projects {
namespace {

using testing::TarEntry;

constexpr char k_target[] = "x86_64-unknown-linux-gnu";
// Must equal the name the code derives from the target above, as the canned server answers by
// exact path.
constexpr char k_archive[] = "varneth-mixins-x86_64-unknown-linux-gnu.tar.gz";
std::string const s_revision(40, 'e');

// The source as the code host's archive holds it, under its top folder.
std::vector<TarEntry> source_entries(std::string const& code) {
    // The order differs from path order on purpose or not at no cost: the tree digest sorts the
    // files, so it depends on names and bytes alone.
    return {{"varneth-mixins-src/", "", TarEntry::Type::Folder, 0755},
            {"varneth-mixins-src/crates/varneth-mixins-cli/src/main.rs", code},
            {"varneth-mixins-src/Cargo.toml", "[workspace]\n"}};
}

// The removed line has to match main.rs of the pinned tree exactly; a source with any other line
// there makes the patch fail to apply.
constexpr char k_patch[] =
    "--- a/crates/varneth-mixins-cli/src/main.rs\n"
    "+++ b/crates/varneth-mixins-cli/src/main.rs\n"
    "@@ -1 +1 @@\n"
    "-fn main() { wide(); }\n"
    "+fn main() { narrow(); }\n";

// Sets up a temporary root, a canned server acting as code host, and sources that point at it,
// with helpers to publish a release or to provide a Cargo script. Root and server are declared
// before the sources because the constructor needs both to fill them.
struct MixinsFixture {
    testing::TempRoot root;
    testing::CannedServer server;
    MixinsSources sources;

    MixinsFixture() {
        auto keys = releases::parse_release_keys(
            base::read_whole_file(testing::fixture_folder() / "releases" / "release-test-key.pub").value());
        auto host = releases::CodeHost{server.base_url(), server.base_url(), server.base_url(), {}};
        // The pinned digest is that of the "wide" program, so an archive with any other code is
        // refused on the source road.
        sources = MixinsSources{{s_revision, k_patch, tree_digest("fn main() { wide(); }\n")},
                                host,
                                keys,
                                server.base_url() + "/release",
                                server.base_url() + "/source.tar.gz"};
    }

    std::string tree_digest(std::string const& code) {
        auto folder = root.path() / "tree";
        // Clears the folder so files from an earlier call can't enter the digest. What is written
        // next must mirror source_entries without its top folder.
        fs::remove_all(folder);
        root.write(folder / "crates/varneth-mixins-cli/src/main.rs", code);
        root.write(folder / "Cargo.toml", "[workspace]\n");
        return source_tree_digest(folder).value();
    }

    // A release whose archive holds `entries`, listed and signed.
    void release(std::vector<TarEntry> const& entries, std::string const& sums_tail = "") {
        auto archive = testing::make_tar(entries);
        // One line in the usual checksum format, digest, space, star and name. The tail becomes
        // part of the signed text, so even an oversized list carries a matching signature.
        auto sums = base::digest_hex(base::DigestKind::Sha256, archive) + " *" + k_archive + "\n" + sums_tail;
        server.reply("/release/SHA256SUMS", sums);
        server.reply("/release/SHA256SUMS.sig", testing::sign_release_sums(release_tag(), sums));
        server.reply(std::string("/release/") + k_archive, archive);
    }

    std::vector<TarEntry> tool(std::string const& identity) {
        // The mode 0755 matters: without the owner's execute bit the unpacked program would be
        // refused as no executable.
        return {{"bin/", "", TarEntry::Type::Folder, 0755},
                {"bin/varneth-mixins", "#!/bin/sh\n", TarEntry::Type::File, 0755},
                {"identity.txt", identity}};
    }

    // The pin's release, named by 12 digits of the revision and of the patch's digest.
    std::string release_tag() {
        // Put together by hand instead of calling the code under test, so a change of the tag
        // format shows up as a signature that no longer verifies.
        return "mixins-tool-eeeeeeeeeeee-" + base::digest_hex(base::DigestKind::Sha256, k_patch).substr(0, 12);
    }

    std::string identity() { return mod_package::native::tool_identity_text(k_patch, k_target); }

    // A toolchain whose Cargo installs a program under --root, recording its call.
    native_toolchain::RustToolchain toolchain() {
        auto dir = root.path() / "toolchain";
        // The script appends its arguments to a log, skips them up to --root and writes a tiny
        // program under the folder named next. That shows both the exact call and where the result
        // lands.
        root.write(dir / "bin/cargo",
                   "#!/bin/sh\necho \"$@\" >> \"" + (root.path() / "cargo-calls").string() +
                       "\"\nwhile [ \"$1\" != --root ]; do shift; done\nmkdir -p \"$2/bin\"\n"
                       "printf '#!/bin/sh\\n' > \"$2/bin/varneth-mixins\"\nchmod 755 \"$2/bin/varneth-mixins\"\n");
        // The file is run as a program, so it needs the execute permission that plain writing may
        // not give.
        fs::permissions(dir / "bin/cargo", fs::perms::owner_all);
        return native_toolchain::RustToolchain{dir, {k_target, {}}};
    }

    // Empty when the script was not run, since the log file doesn't exist then.
    std::string cargo_calls() { return base::read_whole_file(root.path() / "cargo-calls").value_or(""); }
};

TEST(MixinsTool, PrebuiltRoadChecksEverythingBeforeTheToolIsSeen) {
    MixinsFixture f;
    auto tools = mixins_tools_folder(s_revision, k_patch);
    struct Case {
        std::string name;
        std::function<void()> serve;
        std::string expected;  // "installed", "none" or the failure
    };
    std::string prefix = std::string("The varneth-mixins tool ") + k_archive + " can't be used: ";
    std::string suffix = ". Its release is invalid; report it on the game.";
    // The order matters, because the server keeps its replies from case to case. The two cases
    // without a prebuilt must run before any archive is published, and the good one comes last
    // because it replaces the old bin folder that the others expect to find.
    std::vector<Case> cases{
        {"no release", [&] {}, "none"},
        {"a signed list for other targets only, and no archive for this one",
         [&] {
             std::string sums = std::string(64, 'a') + "  varneth-mixins-other.tar.gz\n";
             f.server.reply("/release/SHA256SUMS", sums);
             f.server.reply("/release/SHA256SUMS.sig", testing::sign_release_sums(f.release_tag(), sums));
         },
         "none"},
        {"identity of another pin", [&] { f.release(f.tool("rev = x\n")); },
         prefix + "it was not built from the source, patch and target this launcher pins" + suffix},
        {"no executable", [&] { f.release({{"identity.txt", f.identity()}}); }, prefix + "it holds no executable" + suffix},
        {"forged signature",
         [&] {
             // Publishes a proper release first and then swaps its signature, so the signature is
             // the single thing wrong.
             f.release(f.tool(f.identity()));
             f.server.reply("/release/SHA256SUMS.sig", testing::sign_release_sums("mixins-other", "x"));
         },
         prefix + "its checksum list is not signed by Varneth's release key" + suffix},
        {"list too large", [&] { f.release(f.tool(f.identity()), std::string(1'048'577, '\n')); },
         prefix + "its checksum list is too large" + suffix},
        {"tampered archive",
         [&] {
             f.release(f.tool(f.identity()));
             // The list and its signature stay those of the original archive; only the served
             // bytes change, so the failure must come from the digest comparison.
             f.server.reply(std::string("/release/") + k_archive, testing::make_tar(f.tool(f.identity() + "x")));
         },
         std::string("The varneth-mixins tool ") + k_archive + " doesn't match its release's checksum. Try again."},
        {"good, with more identity lines", [&] { f.release(f.tool(f.identity() + "built = ci\n")); }, "installed"},
    };
    // A marker in an already installed bin folder. It must survive each refusal and vanish once a
    // new folder takes its place.
    f.root.write(tools / "bin/old", "kept until a tool passes");
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        c.serve();
        auto fetched = fetch_prebuilt_mixins_tool(f.sources, tools, k_target);
        // Folds the three possible endings into one text, so a failure message and a plain outcome
        // are compared the same way.
        std::string outcome = !fetched                               ? fetched.error()
                              : *fetched == PrebuiltTool::Installed ? "installed"
                                                                    : "none";
        EXPECT_EQ(outcome, c.expected);
        // The marker is gone exactly when the tool was installed, which proves that the folder is
        // replaced as a whole and not merged.
        EXPECT_EQ(fs::exists(tools / "bin/old"), c.expected != "installed");
    }
    EXPECT_TRUE(fs::exists(mixins_tool_path(tools)));
    // Nothing of the temporary folders stays.
    for (auto const& entry : fs::directory_iterator(tools)) {
        // Catches a leftover .prebuilt- folder from any of the cases, refused or installed, since
        // they all share this tools folder.
        EXPECT_EQ(entry.path().filename(), "bin");
    }
}

TEST(MixinsTool, SourceRoadPatchesOnlyThePinnedTree) {
    MixinsFixture f;
    auto tools = mixins_tools_folder(s_revision, k_patch);
    struct Case {
        std::string name;
        std::string code;
        std::string expected;  // "" for built
    };
    // The wrong tree goes first, so the good build also shows that a refusal doesn't block a later
    // attempt in the same folder.
    std::vector<Case> cases{
        {"another tree", "fn main() { evil(); }\n",
         "The varneth-mixins source of " + s_revision + " doesn't match its pinned digest, so it was not built."},
        {"built", "fn main() { wide(); }\n", ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        f.server.reply("/source.tar.gz", testing::make_tar(source_entries(c.code)));
        // `announce` is false, so no line about the missing prebuilt is logged.
        auto built = build_mixins_tool_from_source(f.sources, false, k_target, f.toolchain(), tools);
        EXPECT_EQ(built ? "" : built.error(), c.expected);
    }
    // The path given to Cargo is the crate inside the unpacked source, and --root is the tools
    // folder itself, not its bin.
    EXPECT_NE(f.cargo_calls().find("install --locked --path " + (tools / ".source/crates/varneth-mixins-cli").string() +
                                   " --root " + tools.string()),
              std::string::npos);
    EXPECT_FALSE(fs::exists(tools / ".source"));

    // The pinned tree with a patch that no longer applies: no Cargo.
    fs::remove(f.root.path() / "cargo-calls");
    // Swaps the 17 characters "-fn main() { wide" for a line the source doesn't have. The server
    // still sends the good tree and the pinned digest is unchanged, so the digest check passes and
    // the patch is what fails.
    f.sources.pin.patch = std::string(k_patch).replace(std::string(k_patch).find("-fn main() { wide"), 17,
                                                       "-fn main() { gone");
    auto refused = build_mixins_tool_from_source(f.sources, false, k_target, f.toolchain(), tools);
    ASSERT_FALSE(refused);
    // Only the start is compared, because the text after the colon is the patch code's own reason.
    EXPECT_EQ(refused.error().rfind("E_MIXINS_PATCH: tools/mixins/narrow-reference-rule.patch does not apply to "
                                    "varneth-mixins " + s_revision + ": ",
                                    0),
              0u)
        << refused.error();
    // The log was removed above, so an empty text proves that Cargo wasn't started after the patch
    // failed.
    EXPECT_EQ(f.cargo_calls(), "");

    f.sources.pin.patch = k_patch;
    // Without its top folder this entry is "../../escape.rs", which would climb out of the source
    // folder.
    f.server.reply("/source.tar.gz", testing::make_tar({{"top/../../escape.rs", "x"}}));
    auto climbing = build_mixins_tool_from_source(f.sources, false, k_target, f.toolchain(), tools);
    ASSERT_FALSE(climbing);
    // The message shows that the unpacking itself refuses the entry, before the tree digest is
    // compared.
    EXPECT_EQ(climbing.error().rfind("Could not unpack the source: ", 0), 0u) << climbing.error();
    EXPECT_FALSE(fs::exists(f.root.launcher_home() / "native/escape.rs"));
}

}  // namespace
}  // namespace varneth::native_projects
