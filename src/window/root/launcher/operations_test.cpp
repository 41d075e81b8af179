// The window's operations on a real `Launcher` with fake bodies and a manual clock:
// the drain and its redraws, the console ring, the operation queue, Play from the
// choice of the instance to a stand-in game's end, and the launcher's own update.
#include <gtest/gtest.h>

#include "services/account/accounts.hpp"
#include "services/account/keychain.hpp"
#include <httplib.h>

#include "servers/hosting/started_servers.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "base/files.hpp"
#include "base/process.hpp"
#include "game/instances/lookup.hpp"
#include "game/versions/installed_versions.hpp"
#include "game/versions/prepared_data.hpp"
#include "services/downloads/jobs.hpp"
#include "services/settings/settings_file.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_root.hpp"
#include "ui/clock.hpp"
#include "ui/window_ops.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "window/root/launcher/handlers.hpp"
#include "window/root/launcher/launcher.hpp"
#include "window/root/launcher/threads.hpp"

namespace varneth::launcher {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The address is built from `record.tag`, because `tag` has been moved from by then. The asset is
// what makes the record installable: the queue refuses a record without one, as the "v3" entry in
// AddingAndTakingFollowTheirRules shows.
ReleaseRecord release(std::string tag) {
    ReleaseRecord record;
    record.tag = std::move(tag);
    record.asset = release_selection::ReleaseAsset{"https://example.invalid/" + record.tag, 1};
    return record;
}

// A window without a network: installs answer with `install_outcome` (after `gate`,
// when one is set), the update check fails, and restarts are counted.
struct TestWindow {
    // The order of the members matters: they are destroyed from the last to the first, so `entity`
    // goes before the clock, the window operations and the folder that its context points into.
    testing::TempRoot root;
    ui::ManualClock clock;
    ui::RecordingWindowOps ops;
    int redraws = 0;
    int quits = 0;
    // Atomic, unlike the two counts above: the staging body can run on a worker while
    // `drain_until` reads the count from the test's thread.
    std::atomic<int> stages = 0;
    std::atomic<int> restarts = 0;
    std::mutex mutex;
    std::vector<std::string> installed;  // guarded by mutex
    // Runs on the installing thread with `mutex` held, so a replacement must not lock `mutex`
    // itself. A test that swaps it has to do so before the first install starts, since nothing
    // guards the function object against a swap in between.
    std::function<Result<void>(std::string const& tag)> install_outcome = [](std::string const&) -> Result<void> {
        return {};
    };
    // Optional so that a test can write settings, instances or accounts to disk, reset the entity
    // and call `open()` again. The new launcher then begins with those files in place, while the
    // root, the clock and the counts carry on.
    std::optional<ui::Entity<Launcher>> entity;

    TestWindow() { open(); }

