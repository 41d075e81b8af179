// The SDK cache against a signed SDK release in miniature, served from a loopback
// server or laid out in a folder: what is proved before anything is kept, what a
// second build costs, and what a bad slice leaves.
#include "content/native_sdk/sdk_cache.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"

#include <nlohmann/json.hpp>
#include "content/native_mods/build_log.hpp"
#include "services/i18n/i18n.hpp"
#include "services/i18n/languages.hpp"
#include "support/canned_server.hpp"
#include "support/fake_sdk_release.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"

namespace varneth::native_sdk {
namespace {

using Kind = ModToolsError::Kind;

// The fixture key takes the place of the built-in release keys, so the places built below accept
// what the fake release signs.
std::vector<releases::ReleaseKey> test_keys() {
    return releases::parse_release_keys(
        base::read_whole_file(testing::fixture_folder() / "releases" / "release-test-key.pub").value());
}

// The temporary root is declared first, so it is set up before the server and the release and is
// destroyed after both.
struct SdkFixture {
    testing::TempRoot root;
    testing::CannedServer server;
    testing::FakeSdkRelease release;

    // Source and code host lead to the same loopback server, and the host's other two addresses go
    // to a port where nothing answers. A request sent to the wrong address therefore fails instead
    // of leaving the computer.
    SdkPlace served() const {
        return SdkPlace{native_mods::SdkSourceUrl{server.base_url()},
                        releases::CodeHost{"http://127.0.0.1:9", server.base_url(), "http://127.0.0.1:9", {}}, test_keys()};
    }
    // The release is written out at the moment of the call, so a test has to change and seal it
    // first. The empty braces build a blank code host instead of CodeHost::standard(), which
    // SdkPlace would otherwise default to.
    SdkPlace folder() {
        release.write_to(root.path() / "sdk-folder");
        return SdkPlace{native_mods::SdkSourceFolder{root.path() / "sdk-folder"}, {}, test_keys()};
    }
    fs::path cached_index() const { return sdk_cache_root() / release.commit() / "sdk.json"; }
};

// Success reads as "ok", so one EXPECT_EQ can demand it and print the error's own text when it
// fails.
std::string failure_of(ModToolsResult<SdkDescription> const& result) {
    return result ? "ok" : mod_tools_error_text(result.error());
}

// Fetches once from the server, then again from a place that has neither a reachable source nor a
// key, so the second answer can come only from the cached file.
TEST(SdkCache, TheIndexIsProvedThenCachedAndReadOffline) {
    SdkFixture f;
    f.release.serve(f.server);
    auto fetched = fetch_sdk_description(f.served(), f.release.commit());
    ASSERT_TRUE(fetched) << mod_tools_error_text(fetched.error());
    // Compared byte for byte because index_sha256 is taken over the file's bytes: a copy written
    // out in another layout would hold the same facts under another digest.
    EXPECT_EQ(base::read_whole_file(f.cached_index()).value(), f.release.files()["sdk.json"]);
    EXPECT_EQ(fetched->written.rust, "1.99.1");

    // With the server gone the cached copy is the answer.
    SdkPlace gone{native_mods::SdkSourceUrl{"http://127.0.0.1:9"}, {"http://127.0.0.1:9", "http://127.0.0.1:9", "http://127.0.0.1:9", {}}, {}};
    // The key list of this place is empty as well, so a cached index has to be accepted without
    // proving its signature again.
    auto offline = fetch_sdk_description(gone, f.release.commit());
    ASSERT_TRUE(offline) << mod_tools_error_text(offline.error());
    EXPECT_EQ(offline->index_sha256, fetched->index_sha256);
}

// Each row spoils the release in one way and names the error kind it must give. Rows that call
// seal() renew the signed list after their change, so they get past the signature and fail at a
// later check. The tampered index is left unsealed and stops at the signature.
TEST(SdkCache, NothingIsKeptThatFailedItsChecks) {
    struct Case {
        std::string name;
        std::function<void(testing::FakeSdkRelease&)> change;
        Kind kind;
        std::string detail;
    };
    // Forty lower-case characters, the form of a build id; the same length in upper case is
    // refused further down.
    std::string const commit(40, 'c');
    std::vector<Case> cases{
        {"no signature", [](auto& r) { r.files().erase("SHA256SUMS.sig"); }, Kind::FailedSafetyCheck, ""},
        {"tampered index", [](auto& r) { r.files()["sdk.json"] += " "; }, Kind::FailedSafetyCheck, ""},
        {"too large", [](auto& r) {
             // The padding alone is one byte over the limit of 1,048,576, whatever the rest of the
             // index adds.
             r.index()["padding"] = std::string(1'048'577, ' ');
             // Sealed again so that the signed list matches the oversized index; otherwise the row
             // would fail its signature and not its size.
             r.seal();
         }, Kind::Refused, "sdk.json is larger than 2 MB"},
        {"older Rust", [](auto& r) { r.index()["toolchain"]["rust"] = "1.99.0"; r.seal(); }, Kind::TooOld, "1.99.0"},
        {"newer Rust", [](auto& r) { r.index()["toolchain"]["rust"] = "1.100.0"; r.seal(); }, Kind::NeedsNewerLauncher,
         "Rust 1.100.0"},
        {"newer format", [](auto& r) { r.index()["package_format"] = 7; r.seal(); }, Kind::NeedsNewerLauncher,
         "package format 7"},
        {"not published", [](auto& r) { r.files().clear(); }, Kind::NotReady, ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each row keeps one row's changes to the release out of the next.
        SdkFixture f;
        c.change(f.release);
        auto fetched = fetch_sdk_description(f.folder(), commit);
        ASSERT_FALSE(fetched);
        EXPECT_EQ(fetched.error().kind, c.kind) << mod_tools_error_text(fetched.error());
        // An empty detail means that the row fixes only the error kind.
        if (!c.detail.empty()) {
            EXPECT_EQ(fetched.error().detail, c.detail);
        }
        EXPECT_FALSE(fs::exists(f.cached_index()));
    }

    SdkFixture f;
    // The length is right but the letters are upper case, and the refusal quotes the id as it was
    // given.
    EXPECT_EQ(fetch_sdk_description(f.folder(), std::string(40, 'C')).error().detail,
              std::string(40, 'C') + " is not a build id");
    // Exactly the cap is read.
    f.release.index()["padding"] = "";
    // Sealed once with empty padding to measure the index with the padding's key and quotes
    // already in it. Each space then adds one byte: an index of 900 bytes would get 1,047,676
    // spaces and end at exactly 1,048,576.
    f.release.seal();
    std::size_t size = f.release.files()["sdk.json"].size();
    f.release.index()["padding"] = std::string(1'048'576 - size, ' ');
    f.release.seal();
    // Guards the sum above, since a size that was off would make the next check say nothing about
    // the limit.
    ASSERT_EQ(f.release.files()["sdk.json"].size(), 1'048'576u);
    EXPECT_EQ(failure_of(fetch_sdk_description(f.folder(), commit)), "ok");
}

// One story in steps, each resting on the folders the step before it left: install, repeat,
// respell the stamp, falsify it, add a file, then the surface.
TEST(SdkCache, SlicesInstallOnceAndStayUntilTheyChange) {
    SdkFixture f;
    f.release.serve(f.server);
    auto description = fetch_sdk_description(f.served(), f.release.commit()).value();
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
    auto record = [&](std::uint64_t done, std::uint64_t total) { reports.emplace_back(done, total); };
    // The cancel check is an empty function here, and later installs pass an empty progress
    // callback too; an install must work without either.
    auto installed = install_sdk_build(description, f.served(), SdkRoute::Api, SdkSide::Client, record, {});
    ASSERT_TRUE(installed) << mod_tools_error_text(installed.error());
    EXPECT_EQ(base::read_whole_file(installed->runtime / "lib/libvarneth_runtime.so").value(), "runtime");
    EXPECT_TRUE(fs::is_regular_file(installed->api / "lib/libmod_api.so"));
    // The Api route installs the runtime and api slices only.
    EXPECT_FALSE(fs::exists(installed->engine));
    EXPECT_TRUE(slice_is_current(description.index_sha256, "api-x86_64-unknown-linux-gnu.tar.xz", installed->api));
    // The cache clean-up sees the game build's slices as just used.
    EXPECT_TRUE(fs::is_regular_file(installed->runtime.parent_path() / ".last-used"));
    // Progress counts the bytes of the archives as downloaded, not of the files unpacked from
    // them. Archives of 300 and 200 bytes would give a first report of 0 of 500 and a last one of
    // 500 of 500.
    std::uint64_t total = f.release.files()["runtime-x86_64-unknown-linux-gnu.tar.xz"].size() +
                          f.release.files()["api-x86_64-unknown-linux-gnu.tar.xz"].size();
    EXPECT_EQ(reports.front(), std::make_pair(std::uint64_t{0}, total));
    EXPECT_EQ(reports.back(), std::make_pair(total, total));
    // The slices share this folder with their stamps, and no partly loaded archive may stay behind
    // among them.
    for (auto const& entry : fs::directory_iterator(installed->runtime.parent_path())) {
        EXPECT_FALSE(entry.path().string().ends_with(".download")) << entry.path();
    }

    // A repeat install asks for nothing and reports 0 of 0.
    f.server.forget_seen();
    // Cleared so that the comparison below sees the repeat's reports alone: both slices are
    // current, nothing counts towards the total, and a single report of 0 of 0 is left.
    reports.clear();
    ASSERT_TRUE(install_sdk_build(description, f.served(), SdkRoute::Api, SdkSide::Client, record, {}));
    EXPECT_TRUE(f.server.seen().empty());
    EXPECT_EQ(reports, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 0}}));

