// The data move waits for every long job of the window: each kind of job, started as its
// own control starts it on a real `Launcher`, makes the move refuse with the one sentence,
// and once it has finished or failed it has left the registry and the move may start.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "services/account/accounts.hpp"
#include "services/account/keychain.hpp"
#include "support/temp_root.hpp"
#include "ui/clock.hpp"
#include "ui/window_ops.hpp"
#include "window/home/home/home.hpp"
#include "window/home/instance_tabs/instance_tabs.hpp"
#include "window/root/launcher/accounts.hpp"
#include "window/root/launcher/launcher.hpp"
#include "window/root/launcher/storage_jobs.hpp"
#include "window/root/launcher/threads.hpp"
#include "window/mods/mods_state/pack_jobs.hpp"
#include "window/root/launcher_render/render.hpp"
#include "window/settings_page/data_folder/data_folder.hpp"
#include "window/home/home/version_lines.hpp"
#include "window/root/launcher/version_work.hpp"

namespace varneth::settings_page::location_page {
namespace {

namespace fs = std::filesystem;
using launcher::Launcher;
using namespace std::chrono_literals;

constexpr char const* k_busy =
    "Close the game and servers, and wait for downloads, builds, imports and sign-in to finish before moving data.";

launcher::ReleaseRecord release(std::string tag) {
    launcher::ReleaseRecord record;
    record.tag = std::move(tag);
    record.asset = release_selection::ReleaseAsset{"https://example.invalid/" + record.tag, 1};
    return record;
}

// A window with no network: installs and the launcher's own download end at once with
// a failure, sign-ins ask a port nothing listens on.
struct Window {
    testing::TempRoot root;
    ui::ManualClock clock;
    ui::RecordingWindowOps ops;
    ui::Entity<Launcher> entity = open();