    // Builds a fresh context and launcher around the same fakes. The bodies capture `this`, so
    // work started here must have ended before the TestWindow goes away; tests that start installs
    // drain until nothing runs. A test whose worker outlives the window has to bring a body that
    // does not touch it.
    void open() {
        LauncherContext context;
        context.start_workers = false;
        context.clock = &clock;
        context.ops = &ops;
        context.redraw = [this] { ++redraws; };
        context.quit = [this] { ++quits; };
        context.services.install = [this](install::InstallJob const& job, releases::DownloadProgress const& progress,
                                          install::InstallMessages& messages) {
            progress(0.5);
            Result<void> outcome;
            {
                std::lock_guard lock(mutex);
                // Noted before the outcome is known, so a failed install is listed too. That is
                // why the failure test expects both "v2" and "v3" in this list.
                installed.push_back(job.label);
                outcome = install_outcome(job.label);
            }
            // Sent after the lock is released, so the mutex covers just the list and the outcome.
            // The launcher learns of the end when a later drain reads this message, not at the
            // moment the body returns.
            messages.install_finished(job.label, outcome, std::nullopt);
        };
        // Answers at once with a connection failure. Tests use the resulting `update_check_error`
        // as the sign that a check has gone out and come back.
        context.services.check_updates = [](self_update::UpdateMessages& messages) {
            messages.updates_checked(tl::unexpected(releases::CodeHostFailure{
                {.kind = releases::HostFailure::Kind::NoConnection, .detail = "Could not resolve host"}, std::nullopt}));
        };
        // Counts the call and sends no message back, so the update stays in its Downloading state
        // until a test sets Ready or Failed by hand.
        context.services.stage_update = [this](ReleaseRecord const&, self_update::UpdateMessages&) { ++stages; };
        context.services.download_choice = [] { return self_update::BackgroundDownload::Allowed; };
        context.services.restart_into_update = [this]() -> Result<void> {
            ++restarts;
            return {};
        };
        context.services.prune_versions = [](std::string const&) { return std::vector<std::string>{}; };
        // Account checks read an empty keychain and ask no one: a port nothing listens on.
        context.account_store = std::make_shared<account::MemoryStore>();
        context.sign_in_services = [] {
            std::string nowhere = "https://127.0.0.1:1";
            return account::SignInServices{{nowhere, nowhere, nowhere, nowhere, nowhere}, "test-client-id",
                                           [] { return std::uint64_t{1'700'000'000}; }, account::LockWait{}};
        };
        // Fails each time it is asked, so a game that does start in these tests starts without a
        // session, and the line under Play can be checked for the reason.
        context.services.play.launch_session = [](std::optional<std::string> const&) -> Result<account::LaunchSession> {
            return fail("Sign in first.");
        };
        entity = create_launcher(std::move(context));
    }

    template <class F>
    decltype(auto) with(F&& f) {
        return entity->update(std::forward<F>(f));
    }
    Launcher const& read() const { return entity->read(); }

    // Drains until `done` holds; the workers run on their own threads.
    template <class F>
    void drain_until(F&& done) {
        for (int drains = 0; drains < 4000; ++drains) {
            bool finished = with([&](Launcher& launcher) {
                launcher.handle_messages();
                return done(launcher);
            });
            if (finished) return;
            std::this_thread::sleep_for(5ms);
        }
        // FAIL returns from this function and not from the test, so the checks after a timed-out
        // drain still run and may fail as well. The first failure reported is the one to look at.
        FAIL() << "the workers never got there";
    }
};

TEST(Drain, OneRedrawForAChangedDrainAndNoneForAnEmptyOne) {
    TestWindow window;
    window.with([&](Launcher& launcher) {
        // Clears whatever the launcher queued while it was being created; without this drain, that
        // could add a redraw to the count below.
        launcher.handle_messages();
        window.redraws = 0;
        // 301 messages go in before a single drain: 300 plain lines and one with a session token.
        // The redraw count must depend on whether the drain changed something, not on how many
        // messages it read.
        for (int line = 0; line < 300; ++line) launcher.message_sender().send(GameOutput{"line " + std::to_string(line), launch::OutputStream::Out});
        launcher.message_sender().send(GameOutput{"Your Session ID is token:abc", launch::OutputStream::Out});
        launcher.handle_messages();
        EXPECT_EQ(window.redraws, 1);
        EXPECT_EQ(launcher.playing.launch_log().size(), 300u);  // the session line never reaches the console
        EXPECT_EQ(launcher.playing.launch_log().back(), "line 299");
        launcher.handle_messages();
        EXPECT_EQ(window.redraws, 1);
    });
}

TEST(Drain, AToastThatAppearsChangesOrExpiresBetweenDrainsRedrawsOnce) {
    // Toasts are shown through a free function, not through a message to the launcher, so the
    // drain has to notice by itself that the visible toast differs from the last one it drew.
    TestWindow window;
    window.with([&](Launcher& launcher) {
        launcher.handle_messages();
        window.redraws = 0;
        struct Step {
            char const* what;
            std::function<void()> act;
            int redraws;
        };
        // The steps run in order and each builds on the one before. The clock stands still until
        // the fourth step, so the replaced toast is then exactly `k_toast_life` old: that age
        // already counts as expired. It costs one redraw to take the toast away, and the drain
        // after it costs none.
        Step const steps[] = {
            {"posted by a worker", [&] { glass_toast::show("Copied", window.clock.now()); }, 1},
            {"still showing", [] {}, 0},
            {"replaced by the same words", [&] { glass_toast::show("Copied", window.clock.now()); }, 1},
            {"expired between drains", [&] { window.clock.advance(glass_toast::k_toast_life); }, 1},
            {"gone", [] {}, 0},
        };
        for (auto const& step : steps) {
            SCOPED_TRACE(step.what);
            window.redraws = 0;
            step.act();
            launcher.handle_messages();
            EXPECT_EQ(window.redraws, step.redraws);
        }
    });
}

// With 2001 lines logged and room for 2000, line "1" falls off the front and "2" becomes the
// oldest. `console_count` still says 2001, because it counts the lines ever logged and not those
// held, so a reader can tell new lines apart even when the ring stays full.
TEST(Console, TheRingKeepsTheLast2000LinesAndTellsTheLastRenderer) {
    long_jobs::LongJobs jobs;
    play_flow::Play play(jobs);
    for (int line = 1; line <= 2001; ++line) play.log_line(std::to_string(line));
    EXPECT_EQ(play.launch_log().size(), 2000u);
    EXPECT_EQ(play.launch_log().front(), "2");
    EXPECT_EQ(play.console_count(), 2001u);

    struct Case {
        std::deque<std::string> lines;
        Renderer renderer;
    };
    // What decides is the latest line that says something about the renderer. A first-frame line
    // after it gives Unknown, since the start got past the renderer; an ordinary line such as "bad
    // jar" changes nothing, and of two renderer lines the later wins. A device kind or a graphics
    // API that is not known gives Unknown too.
    Case const cases[] = {
        {{"Varneth renderer: GL (Mesa, IntegratedGpu)"}, Renderer::OpenGL},
        {{"Varneth renderer: GL (Mesa, IntegratedGpu)", "Varneth: first frame after 2 s"}, Renderer::Unknown},
        {{"Varneth renderer: GL (a, Cpu)", "Varneth renderer: Vulkan (x, DiscreteGpu)", "bad jar"}, Renderer::Vulkan},
        {{"Varneth renderer: Vulkan (x, Toaster)"}, Renderer::Unknown},
        {{"Varneth renderer: Metal (x, Other)"}, Renderer::Unknown},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.lines.back());
        EXPECT_EQ(last_renderer(c.lines), c.renderer);
    }
}

// `push_operation` gets the queue, the new entry and the tag that is running now, and answers
// whether the entry was added. A tag may be present once, counting the running one. After the five
// pushes the queue holds v1 and v4, and the cases below start from that.
TEST(OperationQueue, AddingAndTakingFollowTheirRules) {
    std::deque<Operation> queue;
    auto entry = [](char const* tag) { return Operation{release(tag), OperationKind::Plain, std::nullopt}; };
    EXPECT_TRUE(push_operation(queue, entry("v1"), std::nullopt));
    EXPECT_FALSE(push_operation(queue, entry("v1"), std::nullopt));     // queued already
    EXPECT_FALSE(push_operation(queue, entry("v2"), "v2"));             // running already
    EXPECT_FALSE(push_operation(queue, Operation{ReleaseRecord{.tag = "v3"}}, std::nullopt));  // no download
    EXPECT_TRUE(push_operation(queue, entry("v4"), "v2"));

    struct Case {
        char const* name;
        std::vector<std::string> removing;
        std::vector<std::string> skip;
        std::optional<std::string> taken;
    };
    // `removing` and `skip` act differently. A removal of v1 holds back the whole queue, even v4,
    // which is not being removed. A skipped v1 is passed over and v4 is taken from behind it.
    Case const cases[] = {
        {"front first", {}, {}, "v1"},
        {"the waiting game's version waits", {}, {"v1"}, "v4"},
        {"a removal blocks the queue", {"v1"}, {}, std::nullopt},
        {"every entry held back", {}, {"v1", "v4"}, std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case takes from its own copy, so each starts with both entries. The size check
        // shows that an entry which was passed over stays in the queue: one is left after a take,
        // two when nothing could be taken.
        auto copy = queue;
        auto taken = take_next_operation(copy, c.removing, c.skip);
        EXPECT_EQ(taken ? std::optional(taken->tag()) : std::nullopt, c.taken);
        EXPECT_EQ(copy.size(), c.taken ? 1u : 2u);
    }
}

TEST(OperationQueue, InstallsOneAtATimeAndGoesOnAfterAFailure) {
    TestWindow window;
    // The `.installed` marker is what makes a version count as installed. `root.write` takes a
    // path below the test's root, so the full version folder is turned into a relative one first.
    window.root.write(versions::version_dir("v1").lexically_relative(window.root.path()) / ".installed", "");
    window.install_outcome = [](std::string const& tag) -> Result<void> {
        if (tag == "v2") return fail("The download of v2 failed.");
        return {};
    };
    window.with([&](Launcher& launcher) {
        // Offering v2 as an update first is what ties its failed install to `failed_update()`,
        // checked at the end of this test.
        launcher.operations.offer_update(release("v2"));
        launcher.operations.push(Operation{release("v1"), OperationKind::IfMissing});
        launcher.operations.push(Operation{release("v2"), OperationKind::Plain});
        launcher.operations.push(Operation{release("v3"), OperationKind::Plain});
        launcher.run_next_operation();
        // v1 is installed already: dropped, and v2 starts in the same call.
        ASSERT_TRUE(launcher.operations.running());
        EXPECT_EQ(*launcher.operations.running(), "v2");
        // Just v3 is left: v1 was dropped as installed and v2 was taken out to run.
        EXPECT_EQ(launcher.operations.waiting().size(), 1u);
        // While it runs, the same tag is dropped.
        queue_install_for_instance(launcher, release("v2"));
        EXPECT_EQ(launcher.operations.waiting().size(), 1u);
    });
    // Both conditions are needed. An empty queue alone would hold while v3 is still being
    // installed, and a missing running tag alone says nothing about entries that still wait.
    window.drain_until([](Launcher& launcher) { return !launcher.operations.running() && launcher.operations.waiting().empty(); });
    auto const& launcher = window.read();
    // The error is still v2's although v3 succeeded after it, so a later success does not wipe out
    // the report of an earlier failure. The sentence for the reader goes into `message`, the
    // installer's own words into `details`.
    ASSERT_TRUE(launcher.shared.install_error);
    EXPECT_EQ(launcher.shared.install_error->tag, "v2");
    EXPECT_EQ(launcher.shared.install_error->message, "Couldn't install v2.");
    EXPECT_EQ(launcher.shared.install_error->details, "The download of v2 failed.");
    ASSERT_TRUE(launcher.operations.failed_update());
    EXPECT_EQ(launcher.operations.failed_update()->tag, "v2");
    std::lock_guard lock(window.mutex);
    EXPECT_EQ(window.installed, (std::vector<std::string>{"v2", "v3"}));
}

// Installs and a preparation take turns: the install of the version being prepared
// waits, the preparation's end starts it, and a staged launcher update waits for both.
TEST(OperationQueue, AnInstallWaitsForItsVersionsPreparationAndTheUpdateForBoth) {
    TestWindow window;
    window.with([&](Launcher& launcher) {
        // The staged update is set up by hand, as no real download runs here. Both the Ready state
        // and the staged version are filled in before the restart is asked for.
        launcher.own_update.launcher_update = update_state::Ready{"99.0.0"};
        launcher.own_update.staged_version = "99.0.0";
        launcher.playing.begin_preparation("v2", std::nullopt);
        launcher.operations.push(Operation{release("v2"), OperationKind::Plain});
        launcher.run_next_operation();
        EXPECT_FALSE(launcher.operations.running()) << "held back while v2 is prepared";
        // Asked for while the preparation runs, so nothing restarts now. The request is remembered
        // all the same: the restart counted at the end of the test comes from a drain, without a
        // second call.
        launcher.restart_into_update();
        launcher.message_sender().send(GameProgress{std::nullopt, Ended::Preparation});
        launcher.handle_messages();
        // The drain that read the preparation's end also started the held install. Even if its
        // worker is finished by now, v2 counts as running until another drain reads its
        // InstallFinished message, which keeps this check free of races.
        EXPECT_EQ(launcher.operations.running(), "v2");
    });
    EXPECT_EQ(window.restarts.load(), 0) << "the update waits for the preparation, then for the install";
    window.drain_until([](Launcher& launcher) { return !launcher.operations.running(); });
    // The drain that ends the install also carries out the remembered restart, so no further drain
    // is needed between the two checks.
    EXPECT_EQ(window.restarts.load(), 1);
}

// A finished install moves the selected and followed versions by the launcher's rules:
// an update takes along only a selection that kept up with the newest of its channel,
// and an install asked for by hand leaves a selection that stands alone, unless it
// follows Nightlies and a Varneth instance that follows new versions now plays the new
// Nightly; one that stays on a version of its own does not count.
TEST(OperationQueue, AFinishedInstallMovesTheSelectionByItsKind) {
    // Sets the channel and leaves `version` empty, which is an instance that follows. `stays_on`
    // below does the reverse and names a fixed version.
    auto follows = [](instances::Channel channel) {
        instances::Instance instance;
        instance.id = "varneth";
        instance.channel = channel;
        return std::optional(instance);
    };
    auto stays_on = [](std::string tag) {
        instances::Instance instance;
        instance.id = "varneth";
        instance.version = std::move(tag);
        return std::optional(instance);
    };
    // Worked through for v1.3.0: a selected v1.2.0 was the newest before it and moves along, while
    // a selected v1.1.0 was already behind and stays. The same v1.1.0 does move when it is also
    // the followed version. With nothing selected, even an install by hand becomes the selection,
    // since there is no choice to protect.
    struct Case {
        char const* name;
        bool update;
        std::string tag;
        // The one Varneth instance, if any.
        std::optional<instances::Instance> instance;
        std::optional<std::string> selected;
        std::optional<std::string> following;
        std::optional<std::string> selected_after;
        std::optional<std::string> following_after;
    } const cases[] = {
        {"an update after the newest", true, "v1.3.0", std::nullopt, "v1.2.0", std::nullopt, "v1.3.0", "v1.3.0"},
        {"an update past a held older one", true, "v1.3.0", std::nullopt, "v1.1.0", std::nullopt, "v1.1.0", std::nullopt},
        {"an update of a followed one", true, "v1.3.0", std::nullopt, "v1.1.0", "v1.1.0", "v1.3.0", "v1.3.0"},
        {"an install by hand", false, "v1.3.0", std::nullopt, "v1.2.0", "v1.2.0", "v1.2.0", "v1.2.0"},
        {"an install with nothing selected", false, "v1.3.0", std::nullopt, std::nullopt, std::nullopt, "v1.3.0", "v1.3.0"},
        {"a new Nightly a following instance plays", false, "nightly-2026-02-01", follows(instances::Channel::Nightly),
         "nightly-2026-01-01", "nightly-2026-01-01", "nightly-2026-02-01", "nightly-2026-02-01"},
        {"a new Nightly an instance stays on by hand", false, "nightly-2026-02-01", stays_on("nightly-2026-02-01"),
         "nightly-2026-01-01", "nightly-2026-01-01", "nightly-2026-01-01", "nightly-2026-01-01"},
        {"a new Nightly no instance plays", false, "nightly-2026-02-01", stays_on("v1.2.0"), "nightly-2026-01-01",
         "nightly-2026-01-01", "nightly-2026-01-01", "nightly-2026-01-01"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TestWindow window;
        // The new tag is among the installed ones from the start, because the finish message is
        // handled when its files are already on disk. The older tags let the launcher tell whether
        // the selection was the newest before it.
        auto installed = c.tag.starts_with("nightly-") ? std::vector<std::string>{"nightly-2026-01-01", c.tag}
                                                       : std::vector<std::string>{"v1.1.0", "v1.2.0", "v1.3.0"};
        for (auto const& tag : installed) {
            window.root.write("launcher/versions/" + tag + "/.installed", "");
        }
        window.with([&](Launcher& launcher) {
            launcher.shared.settings.instance_versions_migrated = true;
            launcher.shared.settings.selected = c.selected;
            launcher.shared.settings.following = c.following;
            ASSERT_TRUE(launcher.commit_settings());
            if (c.instance) launcher.shared.instances = {*c.instance};
            // The recorded operation is what sets an update apart here. In the other cases no
            // operation is on record, and the same finish message is treated as an install asked
            // for by hand.
            if (c.update) launcher.operations.start(Operation{release(c.tag), OperationKind::Plain}, launcher.now());
            InstallFinished finished{c.tag, std::nullopt};
            handle_install_message(launcher, finished);
            EXPECT_EQ(launcher.shared.settings.selected, c.selected_after);
            EXPECT_EQ(launcher.shared.settings.following, c.following_after);
            // Read back from disk, so the move has to be saved and not just held in memory;
            // otherwise the next start would show the old selection.
            EXPECT_EQ(settings::load_settings().selected, c.selected_after);
        });
    }
}

// v1 counts as running until a drain reads its end, however quickly the fake install returns. So
// both requests for v5 surely meet a running install, and the second one meets the queued v5.
TEST(OperationQueue, AnInstanceInstallAskedDuringAnotherWaitsItsTurn) {
    TestWindow window;
    window.with([&](Launcher& launcher) {
        launcher.operations.push(Operation{release("v1"), OperationKind::Plain});
        launcher.run_next_operation();
        ASSERT_TRUE(launcher.operations.running());
        // A version pinned for the instance meanwhile, twice: queued once, not dropped.
        queue_install_for_instance(launcher, release("v5"));
        queue_install_for_instance(launcher, release("v5"));
        ASSERT_EQ(launcher.operations.waiting().size(), 1u);
        EXPECT_EQ(launcher.operations.waiting().front().tag(), "v5");
        EXPECT_EQ(launcher.operations.waiting().front().kind, OperationKind::ForInstance);
    });
    window.drain_until([](Launcher& launcher) { return !launcher.operations.running() && launcher.operations.waiting().empty(); });
    std::lock_guard lock(window.mutex);
    EXPECT_EQ(window.installed, (std::vector<std::string>{"v1", "v5"}));
}

TEST(OperationQueue, AnInstallWhoseWindowClosedEndsQuietly) {
    // The promises are shared because the worker outlives the window: it still waits on one and
    // sets the other after TestWindow has been destroyed. Locals of the inner block or members of
    // the window would be gone by then.
    auto gate = std::make_shared<std::promise<void>>();
    auto ended = std::make_shared<std::promise<void>>();
    {
        TestWindow window;
        window.entity->update([&](Launcher& launcher) {
            // Replaces the usual body, which captures the window. The gate is held as a shared
            // future because `std::function` needs a copyable callable, and a plain future can't
            // be copied.
            launcher.context.services.install = [gate_done = gate->get_future().share(), ended](
                                                    install::InstallJob const& job, releases::DownloadProgress const&,
                                                    install::InstallMessages& messages) {
                gate_done.wait();
                messages.install_finished(job.label, {}, std::nullopt);
                ended->set_value();
            };
            queue_install_for_instance(launcher, release("v1"));
            EXPECT_TRUE(launcher.operations.running());
        });
    }
    // Opened after the window is gone, so the worker reports its end to a launcher that no longer
    // exists, and that must do no harm. It also means that closing the window must not wait for
    // the worker: the gate would never open and the test would hang.
    gate->set_value();
    // The bound turns a worker that never ends into a failed check instead of a test run that
    // hangs.
    EXPECT_EQ(ended->get_future().wait_for(60s), std::future_status::ready);
}

TEST(Play, TheInstanceChoice) {
    struct Case {
        char const* name;
        std::optional<std::string> selected;
        std::vector<std::string> listed;
        std::string played;
    };
    // The selection wins when it is listed; otherwise the first listed instance is played, so
    // "gone" with a and b listed gives "a". With an empty list there is nothing to check against
    // and the selected id is taken as it is, and without a selection the answer is "varneth".
    Case const cases[] = {
        {"selected and listed", "b", {"a", "b"}, "b"},
        {"selected, not listed", "gone", {"a", "b"}, "a"},
        {"nothing listed", "gone", {}, "gone"},
        {"nothing selected", std::nullopt, {}, "varneth"},
    };
    // One window serves all the cases, so each of them must set the selection and rebuild the
    // list; anything left from the case before would change the answer.
    TestWindow window;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        window.with([&](Launcher& launcher) {
            launcher.shared.settings.instance = c.selected;
            launcher.shared.instances.clear();
            for (auto const& id : c.listed) {
                instances::Instance listed;
                listed.id = id;
                launcher.shared.instances.push_back(listed);
            }
            EXPECT_EQ(selected_instance_id(launcher), c.played);
        });
    }
}

TEST(Play, RefusalsStartNoWorker) {
    TestWindow window;
    window.with([&](Launcher& launcher) {
        launcher.shared.instances.clear();
        launcher.play();
        ASSERT_TRUE(launcher.playing.play_error());
        EXPECT_NE(launcher.playing.play_error()->find("No version is installed yet."), std::string::npos) << *launcher.playing.play_error();
        EXPECT_FALSE(launcher.playing.launching());

        // The check does more than answer: it also leaves the notice and the `missing_version`
        // record behind. Call it where a refusal should be shown, not as a plain query.
        EXPECT_FALSE(launcher.check_version_installed("v7"));
        EXPECT_EQ(launcher.playing.prepare_notice(), "v7 is no longer on this computer.");
        EXPECT_EQ(launcher.playing.missing_version(), (MissingVersion{MissingVersion::Kind::Gone, "v7"}));
        launcher.shared.settings.instance_versions_migrated = true;
        // v7 is still missing, so the start is refused before it counts as launching. Going
        // straight to the worker's function does not get round the check for the version.
        launcher.spawn_play_worker("v7", "varneth");
        EXPECT_FALSE(launcher.playing.launching());

        // A play waiting for a version that is still being installed is dropped.
        launcher.playing.wait_for_preparation(std::pair<std::string, std::string>("v8", "varneth"));
        // Reporting progress is enough to make v8 the running install, so no real install has to
        // be started. The drain then finds a waiting play whose version isn't there yet, and
        // forgets it.
        launcher.operations.progressed("v8", 0.5f);
        launcher.handle_messages();
        EXPECT_FALSE(launcher.playing.after_prepare());
        EXPECT_FALSE(launcher.playing.launching());
    });
}

// Home's Play of a ported pack waits while that pack is being ported or is starting.
TEST(Play, APackWhosePortRunsDoesNotStart) {
    TestWindow window;
    // v1 is installed here so that the refusal can't come from a missing version and must come
    // from the port.
    window.root.write(versions::version_dir("v1").lexically_relative(window.root.path()) / ".installed", "");
    window.with([&](Launcher& launcher) {
        launcher.shared.settings.instance_versions_migrated = true;
        instances::Instance port;
        port.id = "port:cobble";
        port.kind = instances::InstanceKind::Port;
        port.folder = window.root.path() / "ports" / "cobble";
        launcher.shared.instances = {port};
        // The port that runs is known by its folder, not by the instance's id, so the text stored
        // here has to match `port.folder` for the launcher to connect the two.
        launcher.mods.update([&](mods_state::ModsPageState& m) { m.porting_pack = port.folder.string(); });
        launcher.playing.ask_join("--world", "Old world");
        launcher.spawn_play_worker("v1", "port:cobble");
        EXPECT_FALSE(launcher.playing.launching());
        EXPECT_EQ(launcher.playing.play_error(), "This pack is being ported. Play it once the port ends.");
        // The refused start leaves the pending join in place, with its second value still false.
        EXPECT_FALSE(launcher.playing.pending_join()->second);
    });
}

// A Nightly is named by its day, with its time when another Nightly shares the day.
TEST(Play, AMissingNightlyIsNamedByItsDay) {
    TestWindow window;
    window.with([&](Launcher& launcher) {
        // No release is known to the launcher yet, so the name comes from the tag alone:
        // "nightly-2026-11-10" gives "Nov 10".
        EXPECT_FALSE(launcher.check_version_installed("nightly-2026-11-10"));
        EXPECT_EQ(launcher.playing.prepare_notice(), "Nov 10 update is no longer on this computer.");
        for (auto time : {"04:12", "19:40"}) {
            // The comparison goes through a std::string because `time` is a character pointer, and
            // two pointers would be compared by address. The two records share the date and differ
            // in tag and time, which is what makes the label add "04:12 UTC" to the day.
            auto record = release(time == std::string("04:12") ? "nightly-2026-11-10" : "nightly-2026-11-10-b");
            record.date = "2026-11-10";
            record.time = time;
            launcher.shared.releases.push_back(record);
        }
        EXPECT_EQ(nightly_update_label(launcher.shared, "nightly-2026-11-10"), "Nov 10, 04:12 UTC update");
        // A tag that is not a Nightly is its own label.
        EXPECT_EQ(nightly_update_label(launcher.shared, "v0.3.0"), "v0.3.0");
    });
}

// Play asked while the instance's native build ran waits for it; a build that fails or
// is stopped leaves the game unstarted and the wait forgotten.
TEST(Play, ABuildThatEndsBadlyStartsNoWaitingPlay) {
    struct Case {
        char const* end;
        std::optional<std::string> error;
        std::optional<std::string> notice;
    };
    // The text of the failure decides where it is shown: "Build cancelled" becomes a notice, since
    // the player stopped it, and anything else becomes the build error. Each case checks that the
    // other place stays empty.
    Case const cases[] = {{"glow: error[E0425]", "glow: error[E0425]", std::nullopt},
                          {"Build cancelled", std::nullopt, "Build cancelled"}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.end);
        TestWindow window;
        window.with([&](Launcher& launcher) {
            // No build runs in this test. The waiting play is put in place by hand, and the finish
            // message alone has to clear it.
            launcher.native.play_after_build = "varneth";
            launcher.tabs.update([](tab_state::TabsState& tabs) { tabs.instance_mods.loaded = true; });
            // The text is passed as an argument to the "{}" format and not as the format itself,
            // so brackets or braces in a compiler's message can't be taken for placeholders.
            launcher.message_sender().send(NativeBuildFinished{fail("{}", c.end), {"glow"}});
            launcher.handle_messages();
            EXPECT_FALSE(launcher.tabs.read().instance_mods.loaded) << "the mod rows are read again";
            EXPECT_FALSE(launcher.native.play_after_build);
            EXPECT_FALSE(launcher.playing.launching());
            EXPECT_FALSE(launcher.playing.play_error()) << "Play was never asked again";
            EXPECT_EQ(launcher.native.build_error, c.error);
            EXPECT_EQ(launcher.native.build_notice, c.notice);
        });
    }
}

TEST(Play, AJavaEditionStartThatFailsComesBackAsTheLineUnderPlay) {
    TestWindow window;
    // These files are written before the window is opened again further down, so the new launcher
    // starts with this instance selected. Its Java home names a folder that isn't there, which
    // makes the start fail while the command is being built.
    window.root.write("launcher/settings.json", R"({"instance_versions_migrated": true, "instance": "old"})");
    window.root.write("launcher/instances.json",
                      R"({"instances": {"old": {"name": "Old", "java": {"minecraft": "1.8.9", "home": "/nowhere/jdk"}}}})");
    fs::create_directories(window.root.varneth_home() / "instances" / "old");
    // An account plays: without one Play asks for a sign-in before any start.
    account::records::Accounts accounts;
    accounts.accounts.push_back({"0123456789abcdef0123456789abcdef", "Alex", std::nullopt, std::nullopt});
    accounts.selected = accounts.accounts[0].uuid;
    ASSERT_TRUE(account::save_accounts(accounts));
    // The launcher made by the constructor knows nothing of the files above. It is destroyed first
    // and then replaced, so two launchers never work on the same root.
    window.entity.reset();
    window.open();
    // A Cancel pressed for an earlier download is not this start's.
    downloads::download_cancel() = true;
    window.with([](Launcher& launcher) {
        launcher.playing.ask_join("--world", "Home");
        launcher.play();
        // Checked in the same update as the press, before any drain: the launch and its hold on
        // the data folder are recorded by `play()` itself, so nothing can move the folder in the
        // time before the worker gets going.
        EXPECT_EQ(launcher.playing.launching(), "old");
        EXPECT_TRUE(launcher.jobs.any_touching(long_jobs::Touches::DataFolder));
        EXPECT_FALSE(launcher.playing.pending_join());  // a world join is not for a Java game
        EXPECT_FALSE(downloads::download_cancel().load());
    });
    window.drain_until([](Launcher& launcher) { return !launcher.playing.launching(); });
    auto const& launcher = window.read();
    EXPECT_EQ(launcher.playing.play_error(), "Couldn't start the game.");
    // The details begin with the step that failed, while the line under Play stays a short general
    // sentence.
    EXPECT_TRUE(launcher.playing.play_error_details().starts_with("building the command: ")) << launcher.playing.play_error_details();
    EXPECT_FALSE(launcher.playing.running_game());
    EXPECT_FALSE(launcher.playing.control());
    // The failed start has left the registry: the data may move.
    EXPECT_FALSE(launcher.jobs.any_touching(long_jobs::Touches::DataFolder));
}

TEST(Play, AStoppedPreLaunchCommandWinsOverTheStartedGame) {
    TestWindow window;
    // A real process that would sleep for ten minutes, far longer than this test waits. If it is
    // gone at the end, the launcher ended it.
    leases::LeasedCommand leased{.command = {.program = "/bin/sleep", .args = {"600"}}};
    auto started = launch::start_game_child(std::move(leased));
    ASSERT_TRUE(started) << started.error();
    // Read now because the started game is moved into the message below, after which `started` no
    // longer owns the child.
    auto pid = started->child.pid();
    window.with([&](Launcher& launcher) {
        launcher.playing.begin_launch("v1", true);
        // The Cancel is set before the message is read, yet the start has already succeeded. The
        // drain must let the Cancel win: end the child it was just handed, and clear the launch
        // and its control as if no game had started.
        launcher.playing.control()->cancel = true;
        launcher.message_sender().send(ProfileApplied{"varneth", launch::StartedGame{std::move(*started), {}}});
        launcher.handle_messages();
        EXPECT_EQ(launcher.playing.play_error(), "The pre-launch command was stopped, so the game did not start.");
        EXPECT_FALSE(launcher.playing.running_game());
        EXPECT_FALSE(launcher.playing.launching());
        EXPECT_FALSE(launcher.playing.control());
    });
    // The child's end is not immediate, so its pid is polled for up to 1000 rounds of 10 ms, about
    // ten seconds, before the check counts.
    for (int waits = 0; waits < 1000 && base::process_alive(pid); ++waits) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(base::process_alive(pid));
    // The start saw the Cancel itself and started nothing: the sentence alone, not its step.
    window.with([&](Launcher& launcher) {
        launcher.playing.begin_launch("v1", true);
        launcher.playing.control()->cancel = true;
        launcher.message_sender().send(ProfileApplied{
            "varneth", fail("starting the game: The pre-launch command was stopped, so the game did not start.")});
        launcher.handle_messages();
        EXPECT_EQ(launcher.playing.play_error(), "The pre-launch command was stopped, so the game did not start.");
        EXPECT_FALSE(launcher.playing.control());
    });
}

TEST(Play, APreparationThatEndsBadlyLeavesItsReason) {
    TestWindow window;
    window.root.write(versions::version_dir("v1").lexically_relative(window.root.path()) / ".installed", "");
    struct Case {
        char const* name;
        std::optional<std::string> error;
        std::optional<std::string> notice;
        std::string details;
    };
    // The panel says what failed in the reader's words, the preparation's own under it.
    Case const cases[] = {
        {"an exit with a reason on the console", "Exited with exit status: 2", "Couldn't get v1 ready to play.",
         "Exited with exit status: 2: no jar"},
        {"another failure alone", "The disk is full.", "Couldn't get v1 ready to play.", "The disk is full."},
        {"success", std::nullopt, std::nullopt, ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        window.with([&](Launcher& launcher) {
            launcher.playing.begin_preparation("v1", std::nullopt);
            // A leftover notice shows that the end of a preparation replaces it: with the new
            // failure in the first two cases, with nothing on success.
            launcher.playing.show_prepare_notice("old");
            launcher.playing.clear_log();
            // The line break must be trimmed before the text goes into the details, and the blank
            // line logged after it must be passed over in the search for the last line with text.
            launcher.playing.log_line("no jar\n");
            launcher.playing.log_line("   ");
            launcher.message_sender().send(GameProgress{c.error, Ended::Preparation});
            launcher.handle_messages();
            EXPECT_FALSE(launcher.playing.preparing());
            EXPECT_FALSE(launcher.playing.preparing_version());
            EXPECT_EQ(launcher.playing.prepare_notice(), c.notice);
            EXPECT_EQ(launcher.playing.prepare_notice_details(), c.details);
        });
    }
    // A preparation that reports success for a version whose files are gone.
    window.with([&](Launcher& launcher) {
        // v2 has no `.installed` marker in this root, so the reported success is checked against
        // the files on disk and not believed as it stands. No error came with the message, so the
        // details stay empty.
        launcher.playing.begin_preparation("v2", std::nullopt);
        launcher.message_sender().send(GameProgress{std::nullopt, Ended::Preparation});
        launcher.handle_messages();
        EXPECT_EQ(launcher.playing.prepare_notice(),
                  "The preparation of v2 ended, but its files are still not ready, so the game can't start.");
        EXPECT_EQ(launcher.playing.prepare_notice_details(), "");
    });
}

// An installed developer build whose client is a stand-in: it reports its renderer
// (when asked to), waits for a line on its input, prints "bad jar", writes
// `crash_report` into its home's crash-reports when one is given, and exits with 1.
void install_stand_in(testing::TempRoot& root, bool renderer_line, std::string const& crash_report = {},
                      int exit_code = 1) {
    auto folder = versions::version_dir("developer-x").lexically_relative(root.path());
    root.write(folder / ".installed", "");
    // The question about the launch options is answered first and exits with 0. Without this
    // branch the launcher's query would run on to the `read` below and wait for input that belongs
    // to the game.
    std::string script =
        "#!/bin/bash\nif [ \"$1\" = --launch-api ]; then echo '{\"content\": {\"shader\": {\"api\": [\"1\"]}}, "
        "\"options\": [{\"name\": \"--developer-single-player\"}]}'; exit 0; fi\n";
    if (renderer_line) script += "echo 'Varneth renderer: Vulkan (x, DiscreteGpu)' >&2\n";
    // On the renderer line's stream: lines of two pipes may reach the window in either
    // order, and the notice names the last one.
    script += "read line\necho 'bad jar' >&2\n";
    if (!crash_report.empty()) {
        root.write(folder / "report.txt", crash_report);
        // The report is kept next to the script and found through `$0`, while "crash-reports" is
        // relative to the folder the game runs in. The copy is made during the run, so the file is
        // newer than reports left by earlier ones.
        script += "mkdir -p crash-reports && cp \"$(dirname \"$0\")/report.txt\" crash-reports/crash-2026-03-02_09.00.00-client.txt\n";
    }
    script += "exit " + std::to_string(exit_code) + "\n";
    auto client = root.write(folder / "varneth-client", script);
    // The client is started as a program, so the script needs its execute permission; writing the
    // file alone does not give it that.
    fs::permissions(client, fs::perms::owner_all);
    root.write(versions::version_client_dir("developer-x").lexically_relative(root.path()) / "varneth-resources.json",
               "{}");
}

// Plays the selected instance until its game has ended; the game's input gets its
// line once the clock has moved on by `played`.
void play_to_the_end(TestWindow& window, std::chrono::seconds played) {
    window.with([](Launcher& launcher) {
        launcher.play();
        // A second press while the first play starts does nothing: no second worker,
        // which would empty the console again.
        launcher.playing.log_line("pressed twice");
        launcher.play();
        EXPECT_EQ(launcher.playing.launch_log().back(), "pressed twice");
    });
    EXPECT_TRUE(window.read().playing.launching());
    // The start and then the game hold the data folders until the game has ended.
    auto held = [&] { return window.read().jobs.any_touching(long_jobs::Touches::DataFolder); };
    EXPECT_TRUE(held());
    window.drain_until([](Launcher& launcher) { return launcher.playing.running_game().has_value(); });
    EXPECT_TRUE(held());
    EXPECT_EQ(window.read().playing.watched().instance, "varneth");
    window.with([&](Launcher& launcher) {
        // The clock moves before the newline is sent. The game is still blocked in `read`, so its
        // play time comes out as exactly `played`, however long the real process took.
        window.clock.advance(played);
        ASSERT_EQ(::write(launcher.playing.game()->input().get(), "\n", 1), 1);
    });
    window.drain_until([](Launcher& launcher) { return !launcher.playing.running_game(); });
    EXPECT_FALSE(window.read().playing.watched().instance);
    EXPECT_FALSE(held());
}

TEST(Play, AVulkanCrashAtStartSwitchesToOpenGLAndTheWindowComesBack) {
    TestWindow window;
    auto& root = window.root;
    root.env().set("VARNETH_LAUNCHER_DEVELOPER_OFFLINE", "1");
    install_stand_in(root, true);
    auto after_exit = root.path() / "after-exit";
    // Minimizing is switched on so that the window has something to undo; the requests recorded in
    // `ops` show both halves. The instance written next gets a command to run after the exit,
    // which leaves a file behind as proof.
    root.write("launcher/settings.json", R"({"instance_versions_migrated": true, "while_playing": "minimize"})");
    root.write("launcher/instances.json", R"({"instances": {"varneth": {"version": "developer-x", "launch": {"post_exit": "touch )" +
                                              after_exit.string() + R"("}}}})");
    window.entity.reset();
    window.open();

    // An end that doesn't look like a crash (exit code 2) keeps the renderer.
    install_stand_in(root, true, {}, 2);
    play_to_the_end(window, 0s);
    EXPECT_FALSE(fs::exists(root.varneth_home() / "varneth-graphics.txt"));
    ASSERT_TRUE(window.read().playing.crash_notice());
    EXPECT_EQ(window.read().playing.crash_notice()->summary, "Exited with exit status: 2: bad jar");
    // The notice and the recorded window requests of this first play are cleared, so that the
    // checks after the second play see just what that play did.
    window.with([](Launcher& l) { l.playing.dismiss_crash_notice(); });
    window.ops.requests.clear();

    install_stand_in(root, true);
    // Now the exit code is 1, the last renderer line says Vulkan and no first frame was reported,
    // which together count as a crash of the renderer. The message under Play explains the switch,
    // so no crash notice is shown beside it.
    play_to_the_end(window, 90s);
    auto const& launcher = window.read();
    ASSERT_TRUE(launcher.playing.play_error());
    EXPECT_NE(launcher.playing.play_error()->find("Vulkan renderer crashed"), std::string::npos) << *launcher.playing.play_error();
    EXPECT_NE(launcher.playing.play_error()->find("now uses OpenGL"), std::string::npos);
    EXPECT_FALSE(launcher.playing.crash_notice());
    auto graphics = base::read_whole_file(root.varneth_home() / "varneth-graphics.txt", 1 << 20);
    ASSERT_TRUE(graphics);
    EXPECT_EQ(*graphics, "graphicsApi:opengl\n");
    // The first play lasted 0 seconds on the manual clock, so the total is this play's 90. The 10
    // seconds of the last play bring it to 100 below.
    EXPECT_EQ(instances::instance_by_id("varneth")->played_secs, 90u);
    EXPECT_EQ(window.ops.requests, (std::vector<std::string>{"minimize", "activate"}));
    // The command after the exit runs as a process of its own and may finish later than the drain
    // that saw the game end, so its file is waited for, up to about ten seconds.
    for (int waits = 0; waits < 1000 && !fs::exists(after_exit); ++waits) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(fs::exists(after_exit));

    // Without a renderer line, the exit and the console's last line are the notice.
    install_stand_in(root, false);
    play_to_the_end(window, 10s);
    ASSERT_TRUE(window.read().playing.crash_notice());
    EXPECT_EQ(window.read().playing.crash_notice()->summary, "Exited with exit status: 1: bad jar");
    // The game's output stayed in the console, so the notice points to sharing it.
    EXPECT_TRUE(window.read().playing.crash_notice()->share_log);
    // The console keeps showing the log of the game that ended.
    EXPECT_TRUE(window.read().playing.last_game_folder());
    EXPECT_EQ(instances::instance_by_id("varneth")->played_secs, 100u);
}