    // The stamp is read as a record, so another spelling of the same facts still holds,
    // and a listed size that differs from the disk's does not.
    auto stamp_path = installed->api.parent_path() / "api.stamp";
    // The stamp lies beside the slice folder and not inside it, so it is not among the files it
    // lists.
    auto stamp = read_slice_stamp(base::read_whole_file(stamp_path).value()).value();
    nlohmann::ordered_json files(stamp.files);
    // The stamp is an array of the files, the index digest and the asset name, in that order.
    // Indenting it changes its bytes but none of its facts.
    ASSERT_TRUE(base::write_file_atomic(stamp_path, nlohmann::ordered_json::array({files, stamp.index, stamp.asset}).dump(2)));
    EXPECT_TRUE(slice_is_current(description.index_sha256, "api-x86_64-unknown-linux-gnu.tar.xz", installed->api));
    // One byte more than the file on disk has, which is enough to make the slice stale.
    files["lib/libmod_api.so"] = files["lib/libmod_api.so"].get<std::uint64_t>() + 1;
    ASSERT_TRUE(base::write_file_atomic(stamp_path, nlohmann::ordered_json::array({files, stamp.index, stamp.asset}).dump()));
    EXPECT_FALSE(slice_is_current(description.index_sha256, "api-x86_64-unknown-linux-gnu.tar.xz", installed->api));
    // Installing again replaces the false stamp with one that matches.
    ASSERT_TRUE(install_sdk_build(description, f.served(), SdkRoute::Api, SdkSide::Client, {}, {}));
    EXPECT_TRUE(slice_is_current(description.index_sha256, "api-x86_64-unknown-linux-gnu.tar.xz", installed->api));

