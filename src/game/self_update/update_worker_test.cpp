// The window's update workers against a loopback code host that serves the signed
// fixture launcher releases: the check's messages and their order, staging the release
// the check found with its progress, failed checks and stagings, and when the window may
// start a background download.
#include "game/self_update/update_worker.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "game/versions/installed_versions.hpp"
#include "support/fake_code_host.hpp"
#include "base/digest.hpp"
#include "base/files.hpp"
#include "support/stand_in.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"

namespace varneth::self_update {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using test::FakeCodeHost;
using test::Reply;

using test::k_list;
std::string const k_update_archive = "varneth-launcher-linux-x86_64.tar.gz";

fs::path worker_fixtures(std::string const& version) {
    return testing::fixture_folder() / "launcher_update" / ("launcher-" + version);
}

// One entry of the host's release listing. All entries share one publish time, so the date cannot
// tell them apart, and the asset carries only a name and a size, so the download address does not
// come from this JSON.
Json release_json(std::string const& tag, std::string const& asset, std::size_t size) {
    return {{"tag_name", tag},
            {"name", tag},
            {"body", ""},
            {"draft", false},
            {"prerelease", false},
            {"published_at", "2026-10-12T10:00:00Z"},
            {"assets", Json::array({{{"name", asset}, {"size", size}}})}};
}

// Every message as a line, progress fractions kept aside as well.
struct UpdateRecorder : UpdateMessages {
    std::vector<std::string> events;
    std::vector<float> fractions;
    std::optional<self_update::UpdateCheck> check;
    std::optional<self_update::StagedUpdate> staged;

    // Only the tags are kept: two records give "list v2026.10.12 v2026.9.1", and an empty list
    // gives "list".
    void release_list(std::vector<ReleaseRecord> const& records) override {
        std::string line = "list";
        for (auto const& record : records) {
            line += " " + record.tag;
        }
        events.push_back(line);
    }
    // A failure leaves check empty, and a missing game or launcher release is written as a dash,
    // so the line shows which half was found.
    void updates_checked(self_update::CheckResult const& result) override {
        if (!result) {
            events.push_back("checked failed: " + releases::code_host_failure_text(result.error()));
            return;
        }
        check = *result;
        events.push_back("checked game " + (result->game ? result->game->tag : "-") + " launcher " +
                         (result->launcher ? result->launcher->tag : "-"));
    }
    // The line leaves out the fraction, because how many blocks arrive and how big they are can
    // vary.
    void launcher_download_progress(float fraction) override {
        events.push_back("progress");
        fractions.push_back(fraction);
    }
    // The failure is tested first, since the optional inside exists only on success. An empty
    // optional means nothing to do. The update is copied because the worker's result is a local
    // that ends soon after the call.
    void launcher_download_finished(Result<std::optional<self_update::StagedUpdate>> const& result) override {
        if (!result) {
            events.push_back("finished failed: " + result.error());
        } else if (!*result) {
            events.push_back("finished nothing to do");
        } else {
            staged = **result;
            events.push_back("finished staged " + (*result)->tag);
        }
    }

    // The events after the progress messages, which must all come first.
    std::vector<std::string> after_progress() const {
        // With progress, progress, finished this returns only finished. A progress message after
        // any other event is an expectation failure, though the rest is still returned.
        auto first = std::find_if(events.begin(), events.end(),
                                  [](std::string const& event) { return event != "progress"; });
        EXPECT_TRUE(std::none_of(first, events.end(),
                                 [](std::string const& event) { return event == "progress"; }));
        return {first, events.end()};
    }
};

// A code host serving the signed fixture launcher releases, and a launcher on disk in a
// writable folder that reports a chosen version.
struct WorkerFixture {
    // Members are built in this order: bin and cache take paths from root, and cache also comes
    // from host, so both must be declared before them.
    testing::TempRoot root;
    FakeCodeHost host;
    testing::StandInPath bin{root.path() / "bin"};
    code_host_cache::GithubCache cache = host.cache(root.path() / "cache");
    self_update::LauncherUpdateSetup setup;
    UpdateRecorder recorder;