// A start that failed with Vulkan but wrote its own crash report stays on Vulkan: the
// notice is the report's summary and offers that report, not the one an earlier run left.
TEST(Play, AGameThatWroteACrashReportShowsItAndKeepsItsRenderer) {
    TestWindow window;
    auto& root = window.root;
    root.env().set("VARNETH_LAUNCHER_DEVELOPER_OFFLINE", "1");
    install_stand_in(root, true,
                     "---- Varneth Crash Report ----\nDescription: Starting the renderer\n\n"
                     "panicked at 'no adapter'\n\tat render\n");
    // Dated a day back so that it clearly belongs to a run before this one. If the launcher took
    // any report it found in the folder, this one could be offered for a crash it does not
    // describe.
    auto earlier = root.write("varneth/crash-reports/crash-2026-03-01_10.00.00-client.txt", "Description: An earlier run\n");
    fs::last_write_time(earlier, fs::file_time_type::clock::now() - std::chrono::hours(24));
    root.write("launcher/settings.json", R"({"instance_versions_migrated": true})");
    root.write("launcher/instances.json", R"({"instances": {"varneth": {"version": "developer-x"}}})");
    window.entity.reset();
    window.open();
    // Marked as loaded so that the check after the game can see the mark removed; a game may have
    // changed the mods on disk.
    window.with([](Launcher& l) { l.mods.update([&](mods_state::ModsPageState& m) { m.installed_loaded = true; }); });

    play_to_the_end(window, 5s);
    auto const& launcher = window.read();
    EXPECT_FALSE(launcher.mods.read().installed_loaded) << "the mods page reads its list again after the game";
    EXPECT_FALSE(fs::exists(root.varneth_home() / "varneth-graphics.txt"));
    ASSERT_TRUE(launcher.playing.crash_notice());
    // Put together from two parts of the report: the text after "Description: " and the panic line
    // under it. The indented stack line is left out.
    EXPECT_EQ(launcher.playing.crash_notice()->summary, "Starting the renderer: panicked at 'no adapter'");
    EXPECT_EQ(launcher.playing.crash_notice()->crash_report,
              root.varneth_home() / "crash-reports/crash-2026-03-02_09.00.00-client.txt");
    // The line under Play still tells why the session is offline. The crash goes into the notice
    // alone, so neither text replaces the other.
    EXPECT_EQ(launcher.playing.play_error(), "Offline developer session: single-player only; no account features.");
}

