// The window's install worker against a loopback code host that serves the signed
// fixture Nightly of 2026-10-12: the retry of the offered release with a fresh release
// list (same offer, a new offer, a new offer installed already, a list that can't be
// read), the plain job, and the rule for restarting into a staged launcher update.
#include "game/install/install_worker.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "game/self_update/auto_restart.hpp"
#include "game/versions/installed_versions.hpp"
#include "game/release_selection/offered.hpp"
#include "support/fake_code_host.hpp"
#include "base/files.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"

namespace varneth::install {
namespace {

namespace fs = std::filesystem;

std::string fixture(std::string_view name) {
    return base::read_whole_file(testing::fixture_folder() / "releases" / name).value();
}

// A Nightly on the code host, named by its date and commit; the launcher lists it as
// "nightly-{date}-{commit}".
nlohmann::json nightly(std::string const& code_tag, std::string const& date, std::string const& commit,
                       std::size_t size) {
    return {{"tag_name", code_tag},
            {"name", "Nightly " + date + " · " + commit},
            {"body", ""},
            {"draft", false},
            {"prerelease", false},
            {"published_at", date + "T10:00:00Z"},
            {"assets", {{{"name", "varneth-linux-x86_64.tar.gz"}, {"size", size}}}}};
}

constexpr std::string_view k_signed = "nightly-2026-10-12-1a2b3c4";
constexpr std::string_view k_unsigned = "nightly-2026-10-05-0000aaa";

using test::k_list;
constexpr char const* k_archive = "varneth-linux-x86_64.tar.gz";

// Serves the release list (replaceable, or failing) and the files of the signed
// fixture Nightly under the code-host tag "nightly"; the files of the Nightly of
// 2026-10-05 are missing, so installing it fails.
struct NightlyHost : test::FakeCodeHost {
    std::size_t archive_size = fixture(k_archive).size();

    NightlyHost() {
        serve_release_files("nightly", testing::fixture_folder() / "releases",
                            {k_archive, "SHA256SUMS", "SHA256SUMS.v2.sig"});
        set_list({});
    }

    // The list of the given Nightlies: "signed" and "unsigned".
    nlohmann::json listed(std::vector<std::string> const& which) const {
        auto value = nlohmann::json::array();
        for (auto const& each : which) {
            value.push_back(each == "signed" ? nightly("nightly", "2026-10-12", "1a2b3c4", archive_size)
                                             : nightly("nightly-2026-10-05", "2026-10-05", "0000aaa", archive_size));
        }
        return value;
    }

    void set_list(std::vector<std::string> const& which, int status = 200) {
        reply(k_list, test::Reply{listed(which).dump(), status});
    }

    std::size_t list_requests() const { return times_asked(k_list); }
    std::size_t downloads() const { return times_asked(download_target("nightly", k_archive)); }

    // The record the window would offer from a list of these Nightlies.
    ReleaseRecord offered(std::vector<std::string> const& which) const {
        auto value = nlohmann::ordered_json::parse(listed(which).dump());
        auto records = release_selection::game_releases(value, host());
        return release_selection::latest_offered_release(records).value();
    }
};

struct Recorder : InstallMessages {
    std::vector<std::string> events;

