// The game source of a commit from a loopback code host, unpacked only inside its
// folder, and the discovery of a project's game copy with the generator's indexes,
// reused while it is ready.
#include "content/native_projects/discovery.hpp"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "content/native_mods/build_log.hpp"
#include "content/native_mods/native_rules.hpp"
#include "content/native_projects/mixins_revision.hpp"
#include "content/native_projects/mixins_tool.hpp"
#include "support/canned_server.hpp"
#include "support/tar_maker.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"

namespace varneth::native_projects {
namespace {

using testing::TarEntry;

// Forty lower-case d's, the shape is_commit_id accepts. The archive's top folder, the download
// path and the manifests' varneth pin are all built from this one value, so they agree.
std::string const s_source_commit(40, 'd');

// Points all three addresses at the loopback server, so archive downloads and the tool
// repository's address, which build_mixins_tool forms from host.web, name that server too.
releases::CodeHost host_of(testing::CannedServer const& server) {
    return releases::CodeHost{server.base_url(), server.base_url(), server.base_url(), {}};
}

// The replace-pass fixture workspace as the code host's archive of the commit has it.
std::string game_archive() {
    // Each entry's path starts with one top folder named after the commit. It is the only folder
    // entry: the loop below adds files alone, so the unpacker has to make the deeper folders from
    // the file paths.
    std::vector<TarEntry> entries{{"varneth-" + s_source_commit + "/", "", TarEntry::Type::Folder, 0755}};
    auto fixture = testing::fixture_folder() / "replace_workspace";
    for (auto const& entry : fs::recursive_directory_iterator(fixture)) {
        if (entry.is_regular_file()) {
            entries.push_back({"varneth-" + s_source_commit + "/" + fs::relative(entry.path(), fixture).generic_string(),
                               base::read_whole_file(entry.path()).value()});
        }
    }
    // The function that the mixin row of the patching test names as its target,
    // varneth_client::entry::start.
    entries.push_back({"varneth-" + s_source_commit + "/crates/varneth-client/src/entry.rs", "fn start() {}\n"});
    // Lists varneth_client::outside as an internal; the first discovery test then looks for the
    // deprecated mark on that function in lib.rs.
    entries.push_back({"varneth-" + s_source_commit + "/crates/varneth-mod-api-gen/internals.txt", "varneth_client::outside\n"});
    // A link that leads out of the archive. The discovery test checks that the finished game copy
    // has no such entry.
    entries.push_back({"varneth-" + s_source_commit + "/link", "", TarEntry::Type::Symlink, 0777, "/etc/passwd"});
    return testing::make_tar(entries);
}

// The cases take turns at one URL and one destination: each round replaces the server's reply,
// unpacks it and compares the outcome. The case that succeeds must stay last, because the checks
// after the loop read the files it leaves behind and request its archive again.
TEST(GameSource, UnpacksOnlyInsideItsFolder) {
    testing::TempRoot root;
    testing::CannedServer server;
    struct Case {
        std::string name;
        std::vector<TarEntry> entries;
        // In bytes. The 2000-byte file breaks the limit of 1000, which the message words as 1 MB.
        // The long-body case gets 4 MiB for a body of 1 MiB, so the path is the only thing it can
        // be refused for.
        std::uint64_t limit;
        std::string expected;  // the top folder's name, or the failure
    };
    std::vector<Case> cases{
        {"climbing", {{"top/", "", TarEntry::Type::Folder, 0755}, {"top/../../x", "x"}}, 1000,
         "The source archive contains a path outside its folder."},
        {"rooted", {{"/etc/x", "x"}}, 1000, "The source archive contains a path outside its folder."},
        {"files only", {{"a.txt", "a"}}, 1000, "The source archive is empty."},
        {"too large", {{"top/", "", TarEntry::Type::Folder, 0755}, {"top/big", std::string(2000, 'b')}}, 1000,
         "The source archive is larger than 1 MB."},
        {"climbing before a long body",
         {{"top/", "", TarEntry::Type::Folder, 0755}, {"top/../../x", "x"}, {"top/big", testing::incompressible_bytes(1 << 20)}}, 4 << 20,
         "The source archive contains a path outside its folder."},
        {"links skipped",
         {{"top/", "", TarEntry::Type::Folder, 0755},
          {"top/a.txt", "a"},
          {"top/out", "", TarEntry::Type::Symlink, 0777, "../../outside"}},
         1000, "top"},
    };
    // Shared by all cases, so a folder left by one failed round would show up in the check of the
    // next.
    auto destination = root.path() / "unpacked";
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        server.reply("/a.tar.gz", testing::make_tar(c.entries));
        auto top = unpack_source_archive(host_of(server), server.base_url() + "/a.tar.gz", destination, c.limit, {});
        // One comparison serves both outcomes: the top folder's name on success, the error text on
        // failure.
        EXPECT_EQ(top ? top->filename().string() : top.error(), c.expected);
        // A refused archive leaves no destination at all, not even the entries that were unpacked
        // before the bad one.
        EXPECT_EQ(fs::exists(destination), c.expected == "top");
    }
    EXPECT_TRUE(fs::is_regular_file(destination / "top/a.txt"));
    // symlink_status looks at the link itself. Following it would prove nothing: its target,
    // outside in the test root, doesn't exist, so a plain exists would be false even with the link
    // unpacked.
    EXPECT_FALSE(fs::exists(fs::symlink_status(destination / "top/out")));
    // Where the climbing entry would land: unpacked/top/../../x is x in the test root.
    EXPECT_FALSE(fs::exists(root.path() / "x"));