// "Play offline" in Settings leaves the accounts with none chosen: Varneth's game then
// starts without a session and the line under Play says so.
TEST(Play, AGameWithNoAccountChosenPlaysOfflineAndSaysWhy) {
    TestWindow window;
    auto& root = window.root;
    install_stand_in(root, false);
    root.write("launcher/settings.json", R"({"instance_versions_migrated": true})");
    root.write("launcher/instances.json", R"({"instances": {"varneth": {"version": "developer-x"}}})");
    // The account is saved but `selected` is left unset, which is the state this test is about. It
    // differs from having no account at all, where Play would ask for a sign-in.
    account::records::Accounts accounts;
    accounts.accounts.push_back({"0123456789abcdef0123456789abcdef", "Alex", std::nullopt, std::nullopt});
    ASSERT_TRUE(account::save_accounts(accounts));
    window.entity.reset();
    window.open();

    play_to_the_end(window, 5s);
    auto const& launcher = window.read();
    EXPECT_EQ(launcher.playing.play_error(), "Playing offline: no Microsoft account is chosen.");
    ASSERT_TRUE(launcher.playing.crash_notice());
    EXPECT_EQ(launcher.playing.crash_notice()->summary, "Exited with exit status: 1: bad jar");
    // Play checked the saved account again before the game took its session.
    EXPECT_TRUE(launcher.account_work.checked_at());
    // The check's answer arrives through a later drain, so the test waits until the saved account
    // has a result of some kind. It does not say which one, as no sign-in service can be reached
    // here.
    window.drain_until([](Launcher const& l) { return l.account_work.check("0123456789abcdef0123456789abcdef") != nullptr; });
}

