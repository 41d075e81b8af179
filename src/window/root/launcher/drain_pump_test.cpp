// When the window drains its workers' messages: a Launcher on the window's task queue,
// its clock moved by hand, workers sending from threads of their own.
#include "window/root/launcher/drain_pump.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "content/shader_api/game_shader_api.hpp"
#include "support/temp_root.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "window/root/launcher/launcher.hpp"

namespace varneth::launcher {
namespace {

using namespace std::chrono_literals;

struct PumpedLauncher {
    testing::TempRoot root;
    ui::ManualClock clock;
    ui::TaskQueue tasks{clock};
    std::atomic<int> wakes = 0;
    int redraws = 0;
    ui::Entity<Launcher> launcher = make();

    ui::Entity<Launcher> make() {
        // A toast an earlier test left on screen would keep the drain looking.
        glass_toast::current(std::chrono::steady_clock::now() + 1h);
        tasks.set_wake([this] { ++wakes; });
        LauncherContext context;
        context.start_workers = false;
        context.tasks = &tasks;
        context.clock = &clock;
        context.redraw = [this] { ++redraws; };
        return create_launcher(context);
    }
    // The window's loop once the clock has moved on: what is due runs.
    std::size_t after(ui::Duration wait) {
        clock.advance(wait);
        return tasks.run_due();
    }
    // Wake-ups of the window's loop that `work`, run on a thread of its own, caused.
    int wakes_of(std::function<void()> const& work) {
        int before = wakes;
        std::thread(work).join();
        return wakes - before;
    }
    Launcher const& state() const { return launcher.read(); }
};

TEST(DrainPump, AWorkersSendIsDrainedSoonAndAWindowAtRestIsLeftAsleep) {
    PumpedLauncher window;
    ASSERT_GT(window.after(DrainPump::k_spacing), 0u) << "the first drain comes with the start";
    auto now = window.clock.now();
    ASSERT_TRUE(window.state().channels.drain_pump.next_due());
    EXPECT_GT(*window.state().channels.drain_pump.next_due(), now + 1s) << "at rest only the memory sample is due";
    EXPECT_EQ(window.after(1s), 0u);

    auto sender = window.state().message_sender();
    int redraws = window.redraws;
    EXPECT_EQ(window.wakes_of([&] {
        sender.send(PlayerCountFetched{true, 7});
        sender.send(PlayerCountFetched{true, 8});
    }),
              1)
        << "two sends before a drain wake the window once";
    window.tasks.run_due();
    EXPECT_EQ(window.state().home_page.read().players_now, 8u) << "the drain ran at the wake";
    EXPECT_EQ(window.redraws, redraws + 1);

    // Another send at once waits for the beat: a worker sending many times a second
    // is drained every 80 ms, as the frames that show it are drawn.
    EXPECT_EQ(window.wakes_of([&] { sender.send(PlayerCountFetched{true, 9}); }), 1);
    window.tasks.run_due();
    EXPECT_EQ(window.state().home_page.read().players_now, 8u);
    window.after(DrainPump::k_spacing);
    EXPECT_EQ(window.state().home_page.read().players_now, 9u);

    // Every channel and the process-wide notices wake it the same way.
    window.after(1s);
    EXPECT_EQ(window.wakes_of([&] { window.state().aux_sender().send(AuxMessage(WindowTask{})); }), 1);
    window.after(1s);
    EXPECT_EQ(window.wakes_of([] {
        game_shader_api::store_shader_api(game_shader_api::installed_version_stamp("v0.9.7"),
                                          std::vector<std::string>{"0.2", "drain-pump"});
    }),
              1);
    window.after(1s);
    EXPECT_EQ(window.wakes_of([&] { glass_toast::show("Copied", window.clock.now()); }), 1);
    window.after(1s);
    EXPECT_TRUE(window.state().channels.toast_seen_id);
    // The toast's end is looked for on the beat, so it goes without a frame asked for.
    glass_toast::current(window.clock.now() + 1h);
    int before = window.redraws;
    window.after(DrainPump::k_spacing);
    EXPECT_FALSE(window.state().channels.toast_seen_id);
    EXPECT_EQ(window.redraws, before + 1);

    // A frame asks for a drain, for what its input changed; what the drain polls then
    // (here the benchmark's steps) is looked at each beat until it ends.
    window.after(1s);
    window.launcher.update([&](Launcher& l) {
        l.bench_run = perf::BenchRun{};
        l.channels.drain_pump.request(l.now(), l.now());
    });
    EXPECT_GT(window.tasks.run_due(), 0u);
    EXPECT_EQ(window.state().channels.drain_pump.next_due(), window.clock.now() + DrainPump::k_spacing);
    window.launcher.update([](Launcher& l) { l.bench_run.reset(); });
    window.after(DrainPump::k_spacing);
    EXPECT_GT(*window.state().channels.drain_pump.next_due(), window.clock.now() + 1s);
}

TEST(DrainPump, TheDrainPollsOnlyWhileSomethingItPollsLasts) {
    PumpedLauncher window;
    struct Case {
        char const* what;
        std::function<void(Launcher&)> set;
        bool polls;
    };
    Case const cases[] = {
        {"at rest", [](Launcher&) {}, false},
        {"the servers page", [](Launcher& l) { l.nav.page = Page::Servers; }, true},
        {"a play waiting for its version",
         [](Launcher& l) { l.playing.wait_for_preparation(std::pair<std::string, std::string>("v1", "varneth")); }, true},
        {"the benchmark", [](Launcher& l) { l.bench_run = perf::BenchRun{}; }, true},
        {"a toast on screen", [](Launcher& l) { l.channels.toast_seen_id = 1; }, true},
        {"the build log waiting to load", [](Launcher& l) { l.build_log.open = l.build_log.reload = true; }, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        window.launcher.update([&](Launcher& l) {
            auto saved_page = l.nav.page;
            c.set(l);
            auto due = l.next_drain_due();
            ASSERT_TRUE(due);
            if (c.polls) {
                EXPECT_EQ(*due, l.now() + DrainPump::k_spacing);
            } else {
                EXPECT_GT(*due, l.now() + 1s);
            }
            l.nav.page = saved_page;
            l.playing.wait_for_preparation(std::nullopt);
            l.bench_run.reset();
            l.channels.toast_seen_id.reset();
            l.build_log.open = l.build_log.reload = false;
        });
    }
}

TEST(DrainPump, TheSameLinksAgainDrawNothingButOnTheModsPage) {
    PumpedLauncher window;
    releases::Links links;
    links.discord = "https://discord.example/varneth";
    auto drained = [&](releases::Links const& sent) {
        int before = window.redraws;
        window.launcher.update([&](Launcher& l) {
            l.message_sender().send(LinksFetched{sent});
            l.handle_messages();
        });
        return window.redraws - before;
    };
    EXPECT_EQ(drained(links), 1);
    EXPECT_EQ(drained(links), 0) << "nothing shown changed";
    EXPECT_FALSE(window.state().mods.read().installed_loaded) << "the mods page still reads its list again";
    auto other = links;
    other.docs = "https://docs.example/varneth";
    EXPECT_EQ(drained(other), 1);
    window.launcher.update([](Launcher& l) { l.nav.page = Page::Mods; });
    EXPECT_EQ(drained(other), 1) << "the mods page reads its installed list again";
}

}  // namespace
}  // namespace varneth::launcher
