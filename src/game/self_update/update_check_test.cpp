/*
 * Tests which game and launcher updates are offered, partly on the plain decision functions and
 * partly on whole checks against a fake code host. Many tests are tables whose rows pair releases,
 * versions or paths with the expected answer, where an empty optional means that nothing is
 * offered. The tests of whole checks build a CheckFixture, set the host's replies before the call
 * that reads them, and then look at the result or at the requests the host received. Tests that
 * need files, a home folder or environment variables hold a TempRoot while they run.
 */
#include "game/self_update/update_check.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "game/versions/installed_versions.hpp"
#include "support/fake_code_host.hpp"
#include "base/files.hpp"
#include "support/temp_root.hpp"

namespace varneth::self_update {
namespace {

using Json = nlohmann::ordered_json;
using test::FakeCodeHost;
using test::Reply;

using test::k_list;

ReleaseRecord record(std::string tag, bool with_asset) {
    ReleaseRecord made;
    made.tag = std::move(tag);
    if (with_asset) {
        // The URL is built from made.tag because the parameter has been moved from by now.
        made.asset = release_selection::ReleaseAsset{"https://example.invalid/" + made.tag, 10};
    }
    return made;
}

// Builds one release in the JSON shape of the code host's API. The assets carry only a name and a
// size, so a download URL in a result can't have been copied from here. An empty title falls back
// to the tag.
Json release_json(std::string const& tag, std::vector<std::string> const& assets,
                  std::string const& title = "") {
    Json release = {{"tag_name", tag},
                    {"name", title.empty() ? tag : title},
                    {"body", ""},
                    {"draft", false},
                    {"prerelease", false},
                    {"published_at", "2026-10-12T10:00:00Z"},
                    {"assets", Json::array()}};
    for (auto const& name : assets) {
        release["assets"].push_back({{"name", name}, {"size", 100}});
    }
    return release;
}

// Marks a version as installed by putting an `.installed` file into its version folder. A failed
// ASSERT in here ends only this helper and not the calling test, though the test is still marked
// as failed.
void install(std::string const& name) {
    ASSERT_TRUE(base::create_folders(versions::version_dir(name)));
    ASSERT_TRUE(base::write_file_atomic(versions::version_dir(name) / ".installed", ""));
}

TEST(UpdateCheck, GameUpdateLooksAtTheNewestReleaseWithAnArchiveOnly) {
    struct Case {
        char const* name;
        std::vector<ReleaseRecord> records;
        std::vector<std::string> installed;
        std::optional<std::string> offered;
    };
    for (auto const& each : std::vector<Case>{
             {"nothing installed", {record("v2.0.0", true), record("v1.0.0", true)}, {}, "v2.0.0"},
             {"newest installed, older not",
              {record("v2.0.0", true), record("v1.0.0", true)},
              {"v2.0.0"},
              {}},
             {"older installed", {record("v2.0.0", true)}, {"v1.0.0"}, "v2.0.0"},
             {"newest has no archive",
              {record("v3.0.0", false), record("v2.0.0", true)},
              {"v1.0.0"},
              "v2.0.0"},
             {"no archive anywhere", {record("v2.0.0", false)}, {}, {}},
             {"a newer Nightly installed", {record("v2.0.0", true)}, {"nightly-2026-10-12"}, {}},
             {"an older Nightly of the list installed",
              {record("nightly-2026-10-12-abcdef1", true)},
              {"nightly-2026-10-01-1234567"},
              "nightly-2026-10-12-abcdef1"},
         }) {
        SCOPED_TRACE(each.name);
        auto offered = newest_uninstalled_release(each.records, each.installed);
        // Both sides become an optional tag, so one comparison covers the wrong tag, a missing
        // offer and an unwanted offer.
        EXPECT_EQ(offered ? std::optional<std::string>(offered->tag) : std::nullopt, each.offered);
    }
}

TEST(UpdateCheck, LauncherUpdateComparesTheFirstReleaseWithAFileToThisBuild) {
    // The rows below are written around this version: 0.2.109 is newer, 0.2.108 the same and
    // 0.2.107 older. When the launcher's version changes, this assertion stops the test before the
    // rows give misleading failures, and the tags have to move along with it.
    ASSERT_EQ(launcher_version(), "0.2.108");
    struct Case {
        char const* name;
        std::vector<ReleaseRecord> records;
        std::optional<std::string> offered;
    };
    // The search stops at the first release with a file, whatever follows it. In the row with
    // 0.2.107 before 0.2.109, the first one is older than this build, so nothing is offered
    // although the second would be newer.
    for (auto const& each : std::vector<Case>{
             {"newer", {record("launcher@0.2.109", true)}, "launcher@0.2.109"},
             {"the same", {record("launcher@0.2.108", true)}, {}},
             {"newest without a file is passed over",
              {record("launcher@0.2.111", false), record("launcher@0.2.110", true)},
              "launcher@0.2.110"},
             {"only the first with a file counts",
              {record("launcher@0.2.107", true), record("launcher@0.2.109", true)},
              {}},
             {"the loose launcher-v form orders below every strict tag",
              {record("launcher-v9.0.0", true)},
              {}},
         }) {
        SCOPED_TRACE(each.name);
        auto offered = launcher_update_of(each.records);
        EXPECT_EQ(offered ? std::optional<std::string>(offered->tag) : std::nullopt, each.offered);
    }
}

TEST(UpdateCheck, LauncherVersionsCompareAsLauncherTags) {
    // Only a bare version number gains the "launcher@" prefix. Text that already has a tag form,
    // and empty text, comes back unchanged.
    EXPECT_EQ(normalize_launcher_tag("0.2.109"), "launcher@0.2.109");
    EXPECT_EQ(normalize_launcher_tag("launcher-v0.2.109"), "launcher-v0.2.109");
    EXPECT_EQ(normalize_launcher_tag(""), "");
    EXPECT_EQ(normalize_launcher_tag("launcher@0.2.108"), "launcher@0.2.108");
    EXPECT_EQ(normalize_launcher_tag("v0.2.108"), "v0.2.108");
    struct Case {
        std::optional<std::string> version;
        std::string tag;
        bool current;
    };
    for (auto const& each : std::vector<Case>{
             {"0.2.109", "launcher@0.2.109", true},
             {"0.2.110", "launcher@0.2.109", true},
             {"0.2.108", "launcher@0.2.109", false},
             {std::nullopt, "launcher@0.2.109", false},
             {"0.2.109", "v0.2.109", false},
             {"launcher@0.2.109", "launcher@0.2.109", true},
         }) {
        SCOPED_TRACE(each.version.value_or("(none)") + " vs " + each.tag);
        EXPECT_EQ(launcher_is_current(each.version, each.tag), each.current);
    }
}

TEST(UpdateCheck, AppImageOnlyWhenBothVariablesHoldAndTheExecutableIsInside) {
    testing::TempRoot root;
    // The image has to be a real file, since the rows with a missing image and with a folder in
    // its place must be refused. The mount folder and the executable are only names that the test
    // doesn't create.
    auto image = root.write("Varneth.AppImage", "image");
    std::string appdir = "/tmp/.mount_Varneth";
    fs::path inside = appdir + "/usr/bin/varneth-launcher";
    struct Case {
        char const* name;
        fs::path executable;
        std::optional<std::string> appimage;
        std::optional<std::string> appdir;
        bool runs_as_appimage;
    };
    // One row is accepted as it stands and one with a trailing slash; each other row breaks a
    // single condition. The prefix row shows that the folder must match by whole components:
    // "/tmp/.mount_VarnethX" begins with the same characters as the mount folder but lies outside
    // it.
    for (auto const& each : std::vector<Case>{
             {"inside", inside, image.string(), appdir, true},
             {"APPDIR with a trailing slash", inside, image.string(), appdir + "/", true},
             {"relative APPDIR", inside, image.string(), "tmp/.mount_Varneth", false},
             {"APPDIR unset", inside, image.string(), std::nullopt, false},
             {"a folder that only shares a prefix", "/tmp/.mount_VarnethX/varneth-launcher",
              image.string(), appdir, false},
             {"APPIMAGE relative", inside, "Varneth.AppImage", appdir, false},
             {"APPIMAGE missing", inside, (root.path() / "gone.AppImage").string(), appdir, false},
             {"APPIMAGE a folder", inside, root.path().string(), appdir, false},
         }) {
        SCOPED_TRACE(each.name);
        auto found = appimage_path_of(each.executable, each.appimage, each.appdir);
        EXPECT_EQ(found.has_value(), each.runs_as_appimage);
        // The asset to download and the file to replace both follow from the same found path. They
        // have to agree, or an archive would be meant for an AppImage or the other way round.
        LauncherPlace place{each.executable, found};
        EXPECT_EQ(place.asset_name(),
                  each.runs_as_appimage ? k_launcher_appimage_name : k_launcher_archive_name);
        EXPECT_EQ(place.file(), each.runs_as_appimage ? image : each.executable);
    }
}

TEST(UpdateCheck, SystemInstallsAndBundles) {
    // Prefixes count by whole components: "/usr/localbin" is below /usr and not below the exempt
    // /usr/local, while "/usrx" isn't below /usr at all.
    for (auto const& [path, system] : std::vector<std::pair<std::string, bool>>{
             {"/usr/bin/varneth-launcher", true},
             {"/usr/local/bin/varneth-launcher", false},
             {"/usr/localbin/varneth-launcher", true},
             {"/usrx/varneth-launcher", false},
             {"/app/bin/varneth-launcher", true},
             {"/nix/store/abc-varneth/bin/varneth-launcher", true},
             {"/home/me/.local/bin/varneth-launcher", false},
         }) {
        SCOPED_TRACE(path);
        EXPECT_EQ(is_system_install_path(path), system);
    }
    // The canonical path decides: a link in the home to a system program counts.
    testing::TempRoot root;
    fs::create_directories(root.home() / "bin");
    fs::create_symlink("/usr/bin/env", root.home() / "bin/varneth-launcher");
    EXPECT_TRUE(is_system_install(root.home() / "bin/varneth-launcher"));
    // A path that doesn't exist counts as no system install.
    EXPECT_FALSE(is_system_install(root.home() / "bin/missing"));
    // A bundle needs the full shape "<name>.app/Contents/MacOS/<program>". The two paths after
    // this one lack the ".app" ending and the "Contents" folder, and each gives no bundle.
    EXPECT_EQ(app_bundle_of("/Applications/Varneth.app/Contents/MacOS/varneth-launcher"),
              fs::path("/Applications/Varneth.app"));
    EXPECT_EQ(app_bundle_of("/Applications/Varneth/Contents/MacOS/varneth-launcher"), std::nullopt);
    EXPECT_EQ(app_bundle_of("/opt/Varneth.app/MacOS/varneth-launcher"), std::nullopt);
}

TEST(UpdateCheck, SelfUpdateSwitchCountsWhenPresentEvenEmpty) {
    testing::TempRoot root;
    // Cleared first, because the variable may be set in the environment that started the tests.
    root.env().unset("VARNETH_LAUNCHER_NO_SELF_UPDATE");
    EXPECT_TRUE(self_update_env_allows());
    root.env().set("VARNETH_LAUNCHER_NO_SELF_UPDATE", "");
    EXPECT_FALSE(self_update_env_allows());
    EXPECT_FALSE(self_update_enabled());
}

TEST(UpdateCheck, FolderWritability) {
    testing::TempRoot root;
    auto launcher = root.write("bin/varneth-launcher", "x");
    EXPECT_FALSE(launcher_folder_read_only(launcher));
    // The launcher is still the only entry in its folder, so finding out whether the folder is
    // writable must leave nothing behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(root.path() / "bin"), fs::directory_iterator()),
              1);
    // A bare file name has no folder part, and it counts as read-only just as a missing folder
    // does. The answer then is that the launcher can't be replaced there.
    EXPECT_TRUE(launcher_folder_read_only("varneth-launcher"));
    EXPECT_TRUE(launcher_folder_read_only(root.path() / "missing" / "varneth-launcher"));
}

// The member order matters: the cache is initialized from the host and the root, so both must be
// declared before it, and it is destroyed before them. The place has no AppImage path, so checks
// look for the archive unless a test sets one.
struct CheckFixture {
    testing::TempRoot root;
    FakeCodeHost host;
    code_host_cache::GithubCache cache = host.cache(root.path() / "cache");
    LauncherPlace place{"/opt/varneth/varneth-launcher", std::nullopt};
};

TEST(UpdateCheck, FindsBothUpdatesInOneList) {
    CheckFixture f;
    Json list = Json::array({
        release_json("launcher@0.2.109", {"varneth-launcher-linux-x86_64.tar.gz"}),
        release_json("v2026.10.12", {"varneth-linux-x86_64.tar.gz"}),
        release_json("v2026.9.1", {"varneth-linux-x86_64.tar.gz"}),
    });
    f.host.reply(k_list, list.dump());
    // The older game release is the installed one, so the newer v2026.10.12 remains to be offered.
    install("v2026.9.1");

    std::vector<std::string> shown;
    // The callback is handed the game releases, and the tags are collected here to be compared
    // after the call.
    auto check =
        launcher_release_assets(f.cache, f.place, [&](std::vector<ReleaseRecord> const& records) {
            for (auto const& each : records) {
                shown.push_back(each.tag);
            }
        });
    ASSERT_TRUE(check) << releases::code_host_failure_text(check.error());
    ASSERT_TRUE(check->game);
    EXPECT_EQ(check->game->tag, "v2026.10.12");
    ASSERT_TRUE(check->launcher);
    EXPECT_EQ(check->launcher->tag, "launcher@0.2.109");
    // The list gave no URL, so this one is put together from the host's base address, the
    // repository, the tag and the asset name.
    EXPECT_EQ(check->launcher->asset->url,
              f.host.base_url() +
                  "/varneth-labs/varneth/releases/download/launcher@0.2.109/"
                  "varneth-launcher-linux-x86_64.tar.gz");
    // The launcher release is left out, the installed game version stays in, and the order of the
    // list is kept.
    EXPECT_EQ(shown, (std::vector<std::string>{"v2026.10.12", "v2026.9.1"}));

    // An AppImage launcher wants the AppImage, which this release lacks.
    f.place.appimage = f.root.write("Varneth.AppImage", "image");
    auto appimage = launcher_release_assets(f.cache, f.place);
    ASSERT_TRUE(appimage) << releases::code_host_failure_text(appimage.error());
    EXPECT_FALSE(appimage->launcher);
}

TEST(UpdateCheck, LauncherReleasesBeyondTheListAreFoundByTagAndOnlyThreeAreRead) {
    std::string const refs_at = "/repos/varneth-labs/varneth/git/matching-refs/tags/launcher@";
    std::string const refs_v = "/repos/varneth-labs/varneth/git/matching-refs/tags/launcher-v";
    auto tag_target = [](std::string const& tag) {
        return "/repos/varneth-labs/varneth/releases/tags/" + tag;
    };
    // Builds a tag listing in the code host's form. It ends with a game tag, so the rows also show
    // that a tag of another kind doesn't disturb the search.
    auto refs = [](std::vector<std::string> const& tags) {
        Json list = Json::array();
        for (auto const& tag : tags) {
            list.push_back({{"ref", "refs/tags/" + tag}});
        }
        list.push_back({{"ref", "refs/tags/v1.0.0"}});
        return list.dump();
    };
    std::string const archive = "varneth-launcher-linux-x86_64.tar.gz";

    struct Case {
        char const* name;
        bool at_refs;
        bool fourth_only;
        std::optional<std::string> offered;
    };
    for (auto const& each : std::vector<Case>{
             {"the third newest tag has the file", true, false, "launcher@0.2.110"},
             {"only the fourth has it", true, true, std::nullopt},
             {"found under launcher-v when launcher@ has no tags", false, false, std::nullopt},
         }) {
        SCOPED_TRACE(each.name);
        CheckFixture f;
        f.host.reply(
            k_list,
            Json::array({release_json("v2026.10.12", {"varneth-linux-x86_64.tar.gz"})}).dump());
        // Deliberately out of order: the search has to sort them itself. Newest first, 0.2.112 has
        // no file, 0.2.111 answers with an error and 0.2.110 is the third and last one read.
        std::vector<std::string> tags = {"launcher@0.2.110", "launcher@0.2.112", "launcher@0.2.111",
                                         "launcher@0.2.109"};
        if (each.at_refs) {
            f.host.reply(refs_at, refs(tags));
        } else {
            // An empty listing for "launcher@" is what makes the search go on to "launcher-v", as
            // the request checks at the end of the loop confirm.
            f.host.reply(refs_at, "[]");
            f.host.reply(refs_v, refs({"launcher-v0.2.110"}));
            f.host.reply(tag_target("launcher-v0.2.110"),
                         release_json("launcher-v0.2.110", {archive}).dump());
        }
        f.host.reply(tag_target("launcher@0.2.112"), release_json("launcher@0.2.112", {}).dump());
        // A failed read uses up one of the three tries but doesn't end the check, since 0.2.110 is
        // still offered in the first row.
        f.host.reply(tag_target("launcher@0.2.111"), Reply{"oops", 500});
        f.host.reply(tag_target("launcher@0.2.110"),
                     release_json("launcher@0.2.110", each.fourth_only ? std::vector<std::string>{}
                                                                       : std::vector{archive})
                         .dump());
        // This release has the file and is newer than this build, so reading a fourth tag would
        // produce an offer and fail the second row.
        f.host.reply(tag_target("launcher@0.2.109"),
                     release_json("launcher@0.2.109", {archive}).dump());

        auto check = launcher_release_assets(f.cache, f.place);
        ASSERT_TRUE(check) << releases::code_host_failure_text(check.error());
        // A launcher-v release is found, but read in the loose form it orders below this
        // build's strict tag.
        EXPECT_EQ(check->launcher ? std::optional(check->launcher->tag) : std::nullopt,
                  each.offered);
        EXPECT_FALSE(f.host.was_asked(tag_target("launcher@0.2.109")));
        EXPECT_EQ(f.host.was_asked(refs_v), !each.at_refs);
        EXPECT_EQ(f.host.was_asked(tag_target("launcher-v0.2.110")), !each.at_refs);
    }
}

TEST(UpdateCheck, RateLimitedListEndsTheCheckWithTheCodeHostsSentence) {
    CheckFixture f;
    // A 403 with no requests remaining is told apart from other refusals and becomes the
    // rate-limit kind, which has its own sentence.
    f.host.reply(
        k_list,
        Reply{R"({"message":"API rate limit exceeded"})", 403, {{"x-ratelimit-remaining", "0"}}});
    auto check = launcher_release_assets(f.cache, f.place);
    ASSERT_FALSE(check);
    EXPECT_EQ(check.error().host.kind, releases::HostFailure::Kind::NetworkRateLimited);
    EXPECT_EQ(releases::code_host_failure_text(check.error()), "GitHub's rate limit was reached for your network");
}

TEST(UpdateCheck, RefreshAlwaysAsksWhileTheListReadUsesTheFreshCopy) {
    CheckFixture f;
    f.host.reply(k_list,
                 Json::array({release_json("v1.0.0", {"varneth-linux-x86_64.tar.gz"})}).dump());
    // This first read saves the copy with v1.0.0. The host's reply changes afterwards, so the tag
    // in a later answer tells whether it came from the saved copy or from the host.
    ASSERT_TRUE(release_selection::fetch_release_list(f.cache));
    f.host.reply(k_list,
                 Json::array({release_json("v2.0.0", {"varneth-linux-x86_64.tar.gz"})}).dump());

    auto cached = release_selection::fetch_release_list(f.cache);
    ASSERT_TRUE(cached);
    EXPECT_EQ((**cached)[0]["tag_name"], "v1.0.0");
    auto refreshed = release_selection::refresh_game_releases(f.cache);
    ASSERT_TRUE(refreshed) << releases::code_host_failure_text(refreshed.error());
    ASSERT_EQ(refreshed->size(), 1u);
    EXPECT_EQ(refreshed->front().tag, "v2.0.0");

    // A failure is reported, not answered from the saved copy.
    f.host.reply(k_list, Reply{"{}", 403, {{"retry-after", "60"}}});
    auto refused = release_selection::refresh_game_releases(f.cache);
    ASSERT_FALSE(refused);
    EXPECT_EQ(releases::code_host_failure_text(refused.error()), "GitHub's rate limit was reached for your network");
}

// A launcher that can't replace itself is told to move to the download folder the
// desktop names, else to the home folder; a failure is told as it came.
TEST(UpdateCheck, TheBlockedUpdateHintNamesTheDownloadFolderElseHome) {
    testing::TempRoot root;
    // The hint depends on where the running program lies, so the sentences below can't be expected
    // under a system prefix.
    if (detect_system_install()) GTEST_SKIP() << "the test program runs from a system prefix";
    auto sentence = [](std::string const& folder) {
        return "Close this launcher, move it to " + folder + ", and open it there to enable updates.";
    };
    EXPECT_EQ(update_hint(std::nullopt), sentence(root.home().string()));
    // "$HOME" in the entry stands for the test's home folder. The Transfers folder is never
    // created here, so the hint names it without needing it to exist.
    root.write("home/.config/user-dirs.dirs", "# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/Transfers\"\n");
    EXPECT_EQ(update_hint(std::nullopt), sentence((root.home() / "Transfers").string()));
    // A placeholder inside the failure text stays as it is and isn't filled in.
    EXPECT_EQ(update_hint(std::string("disk full {folder}")), "the update failed: disk full {folder}");
}

}  // namespace
}  // namespace varneth::self_update