    WorkerFixture() {
        auto key = base::read_whole_file(testing::fixture_folder() / "releases" / "release-test-key.pub").value();
        setup = self_update::LauncherUpdateSetup{
            host.host(), releases::ReleaseTrust{releases::parse_release_keys(key), ""},
            self_update::LauncherPlace{bin.add("varneth-launcher", "echo 'varneth-launcher 0.2.108'"), std::nullopt},
            root.launcher_home() / ".launcher-update"};
        for (std::string version : {"0.2.109", "0.2.110"}) {
            host.serve_release_files("launcher@" + version, worker_fixtures(version),
                                     {"SHA256SUMS", "SHA256SUMS.sig", k_update_archive});
        }
    }

    std::size_t archive_size(std::string const& version) const {
        return fs::file_size(worker_fixtures(version) / k_update_archive);
    }

    ReleaseRecord release(std::string const& version) const {
        ReleaseRecord made;
        made.tag = "launcher@" + version;
        // The size is that of the real fixture file, so a record agrees with what the host sends.
        made.asset = release_selection::ReleaseAsset{
            host.base_url() + FakeCodeHost::download_target(made.tag, k_update_archive), archive_size(version)};
        return made;
    }

    bool staging_left() const {
        std::error_code error;
        // An iterator equal to the end means no entries. With the error code, a folder that does
        // not exist also gives the end, so it counts as nothing left.
        return fs::directory_iterator(setup.update_folder, error) != fs::directory_iterator();
    }
};

// The listing mixes launcher and game releases. The list message carries only the game tags, while
// the launcher release appears in the closing message, and that same record is then passed on to
// the staging.
TEST(UpdateWorker, CheckFindingANewerLauncherSendsTheListFirstAndItsReleaseStages) {
    WorkerFixture f;
    f.host.reply(k_list, Json::array({release_json("launcher@0.2.109", k_update_archive, f.archive_size("0.2.109")),
                                      release_json("v2026.10.12", "varneth-linux-x86_64.tar.gz", 100),
                                      release_json("v2026.9.1", "varneth-linux-x86_64.tar.gz", 100)})
                             .dump());
    // Marks v2026.9.1 as installed, which leaves v2026.10.12 as the newer game release to offer.
    f.root.write(versions::version_dir("v2026.9.1") / ".installed", "");

    update_check_worker(f.cache, f.setup.place, f.recorder);
    EXPECT_EQ(f.recorder.events, (std::vector<std::string>{"list v2026.10.12 v2026.9.1",
                                                           "checked game v2026.10.12 launcher launcher@0.2.109"}));
    ASSERT_TRUE(f.recorder.check && f.recorder.check->launcher);

    // The window's road on from the answer: the download may start, and the launcher
    // release the check found is staged with its progress ahead of the end.
    ASSERT_EQ(background_download_choice(f.setup.place), BackgroundDownload::Allowed);
    // The recorder still holds the lines of the check. Without this clearing, the progress would
    // follow a list line and after_progress would fail.
    f.recorder.events.clear();
    stage_update_worker(f.setup, *f.recorder.check->launcher, f.recorder);

    EXPECT_EQ(f.recorder.after_progress(), (std::vector<std::string>{"finished staged launcher@0.2.109"}));
    ASSERT_FALSE(f.recorder.fractions.empty());
    EXPECT_TRUE(std::is_sorted(f.recorder.fractions.begin(), f.recorder.fractions.end()));
    EXPECT_GE(f.recorder.fractions.front(), 0.0f);
    // The worker narrows the fraction from double to float, so the comparison allows for rounding.
    EXPECT_FLOAT_EQ(f.recorder.fractions.back(), 0.9f);
    ASSERT_TRUE(f.recorder.staged);
    // The folder is worked out from the staged path, which also shows that the path lies in a
    // proper staging folder; the archive it came from is still there to compare.
    auto staging = self_update::staging_folder_of(f.setup.update_folder, f.recorder.staged->staged);
    ASSERT_TRUE(staging);
    EXPECT_EQ(self_update::executable_version(f.recorder.staged->staged), "0.2.109");
    EXPECT_EQ(f.recorder.staged->digest,
              base::file_digest_hex(base::DigestKind::Sha256, *staging / "download.tar.gz").value());
}

TEST(UpdateWorker, AFailedListReadEndsTheCheckWithItsSentenceAlone) {
    WorkerFixture f;
    // The status is 403 and the remaining count is zero; the expected sentence speaks of the rate
    // limit and does not quote the host's message.
    f.host.reply(k_list, Reply{R"({"message":"API rate limit exceeded"})", 403, {{"x-ratelimit-remaining", "0"}}});
    update_check_worker(f.cache, f.setup.place, f.recorder);
    EXPECT_EQ(f.recorder.events,
              (std::vector<std::string>{"checked failed: GitHub's rate limit was reached for your network"}));
}

// Each case ends in one closing line and an empty update folder. The tampered archive and the one
// without a launcher are downloaded first, so they show progress; the other two are settled before
// any download.
TEST(UpdateWorker, StagingsThatEndWithoutAnUpdateSayWhyAfterAnyProgress) {
    auto tampered = base::read_whole_file(worker_fixtures("0.2.109") / k_update_archive).value();
    // One flipped bit keeps the size right, so it still agrees with the record and only the
    // checksum differs.
    tampered[tampered.size() / 2] ^= 1;
    struct Case {
        char const* name;
        std::string version;
        bool with_asset;
        std::optional<std::string> archive_body;
        std::string disk_reports;
        std::string end;
        bool downloads;
    };
    for (auto const& each : std::vector<Case>{
             {"tampered archive", "0.2.109", true, tampered, "0.2.108",
              "finished failed: " + k_update_archive +
                  " doesn't match its signed checksum (corrupted or tampered with), so it was not installed. "
                  "Try again.",
              true},
             {"no launcher inside", "0.2.110", true, std::nullopt, "0.2.108",
              "finished failed: The download has no launcher binary.", true},
             {"no archive for this platform", "0.2.109", false, std::nullopt, "0.2.108",
              "finished failed: This launcher release has no build for this platform.", false},
             {"the launcher on disk is that release already", "0.2.109", true, std::nullopt, "0.2.109",
              "finished nothing to do", false},
         }) {
        SCOPED_TRACE(each.name);
        WorkerFixture f;
        f.bin.add("varneth-launcher", "echo 'varneth-launcher " + each.disk_reports + "'");
        if (each.archive_body) {
            f.host.reply(FakeCodeHost::download_target("launcher@" + each.version, k_update_archive), *each.archive_body);
        }
        auto record = f.release(each.version);
        if (!each.with_asset) {
            record.asset.reset();
        }
        stage_update_worker(f.setup, record, f.recorder);
        EXPECT_EQ(f.recorder.after_progress(), std::vector<std::string>{each.end});
        EXPECT_EQ(!f.recorder.fractions.empty(), each.downloads);
        EXPECT_TRUE(std::is_sorted(f.recorder.fractions.begin(), f.recorder.fractions.end()));
        EXPECT_FALSE(f.staging_left());
    }
}

// Covers both switch states with both folders. The missing folder alone gives Unavailable, but
// with the switch set it gives SwitchedOff, which fixes the order of the two questions.
TEST(UpdateWorker, BackgroundDownloadAsksTheSwitchThenTheLaunchersFolder) {
    testing::TempRoot root;
    auto writable = root.write("bin/varneth-launcher", "x");
    fs::path missing_folder = root.path() / "missing" / "varneth-launcher";
    struct Case {
        char const* name;
        bool switched_off;
        fs::path launcher;
        BackgroundDownload choice;
    };
    for (auto const& each : std::vector<Case>{
             {"writable folder", false, writable, BackgroundDownload::Allowed},
             {"folder that cannot take a file", false, missing_folder, BackgroundDownload::Unavailable},
             {"switched off", true, writable, BackgroundDownload::SwitchedOff},
             {"switched off wins over the folder", true, missing_folder, BackgroundDownload::SwitchedOff},
         }) {
        SCOPED_TRACE(each.name);
        testing::ScopedEnv env;
        // The variable is set or removed for each case, so the environment the tests run in does
        // not decide the answer.
        if (each.switched_off) {
            env.set("VARNETH_LAUNCHER_NO_SELF_UPDATE", "");
        } else {
            env.unset("VARNETH_LAUNCHER_NO_SELF_UPDATE");
        }
        EXPECT_EQ(background_download_choice(self_update::LauncherPlace{each.launcher, std::nullopt}), each.choice);
    }
    // An AppImage launcher is judged by the AppImage's folder.
    testing::ScopedEnv env;
    env.unset("VARNETH_LAUNCHER_NO_SELF_UPDATE");
    // The launcher path alone would give Unavailable; the writable folder of the second path
    // decides instead.
    EXPECT_EQ(background_download_choice(self_update::LauncherPlace{missing_folder, writable}), BackgroundDownload::Allowed);
}

// The three steps share the pending update that set_pending_update keeps outside this test, so
// their order matters: the first hands it over, the second loses it to a failed start, and the
// third needs none to be left.
TEST(UpdateWorker, RestartHandsAPendingUpdateOverElseRelaunches) {
    testing::TempRoot root;
    testing::StandInPath bin(root.path() / "bin");
    fs::path folder = root.launcher_home() / ".launcher-update";
    fs::path staging = folder / "4242-0123456789abcdef0123456789abcdef";
    root.write(staging / "download.AppImage", "image");
    self_update::StagedUpdate update{"launcher@0.2.109", staging / "download.AppImage", std::string(64, 'a')};
    fs::path missing = root.path() / "gone" / "varneth-launcher";
    auto handover = [&](fs::path const& launcher) {
        return self_update::Handover{self_update::LauncherPlace{launcher, std::nullopt}, folder, {"--flag"}};
    };

    // A helper that starts takes the update over; the window quits.
    self_update::set_pending_update(update);
    EXPECT_TRUE(restart_into_update_or_relaunch(handover(bin.add("varneth-launcher", "exit 0")), self_update::RestartMarker::No));
    // The staging folder has to outlive the handover, because the helper still needs the staged
    // file; the handed-over file marks it as taken.
    EXPECT_TRUE(fs::exists(staging / "handed-over"));

    // A helper that cannot start: its sentence, and the update is gone with its folder.
    set_pending_update(update);
    auto helper_failed = restart_into_update_or_relaunch(handover(missing), self_update::RestartMarker::Yes);
    ASSERT_FALSE(helper_failed);
    // This sentence ends after the cause; the relaunch below adds advice to close and reopen, so
    // the text shows which of the two ways failed.
    EXPECT_EQ(helper_failed.error(), "Could not start " + missing.string() + ": No such file or directory");
    EXPECT_FALSE(fs::exists(staging));

    // Nothing pending any more: the relaunch is tried, and its failure is shown.
    auto relaunch_failed = restart_into_update_or_relaunch(handover(missing), self_update::RestartMarker::No);
    // The missing path is needed here: a relaunch that worked would replace the test process and
    // never return.
    ASSERT_FALSE(relaunch_failed);
    EXPECT_EQ(relaunch_failed.error(), "Could not start " + missing.string() +
                                           ": No such file or directory. Close the launcher and open it again.");
}

}  // namespace
}  // namespace varneth::self_update