// The interval runs from the start of the last check, and a check that failed counts as well. At
// exactly 1800 seconds nothing happens; one nanosecond more and the next drain starts a new check.
TEST(SelfUpdate, TheReleasesAreCheckedAgainOnlyAfter1800Seconds) {
    TestWindow window;
    window.with([&](Launcher& launcher) { launcher.check_updates(); });
    window.drain_until([](Launcher& launcher) { return launcher.own_update.update_check_error.has_value(); });
    // A copy of the time, not a reference, since the launcher replaces the value when it checks
    // again.
    auto first = *window.read().own_update.launcher_check_started;
    window.clock.advance(1800s);
    window.with([](Launcher& launcher) { launcher.handle_messages(); });
    EXPECT_EQ(*window.read().own_update.launcher_check_started, first);
    window.clock.advance(1ns);
    window.with([](Launcher& launcher) { launcher.handle_messages(); });
    EXPECT_EQ(*window.read().own_update.launcher_check_started, window.clock.now());
}

TEST(SelfUpdate, DownloadsOnlyWhenAllowedAndRestartsOnlyWhenNothingRuns) {
    TestWindow window;
    window.root.env().set("VARNETH_LAUNCHER_NO_SELF_UPDATE", "1");
    window.with([](Launcher& launcher) { launcher.download_launcher_update(release("launcher@99.0.0")); });
    EXPECT_TRUE(std::holds_alternative<update_state::Idle>(window.read().own_update.launcher_update));
    window.root.env().unset("VARNETH_LAUNCHER_NO_SELF_UPDATE");
    window.with([](Launcher& launcher) {
        launcher.download_launcher_update(release("launcher@99.0.0"));
        launcher.download_launcher_update(release("launcher@99.0.0"));  // one download at a time
        auto const* downloading = std::get_if<update_state::Downloading>(&launcher.own_update.launcher_update);
        ASSERT_TRUE(downloading);
        EXPECT_EQ(downloading->version, "99.0.0");
    });
    // One staging for two calls: the second found a download in progress and did nothing. Waiting
    // here also makes sure that the worker is done with the window's count before the cases below
    // set the state by hand.
    window.drain_until([&](Launcher&) { return window.stages.load() == 1; });

    struct Case {
        char const* name;
        std::function<void(Launcher&)> busy;
    };
    // Each entry makes the launcher busy in one way. The loop then undoes all three whichever was
    // set, so a reason from one case can't hide a missing check in the next.
    Case const cases[] = {
        {"a game starts", [](Launcher& l) { l.playing.begin_launch("v1", false); }},
        {"an install runs", [](Launcher& l) { l.operations.progressed("v1", 0); }},
        {"a version is being removed", [](Launcher& l) { l.operations.begin_removal("v1"); }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        window.with([&](Launcher& launcher) {
            launcher.own_update.launcher_update = update_state::Ready{"99.0.0"};
            launcher.own_update.staged_version = "99.0.0";
            c.busy(launcher);
            launcher.restart_into_update();
            launcher.playing.end_launch();
            launcher.operations.set_running(std::nullopt);
            launcher.operations.end_removal("v1");
        });
        // The refused attempts must not use up the one try per run: the restart after the loop
        // still has to go through.
        EXPECT_EQ(window.restarts.load(), 0);
    }
    // A server the window started is asked to stop through its panel before the window
    // hands over to the update: the new launcher would not own it.
    auto panel = testing::LoopbackServer::http();
    // Atomic because the panel's handler runs on the server's thread while the test reads the
    // count.
    std::atomic<int> stops = 0;
    panel->server().Post("/api/v1/stop", [&](httplib::Request const&, httplib::Response& response) {
        ++stops;
        response.set_content("", "application/json");
    });
    auto server = window.root.path() / "servers/started";
    // The launcher finds the panel through this file, which holds the address and the token. The
    // port is the one the loopback server was given, so it is filled in at run time.
    window.root.write(server / ".varneth/api.json",
                      R"({"address":"127.0.0.1:)" + std::to_string(panel->port()) + R"(","token":"t0ken"})");
    // Registers the folder as a server this window started. Having left the list is checked at the
    // end, so a stopped server is not asked a second time.
    hosting::note_started_server(server);
    window.with([](Launcher& launcher) {
        launcher.restart_into_update();
        launcher.restart_into_update();  // tried once per run
    });
    EXPECT_EQ(window.restarts.load(), 1);
    EXPECT_EQ(window.quits, 1);
    EXPECT_EQ(stops.load(), 1);
    EXPECT_TRUE(hosting::started_servers().empty());
}

TEST(SelfUpdate, ALauncherOlderThanTheLinksMinimumUpdatesItselfOnceWhenIdle) {
    TestWindow window;
    auto links_with = [](std::optional<std::string> minimum) {
        LinksFetched fetched;
        fetched.links.min_launcher = std::move(minimum);
        return fetched;
    };
    window.with([&](Launcher& launcher) {
        // Neither a missing minimum nor one below the running version may start an update check.
        // They come first, while `launcher_check_started` is still empty, so that the check on it
        // proves something.
        for (auto const& minimum : {std::optional<std::string>(), std::optional<std::string>("0.0.1")}) {
            launcher.message_sender().send(links_with(minimum));
            launcher.handle_messages();
            EXPECT_FALSE(launcher.own_update.launcher_check_started);
        }
        // The newer release is filled in by hand, so the launcher can go straight to the download
        // without asking for releases first.
        launcher.own_update.launcher_release = release("launcher@99.0.0");
        launcher.playing.begin_preparation(std::nullopt, std::nullopt);
        launcher.message_sender().send(links_with("99.0.0"));
        launcher.handle_messages();
        EXPECT_TRUE(std::holds_alternative<update_state::Idle>(launcher.own_update.launcher_update));
        launcher.playing.end_preparation();
        // No new message is sent. The need to update was remembered from the links, and the first
        // drain that finds the launcher idle acts on it.
        launcher.handle_messages();
        EXPECT_TRUE(std::holds_alternative<update_state::Downloading>(launcher.own_update.launcher_update));
    });
    window.drain_until([&](Launcher&) { return window.stages.load() == 1; });
    window.with([](Launcher& launcher) {
        // A failure must not lead to another try on the next drain. The version is still below the
        // minimum, so without a limit of one try each drain would start the download again; the
        // count of one staging confirms it.
        launcher.own_update.launcher_update = update_state::Failed{"No connection."};
        launcher.handle_messages();
        EXPECT_TRUE(std::holds_alternative<update_state::Failed>(launcher.own_update.launcher_update));
    });
    EXPECT_EQ(window.stages.load(), 1);
}

TEST(Pages, TheGlassSettingsPageKeepsThePageUnderIt) {
    TestWindow window;
    window.with([](Launcher& launcher) {
        launcher.shared.palette.glass = true;
        launcher.nav.page = Page::Home;
        // The scroll area and the address of the list's cell serve as identities: the same ones
        // after a trip to Settings mean that the page was kept and not built anew. This depends on
        // the glass palette being on, where Settings lies over the page.
        auto home_scroll = launcher.nav.content_scroll;
        auto const* releases = &launcher.versions_page.read().releases_list.cell();
        launcher.switch_page(Page::Settings);
        launcher.switch_page(Page::Home);
        EXPECT_EQ(launcher.nav.page, Page::Home);
        EXPECT_TRUE(launcher.nav.content_scroll == home_scroll);
        EXPECT_EQ(&launcher.versions_page.read().releases_list.cell(), releases);
        launcher.switch_page(Page::Settings);
        // Settings is left for a page other than the one under it, so this counts as a real change
        // of page: the scroll area is a new one, and the list of releases is rebuilt to go with
        // it.
        launcher.switch_page(Page::Versions);
        EXPECT_EQ(launcher.nav.page, Page::Versions);
        EXPECT_FALSE(launcher.nav.content_scroll == home_scroll);
        // The release rows were measured against the old scroll area.
        EXPECT_NE(&launcher.versions_page.read().releases_list.cell(), releases);
    });
}

TEST(Pages, ArrivingOnTheModsPageStartsItAfreshButTheSettingsOverlayKeepsIt) {
    TestWindow window;
    window.with([](Launcher& launcher) {
        launcher.shared.palette.glass = true;
        launcher.nav.page = Page::Home;
        // Stands for what an earlier visit left behind: a selected mod and a list already asked
        // for. Arriving from Home has to clear both, or the page would open on the old selection.
        launcher.mods.update([&](mods_state::ModsPageState& m) {
            m.selected_id = "sodium";
            m.requested = true;
        });
        launcher.switch_page(Page::Mods);
        EXPECT_FALSE(launcher.mods.read().selected_id.has_value());
        EXPECT_FALSE(launcher.mods.read().requested);
        launcher.mods.update([&](mods_state::ModsPageState& m) { m.selected_id = "sodium"; });
        // The way back from Settings to the page under it is not an arrival, so the selection set
        // just before must still be there.
        launcher.switch_page(Page::Settings);
        launcher.switch_page(Page::Mods);
        EXPECT_EQ(launcher.mods.read().selected_id, "sodium");
    });
}

TEST(Links, AWindowAsksTheCodeHostForTheLinksFileOnce) {
    auto raw = testing::LoopbackServer::http();
    // Atomic because the handler counts on the server's thread.
    std::atomic<int> asked = 0;
    raw->server().Get("/varneth-labs/varneth/main/launcher/links.json",
                      [&](httplib::Request const&, httplib::Response& response) {
                          ++asked;
                          response.set_content(R"({"website": "https://example.test"})", "application/json");
                      });
    testing::ScopedEnv env;
    // Set before the window is created, so that the launcher can't look up the code host's address
    // before it points to the loopback server.
    env.set("VARNETH_ENDPOINT_GITHUB_RAW", raw->base_url());
    TestWindow window;
    window.with([](Launcher& launcher) {
        // The second call comes before the first has been answered, so the launcher must remember
        // that it asked and not just whether it has the links. The call after the drain covers the
        // other half, when the answer is already there.
        launcher.request_links();
        launcher.request_links();
    });
    window.drain_until([](Launcher& launcher) { return launcher.shared.links.has_value(); });
    EXPECT_EQ(window.read().shared.links->website, "https://example.test");
    window.with([](Launcher& launcher) { launcher.request_links(); });
    EXPECT_EQ(asked.load(), 1);
}

}  // namespace
}  // namespace varneth::launcher