    ui::Entity<Launcher> open() {
        // The folders where a user's are, as no override sets them: only the jobs block.
        root.env().unset("VARNETH_LAUNCHER_HOME");
        root.env().set("VARNETH_HOME", "");
        launcher::LauncherContext context;
        context.start_workers = false;
        context.clock = &clock;
        context.ops = &ops;
        context.services.install = [](install::InstallJob const& job, releases::DownloadProgress const&,
                                      install::InstallMessages& messages) {
            messages.install_finished(job.label, fail("No connection"), std::nullopt);
        };
        context.services.download_choice = [] { return self_update::BackgroundDownload::Allowed; };
        context.services.stage_update = [](launcher::ReleaseRecord const&, self_update::UpdateMessages& messages) {
            messages.launcher_download_finished(fail("No connection"));
        };
        context.services.restart_into_update = []() -> Result<void> { return fail("No restart here"); };
        context.account_store = std::make_shared<account::MemoryStore>();
        context.sign_in_services = [] {
            std::string nowhere = "https://127.0.0.1:1";
            return account::SignInServices{{nowhere, nowhere, nowhere, nowhere, nowhere}, "test-client-id",
                                           [] { return std::uint64_t{1'700'000'000}; }, account::LockWait{}};
        };
        return launcher::create_launcher(std::move(context));
    }

    bool in_registry() const { return entity.read().jobs.any_touching(long_jobs::Touches::DataFolder); }
    std::optional<std::string> blocker() const { return move_blocker(entity.read().jobs); }
    // "Move…" pressed, on the handles the section gives its buttons.
    void press_move() {
        auto const& l = entity.read();
        choose_move_target({l.settings_state.downgrade(), l.page_context(), l.jobs, {}},
                           launcher_render::data_folder_window(entity.downgrade()));
    }

    // The workers run on their own threads: the window drains until the job is gone.
    void drain_until_free() {
        for (int drains = 0; drains < 4000; ++drains) {
            entity.update([](Launcher& l) { l.handle_messages(); });
            if (!in_registry()) return;
            std::this_thread::sleep_for(5ms);
        }
        FAIL() << "the job never left the registry";
    }
};

struct Case {
    char const* job;
    std::function<void(Launcher&, fs::path const&)> start;
};

// Each job as its control starts it.
std::vector<Case> jobs() {
    return {
        {"an install", [](Launcher& l, fs::path const&) {
             l.shared.available_release = release("v1");
             l.queue_install();
         }},
        {"a version removal", [](Launcher& l, fs::path const&) {
             // The instance plays the first; the second is played by none.
             l.shared.installed_versions = {"v1", "v2"};
             l.shared.selected_version = "v1";
             launcher::remove_version(l, "v2", home::in_use_tip(l.shared, "v2"));
         }},
        {"a build import", [](Launcher& l, fs::path const& root) { launcher::import_build_file(l, root / "build.tgz"); }},
        {"the launcher's own download", [](Launcher& l, fs::path const&) {
             l.download_launcher_update(release("launcher@99.0.0"));
         }},
        {"a storage count", [](Launcher& l, fs::path const&) {
             launcher::start_storage_job(l.settings_state, l.jobs, l.nav.page_requests, l.page_context(), storage::CleanupRequest{});
         }},
        {"an account check", [](Launcher& l, fs::path const&) {
             auto request = l.account_work.begin_job("uuid-1");
             ASSERT_TRUE(request);
             l.message_sender().send(launcher::AccountJobChecked{"uuid-1", *request, {}});
         }},
        {"a sign-in", [](Launcher& l, fs::path const&) { launcher::start_account_worker(l.account_parts(), std::nullopt); }},
        {"a modpack import", [](Launcher& l, fs::path const& root) {
             auto window = launcher::mods_context(l).window;
             l.mods.update([&](mods_state::ModsPageState& m) { mods_state::import_pack_source(m, window, root / "missing.mrpack"); });
         }},
        {"a world's backup", [](Launcher& l, fs::path const& root) {
             l.tabs.update([&](tab_state::TabsState& tabs) {
                 tabs.worlds.instance = (root / "game").string();
                 instance_tabs::start_world_action(tabs, l.aux_sender(), tab_state::WorldAction::Backup,
                                                   worlds::World{.folder = "w", .path = root / "game" / "saves" / "w"});
             });
         }},
        {"a data pack added", [](Launcher& l, fs::path const& root) {
             l.tabs.update([&](tab_state::TabsState& tabs) {
                 tabs.worlds.instance = (root / "game").string();
                 instance_tabs::add_world_datapacks(tabs, l.aux_sender(), root / "game" / "saves" / "w", {root / "pack.zip"});
             });
         }},
        {"a resource pack added", [](Launcher& l, fs::path const& root) {
             l.tabs.update([&](tab_state::TabsState& tabs) {
                 tabs.packs.instance = root / "game";
                 instance_tabs::add_pack_files(tabs, l.aux_sender(), {root / "pack.zip"});
             });
         }},
        {"a server folder added", [](Launcher& l, fs::path const& root) { l.servers.update([&](servers_page::ServersPage& servers) {
             servers_page::begin_add_server_folder(servers, root / "no-server", std::nullopt, l.servers_sender());
         }); }},
    };
}

TEST(DataFolderMove, EveryLongJobBlocksTheMoveUntilItEnds) {
    for (auto const& c : jobs()) {
        SCOPED_TRACE(c.job);
        Window window;
        window.entity.update([](Launcher& l) { l.handle_messages(); });
        ASSERT_FALSE(window.in_registry());
        EXPECT_EQ(window.blocker(), std::nullopt);
        window.entity.update([&](Launcher& l) { c.start(l, window.root.path()); });
        EXPECT_TRUE(window.in_registry());
        // The press says why and opens no chooser.
        window.press_move();
        EXPECT_EQ(window.entity.read().settings_state.read().data_folder.data_folder_notice.value_or(""), k_busy);
        EXPECT_TRUE(window.ops.choices.empty());
        window.drain_until_free();
        EXPECT_EQ(window.blocker(), std::nullopt);
    }
}

// A job whose worker thread cannot start ends there, with its failure: it holds nothing
// once that is said (the sign-in's and the servers' workers are threads of their own,
// which start anyway and end with their own failure).
TEST(DataFolderMove, AJobThatCannotStartHoldsNothing) {
    for (auto const& c : jobs()) {
        SCOPED_TRACE(c.job);
        Window window;
        launcher::detail::g_refuse_threads = true;
        window.entity.update([&](Launcher& l) { c.start(l, window.root.path()); });
        launcher::detail::g_refuse_threads = false;
        window.drain_until_free();
        EXPECT_EQ(window.blocker(), std::nullopt);
    }
}

}  // namespace
}  // namespace varneth::settings_page::location_page