    // A file added after the stamp makes the slice stale, and it is unpacked again.
    f.root.write(fs::relative(installed->api / "extra", f.root.path()), "x");
    EXPECT_FALSE(slice_is_current(description.index_sha256, "api-x86_64-unknown-linux-gnu.tar.xz", installed->api));
    // The stale folder has to be replaced, not unpacked over, or the extra file would survive and
    // keep the slice stale.
    ASSERT_TRUE(install_sdk_build(description, f.served(), SdkRoute::Api, SdkSide::Client, {}, {}));
    EXPECT_FALSE(fs::exists(installed->api / "extra"));

    auto server_side = install_sdk_build(description, f.served(), SdkRoute::Engine, SdkSide::Server, {}, {});
    ASSERT_FALSE(server_side);
    EXPECT_EQ(server_side.error().kind, Kind::NoGamePackage);

    // The first call fetches the surface and keeps it; after the request list is cleared, the
    // second must return the same text without asking the server.
    EXPECT_EQ(sdk_surface(description, f.served()).value(), f.release.files()["surface.json"]);
    f.server.forget_seen();
    EXPECT_EQ(sdk_surface(description, f.served()).value(), f.release.files()["surface.json"]);
    EXPECT_TRUE(f.server.seen().empty());
}

TEST(SdkCache, ASurfaceOfAnotherSchemaIsRefused) {
    SdkFixture f;
    // The surface is swapped before sealing, so the description fetched below belongs to this
    // release. The schema number is then what gets the surface refused.
    f.release.files()["surface.json"] = R"({"schema": 3})";
    f.release.seal();
    f.release.serve(f.server);
    auto description = fetch_sdk_description(f.served(), f.release.commit()).value();
    auto surface = sdk_surface(description, f.served());
    ASSERT_FALSE(surface);
    EXPECT_EQ(surface.error().kind, Kind::Refused);
    EXPECT_NE(mod_tools_error_text(surface.error()).find("surface schema 3, this tool reads 2"), std::string::npos)
        << mod_tools_error_text(surface.error());
}

