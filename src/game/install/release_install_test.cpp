// Choosing a release by tag, the rollback warning, the refusals that come before any
// download, the publication gate, and when a version counts as prepared.
#include "game/install/release_install.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "game/releases/code_host.hpp"
#include "game/versions/installed_versions.hpp"
#include "services/data_location/paths.hpp"
#include "base/files.hpp"
#include "game/leases/publication_gate.hpp"
#include "services/settings/settings_file.hpp"
#include "support/stand_in.hpp"
#include "support/temp_root.hpp"

namespace varneth::install {
namespace {

namespace fs = std::filesystem;

// The title stays the same whatever the tag, so a test that gives a Nightly tag of another day
// gets a record whose title and tag disagree. Without `with_asset` the record carries no archive
// at all, which is how the tests make a release that has no build.
ReleaseRecord record(std::string tag, bool with_asset, bool prerelease = false,
                     std::optional<std::string> source_tag = std::nullopt) {
    ReleaseRecord made;
    made.tag = std::move(tag);
    made.title = "Nightly 2026-01-05 · 0123abc";
    if (with_asset) {
        // The address ends in the archive name this computer installs, so a record made here
        // passes the archive check unless a test changes the address afterwards.
        made.asset = release_selection::ReleaseAsset{"http://127.0.0.1:9/" + std::string(k_game_archive_name), 10};
    }
    made.prerelease = prerelease;
    made.source_tag = std::move(source_tag);
    return made;
}

// A host nothing answers on: the refusals under test must come before any request.
releases::CodeHost dead_host() {
    // The callback does nothing with the duration it is given, so code that waits through it
    // doesn't hold up a test.
    return releases::CodeHost{"http://127.0.0.1:9", "http://127.0.0.1:9", "http://127.0.0.1:9", [](std::chrono::seconds) {}};
}

TEST(ChooseRelease, LatestAndTags) {
    // The order matters, because "latest" takes the first record that fits. It passes over v3,
    // which has no archive, then v2, which is a prerelease, and settles on v1.
    std::vector<ReleaseRecord> records{record("v3", false), record("v2", true, true), record("v1", true),
                                       record("nightly-2026-01-05-0123abc", true, false, "nightly")};
    struct Case {
        std::string tag;
        std::string chosen;
        std::string error;
    };
    // "LATEST" is compared byte for byte like any other tag and matches nothing. v3 is found but
    // has no archive, so the choice fails instead of moving on to another record. v2 shows that a
    // prerelease can be had by naming it, and "nightly" matches through the code-host tag while
    // the result carries the record's own dated tag.
    for (auto const& each : std::vector<Case>{
             {"latest", "v1", ""},
             {"LATEST", "", "No Varneth release is tagged LATEST."},
             {"v3", "", "v3 has no build for this platform."},
             {"v2", "v2", ""},
             {"nightly", "nightly-2026-01-05-0123abc", ""},
         }) {
        SCOPED_TRACE(each.tag);
        auto chosen = choose_release(records, each.tag);
        // An empty `error` in a case means that the choice must succeed.
        if (each.error.empty()) {
            ASSERT_TRUE(chosen) << chosen.error();
            EXPECT_EQ(chosen->tag, each.chosen);
        } else {
            ASSERT_FALSE(chosen);
            EXPECT_EQ(chosen.error(), each.error);
        }
    }
    // When no record fits "latest", the sentence speaks of the platform, not of an unknown tag.
    std::vector<ReleaseRecord> none{record("v1", false)};
    EXPECT_EQ(choose_release(none, "latest").error(), "No release has a build for this platform yet.");
}

TEST(RollbackWarning, OnlyForAnOlderNightly) {
    // The newest Nightly here is the one of 1 February; the release before it takes no part in the
    // comparison.
    std::vector<std::string> installed{"v2026.1.1", "nightly-2026-02-01-aaaaaaa", "nightly-2026-01-01-bbbbbbb"};
    // 5 January is later than the installed Nightly of 1 January but earlier than the one of 1
    // February. The warning appears and names the latter, so the comparison is with the newest
    // installed Nightly and not with just any.
    EXPECT_EQ(rollback_warning(record("nightly-2026-01-05-0123abc", true, false, "nightly"), installed),
              "nightly-2026-01-05-0123abc is older than nightly-2026-02-01-aaaaaaa, which is installed: installing "
              "it as a rollback. The selection only moves to it when you pick it.");
    EXPECT_EQ(rollback_warning(record("nightly-2026-03-05-0123abc", true, false, "nightly"), installed),
              std::nullopt);
    // v2025.1.1 is older than the installed v2026.1.1, but going back to an older release gives no
    // warning: the rule is for Nightlies.
    EXPECT_EQ(rollback_warning(record("v2025.1.1", true), installed), std::nullopt);
}

TEST(InstallRelease, RefusalsBeforeAnyDownload) {
    testing::TempRoot root;
    // The record is complete except for its archive address, so the refusal can only come from the
    // archive's name.
    auto other_archive = record("v2026.1.1", true);
    other_archive.asset->url = "http://127.0.0.1:9/varneth-linux-aarch64.tar.gz";
    // The tag says 6 January while the fixed title says 5 January.
    auto mislabelled = record("nightly-2026-01-06-0123abc", true, false, "nightly");
    // Here the tag and the title agree on date and commit. Only the code-host tag is wrong for a
    // Nightly, and that alone must lead to the same refusal.
    auto plain_source = record("nightly-2026-01-05-0123abc", true, false, "v2026.1.1");
    struct Case {
        std::string name;
        ReleaseRecord record;
        std::string error;
    };
    for (auto const& each : std::vector<Case>{
             {"no archive", record("v2026.1.1", false),
              "v2026.1.1 has no build for the selected game architecture."},
             {"other archive", other_archive, "v2026.1.1 has no build for the selected game architecture."},
             {"no v", record("2026.10.13", true), "2026.10.13 is not a Varneth release."},
             {"title names another day", mislabelled,
              "This Nightly's title (Nightly 2026-01-05 · 0123abc) doesn't name its date and commit as Varneth "
              "signs them, so it can't be checked: it was not installed."},
             {"plain code-host tag", plain_source,
              "This Nightly's title (Nightly 2026-01-05 · 0123abc) doesn't name its date and commit as Varneth "
              "signs them, so it can't be checked: it was not installed."},
         }) {
        SCOPED_TRACE(each.name);
        auto installed = install_release(dead_host(), each.record, {});
        ASSERT_FALSE(installed);
        EXPECT_EQ(installed.error(), each.error);
    }
    // No case may leave even an empty `versions` folder behind, which shows that the refusals come
    // before any staging.
    EXPECT_FALSE(fs::exists(versions::versions_dir()));
}

TEST(InstallRelease, TagsThatAreNotOneFolderNameAreRefused) {
    testing::TempRoot root;
    // A tag becomes a folder name under `versions`. ".." would name the data folder itself, and
    // the second tag would climb out of it. The backslash is refused as well, although Linux
    // allows it in a file name.
    for (std::string tag : {"..", "v1/../../escape", "v1\\x"}) {
        SCOPED_TRACE(tag);
        // This calls the archive step directly, so the tag check is shown to hold there too and
        // not only in `install_release`.
        auto installed = install_release_archive(dead_host(), record(tag, true), tag, std::string(64, '0'), {});
        ASSERT_FALSE(installed);
        EXPECT_EQ(installed.error(), tag + " is not a Varneth release.");
    }
    EXPECT_FALSE(fs::exists(versions::versions_dir()));
}

TEST(InstallRelease, WaitsForNoRemovalHoldingTheGate) {
    testing::TempRoot root;
    // The gate stays held while `removal` lives, which is until the test ends. The install wants
    // it shared and must give up at once, because waiting here would never finish.
    auto removal = leases::lock_publication_exclusive(data_location::launcher_home());
    ASSERT_TRUE(removal) << removal.error();
    auto installed = install_release_archive(dead_host(), record("v2026.1.1", true), "v2026.1.1",
                                             std::string(64, '0'), {});
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(), "A native build or cache cleanup is running. Try again when it finishes.");
    // The staging folder is missing after the refusal, so the gate is taken before anything is
    // staged.
    EXPECT_FALSE(fs::exists(versions::versions_dir() / ".v2026.1.1.partial"));
}

TEST(PreparedVersion, ReadinessRule) {
    testing::TempRoot root;
    auto folder = versions::version_dir("v2026.1.1");
    // With no `research-lock.json` in the version folder, the resources folder is the one named
    // 26.3.
    auto client = folder / ".local" / "varneth-client" / "26.3";
    EXPECT_EQ(versions::client_resources_dir(folder), client);
    ASSERT_TRUE(base::create_folders(client));
    // The folder alone doesn't make a version prepared.
    EXPECT_FALSE(versions::refresh_prepared_status("v2026.1.1"));
    ASSERT_TRUE(base::write_file_atomic(client / "varneth-resources.json", "{}"));
    EXPECT_TRUE(versions::refresh_prepared_status("v2026.1.1"));
    // An empty `registries.json` takes the readiness back, so `varneth-resources.json` alone
    // doesn't settle the answer. It also shows that a refresh looks at the disk again and doesn't
    // repeat the earlier yes.
    ASSERT_TRUE(base::write_file_atomic(client / "registries.json", ""));
    EXPECT_FALSE(versions::refresh_prepared_status("v2026.1.1"));

    // The Minecraft version in the lock file now picks the folder, so the path moves from 26.3 to
    // 26.4 although only the 26.3 folder exists.
    ASSERT_TRUE(base::write_file_atomic(folder / "research-lock.json", R"({"minecraft": {"version": "26.4"}})"));
    EXPECT_EQ(versions::client_resources_dir(folder), folder / ".local" / "varneth-client" / "26.4");
}

TEST(MarkAutoInstalled, OnlyAnInstalledVersion) {
    testing::TempRoot root;
    EXPECT_EQ(mark_auto_installed("nightly-2026-03-01").error(), "nightly-2026-03-01 is not installed.");
    // A marker that is a folder counts for the listing, but this marker must be a file.
    ASSERT_TRUE(base::create_folders(versions::version_dir("nightly-2026-03-02") / ".installed"));
    EXPECT_EQ(mark_auto_installed("nightly-2026-03-02").error(), "nightly-2026-03-02 is not installed.");
    // An empty `.installed` is enough: that the file exists counts, not what it holds.
    root.write(versions::version_dir("nightly-2026-03-03") / ".installed", "");
    ASSERT_TRUE(mark_auto_installed("nightly-2026-03-03"));
    EXPECT_TRUE(versions::has_auto_installed_marker("nightly-2026-03-03"));
}

// The update road after an install: the Nightly is marked, the selection follows it
// unless a rollback was warned about, the Nightlies it supersedes go, and a settings
// file that can't be saved fails the command with the version installed and marked.
TEST(FinishUpdateInstall, FollowsMarksAndPrunes) {
    struct Case {
        std::string name;
        RollbackWarned warned;
        bool settings_unwritable;
        // Nothing here means that the settings aren't compared, because in that case they can't be
        // read as a file.
        std::optional<std::string> selected;
        bool old_removed;
    };
    std::string const old_tag = "nightly-2026-03-01-aaaaaaa";
    std::string const new_tag = "nightly-2026-03-05-bbbbbbb";
    for (auto const& each : std::vector<Case>{
             {"follows", RollbackWarned::No, false, new_tag, true},
             {"after a rollback warning", RollbackWarned::Yes, false, old_tag, true},
             {"save fails", RollbackWarned::No, true, std::nullopt, false},
         }) {
        SCOPED_TRACE(each.name);
        testing::TempRoot root;
        testing::StandInPath bin(root.path() / "bin");
        // The listing names neither tag. Without it the result would depend on what runs on the
        // test computer, and a `ps` that fails would make the old Nightly count as running and
        // stay.
        bin.add("ps", "echo /sbin/init");
        bin.put_first_on_path(root.env());
        root.write(versions::version_dir(old_tag) / ".installed", "");
        root.write(versions::version_dir(old_tag) / ".auto-installed", "");
        if (each.settings_unwritable) {
            // A folder in the place of `settings.json` can't be read or replaced as a file, so the
            // save fails whatever the user's rights are.
            ASSERT_TRUE(base::create_folders(root.launcher_home() / "settings.json"));
        } else {
            root.write(root.launcher_home() / "settings.json",
                       R"({"selected": ")" + old_tag + R"(", "following": ")" + old_tag +
                           R"(", "instance_versions_migrated": true})");
        }
        // The list is taken before the new tag gets its `.installed`, as `finish_update_install`
        // expects, so it holds only the old tag.
        auto before = versions::installed_versions();
        root.write(versions::version_dir(new_tag) / ".installed", "");
        auto nightly = record(new_tag, true, false, "nightly");

        auto finished = finish_update_install(nightly, before, each.warned);
        EXPECT_EQ(finished.has_value(), !each.settings_unwritable);
        // This holds in the failing case too, because the marker is written before the settings
        // are saved.
        EXPECT_TRUE(versions::has_auto_installed_marker(new_tag));
        if (!each.settings_unwritable) {
            auto settings = settings::read_settings_file().value();
            EXPECT_EQ(settings.selected, each.selected);
            EXPECT_EQ(settings.following, each.selected);
        }
        // When the save fails, the old Nightly stays: the pruning comes after the save and is not
        // reached.
        EXPECT_EQ(versions::has_installed_marker(old_tag), !each.old_removed);
    }
}

}  // namespace
}  // namespace varneth::install