    auto missing = server.base_url() + "/missing.tar.gz";
    // No reply was set for this path, so the server answers 404. The destination still holds the
    // last case's files here, and the next check shows that they are gone after the failed
    // download.
    auto absent = unpack_source_archive(host_of(server), missing, destination, 1000, {});
    EXPECT_EQ(absent ? absent->string() : absent.error(), missing + " answered 404");
    EXPECT_FALSE(fs::exists(destination));

    // The archive is still the one that unpacked well in the last round, so the failure can only
    // come from the callback, whose error text comes back unchanged.
    auto stopped = unpack_source_archive(host_of(server), server.base_url() + "/a.tar.gz", destination, 1000,
                                         [] { return Result<void>(fail(std::string("Build cancelled"))); });
    EXPECT_EQ(stopped.error(), "Build cancelled");

    struct Id {
        std::string text;
        bool valid;
    };
    // Exactly 40 characters are needed, and upper-case digits are refused: 39, 41 and forty
    // capital D's all fail.
    for (auto const& id : std::vector<Id>{{s_source_commit, true}, {std::string(40, 'D'), false}, {std::string(39, 'd'), false},
                                          {std::string(41, 'd'), false}}) {
        EXPECT_EQ(is_commit_id(id.text), id.valid) << id.text;
    }
}

// The archive is unpacked while it arrives: its first file is there before the second
// half of the body is sent, and no copy of the archive is left beside the folder.
TEST(GameSource, UnpacksWhileTheArchiveArrives) {
    testing::TempRoot root;
    testing::CannedServer server;
    auto destination = root.path() / "source" / "unpacked";
    // Bytes that don't compress keep the packed body about 2 MiB long, so the small first file
    // lies well inside its first half.
    auto big = testing::incompressible_bytes(2 << 20);
    bool early = false;
    testing::Reply reply{testing::make_tar({{"top/", "", TarEntry::Type::Folder, 0755},
                                            {"top/first.txt", "first"},
                                            {"top/big", big}}),
                         200, {}, true};
    // Runs between the two halves of the body and holds back the second until the first file is
    // seen or the tries run out.
    reply.midway = [&] {
        // The unpacker runs beside the download; give it the time it needs to read the
        // first half, however slow the machine.
        for (int tries = 0; tries < 3000 && !early; ++tries) {
            // 3000 tries 10 ms apart wait about 30 seconds at most. If the file never shows up,
            // early stays false and the check after the download fails instead of the test
            // hanging.
            early = fs::exists(destination / "top" / "first.txt");
            if (!early) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    server.reply("/a.tar.gz", std::move(reply));
    auto top = unpack_source_archive(host_of(server), server.base_url() + "/a.tar.gz", destination,
                                     k_game_source_limit, {});
    ASSERT_TRUE(top) << top.error();
    EXPECT_TRUE(early);
    EXPECT_EQ(base::read_whole_file(*top / "big", 4 << 20).value_or(""), big);
    // A temporary archive would be listed here as a second name next to the unpacked folder.
    std::vector<std::string> beside;
    for (auto const& entry : fs::directory_iterator(root.path() / "source")) {
        beside.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(beside, std::vector<std::string>{"unpacked"});
}

// Walks one project without patching rows through each outcome in turn: refused without trust,
// source not available, copy made, copy reused, catalogue exported. The steps build on each
// other's files, so their order matters.
TEST(Discovery, GameCopyWithIndexesReusedWhileReady) {
    testing::TempRoot root;
    testing::CannedServer server;
    GameSourcePlace place{host_of(server), server.base_url()};
    auto project = root.path() / "mod";
    // The manifest has no mixin, module, bridge or state row, so discovery takes the shared game
    // folder of the revision instead of one under modules.
    root.write(project / "varneth-mod.toml",
               "id = \"demo\"\nname = \"Demo\"\nversion = \"1.0.0\"\napi = \"0.2\"\ncapabilities = []\n"
               "[native]\ngame = \"1\"\nvarneth = \"" + s_source_commit + "\"\nmixins = \"\"\n");
    root.write(project / "Cargo.toml", "[package]\nname = \"demo\"\n");

    // Trust isn't granted yet. The refusal comes before the build lock and the log, which is why
    // the native folder must not exist afterwards.
    auto refused = discover_native_project(project, place);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().rfind("Native mods run inside your game", 0), 0u);
    EXPECT_FALSE(fs::exists(native_mods::native_folder()));

    ASSERT_TRUE(native_mods::require_native_trust(true));
    // The server has no archive yet, so the 404 travels from the download through
    // source_unavailable_text into the full message.
    auto unavailable = discover_native_project(project, place);
    ASSERT_FALSE(unavailable);
    EXPECT_EQ(unavailable.error(), "E_INTERNAL_SOURCE_UNAVAILABLE: internals sync needs the source for " + s_source_commit +
                                       ". It is not cached and could not be downloaded: " + server.base_url() +
                                       "/varneth-labs/varneth/tar.gz/" + s_source_commit + " answered 404");

    server.reply("/varneth-labs/varneth/tar.gz/" + s_source_commit, game_archive());
    {
        // The result owns the build lock. The block ends its life, so the lock is free before the
        // next discovery asks for it.
        auto found = discover_native_project(project, place);
        ASSERT_TRUE(found) << found.error();
        EXPECT_EQ(found->game, native_mods::native_folder() / "internals-sync" / s_source_commit / "game");
        for (auto name : {".discovery-ready", "internals.json", "points.json", "functions.json"}) {
            EXPECT_TRUE(fs::is_regular_file(found->game / name)) << name;
        }
        EXPECT_FALSE(fs::exists(fs::symlink_status(found->game / "link")));
        // The commit's source stays in the cache, marked as just used for its clean-up.
        auto source = native_mods::native_folder() / "source" / s_source_commit;
        EXPECT_EQ(base::read_whole_file(source / ".varneth-revision").value_or(""), s_source_commit);
        EXPECT_TRUE(fs::is_regular_file(source / ".last-used"));
        // The listed internal carries the mark whose warning tells the internals sync a mod uses it.
        auto lib = base::read_whole_file(found->game / "crates/varneth-client/src/lib.rs").value_or("");
        EXPECT_NE(lib.find("#[deprecated(note = \"varneth-internal:fn:varneth_client::outside\")]"), std::string::npos)
            << lib;
    }
    // Clears the requests recorded so far, so an empty list below means that the second call sent
    // none: the ready marker makes it return before the source is fetched.
    server.forget_seen();
    auto again = discover_native_project(project, place);
    ASSERT_TRUE(again) << again.error();
    EXPECT_TRUE(server.seen().empty());

    auto catalog = export_native_catalog(again->game, root.path() / "catalog");
    ASSERT_TRUE(catalog) << catalog.error();
    EXPECT_TRUE(fs::is_regular_file(root.path() / "catalog/internals.json"));
    EXPECT_TRUE(fs::is_regular_file(root.path() / "catalog/points.json"));
    // mkdir refuses a folder that exists, and in the next check one whose parent is missing, since
    // it makes a single level. The expected texts are the system's own for those two errors.
    EXPECT_EQ(export_native_catalog(again->game, root.path() / "catalog").error(), "File exists");
    EXPECT_EQ(export_native_catalog(again->game, root.path() / "none/catalog").error(), "No such file or directory");
}

// The single mixin row makes discovery build a patched copy. The test runs it twice to tell what
// is repeated (applying) from what is kept (the built tool), then checks that a failing tool and a
// bad id do no harm to the finished copy.
TEST(Discovery, AProjectThatPatchesTheGameGetsItsOwnAppliedCopyEachTime) {
    testing::TempRoot root;
    testing::CannedServer server;
    GameSourcePlace place{host_of(server), server.base_url()};
    server.reply("/varneth-labs/varneth/tar.gz/" + s_source_commit, game_archive());
    ASSERT_TRUE(native_mods::require_native_trust(true));
    auto project = root.path() / "mod";
    root.write(project / "varneth-mod.toml",
               "id = \"demo\"\nname = \"Demo\"\nversion = \"1.0.0\"\napi = \"0.2\"\ncapabilities = []\n"
               "[native]\ngame = \"1\"\nvarneth = \"" + s_source_commit + "\"\nmixins = \"\"\n"
               "[[native.mixin]]\nid = \"start\"\ntarget = \"varneth_client::entry::start\"\nkind = \"HEAD\"\n"
               "helper = \"src/helper.rs\"\n");
    root.write(project / "Cargo.toml", "[package]\nname = \"demo\"\nversion = \"1.0.0\"\nedition = \"2024\"\n\n[dependencies]\n"
               "varneth-mod-api = { path = \".varneth/sdk/api/crates/varneth-mod-api\" }\n");
    root.write(project / "src/lib.rs", "pub fn hooks() {}\n");
    root.write(project / "src/helper.rs", "pub fn before_start() {}\n");
    // The pinned toolchain in place, whose stand-in Cargo records its arguments and
    // installs under --root a stand-in tool that records its own and copies the
    // workspace to --out.
    auto toolchain = root.launcher_home() / "rust/1.99.1-x86_64-unknown-linux-gnu";
    root.write(toolchain / ".installed", "");
    // Cargo's script shifts its arguments until --root is first, which makes $2 the tools folder.
    // The single quotes around the printf text leave $3 and $7 to the inner script: in "apply
    // --workspace W --mods M --out O" they are W and O. cp -r makes O a copy of W only while O
    // doesn't exist, which discovery ensures by removing game.new first.
    auto cargo = root.write(
        toolchain / "bin/cargo",
        "#!/bin/bash\necho \"$*\" >> \"" + (root.path() / "cargo-calls").string() + "\"\n"
        "while [ \"$1\" != --root ]; do shift; done\nmkdir -p \"$2/bin\"\n"
        "printf '#!/bin/bash\\necho \"$*\" >> \"$(dirname \"$0\")/../calls\"\\ncp -r \"$3\" \"$7\"\\n' > \"$2/bin/varneth-mixins\"\n"
        "chmod 755 \"$2/bin/varneth-mixins\"\n");
    // The script has to be executable, since discovery starts it as a program.
    fs::permissions(cargo, fs::perms::owner_all);
    // The same 12-digit cut that build_mixins_tool uses to name the tool's folder.
    auto tools = native_mods::native_folder() / "tools" / std::string(k_builtin_mixins_revision).substr(0, 12);

    auto folder = native_mods::native_folder() / "internals-sync" / s_source_commit / "modules" / "demo";
    auto apply = "apply --workspace " + (folder / "mixins.source").string() + " --mods " +
                 (folder / "mixins.incoming").string() + " --out " + (folder / "game.new").string() + "\n";
    {
        auto found = discover_native_project(project, place);
        ASSERT_TRUE(found) << found.error();
        EXPECT_EQ(found->game, folder / "module-game");
        // entry.rs came the whole way: from the archive into mixins.source, through the tool into
        // game.new, and by the rename into module-game.
        for (auto name : {".discovery-ready", "internals.json", "points.json", "crates/varneth-client/src/entry.rs"}) {
            EXPECT_TRUE(fs::is_regular_file(found->game / name)) << name;
        }
        EXPECT_EQ(base::read_whole_file(tools / "calls").value_or(""), apply);
        // The tool of the revision was built once, from its repository at that commit.
        EXPECT_EQ(base::read_whole_file(root.path() / "cargo-calls").value_or(""),
                  "install --locked --git " + server.base_url() + "/varneth-labs/varneth-mixins --rev " +
                      std::string(k_builtin_mixins_revision) + " --root " + tools.string() + " varneth-mixins-cli\n");
        EXPECT_TRUE(fs::exists(tools / ".last-used"));
        EXPECT_TRUE(fs::is_regular_file(folder / "mixins.incoming/demo/varneth-mixin.toml"));
        EXPECT_TRUE(fs::is_regular_file(folder / "mixins.incoming/demo/src/helper.rs"));
        // A patching project never fills the shared copy, which other projects of the same
        // revision may use unpatched.
        EXPECT_FALSE(fs::exists(native_mods::native_folder() / "internals-sync" / s_source_commit / "game"));
    }
    {
        auto again = discover_native_project(project, place);
        ASSERT_TRUE(again) << again.error();
        // The recorded line appears twice: a ready marker doesn't stop a patching project from
        // being applied again.
        EXPECT_EQ(base::read_whole_file(tools / "calls").value_or(""), apply + apply);
        // The first newline is also the last character, so the log still holds a single install.
        EXPECT_EQ(base::read_whole_file(root.path() / "cargo-calls").value_or("").find('\n'),
                  base::read_whole_file(root.path() / "cargo-calls").value_or("").size() - 1)
            << "built only once";
    }

    // A failing tool names the project and leaves the ready copy whole.
    root.write(tools / "bin/varneth-mixins", "#!/bin/bash\necho broken >&2\nexit 3\n");
    // The program file still exists, so it isn't built again and the broken script runs.
    auto failed = discover_native_project(project, place);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().rfind("demo: ", 0), 0u) << failed.error();
    // The old copy is removed only after applying and staging have succeeded, so a failure in the
    // tool never reaches it.
    EXPECT_TRUE(fs::is_regular_file(folder / "module-game/.discovery-ready"));

    // The id names the project's folder, so one that climbs out is refused first.
    auto manifest = base::read_whole_file(project / "varneth-mod.toml").value();
    // Swaps only the first line, the id; the text from the first newline on is kept.
    root.write(project / "varneth-mod.toml", "id = \"../../x\"" + manifest.substr(manifest.find('\n')));
    auto climbing = discover_native_project(project, place);
    ASSERT_FALSE(climbing);
    EXPECT_EQ(climbing.error(), "../../x: a mod id is 1 to 64 characters of a-z, 0-9 and _.");
}

}  // namespace
}  // namespace varneth::native_projects