// A link inside an archive must fail the whole slice and leave neither its folder nor its stamp,
// so that a later install can't take the remains for a finished slice.
TEST(SdkCache, ASliceWithALinkIsRefusedAndNotStamped) {
    SdkFixture f;
    // The slice's only entry is a link that points out of the folder it would be unpacked into.
    f.release.set_slice("runtime", {{"lib/escape", "", testing::TarEntry::Type::Symlink, 0777, "/etc/passwd"}});
    f.release.seal();
    auto place = f.folder();
    auto description = fetch_sdk_description(place, f.release.commit()).value();
    auto installed = install_sdk_build(description, place, SdkRoute::Api, SdkSide::Client, {}, {});
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().kind, Kind::Refused);
    // Spelled out by hand: commit and target, without the -server ending because this is a client
    // install.
    fs::path prebuilt = native_mods::native_folder() / "prebuilt" / (f.release.commit() + "-x86_64-unknown-linux-gnu");
    EXPECT_FALSE(fs::exists(prebuilt / "runtime.stamp"));
    EXPECT_FALSE(fs::exists(prebuilt / "runtime"));

    // The walk that decides a stamp refuses what is neither file nor folder.
    fs::create_directories(f.root.path() / "slice");
    // The link leads to a plain file, so a walk that followed links would let it pass.
    fs::create_symlink("/etc/passwd", f.root.path() / "slice/link");
    EXPECT_EQ(list_slice_files(f.root.path() / "slice").error(),
              (f.root.path() / "slice").string() + " holds something other than files and folders");
}

TEST(SdkCache, AnOfflineOrMissingSliceIsToldApartInEveryLanguage) {
    SdkFixture f;
    f.release.serve(f.server);
    auto description = fetch_sdk_description(f.served(), f.release.commit()).value();
    // Nothing is installed yet, so both archives count towards the size the offline error reports.
    std::uint64_t total = f.release.files()["runtime-x86_64-unknown-linux-gnu.tar.xz"].size() +
                          f.release.files()["api-x86_64-unknown-linux-gnu.tar.xz"].size();
    // The slices from a source nothing answers at, and from one that has none of them.
    SdkPlace offline = f.served();
    offline.source = native_mods::SdkSourceUrl{"http://127.0.0.1:9"};
    // The wait does nothing, so pauses between attempts don't slow the test.
    offline.code_host.wait = [](std::chrono::seconds) {};
    // This server is given no replies, so it answers but has none of the slices.
    testing::CannedServer empty;
    SdkPlace missing = f.served();
    missing.source = native_mods::SdkSourceUrl{empty.base_url()};
    for (auto code : {"en", "de", "fr", "ru"}) {
        SCOPED_TRACE(code);
        i18n::set_language(i18n::language_from_code(code));
        auto unreachable = install_sdk_build(description, offline, SdkRoute::Api, SdkSide::Client, {}, {});
        auto absent = install_sdk_build(description, missing, SdkRoute::Api, SdkSide::Client, {}, {});
        // English is restored before the assertions, because a failed ASSERT leaves the test at
        // once and would hand the last language on to later tests.
        i18n::set_language(i18n::english);
        ASSERT_FALSE(unreachable);
        EXPECT_EQ(unreachable.error().kind, Kind::Offline);
        EXPECT_EQ(unreachable.error().size, std::optional<std::uint64_t>(total));
        ASSERT_FALSE(absent);
        EXPECT_EQ(absent.error().kind, Kind::Refused);
        // The player is told which archive is missing, and the check below makes sure that the
        // bare HTTP status stays out of the text.
        EXPECT_NE(mod_tools_error_text(absent.error()).find("runtime-x86_64-unknown-linux-gnu.tar.xz"), std::string::npos)
            << mod_tools_error_text(absent.error());
        EXPECT_EQ(mod_tools_error_text(absent.error()).find("404"), std::string::npos) << mod_tools_error_text(absent.error());
    }
}

TEST(SdkCache, SlicesAreNeverUnpackedThroughALinkInTheNativeFolder) {
    SdkFixture f;
    f.release.serve(f.server);
    auto description = fetch_sdk_description(f.served(), f.release.commit()).value();
    // The prebuilt folder stands behind a link to a folder elsewhere.
    auto elsewhere = f.root.path() / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directories(native_mods::native_folder());
    // Set up only after the description was fetched, because that step keeps its files under
    // native/sdk and has to succeed first.
    fs::create_directory_symlink(elsewhere, native_mods::native_folder() / "prebuilt");
    // Drops the index requests, so the empty list at the end speaks for the install alone.
    f.server.forget_seen();
    auto installed = install_sdk_build(description, f.served(), SdkRoute::Api, SdkSide::Client, {}, {});
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().kind, Kind::CouldNotKeep);
    EXPECT_NE(mod_tools_error_text(installed.error()).find((native_mods::native_folder() / "prebuilt").string()),
              std::string::npos)
        << mod_tools_error_text(installed.error());
    // Nothing was fetched or written through the link.
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_TRUE(f.server.seen().empty());
}