    void install_finished(std::string const& label, Result<void> const& result,
                          std::optional<ReleaseRecord> const& tried) override {
        events.push_back("finished " + label + " " + (result ? "ok" : "failed") + " " +
                         (tried ? tried->tag : "-"));
    }
    void release_list(std::vector<ReleaseRecord> const& records) override {
        events.push_back("list " + std::to_string(records.size()));
    }
    void offered_release(ReleaseRecord const& record) override { events.push_back("offer " + record.tag); }
};

TEST(InstallWorker, OfferedReleaseRetriedOnceWithAFreshList) {
    struct Case {
        std::string name;
        std::vector<std::string> fresh_list;
        int list_status;
        bool newer_installed;
        std::vector<std::string> events;
        std::size_t downloads;
    };
    for (auto const& each : std::vector<Case>{
             {"the fresh list offers the same record", {"unsigned"}, 200, false,
              {"list 1", "finished Install failed nightly-2026-10-05-0000aaa"}, 0},
             {"the fresh list can't be read", {}, 500, false,
              {"finished Install failed nightly-2026-10-05-0000aaa"}, 0},
             {"a new offer is installed", {"signed", "unsigned"}, 200, false,
              {"list 2", "offer nightly-2026-10-12-1a2b3c4", "finished Install ok nightly-2026-10-12-1a2b3c4"}, 1},
             {"a new offer that is installed already", {"signed", "unsigned"}, 200, true,
              {"list 2", "offer nightly-2026-10-12-1a2b3c4", "finished Install ok nightly-2026-10-12-1a2b3c4"}, 0},
         }) {
        SCOPED_TRACE(each.name);
        testing::TempRoot root;
        NightlyHost host;
        if (each.newer_installed) {
            root.write(root.launcher_home() / "versions" / std::string(k_signed) / ".installed", "");
        }
        auto failing = host.offered({"unsigned"});
        host.set_list(each.fresh_list, each.list_status);
        Recorder recorder;
        install_worker(host.cache(root.path() / "cache"), {failing, "Install", OfferedRelease::Yes}, {}, recorder);
        EXPECT_EQ(recorder.events, each.events);
        EXPECT_EQ(host.downloads(), each.downloads);
        EXPECT_EQ(host.list_requests(), 1u);
        EXPECT_EQ(versions::has_installed_marker(k_signed), each.newer_installed || each.downloads == 1u);
        EXPECT_FALSE(versions::has_installed_marker(k_unsigned));
    }
}

TEST(InstallWorker, PlainJobsAndFirstTimeSuccessNeverReadTheList) {
    testing::TempRoot root;
    NightlyHost host;
    host.set_list({"signed"});
    Recorder recorder;
    auto cache = host.cache(root.path() / "cache");
    install_worker(cache, {host.offered({"unsigned"}), "Old", OfferedRelease::No}, {}, recorder);
    install_worker(cache, {host.offered({"signed"}), "Latest", OfferedRelease::Yes}, {}, recorder);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"finished Old failed -",
                                                         "finished Latest ok nightly-2026-10-12-1a2b3c4"}));
    EXPECT_EQ(host.list_requests(), 0u);
    EXPECT_TRUE(versions::has_installed_marker(k_signed));
}

// Only a quiet window with a staged update and self-update allowed restarts, and only
// into a newer launcher; a bare version and a launcher tag compare alike.
TEST(AutoRestart, DueOnlyWhenQuietAndNewer) {
    self_update::AutoRestartState ready{.self_update_allowed = true, .update_staged = true};
    auto with = [&](auto change) {
        auto state = ready;
        change(state);
        return state;
    };
    struct Case {
        std::string name;
        self_update::AutoRestartState state;
        std::optional<std::string_view> newer;
        bool due;
    };
    for (auto const& each : std::vector<Case>{
             {"ready", ready, "launcher@0.2.109", true},
             {"bare newer version", ready, "0.2.109", true},
             {"same version", ready, "launcher-v0.2.108", false},
             {"older", ready, "0.2.107", false},
             {"no newer version", ready, std::nullopt, false},
             {"self-update off", with([](auto& s) { s.self_update_allowed = false; }), "0.2.109", false},
             {"nothing staged", with([](auto& s) { s.update_staged = false; }), "0.2.109", false},
             {"system install", with([](auto& s) { s.system_install = true; }), "0.2.109", false},
             {"restarted once", with([](auto& s) { s.restarted_once = true; }), "0.2.109", false},
             {"game running", with([](auto& s) { s.game_running = true; }), "0.2.109", false},
             {"operation running", with([](auto& s) { s.operation_running = true; }), "0.2.109", false},
             {"declined", with([](auto& s) { s.restart_declined = true; }), "0.2.109", false},
         }) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(self_update::auto_restart_due(each.state, "0.2.108", each.newer), each.due);
    }
}

}  // namespace
}  // namespace varneth::install