TEST(SdkCache, AnIndexIsNeverKeptWhereTheCacheFolderIsNoRealFolder) {
    struct Case {
        std::string name;
        // Returns nothing so that a row may use ASSERT_TRUE, which on failure leaves only this
        // function and not the test.
        std::function<void(fs::path const& sdk, fs::path const& elsewhere)> place;
    };
    std::vector<Case> cases{
        {"a link", [](auto const& sdk, auto const& elsewhere) { fs::create_directory_symlink(elsewhere, sdk); }},
        {"a file", [](auto const& sdk, auto const&) { ASSERT_TRUE(base::write_file_atomic(sdk, "")); }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        SdkFixture f;
        auto elsewhere = f.root.path() / "elsewhere";
        fs::create_directories(elsewhere);
        // Makes the parent folder but not the cache folder, whose name the row's link or file is
        // about to take.
        fs::create_directories(native_mods::native_folder());
        c.place(sdk_cache_root(), elsewhere);
        auto fetched = fetch_sdk_description(f.folder(), f.release.commit());
        ASSERT_FALSE(fetched);
        EXPECT_EQ(fetched.error().kind, Kind::CouldNotKeep);
        // Told in the cache's own words, naming the folder that stands in the way.
        EXPECT_NE(failure_of(fetched).find(sdk_cache_root().string()), std::string::npos) << failure_of(fetched);
        // This matters for the link, where a write would land in the other folder; the file row
        // never touches it.
        EXPECT_TRUE(fs::is_empty(elsewhere));
    }
}

TEST(SdkCache, AVersionLeadsToItsBuildThroughItsSignedIndex) {
    SdkFixture f;
    // Takes the tag in the download path apart from the name the signature is made for, because
    // the two differ for a dated Nightly.
    auto publish = [&](std::string const& tag, std::string const& signature_name, std::string const& sig_file) {
        for (auto const& name : {"sdk.json", "SHA256SUMS"}) {
            f.server.reply("/" + tag + "/" + name, f.release.files()[name]);
        }
        f.server.reply("/" + tag + "/" + sig_file, testing::sign_release_sums(signature_name, f.release.files()["SHA256SUMS"]));
    };
    publish("v0.2.99", "v0.2.99", "SHA256SUMS.sig");
    EXPECT_EQ(sdk_build_of_version(f.served(), "v0.2.99").value(), f.release.commit());
    f.server.forget_seen();
    // The second look-up must find the commit that the first one kept, without a request.
    EXPECT_EQ(sdk_build_of_version(f.served(), "v0.2.99").value(), f.release.commit());
    EXPECT_TRUE(f.server.seen().empty());

    // The rolling Nightly has moved on to another build; the dated release is tried next.
    std::string nightly = "nightly-2026-10-15-" + f.release.commit().substr(0, 7);
    // Only the index is served under the rolling tag, with no checksum list or signature beside
    // it, so the look-up has to go on to the dated tag.
    f.server.reply("/nightly/sdk.json", f.release.files()["sdk.json"]);
    // The dated tag leaves off the seven commit characters, while the signature is made for the
    // full version name and lies in SHA256SUMS.v2.sig.
    publish("nightly-2026-10-15", nightly, "SHA256SUMS.v2.sig");
    EXPECT_EQ(sdk_build_of_version(f.served(), nightly).value(), f.release.commit());

    // No reply is set for this version, so it counts as not ready yet and not as a failed check.
    auto missing = sdk_build_of_version(f.served(), "v0.3.0");
    EXPECT_EQ(missing.error().kind, Kind::NotReady);
    EXPECT_EQ(mod_tools_error_text(missing.error()),
              "The mod tools for v0.3.0 aren't ready yet. Pick another version, or try again later.");
    // A version becomes a file name under native/sdk/versions, so one with path steps would reach
    // some other entry and is refused by name.
    for (std::string_view version : {"v0.2.99/../x", "..", "."}) {
        EXPECT_EQ(sdk_build_of_version(f.served(), version).error().detail,
                  std::string(version) + " is not a game version");
    }
}

}  // namespace
}  // namespace varneth::native_sdk
