/*
 * Runs the native mod panel, its update card, route menu and GitHub section inside a real launcher
 * drawn to a test window, and checks the drawn text and the launcher's state together. Most cases
 * set the state, let a frame draw, click an element by its id and read what changed; the end of a
 * build is fed in as a message, just as a worker would send it. Worker threads answer only through
 * the launcher's message queue, so a test that starts one has to drain that queue before it looks
 * at the result. Mod lists, build logs and bundles are real files, so several tests also pin
 * exactly what is left on disk.
 */
#include "window/mods/native_panel/native_panel.hpp"

#include <gtest/gtest.h>

#include "mod_package/files/package_roots.hpp"

#include <thread>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "content/native_mods/build_lock.hpp"
#include "content/native_mods/build_log.hpp"
#include "content/native_mods/build_state.hpp"
#include "content/native_mods/mod_rules.hpp"
#include "content/native_mods/mod_tools_error.hpp"
#include "content/native_mods/verdicts.hpp"
#include "content/mod_browser/github/native_records.hpp"
#include "content/native_mods/mod_origin.hpp"
#include "game/instances/lookup.hpp"
#include "game/instances/store.hpp"
#include "services/downloads/jobs.hpp"
#include "services/i18n/i18n.hpp"
#include "game/versions/installed_versions.hpp"
#include "support/both_looks.hpp"
#include "support/canned_server.hpp"
#include "support/launcher_page.hpp"
#include "window/root/launcher_render/native_work.hpp"
#include "window/root/launcher_render/render.hpp"
#include "support/zip_maker.hpp"

namespace varneth::native_panel {
namespace {

// The tests that hold in both looks: each runs once in the glass look and once in the blocks look.
class NativePanelLooks : public testing::LookTest {};
// The parameter is the look: true draws glass and false draws blocks, which is why a test body
// passes GetParam() straight to Panel. Tests written with TEST_P need this instantiation to run at
// all, while the plain TEST cases keep to the look their fixture defaults to.
INSTANTIATE_TEST_SUITE_P(BothLooks, NativePanelLooks, testing::k_both_looks, testing::look_name);

namespace fs = std::filesystem;
using launcher::NativeBuildProgressValue;
using testing::LauncherPage;
using launcher_render::LauncherHandle;
using launcher_render::instance_build_choice;
using launcher_render::open_native_consent;
using launcher_render::prepare_github;
using launcher_render::prepare_panel;
using launcher_render::request_native_build;
using launcher_render::start_build;

// The panel and the GitHub section of a real `Launcher`, with one instance listed.
struct Panel : LauncherPage {
    // The render callback runs for each frame, so whatever it starts must be keyed or it would
    // start again on every draw. Tests rely on that: several frames pass in the update card tests,
    // yet their counted check runs once.
    explicit Panel(bool glass = true)
        : LauncherPage(glass, {}, RenderInWindow([](Launcher& l, LauncherHandle const& handle, ui::Window& window) {
                           // The steps before the frame, as the root and the pages that place
                           // them run them.
                           launcher_render::bind_native_links(l.native);
                           // The preparing calls come before the views because the views only read
                           // records. A status, plan or offer that has not been asked for by now
                           // has nothing to show in this frame.
                           prepare_panel(l);
                           prepare_github(l, window);
                           auto column = ui::div().flex_col();
                           // The panel is optional and adds no element when it has nothing to say,
                           // while the GitHub section below is drawn every time. The builder calls
                           // consume the column, so it is moved out and assigned back.
                           if (auto panel = build_mode_panel(launcher_render::native_reads(l), launcher_render::native_window(handle))) column = std::move(column).child(std::move(*panel));
                           return std::move(column).child(github_mods_page(launcher_render::github_reads(l), launcher_render::native_window(handle)));
                       })) {
        set([&](Launcher& l) {
            // Two instances are listed so that a build can belong to the one on show or to
            // another. "varneth" is the instance the panel falls back to when the settings select
            // none, so most cases need no selection; "other" supplies the name in messages about a
            // build elsewhere. Both homes lie under the test's own root.
            instances::Instance main;
            main.id = "varneth";
            main.name = "Main";
            main.home = root.path() / "game";
            instances::Instance other;
            other.id = "other";
            other.name = "Other world";
            other.home = root.path() / "other";
            l.shared.instances = {main, other};
        });
    }
    // The explicit Launcher& return type matters: without it the lambda would return a copy, and
    // changes made through the result would be lost. A change made through this reference is not
    // followed by a draw here, so tests that check the drawn page use set() or draw a frame
    // themselves.
    Launcher& l() { return launcher->update([](Launcher& state) -> Launcher& { return state; }); }
    // Applies what the section's threads sent until `done` holds (a worker that never
    // answers fails the test instead of hanging it).
    template <class F>
    void drain_until(F done) {
        // The wait is bounded at 4000 rounds of 5 ms, about 20 seconds of sleeping. The condition
        // is tested again after the messages are handled, so the round that brings the answer ends
        // without a further sleep.
        for (int i = 0; i < 4000 && !done(l()); ++i) {
            l().handle_messages();
            if (!done(l())) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The condition is asked once more after the loop, because running out of rounds and
        // succeeding both end up here. This is an EXPECT, so the test goes on after a timeout and
        // its later checks may fail as well.
        EXPECT_TRUE(done(l())) << "the workers never got there";
        // Messages change the records without the page being drawn in this loop. The closing draw
        // lets the caller check shown text straight after the wait.
        frame->draw();
    }
};

// A native mod "glow" installed and turned on in `home`, as the Mods page leaves it.
void turn_on_native_mod(fs::path const& home) {
    // Two things make the mod count as turned on: the bundle in the native mods folder, and its
    // "mod.glow" line in the mods list. The folder is created first, which also creates the home
    // the list is written into.
    fs::create_directories(home / "varneth-native-mods");
    // The bundle carries a manifest with a [native] table, a Cargo.toml and one source file. That
    // is enough to pass the check a build request makes, unlike the "broken" bundle further down,
    // whose manifest holds nothing but an id.
    testing::make_zip(home / "varneth-native-mods/glow.vmod",
                      {{"varneth-mod.toml", "id = \"glow\"\nname = \"glow\"\nversion = \"1.0.0\"\napi = \"0.2\"\n"
                                            "capabilities = [\"registries\"]\n[native]\ngame = \"1.21\"\nvarneth = \"" +
                                                std::string(40, 'a') + "\"\nmixins = \"" + std::string(40, 'b') + "\"\n"},
                       {"Cargo.toml", "[package]\n"},
                       {"src/lib.rs", "fn x() {}\n"}});
    // A failed ASSERT leaves only this helper, not the test that called it. The test would then
    // carry on with the bundle in place and no list.
    ASSERT_TRUE(base::write_file_atomic(home / "varneth-mods.txt", "mod.glow: true\n"));
}

// Each stage owns a share of the bar: Prepare runs from 0 to 15, Build from 15 to 95 and Install
// from 95 to 100. Half of the build stage is therefore 15 + 0.5 * 80 = 55. With no fraction a
// stage stands at its start, and a fraction above one is held at the stage's end, so 2.0 in
// Prepare gives 15.
TEST(NativePanel, PercentFollowsTheStageAndItsFraction) {
    struct Case {
        std::optional<NativeBuildProgressValue> progress;
        std::uint32_t percent;
    };
    std::vector<Case> cases = {
        {std::nullopt, 0},
        {NativeBuildProgressValue{0, std::nullopt}, 0},
        {NativeBuildProgressValue{1, std::nullopt}, 15},
        {NativeBuildProgressValue{2, std::nullopt}, 95},
        {NativeBuildProgressValue{1, 0.5F}, 55},
        {NativeBuildProgressValue{0, 2.0F}, 15},
        {NativeBuildProgressValue{2, 1.0F}, 100},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.percent);
        EXPECT_EQ(build_percent(c.progress), c.percent);
    }
}

// Pins how raw step counts turn into words and fractions. Megabytes done round down and the total
// rounds up, so 1,500,000 of 4,000,001 bytes reads "1 of 5 MB" while the fraction keeps the exact
// bytes. A total of zero reads as 1 MB and gives no fraction, which avoids dividing by zero.
TEST(NativePanel, TheWindowsWordsStagesAndFractionsOfTheBuildsSteps) {
    using Kind = native_mods::NativeBuildProgress::Kind;
    using Event = native_mods::NativeBuildProgress;
    struct Case {
        Event event;
        std::string step;
        std::uint8_t stage;
        std::optional<float> fraction;
    };
    // The mod named in a CompilingMod step is only starting, so just the mods before it count as
    // done: mod 1 of 4 gives 0/4 = 0.0 and mod 3 of 4 gives 2/4 = 0.5. Steps with no measurable
    // progress carry no fraction, so the bar stays at the start of their stage.
    std::vector<Case> cases = {
        {{.kind = Kind::DownloadingToolchain, .fraction = 0.4F}, "Downloading the compiler", 0, 0.4F},
        {{.kind = Kind::DownloadingModTools, .text = "b", .done = 1'500'000, .total = 4'000'001},
         "Downloading the mod tools: 1 of 5 MB", 0, 1'500'000.0F / 4'000'001.0F},
        {{.kind = Kind::DownloadingModTools, .total = 0}, "Downloading the mod tools: 0 of 1 MB", 0, std::nullopt},
        {{.kind = Kind::KeptModTools, .text = "b"}, "Using the mod tools already downloaded", 0, 1.0F},
        {{.kind = Kind::CompilingMod, .text = "glow", .done = 1, .total = 4}, "Building glow (1 of 4)", 1, 0.0F},
        {{.kind = Kind::CompilingMod, .text = "glow", .done = 3, .total = 4}, "Building glow (3 of 4)", 1, 0.5F},
        {{.kind = Kind::CompilingModsOnPrebuilt}, "Preparing your mods", 1, std::nullopt},
        {{.kind = Kind::CleaningUp}, "Cleaning up the last build\u2026", 0, std::nullopt},
        {{.kind = Kind::Installing}, "Installing the build", 2, std::nullopt},
        {{.kind = Kind::Finished, .done = 3}, "Your mods are built (took 3 s).", 2, 1.0F},
    };
    // Stages and fractions are compared exactly, with no tolerance. The expected values are
    // written as the same float divisions, or as values a float holds exactly, so any change in
    // how the fraction is calculated shows up here.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.step);
        auto message = window_progress(c.event);
        EXPECT_EQ(message.step, c.step);
        EXPECT_EQ(message.stage, c.stage);
        EXPECT_EQ(message.fraction, c.fraction);
    }
}

// Each row sets only the records its state needs and checks both the worked-out view and the drawn
// page. Permission changes the tag only when there is something to build: status 2 without it
// reads "Needs permission", while status 3 without it still reads "Up to date".
TEST(NativePanel, WhatShowsForEachState) {
    struct Case {
        char const* name;
        std::function<void(Launcher&)> state;
        std::optional<std::string> tag;
        std::optional<std::string> button;
        std::optional<std::string> other;
    };
    std::vector<Case> cases = {
        {"not allowed, needs build", [](Launcher& l) { l.native.preview_status = 2; }, "Needs permission", "Allow and build",
         std::nullopt},
        {"allowed, needs build",
         [](Launcher& l) {
             l.native.preview_status = 2;
             l.shared.settings.native_mods_allowed_at = 5;
         },
         "Needs build", "Build", std::nullopt},
        {"allowed, not built",
         [](Launcher& l) {
             l.native.preview_status = 1;
             l.shared.settings.native_mods_allowed_at = 5;
         },
         "Not built", "Build", std::nullopt},
        {"up to date", [](Launcher& l) { l.native.preview_status = 3; }, "Up to date", std::nullopt, std::nullopt},
        {"another instance builds",
         [](Launcher& l) {
             // A build of another instance takes away this panel's tag and button although status
             // 2 would normally offer both. The line that replaces them uses the instance's name,
             // "Other world", rather than its id "other".
             l.native.preview_status = 2;
             l.native.build_instance = "other";
             l.native.build_status = "Compiling glow";
         },
         std::nullopt, std::nullopt, "Other world is building: one build at a time."},
        {"failed here",
         [](Launcher& l) {
             // A failure outranks the status: status 3 alone would read "Up to date" with no
             // button. With the error recorded for this instance the tag becomes "Build failed"
             // and a build is offered again, worded "Allow and build" because permission was never
             // given.
             l.native.preview_status = 3;
             l.native.build_instance = "varneth";
             l.native.build_error = "glow did not compile";
         },
         "Build failed", "Allow and build", std::nullopt},
    };
    // A fresh panel per row keeps errors, build owners and permissions from leaking into the next
    // one. Without it the "failed here" state could colour whatever row was added after it.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Panel panel;
        panel.set(c.state);
        auto view = panel_view(launcher_render::native_reads(panel.l()));
        ASSERT_TRUE(view.shown);
        EXPECT_EQ(view.tag, c.tag);
        EXPECT_EQ(view.build_button, c.button);
        EXPECT_EQ(view.other_build, c.other);
        if (c.tag) { EXPECT_TRUE(panel.shows(*c.tag)); }
        if (c.other) { EXPECT_TRUE(panel.shows(*c.other)); }
    }
}

// An instance with nothing to build shows no panel at all, in both looks: a title
// over nothing looks unfinished. Once there is something to say it shows.
TEST_P(NativePanelLooks, NothingToBuildShowsNoPanel) {
    // The view still reports itself as shown for status 0, yet no panel element is drawn. A caller
    // that has to know whether the panel takes up room must therefore look at what
    // build_mode_panel returns, not at `shown` alone.
    bool glass = GetParam();
    Panel panel(glass);
    panel.set([](Launcher& l) { l.native.preview_status = 0; });
    EXPECT_TRUE(panel_view(launcher_render::native_reads(panel.l())).shown);
    EXPECT_FALSE(panel.shows_id("native-panel"));
    EXPECT_FALSE(panel.shows("Mod build"));
    panel.set([](Launcher& l) { l.native.preview_status = 3; });
    EXPECT_TRUE(panel.shows_id("native-panel"));
}

// Follows one request through the prompt. The click builds nothing: it opens the prompt and stores
// the request beside it, and the prompt's own `build` callback resumes that request once
// permission is there. The stored version is empty because the plain button leaves the choice of
// base version to the instance.
TEST(NativePanel, AllowAndBuildOpensTheConsentPromptAndAllowAsksAgain) {
    Panel panel;
    panel.set([](Launcher& l) { l.native.preview_status = 2; });
    EXPECT_TRUE(panel.shows("Needs permission"));
    EXPECT_TRUE(panel.shows("Allow and build"));
    panel.frame->click("native-build");
    ASSERT_TRUE(panel.state().permission.native_prompt);
    auto const* asked = std::get_if<launcher::permission::BuildInstance>(&*panel.state().permission.native_prompt);
    ASSERT_TRUE(asked);
    ASSERT_TRUE(asked->build);
    ASSERT_TRUE(panel.state().native.pending_build_request);
    EXPECT_EQ(panel.state().native.pending_build_request->version, std::nullopt);
    // Allowed, the same request goes on: with no version installed it is refused.
    panel.set([](Launcher& l) {
        // The prompt is copied out before its callback runs, since running it clears the very
        // record that holds the callback. Permission is set first; otherwise the resumed request
        // would have to ask for it again.
        l.shared.settings.native_mods_allowed_at = 7;
        auto request = std::get<launcher::permission::BuildInstance>(*l.permission.native_prompt);
        request.build(l);
    });
    EXPECT_FALSE(panel.state().permission.native_prompt);
    EXPECT_FALSE(panel.state().native.pending_build_request);
    // Getting this far proves that the request went past the permission step: its refusal is about
    // the missing version. Both the prompt and the stored request are gone by then, so nothing is
    // left that could start a build later.
    EXPECT_EQ(panel.state().native.build_error, "Install Varneth first.");
    EXPECT_TRUE(panel.shows("Install Varneth first."));
}

// A request kept for the consent prompt is the prompt's own: opening the prompt anew
// drops it, so Allow never builds what an earlier prompt was asked for.
TEST(NativePanel, APendingBuildRequestLivesWithItsPrompt) {
    // The stored request has to carry both of its choices, the version and the backup flag, across
    // the prompt. Opening the prompt by another road drops it; had it stayed, a later Allow would
    // build "v9" on behalf of a question that was never about it.
    Panel panel;
    panel.set([](Launcher& l) {
        request_native_build(l, std::string("v9"), true);
        ASSERT_TRUE(l.native.pending_build_request);
        EXPECT_EQ(l.native.pending_build_request->version, "v9");
        EXPECT_TRUE(l.native.pending_build_request->back_up_worlds);
        open_native_consent(l);
        EXPECT_FALSE(l.native.pending_build_request);
    });
    // A mod is held by the question only when its whole key is listed. "bet" is the start of
    // "beta" and still gives nothing, so a mod cannot be locked merely because its name begins
    // like another's. No question at all also gives nothing.
    launcher::WorldsQuestion question{1, {"alpha", "beta"}, 0, {}, "v1"};
    EXPECT_TRUE(worlds_question_for_mod(question, "beta"));
    EXPECT_FALSE(worlds_question_for_mod(question, "bet"));
    EXPECT_FALSE(worlds_question_for_mod(std::nullopt, "beta"));
}

TEST(NativePanel, BuildingCardShowsPercentStepAndADimmedStop) {
    Panel panel;
    // A build counts as running once build_status has text, and build_instance says whose it is.
    // No progress event has come in yet, so the bar reads 0%.
    panel.set([](Launcher& l) {
        l.native.preview_status = 2;
        l.shared.settings.native_mods_allowed_at = 5;
        l.native.build_instance = "varneth";
        l.native.build_status = "Compiling glow";
    });
    EXPECT_TRUE(panel.shows("0%"));
    panel.set([](Launcher& l) {
        // Stage 1 at one half gives 15 + 0.5 * 80 = 55%. The event goes through the sender and the
        // drain rather than into the fields directly, so the road a real build thread uses is
        // covered as well.
        l.message_sender().send(launcher::NativeBuildProgress{"Compiling glow (1/2)", 1, 0.5F});
        l.handle_messages();
    });
    EXPECT_TRUE(panel.shows("55%"));
    EXPECT_TRUE(panel.shows("Compiling glow (1/2)"));
    EXPECT_FALSE(panel.shows_id("native-build"));
    // Each icon button says what it does when the pointer rests on it.
    for (auto const& [id, tip] : std::vector<std::pair<std::string, std::string>>{
             {"native-build-log", "Mod build log"}, {"native-build-cancel", "Stop the build"}}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(panel.shows(tip));
        // The tooltip needs the pointer at rest for a while, so the test moves the mouse to the
        // middle of the button and pushes the frame's own clock on by two seconds. No real time is
        // spent waiting.
        panel.frame->send(ui::MouseMoveEvent{panel.frame->middle(id), std::nullopt, {}});
        panel.frame->clock.advance(std::chrono::seconds(2));
        EXPECT_TRUE(panel.shows(tip));
    }
    // A stop is a request, not an end. The build stays on the card with its button still there and
    // a line saying that it is stopping; only the finished message closes it.
    panel.frame->click("native-build-cancel");
    EXPECT_TRUE(panel.state().native.build_stop_requested);
    EXPECT_TRUE(panel.shows("Stopping the build"));
    EXPECT_TRUE(panel.shows_id("native-build-cancel"));
    // The stop's end: the notice, translated, and no failure.
    panel.set([](Launcher& l) {
        // A cancelled build arrives as a failed result, but its text makes it a notice instead of
        // an error. The card therefore goes without a failure, a log button or a remedy, and the
        // status text is cleared.
        l.message_sender().send(launcher::NativeBuildFinished{fail("Build cancelled"), {}});
        l.handle_messages();
    });
    EXPECT_EQ(panel.state().native.build_notice, "Build cancelled");
    EXPECT_FALSE(panel.state().native.build_status);
    EXPECT_TRUE(panel.shows("Build cancelled"));
    // The stop flag does not belong to this Panel and outlives it. Left set, it could make a later
    // build in the same process look cancelled from the start.
    native_mods::clear_build_cancel();
}

// Covers a switch-off button from the finished message to the mods list on disk. The failed mods
// come in the second part of that message, and each gets a button whose id ends in its key.
TEST(NativePanel, AFailedBuildOffersToSwitchItsModOff) {
    Panel panel;
    // The end of a build reads the instances from disk again: the main instance's folder.
    auto main = instances::all_instances().front();
    auto list = main.home / "varneth-mods.txt";
    fs::create_directories(main.home);
    // The list holds a second mod so the test can tell a removed line from an emptied file: after
    // the click only "mod.keep:true" may remain.
    ASSERT_TRUE(base::write_file_atomic(list, "mod.glow:true\nmod.keep:true\n"));
    panel.set([&](Launcher& l) {
        l.shared.settings.instance = main.id;
        l.native.preview_status = 2;
        l.shared.settings.native_mods_allowed_at = 5;
        l.native.build_instance = main.id;
        l.message_sender().send(launcher::NativeBuildFinished{fail("glow: error[E0425]"), {"glow"}});
        l.handle_messages();
    });
    EXPECT_TRUE(panel.shows("glow: error[E0425]"));
    EXPECT_TRUE(panel.shows("Switch off glow"));
    // The Home tab's list is marked as loaded beforehand, so that the later false can only come
    // from the switch-off. Without that mark the tab would go on showing the mod as enabled from
    // its earlier read.
    panel.set([](Launcher& l) { l.tabs.update([](tab_state::TabsState& tabs) { tabs.instance_mods.loaded = true; }); });
    panel.frame->click("native-off-glow");
    EXPECT_FALSE(panel.state().native.build_error);
    EXPECT_FALSE(panel.state().mods.read().error);
    EXPECT_EQ(*base::read_whole_file(list), "mod.keep:true\n");
    EXPECT_FALSE(panel.state().tabs.read().instance_mods.loaded) << "the Home tab reads the mods again";

    // A list that cannot be written: the card still goes, and the failure is the mods
    // list's notice rather than a failed search on the mods page.
    fs::remove(list);
    // The list's path becomes a folder with something inside, so writing a file there fails
    // whatever rights the test runs with. The same click then has to report the failure in the
    // mods list's notice and leave the mods page's search error alone.
    fs::create_directories(list / "in-the-way");
    panel.set([&](Launcher& l) {
        l.message_sender().send(launcher::NativeBuildFinished{fail("keep: error[E0425]"), {"keep"}});
        l.handle_messages();
    });
    panel.frame->click("native-off-keep");
    EXPECT_FALSE(panel.state().native.build_error);
    EXPECT_FALSE(panel.state().mods.read().error);
    EXPECT_EQ(panel.state().tabs.read().instance_mods.notice.kind, tab_state::Notice::Kind::Error);
    EXPECT_FALSE(panel.state().tabs.read().instance_mods.notice.text.empty());
}

// Pins which button each kind of failure brings. A version that isn't ready or is too old leads to
// changing the version, a failed safety check to a report, and being offline to trying again. Only
// the last hides the ordinary build button, since "Try again" already asks for the same build.
TEST(NativePanel, AFailureOffersTheRemedyItsMessageCallsFor) {
    using Tools = native_mods::ModToolsError;
    struct Case {
        std::string message;
        std::optional<std::string> remedy;
        bool build_button;
    };
    std::vector<Case> cases = {
        {native_mods::mod_tools_error_text(Tools{Tools::Kind::NotReady, "Nightly 12 May"}), "native-change-version", true},
        {native_mods::mod_tools_error_text(Tools{Tools::Kind::TooOld, "v0.2.0", {}, "1.80.0"}), "native-change-version", true},
        {native_mods::mod_tools_error_text(Tools{Tools::Kind::FailedSafetyCheck, "v0.3.1"}), "native-report", true},
        {native_mods::mod_tools_error_text(Tools{Tools::Kind::Offline, "v0.3.1", 120'000'000}), "native-retry", false},
        {native_mods::mod_tools_error_text(Tools{Tools::Kind::Offline, "v0.3.1"}), "native-retry", false},
        {"glow did not compile", std::nullopt, true},
        // The same words about something other than the mod tools are no remedy.
        {"Your mods aren't ready yet.", std::nullopt, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.message);
        Panel panel;
        panel.set([&](Launcher& l) {
            l.native.preview_status = 2;
            l.shared.settings.native_mods_allowed_at = 5;
            l.native.build_instance = "varneth";
            l.native.build_error = c.message;
        });
        for (auto const* id : {"native-change-version", "native-report", "native-retry"}) {
            // The expected remedy is optional, and an empty one equals none of the ids. One
            // comparison therefore checks that the right button is there, that the other two are
            // not, and that ordinary failures bring no remedy.
            EXPECT_EQ(panel.shows_id(id), c.remedy == id) << id;
        }
        EXPECT_TRUE(panel.shows_id("native-show-log"));
        EXPECT_EQ(panel.shows_id("native-build"), c.build_button);
    }
    // "Change version" opens the editor on a copy of this instance; "Try again" builds,
    // refused here for want of a version.
    Panel panel;
    // The card's error is put in by hand, with the exact text the mod tools produce, because the
    // remedy is worked out from the recorded message. A changed wording on one side only would
    // lose the button.
    panel.set([](Launcher& l) {
        l.native.preview_status = 2;
        l.shared.settings.native_mods_allowed_at = 5;
        l.native.build_instance = "varneth";
        l.native.build_error =
            native_mods::mod_tools_error_text(native_mods::ModToolsError{native_mods::ModToolsError::Kind::NotReady, "v0.3.1"});
    });
    // Changing the version leaves the selected instance as it is: the form opens as a copy of it.
    // The form is closed again below, before the next failure is set up.
    panel.frame->click("native-change-version");
    ASSERT_TRUE(panel.state().instance_form.read());
    EXPECT_TRUE(panel.state().instance_form.read()->copy_from_selected);
    panel.set([](Launcher& l) {
        l.instance_form.update([](auto& form) { form.reset(); });
        l.native.build_error =
            native_mods::mod_tools_error_text(native_mods::ModToolsError{native_mods::ModToolsError::Kind::Offline, "v0.3.1"});
    });
    // The request begins a new build log: an earlier build's lines go, the refusal stays.
    ASSERT_TRUE(native_mods::append_native_build_log("an earlier build's line"));
    panel.frame->click("native-retry");
    EXPECT_EQ(panel.state().native.build_error, "Install Varneth first.");
    EXPECT_EQ(base::read_whole_file(native_mods::native_build_log_path()).value(), "Install Varneth first.\n");
    // A log another build holds is that build's: neither emptied nor written to.
    {
        // Holding the build lock makes the log count as another build's. Two lines are expected at
        // the end: the first is the refusal left by the retry above and the second was appended
        // under the lock. The refused click adds no third line, though the panel still shows its
        // error. The lock is released at the end of this block.
        auto held = native_mods::lock_native_build(native_mods::launcher_home_canonical());
        ASSERT_TRUE(held);
        ASSERT_TRUE(native_mods::append_native_build_log("the other build's line"));
        panel.set([](Launcher& l) { l.native.build_error.reset(); });
        panel.frame->click("native-build");
        EXPECT_EQ(panel.state().native.build_error, "Install Varneth first.");
        EXPECT_EQ(base::read_whole_file(native_mods::native_build_log_path()).value(),
                  "Install Varneth first.\nthe other build's line\n");
    }
}

// The request checks the instance's mods before a build starts: the instance is the one
// settings.json selects, and what is wrong with its mods is the panel's failure and the
// log's line.
TEST(NativePanel, ABuildRequestChecksTheInstancesModsFirst) {
    // The bundles go into the folder of the instance that settings.json selects, not into the home
    // Panel lists under its own root. The request reads the instance from disk again, so a bundle
    // in the listed home would not be the one it checks.
    Panel panel;
    auto selected = instances::current_instance();
    auto native = selected.home / "varneth-native-mods";
    fs::create_directories(native);
    // This manifest has an id and nothing else, so it names the mod but cannot pass. The failure
    // then begins with "broken: varneth-mod.toml", and the log holds that same text as its only
    // line.
    testing::make_zip(native / "broken.vmod", {{"varneth-mod.toml", "id = \"broken\"\n"}});
    panel.set([](Launcher& l) {
        l.native.preview_status = 2;
        l.shared.settings.native_mods_allowed_at = 5;
        // One installed version gets the request past "Install Varneth first.", so the checks on
        // the mods are what stops it.
        l.shared.installed_versions = {"v0.3.0"};
    });
    panel.frame->click("native-build");
    ASSERT_TRUE(panel.state().native.build_error);
    auto const& error = *panel.state().native.build_error;
    EXPECT_TRUE(error.starts_with("broken: varneth-mod.toml")) << error;
    EXPECT_FALSE(panel.state().native.build_status);
    EXPECT_EQ(panel.state().native.build_instance, selected.id);
    EXPECT_EQ(base::read_whole_file(native_mods::native_build_log_path()).value(), error + "\n");
    // With no native mod turned on, the request says so.
    fs::remove(native / "broken.vmod");
    // Removing the only bundle moves the request to its next refusal. That message names the full
    // folder path, so a player with several homes can see which one was looked at.
    panel.frame->click("native-build");
    EXPECT_EQ(panel.state().native.build_error,
              "No native mod is turned on in " + native.string() + ": install one from the Mods page first.");
    EXPECT_FALSE(panel.state().native.build_status);
    // A mod that passes goes on to the build, here parked while its version installs.
    turn_on_native_mod(selected.home);
    // Marking the version as being installed holds the accepted request back: it is parked as
    // pending_build and no build thread starts. The test can then look at it calmly and drop it
    // with stop_build at the end.
    panel.set([](Launcher& l) { l.operations.set_running("v0.3.0"); });
    panel.frame->click("native-build");
    EXPECT_FALSE(panel.state().native.build_error);
    ASSERT_TRUE(panel.state().native.pending_build);
    EXPECT_EQ(panel.state().native.pending_build->instance, selected.id);
    stop_build(panel.l());
}

// The main instance's build, its native mods allowed and waiting for a build, ends
// with `error` as the window's end of a build hands it on.
void finish_build(Panel& panel, instances::Instance const& main, native_projects::NativeBuildError const& error) {
    // The build_instance has to be set before the message is handled, because the finished build
    // is credited to whichever instance owns the running one. finished_with gets the game folder
    // as well, since it matches the failure against the mods found there.
    panel.set([&](Launcher& l) {
        l.shared.settings.instance = main.id;
        l.native.preview_status = 2;
        l.shared.settings.native_mods_allowed_at = 5;
        l.native.build_instance = main.id;
        l.message_sender().send(finished_with(error, main.home));
        l.handle_messages();
    });
}

// A build that would cost worlds their blocks ends in a question, not in a plain failure. The test
// covers how the question is drawn and then both answers. The error is built once and sent twice,
// so each answer starts from the same question.
TEST(NativePanel, TheWorldsQuestionComesFromTheBuildAndIsAnsweredHere) {
    Panel panel;
    auto main = instances::all_instances().front();
    native_projects::NativeBuildError error;
    error.kind = native_projects::NativeBuildError::Kind::WorldsNeedBackup;
    error.worlds.message = "2 of your worlds use glow.";
    error.worlds.worlds = {"Castle", "Farm"};
    error.worlds.mods = {"glow"};
    error.worlds.failed_mods = {"glow"};
    error.worlds.backups = main.home / "backups";
    error.worlds.version = "v1";
    turn_on_native_mod(main.home);
    finish_build(panel, main, error);
    ASSERT_TRUE(panel.state().native.worlds_question);
    // The panel keeps only the number of worlds, here the two names Castle and Farm. While the
    // question is open the tag falls back to "Needs build" and the build button is gone, so the
    // only ways on are the two answers.
    EXPECT_EQ(panel.state().native.worlds_question->worlds, 2U);
    auto view = panel_view(launcher_render::native_reads(panel.l()));
    EXPECT_EQ(view.tag, "Needs build");
    // The failure waits for the worlds answer: its tag is the status, in the warning colour.
    auto tag = panel.frame->window.find("native-tag");
    ASSERT_TRUE(tag && tag->style.background);
    auto const* fill = std::get_if<ui::Rgba>(&*tag->style.background);
    ASSERT_TRUE(fill);
    auto warning = panel.state().shared.palette.warning.rgba();
    // Only red, green and blue are compared. The tag's fill may have its own opacity, and a
    // difference there should not fail a check on which colour was chosen.
    EXPECT_EQ(std::tie(fill->r, fill->g, fill->b), std::tie(warning.r, warning.g, warning.b));
    EXPECT_FALSE(view.build_button);
    EXPECT_TRUE(panel.shows("2 of your worlds use glow."));
    EXPECT_TRUE(panel.shows("one zip per world."));
    EXPECT_TRUE(panel.shows("Don't build; keep the game as it is"));
    EXPECT_TRUE(panel.shows("Back up these worlds and build without what didn't build"));
    EXPECT_FALSE(panel.shows("Build failed"));

    // Backing up asks for the build again on the question's version with backups on:
    // parked here while that version installs.
    panel.set([](Launcher& l) { l.operations.progressed("v1", 0.2F); });
    panel.frame->click("native-worlds-back-up");
    EXPECT_FALSE(panel.state().native.worlds_question);
    ASSERT_TRUE(panel.state().native.pending_build);
    EXPECT_TRUE(panel.state().native.pending_build->back_up_worlds);
    EXPECT_EQ(panel.state().native.pending_build->base_version, "v1");
    stop_build(panel.l());

    // Keeping the game drops the question and the failure.
    panel.set([&](Launcher& l) {
        // Clears what the first answer left behind: the pretended install and the notice from
        // stopping the parked build. The question then comes back just as it did the first time.
        l.operations.set_running(std::nullopt);
        l.native.build_notice.reset();
        l.message_sender().send(finished_with(error, main.home));
        l.handle_messages();
    });
    // Declining starts no build. The question and the failure go together; if the error stayed,
    // the panel would turn to "Build failed" as soon as the question closed.
    panel.frame->click("native-worlds-stay");
    EXPECT_FALSE(panel.state().native.worlds_question);
    EXPECT_FALSE(panel.state().native.build_error);
    EXPECT_FALSE(panel.shows("2 of your worlds use glow."));
}

// A build stopped by a mod's refusal tells the player, in plain words, to switch it
// off: the failure card offers that mod's switch; the coded refusal is the log's.
TEST(NativePanel, ARefusedModCanBeSwitchedOffFromTheFailure) {
    Panel panel;
    auto main = instances::all_instances().front();
    // The mod has to be installed in this home. The failure names it only in its text, and a
    // switch is offered only for a name that belongs to one of the folder's native mods.
    turn_on_native_mod(main.home);
    // The error is put together from the coded refusal and the general advice, as two sentences.
    // The panel drops the code and keeps the words, which is why E_NATIVE_BUILD_SCRIPT must not
    // appear on the page.
    native_projects::NativeBuildError refused(
        native_mods::prebuilt_route_error_text({native_mods::PrebuiltRouteError::Kind::BuildScript, "glow"}) + ". " +
        native_mods::failed_build_text("glow"));
    finish_build(panel, main, refused);
    EXPECT_EQ(panel.state().native.build_failed_mods, std::vector<std::string>{"glow"});
    EXPECT_EQ(panel.state().native.build_error,
              "glow can't be built here: it brings build steps of its own, which Varneth doesn't run. The problem is "
              "in the mod, not in your game. Switch it off to play, or send the log to its author.");
    EXPECT_TRUE(panel.shows("glow can't be built here: it brings build steps of its own"));
    EXPECT_FALSE(panel.shows("E_NATIVE_BUILD_SCRIPT"));
    EXPECT_TRUE(panel.shows("Switch off glow"));

    // A failure that names no mod of the instance offers no switch.
    panel.set([&](Launcher& l) {
        // The same home with the same mod, but the text mentions no mod. The list from the
        // previous failure has to be emptied too, or the card would offer to switch off "glow" for
        // a fault that is not its own.
        l.message_sender().send(finished_with(native_projects::NativeBuildError("The SDK is gone."), main.home));
        l.handle_messages();
    });
    EXPECT_TRUE(panel.state().native.build_failed_mods.empty());
}

// The wording depends on two things, the number of worlds and whether both versions carry the same
// day. With nightly-2026-11-10 on both sides, "Stay on the Nov 10 update" would not tell them
// apart, so the label becomes "Keep the version you have". The warning and the backup wording
// appear only when a world is affected, in the singular for one and the plural for more.
TEST(UpdateCard, ItsWordsFollowTheWorldsAndTheDays) {
    struct Case {
        char const* name;
        launcher::UpdateOffer offer;
        std::string build;
        std::string stay;
        std::string take;
        std::optional<std::string> warning;
    };
    std::vector<Case> cases = {
        {"no worlds", {"v0.5.0", "", {}}, "v0.4.0", "Stay on v0.4.0", "Update", std::nullopt},
        {"one world, another day",
         {"nightly-2026-11-12-bbbbbbb", "", {"Castle"}},
         "nightly-2026-11-10",
         "Stay on the Nov 10 update",
         "Back up this world and update",
         "One of your worlds uses a mod this update switches off: \u201CCastle\u201D. Opening it without that mod "
         "removes its blocks and what they hold, for good."},
        {"two worlds, the same day",
         {"nightly-2026-11-10-bbbbbbb", "", {"Castle", "Farm"}},
         "nightly-2026-11-10",
         "Keep the version you have",
         "Back up these worlds and update",
         "2 of your worlds use a mod this update switches off: \u201CCastle\u201D and \u201CFarm\u201D. Opening them "
         "without it removes its blocks and what they hold, for good."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto choice = update_choice(c.offer, c.build);
        EXPECT_EQ(choice.stay, c.stay);
        EXPECT_EQ(choice.take, c.take);
        EXPECT_EQ(choice.warning, c.warning);
    }
}

// Takes one offer through its whole life: asked for, answered, taken and declined. The counter is
// the main check, since frames keep being drawn throughout and the service must still be called
// only once for this key.
TEST(UpdateCard, AnOfferIsAskedOnceForItsKeyShownAndDeclined) {
    Panel panel;
    // A build request checks the instance's mods first: one is turned on.
    turn_on_native_mod(instances::current_instance().home);
    std::string const build = "native-0123456-000000000000";
    // The build's record says what it was made from. The card reads "Stay on v0.4.0" from its
    // `base` field, as the build's own id would mean nothing to a player.
    panel.root.write(versions::version_dir(build) / "native-mods.json",
                             "{\"base\":\"v0.4.0\",\"varneth\":\"" + std::string(40, 'b') +
                                 "\",\"target\":\"client\",\"left_out\":[]}");
    // The check runs away from the UI thread, so the counter is atomic. The lambda stored in the
    // launcher shares ownership of it, which keeps it valid for as long as either side may use it.
    auto asked = std::make_shared<std::atomic<int>>(0);
    panel.set([&](Launcher& l) {
        l.shared.instances[0].version = build;
        l.shared.installed_versions = {"v0.5.0", build};
        // Status 3 shows that an offer does not need a pending build: an instance that is up to
        // date can still be offered a newer base. The offer needs the permission and a newer
        // version as well, and both are set up here.
        l.native.preview_status = 3;
        l.shared.settings.native_mods_allowed_at = 5;
        l.context.services.check_update_offer = [asked](fs::path const&, std::string const& version)
            -> Result<launcher::UpdateOffer> {
            ++*asked;
            return launcher::UpdateOffer{version, "Move to v0.5.0? Your native mod fits it.", {"Castle"}};
        };
    });
    // The first frame asks; nothing shows until the answer is in.
    auto first = panel_view(launcher_render::native_reads(panel.l()));
    EXPECT_FALSE(first.update);
    EXPECT_EQ(first.tag, "Up to date");
    // The cache entry exists from the moment the question is asked, so its presence alone proves
    // nothing. The wait is for the answer inside it.
    panel.drain_until([](Launcher& l) {
        return l.native.update_offer_cache && l.native.update_offer_cache->answer.has_value();
    });
    auto view = panel_view(launcher_render::native_reads(panel.l()));
    ASSERT_TRUE(view.update);
    EXPECT_EQ(view.update->offer.version, "v0.5.0");
    // An offer takes the place of the tag: "Up to date" beside a card proposing a move would
    // contradict it. The tag returns once the offer is declined.
    EXPECT_FALSE(view.tag);
    EXPECT_TRUE(panel.shows("Move to v0.5.0? Your native mod fits it."));
    EXPECT_TRUE(panel.shows("Stay on v0.4.0"));
    EXPECT_TRUE(panel.shows("Back up this world and update"));
    EXPECT_EQ(asked->load(), 1);

    // Taking it asks for a build on the newer version with the worlds backed up: parked
    // here while that version installs.
    panel.set([](Launcher& l) { l.operations.progressed("v0.5.0", 0.2F); });
    panel.frame->click("native-update-take");
    ASSERT_TRUE(panel.state().native.pending_build);
    EXPECT_EQ(panel.state().native.pending_build->base_version, "v0.5.0");
    EXPECT_TRUE(panel.state().native.pending_build->back_up_worlds);
    stop_build(panel.l());
    // The pretended install and the cancel notice are cleared, so the card is drawn again for the
    // decline below. Taking the offer and then stopping the build does not count as declining it.
    panel.set([](Launcher& l) {
        l.operations.set_running(std::nullopt);
        l.native.build_notice.reset();
    });

    // Declined, it stays hidden for its key and is not asked again.
    ASSERT_TRUE(panel.shows_id("native-update-stay"));
    panel.frame->click("native-update-stay");
    EXPECT_FALSE(panel.shows("Move to v0.5.0?"));
    EXPECT_EQ(panel_view(launcher_render::native_reads(panel.l())).tag, "Up to date");
    EXPECT_EQ(asked->load(), 1);
}

// A failed check is stored as an answer just like a successful one, which is what keeps an offline
// launcher from asking again on every frame. The player is told nothing, because no move was asked
// for.
TEST(UpdateCard, AFailedCheckShowsNothingAndIsNotAskedAgain) {
    Panel panel;
    std::string const build = "native-0123456-000000000000";
    panel.root.write(versions::version_dir(build) / "native-mods.json",
                             "{\"base\":\"v0.4.0\",\"varneth\":\"" + std::string(40, 'b') +
                                 "\",\"target\":\"client\",\"left_out\":[]}");
    auto asked = std::make_shared<std::atomic<int>>(0);
    panel.set([&](Launcher& l) {
        l.shared.instances[0].version = build;
        l.shared.installed_versions = {"v0.5.0", build};
        l.native.preview_status = 3;
        l.shared.settings.native_mods_allowed_at = 5;
        l.context.services.check_update_offer = [asked](fs::path const&, std::string const&)
            -> Result<launcher::UpdateOffer> {
            ++*asked;
            return fail("The launcher is offline.");
        };
    });
    EXPECT_FALSE(panel_view(launcher_render::native_reads(panel.l())).update);
    panel.drain_until([](Launcher& l) {
        return l.native.update_offer_cache && l.native.update_offer_cache->answer.has_value();
    });
    EXPECT_FALSE(panel_view(launcher_render::native_reads(panel.l())).update);
    EXPECT_FALSE(panel.shows("offline"));
    EXPECT_EQ(asked->load(), 1);
    // Without the permission no offer is asked for at all.
    panel.set([](Launcher& l) {
        // The cached answer is thrown away together with the permission, so an empty cache
        // afterwards shows that no question was started. Removing the permission alone would leave
        // the old entry there and prove nothing.
        l.native.update_offer_cache.reset();
        l.shared.settings.native_mods_allowed_at.reset();
    });
    EXPECT_FALSE(panel_view(launcher_render::native_reads(panel.l())).update);
    EXPECT_FALSE(panel.state().native.update_offer_cache);
}

// The order of the buttons follows the risk. With no world affected, "Update" stands first; as
// soon as a world would lose blocks, staying moves to the left.
TEST(UpdateCard, AFixedOfferPutsTheSafeChoiceFirst) {
    Panel panel;
    panel.set([](Launcher& l) {
        l.native.preview_status = 3;
        l.native.preview_offer = launcher::UpdateOffer{"v0.5.0", "Move to v0.5.0?", {}};
    });
    EXPECT_TRUE(panel.shows("Update"));
    EXPECT_TRUE(panel.shows("Stay on the Nov 10 update"));
    auto take = panel.frame->window.find("native-update-take");
    auto stay = panel.frame->window.find("native-update-stay");
    ASSERT_TRUE(take && stay);
    EXPECT_LT(take->bounds.origin.x, stay->bounds.origin.x);
    panel.set([](Launcher& l) { l.native.preview_offer->worlds = {"Castle"}; });
    // Both elements are looked up again because the bounds found earlier belong to the frame
    // before the worlds were added. Comparing the old ones would test the previous layout.
    take = panel.frame->window.find("native-update-take");
    stay = panel.frame->window.find("native-update-stay");
    ASSERT_TRUE(take && stay);
    EXPECT_LT(stay->bounds.origin.x, take->bounds.origin.x);
    // No offer while this instance's build failed.
    panel.set([](Launcher& l) {
        // Status and offer stay as they were, and only the failure is new. It hides the card, so
        // the player deals with the broken build before being asked to move to another version.
        l.native.build_instance = "varneth";
        l.native.build_error = "glow did not compile";
    });
    EXPECT_FALSE(panel.shows_id("native-update"));
}

TEST(NativePanel, AFirstBuildSaysItFetchesTheCompiler) {
    Panel panel;
    panel.set([](Launcher& l) {
        l.native.preview_status = 2;
        l.shared.settings.native_mods_allowed_at = 5;
        l.native.build_instance = "varneth";
        l.native.build_status = "Downloading the compiler";
        // Sizes are shown in decimal megabytes with one digit, so 250,000,000 bytes reads "250.0
        // MB". The line stands for as long as this value is set, whatever the current step says.
        l.native.first_build_download = 250'000'000;
    });
    EXPECT_TRUE(panel.shows("First time only: Varneth downloads a compiler (250.0 MB) and the mod tools for this game. "
                            "Later builds take seconds."));
    panel.set([](Launcher& l) {
        // A successful end clears the download size too. Kept, it would announce the compiler
        // download again during the next build, which no longer needs it.
        l.message_sender().send(launcher::NativeBuildFinished{std::string("native-x"), {}});
        l.handle_messages();
    });
    EXPECT_FALSE(panel.state().native.first_build_download);
}

// A native mod's route menu over a real `Launcher`, open for "glow".
struct RouteMenu : LauncherPage {
    // Draws the route menu alone, with a fixed state for its title and text, so the tests see what
    // the menu offers and not how the state was worked out. The menu is there only while the
    // launcher's key names "glow", so closing it in the records makes it vanish from the next
    // frame.
    explicit RouteMenu(bool glass = true)
        : LauncherPage(glass, {}, RenderInWindow([](Launcher& l, LauncherHandle const& handle, ui::Window&) {
                           auto column = ui::div().flex_col().w_full().h_full();
                           if (l.native.route_menu_key == "glow") {
                               column = std::move(column).child(native_route_menu(
                                   launcher_render::native_reads(l), "glow", NativeModState{"Fits this game", "Made for v0.4.\nFits this game too."},
                                   launcher_render::native_window(handle)));
                           }
                           // A small plain box under the menu gives the tests something to press
                           // that is not part of it. It has no action of its own, so whatever a
                           // click on it changes comes from the menu noticing a press outside.
                           return std::move(column).child(ui::div().id("elsewhere").w(40).h(40));
                       })) {
        set([&](Launcher& l) {
            instances::Instance main;
            main.id = "varneth";
            main.name = "Main";
            main.home = root.path() / "game";
            l.shared.instances = {main};
            l.native.route_menu_key = "glow";
        });
    }
    Launcher& l() { return launcher->update([](Launcher& state) -> Launcher& { return state; }); }
};

// Pins the numbers the rest of the window relies on: 0 for ready, 1 for ready with a note, 2 for a
// choice to make and 3 for refused. Only a choice carries a title; its three other texts keep
// their order, and the state lookup later picks among them by position.
TEST(ModBuildState, ThePlannersVerdictsBecomePlanEntries) {
    native_projects::NativeBuildPlan plan;
    plan.mods = {{"plain", native_projects::Ready{}},
                 {"fits", native_projects::ReadyWithNote{"Fits this game too."}},
                 {"waits", native_projects::NeedsChoice{"Made for v0.5", "It uses fog.", "Left out.", "Stopped for it."}},
                 {"broken", native_projects::Refused{"Cargo.toml can't be read."}}};
    std::vector<launcher::ModPlanEntry> expected = {
        {"plain", 0, "", {}},
        {"fits", 1, "", {"Fits this game too."}},
        {"waits", 2, "Made for v0.5", {"It uses fog.", "Left out.", "Stopped for it."}},
        {"broken", 3, "", {"Cargo.toml can't be read."}},
    };
    EXPECT_EQ(plan_entries(plan), expected);
}

// The rows run in order of precedence. An unknown instance, status or plan entry gives nothing; a
// running build outranks the verdicts, even that of a refused mod; then come a failed build of
// this mod and an instance with nothing to build. Only after those does the plan's own verdict
// decide.
TEST(ModBuildState, TheFirstRuleThatAppliesWins) {
    std::vector<launcher::ModPlanEntry> plan = {
        {"plain", 0, "", {}},
        {"fits", 1, "", {"Fits this game too."}},
        {"waits", 2, "Made for v0.5", {"It uses fog.", "Left out.", "Stopped for it."}},
        {"broken", 3, "", {"Cargo.toml can't be read."}},
    };
    struct Case {
        char const* name;
        std::string key;
        std::function<void(Launcher&)> state;
        std::optional<std::string> title;
        std::string detail;
        std::string icon;
    };
    // Records the failure without an error message, which is the state left once the report is
    // gone. The two rows that use it differ only in build_error: with a report the text points to
    // the open choice, and without one it speaks of the last time.
    auto failed_here = [](Launcher& l) {
        l.native.build_instance = "varneth";
        l.native.build_failed_mods = {"fits"};
    };
    std::vector<Case> cases = {
        {"no instance", "fits", [](Launcher& l) { l.shared.instances.clear(); }, std::nullopt, "", ""},
        {"status not known", "fits", [](Launcher& l) { l.native.preview_status = 255; l.native.native_status_cache = launcher::NativeStatusEntry{std::make_shared<std::string const>("k"), 255}; }, std::nullopt, "", ""},
        {"not in the plan, while building", "other", [](Launcher& l) { l.native.build_status = "Building"; }, std::nullopt, "", ""},
        {"building here", "broken", [](Launcher& l) { l.native.build_status = "Building"; l.native.build_instance = "varneth"; },
         "Building", "The build is running. Cancel it from the card above.", "refresh"},
        {"building elsewhere", "fits", [](Launcher& l) { l.native.build_status = "Building"; l.native.build_instance = "other"; },
         "Another build is running", "This instance's build waits until it finishes.", "refresh"},
        {"didn't build, with a report", "fits", [&](Launcher& l) { failed_here(l); l.native.build_error = "The build failed."; },
         "fits didn't build",
         "fits looked compatible with this game but didn't build. It stays on until you choose under Native mod build; "
         "this is for fits's author to fix.", "information-circle"},
        {"didn't build, no report", "fits", failed_here, "fits didn't build",
         "fits looked compatible with this game but didn't build the last time. This is for fits's author to fix.",
         "information-circle"},
        {"nothing to build", "waits", [](Launcher& l) { l.native.preview_status = 3; }, "Nothing to build",
         "Your game already has this mod.", "tick-02"},
        {"needs no build", "plain", {}, "Needs no build by itself",
         "This mod uses the game as it ships, so Varneth can start without building when every enabled mod is like this.",
         "flash"},
        {"fits", "fits", {}, "Fits this game", "Fits this game too.", "tick-02"},
        {"waits", "waits", {}, "Made for v0.5", "It uses fog.\nLeft out.", "information-circle"},
        {"waits, named by this build's question", "waits", [](Launcher& l) {
             // For a mod that needs a choice, the first line is always shown and the second
             // depends on the open question. Normally it is "Left out."; when this instance's
             // worlds question names the mod it is "Stopped for it.", because that build halted
             // instead of going on without it.
             l.native.build_instance = "varneth";
             l.native.build_error = "The build stopped.";
             l.native.worlds_question = launcher::WorldsQuestion{};
             l.native.worlds_question->mods = {"waits"};
         }, "Made for v0.5", "It uses fog.\nStopped for it.", "information-circle"},
        {"needs attention", "broken", {}, "Needs attention", "Cargo.toml can't be read.", "information-circle"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Panel panel;
        auto& l = panel.l();
        // A mod that needs a build and a full plan are the starting point, and each row then
        // changes what it needs. The order matters, as rows such as "nothing to build" overwrite
        // the status set here.
        l.native.preview_status = 2;
        l.native.preview_choice = plan;
        // A row without a setup holds an empty std::function, and calling that would throw. Those
        // rows test the plan's verdict just as it stands.
        if (c.state) c.state(l);
        auto state = native_mod_build_state(launcher_render::native_reads(l), c.key);
        ASSERT_EQ(state.has_value(), c.title.has_value());
        if (!state) continue;
        EXPECT_EQ(state->title, *c.title);
        EXPECT_EQ(state->explanation, c.detail);
        EXPECT_EQ(std::string(state->icon), c.icon);
    }
}

// The plan is kept under a key, and a failed plan is kept as well. Asking again with the same key
// returns at once without a new job, which matters because the question is asked while frames are
// drawn.
TEST(ModBuildState, ThePlanIsWorkedOutOnceForItsKey) {
    Panel panel;
    auto& l = panel.l();
    // Without the permission planning refuses, so the plan fails and shows nothing.
    EXPECT_FALSE(instance_build_choice(l).has_value());
    // The job answers through the message queue, so its entry stays Pending until the drain
    // applies the result. The condition also checks that an entry exists before it reads the
    // state.
    panel.drain_until([](Launcher& s) {
        return s.native.build_choice_cache && s.native.build_choice_cache->state != launcher::BuildChoiceEntry::State::Pending;
    });
    EXPECT_EQ(l.native.build_choice_cache->state, launcher::BuildChoiceEntry::State::Failed);
    auto key = l.native.build_choice_cache->key;
    EXPECT_FALSE(instance_build_choice(l).has_value());
    EXPECT_EQ(l.native.build_choice_cache->state, launcher::BuildChoiceEntry::State::Failed);
    // The permission is part of the key: allowing plans again.
    l.shared.settings.native_mods_allowed_at = 1;
    EXPECT_FALSE(instance_build_choice(l).has_value());
    EXPECT_NE(l.native.build_choice_cache->key, key);
    panel.drain_until([](Launcher& s) {
        return s.native.build_choice_cache->state != launcher::BuildChoiceEntry::State::Pending;
    });
    // Its answer is kept: asking again under the same key starts nothing.
    auto planned = l.native.build_choice_cache->key;
    // The result is ignored on purpose: what counts is that the entry keeps its key and does not
    // go back to Pending. Either change would mean a second job for the same question.
    instance_build_choice(l);
    EXPECT_EQ(l.native.build_choice_cache->key, planned);
    EXPECT_NE(l.native.build_choice_cache->state, launcher::BuildChoiceEntry::State::Pending);
}

// Switching off and building are blocked for different reasons. A running build or this instance's
// own worlds question blocks both; an unknown status or nothing to build blocks only building;
// another instance's question blocks neither. Allowing is offered only in the glass look and only
// while permission is missing.
TEST(RouteMenu, WhatItOffersFollowsTheBuildAndTheWorldsQuestion) {
    launcher::WorldsQuestion held{1, {"glow"}, 0, "/backups", "v1"};
    struct Case {
        char const* name;
        bool glass;
        std::function<void(Launcher&)> state;
        bool off_disabled;
        bool build_disabled;
        std::string off_text;
        bool allow;
    };
    std::vector<Case> cases = {
        {"allowed, needs build", true, [](Launcher& l) { l.shared.settings.native_mods_allowed_at = 5; }, false, false,
         "Keeps the file, leaves it out of the game", false},
        {"a build runs", true,
         [](Launcher& l) {
             l.shared.settings.native_mods_allowed_at = 5;
             l.native.build_status = "Compiling glow";
         },
         true, true, "Keeps the file, leaves it out of the game", false},
        {"still being worked out", true, [](Launcher& l) { l.native.preview_status = 255; }, false, true,
         "Keeps the file, leaves it out of the game", true},
        {"nothing to build", true, [](Launcher& l) { l.native.preview_status = 0; }, false, true,
         "Keeps the file, leaves it out of the game", true},
        {"another instance's question", true,
         [held](Launcher& l) {
             l.native.worlds_question = held;
             l.native.build_instance = "other";
         },
         false, false, "Keeps the file, leaves it out of the game", true},
        {"this instance's question holds it", true,
         [held](Launcher& l) {
             l.native.worlds_question = held;
             l.native.build_instance = "varneth";
         },
         true, true, "Choose what to do about your worlds first", true},
        {"blocks look, not allowed", false, [](Launcher&) {}, false, false, "Keeps the file, leaves it out of the game",
         false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        RouteMenu menu(c.glass);
        menu.set([&](Launcher& l) {
            // Status 2 makes building possible, so a disabled build card can be traced to the
            // row's own change. The rows for an unknown status and for nothing to build replace
            // this value.
            l.native.preview_status = 2;
            c.state(l);
        });
        auto view = route_menu_view(launcher_render::native_reads(menu.l()), "glow");
        EXPECT_EQ(view.off_disabled, c.off_disabled);
        EXPECT_EQ(view.build_disabled, c.build_disabled);
        EXPECT_EQ(view.off_text, c.off_text);
        EXPECT_EQ(view.allow, c.allow);
        EXPECT_EQ(menu.shows_id("route-allow"), c.allow);
        EXPECT_TRUE(menu.shows("Turn off glow"));
        EXPECT_TRUE(menu.shows("Fits this game too."));
        // The state's title stands in the panel's text colour, whatever the state.
        ASSERT_TRUE(menu.frame->window.find("route-title/text"));
        EXPECT_EQ(menu.frame->window.find("route-title/text")->text_color, menu.l().shared.palette.ink().rgba());
    }
}

// Goes through the cards one by one and opens the menu again each time, because every card that
// acts closes it. The state each card is meant to change is reset before the next one, so a prompt
// or an open log cannot be left over from an earlier click.
TEST(RouteMenu, ItsCardsActAndCloseIt) {
    RouteMenu menu;
    auto list = menu.root.path() / "game" / "varneth-mods.txt";
    menu.root.write(list, "mod.glow:true\nmod.keep:true\n");
    menu.set([](Launcher& l) {
        l.native.preview_status = 2;
        l.shared.settings.native_mods_allowed_at = 5;
        // A search error is planted on the mods page to show that the switch leaves it alone. Both
        // pages deal with mods, and a shared error field would let a successful switch wipe out
        // the failure of an unrelated search.
        l.mods.update([&](mods_state::ModsPageState& m) { m.error = "Modrinth answered 500."; });  // the mods page's own search failure
    });
    menu.frame->click("route-off");
    EXPECT_FALSE(menu.state().native.route_menu_key);
    EXPECT_EQ(*base::read_whole_file(list), "mod.keep:true\n");
    EXPECT_FALSE(menu.shows_id("route-menu"));
    // The mods list says how the switch went; the search's failure is left to the search.
    EXPECT_EQ(menu.state().tabs.read().instance_mods.notice.kind, tab_state::Notice::Kind::None);
    EXPECT_EQ(menu.state().mods.read().error, "Modrinth answered 500.");
    menu.set([](Launcher& l) { l.mods.update([&](mods_state::ModsPageState& m) { m.error.reset(); }); });

    menu.set([](Launcher& l) { l.native.route_menu_key = "glow"; });
    menu.frame->click("route-log");
    EXPECT_FALSE(menu.state().native.route_menu_key);
    EXPECT_TRUE(menu.state().build_log.open);

    // Not allowed yet: building asks first.
    menu.set([](Launcher& l) {
        l.build_log.open = false;
        l.shared.settings.native_mods_allowed_at.reset();
        l.native.route_menu_key = "glow";
    });
    menu.frame->click("route-build");
    // The menu closes even though the build has not begun. The prompt takes over from here, and
    // leaving the menu open would put two questions on the screen at once.
    EXPECT_FALSE(menu.state().native.route_menu_key);
    EXPECT_TRUE(menu.state().permission.native_prompt);

    // Allowing asks for this mod; a press outside closes without any other change.
    menu.set([](Launcher& l) {
        l.permission.native_prompt.reset();
        l.native.route_menu_key = "glow";
    });
    menu.frame->click("route-allow");
    ASSERT_TRUE(menu.state().permission.native_prompt);
    EXPECT_EQ(std::get<launcher::permission::EnableMod>(*menu.state().permission.native_prompt).key, "glow");
    menu.set([](Launcher& l) {
        l.permission.native_prompt.reset();
        l.native.route_menu_key = "glow";
    });
    menu.frame->click("elsewhere");
    EXPECT_FALSE(menu.state().native.route_menu_key);
    EXPECT_FALSE(menu.state().permission.native_prompt);
}

// Builds a request as the window would after the first checks. It notes when permission was given,
// taken from the launcher at this moment, so that a parked request can later be compared with the
// permission then in force.
NativeBuildRequest request_for(std::string instance, Launcher const& l) {
    NativeBuildRequest request;
    request.instance = std::move(instance);
    request.base_version = "v1";
    request.version_to_prepare = "v1";
    request.allowed_at = l.shared.settings.native_mods_allowed_at;
    return request;
}

// Takes one request through its possible ends: the instance is gone, the version is still being
// installed, the player stops it, or the preparation ends without a reason. Requests go straight
// to start_build, so the prompt and the checks on the mods play no part.
TEST(BuildStart, RefusedParkedAndStopped) {
    Panel panel;
    panel.set([](Launcher& l) { l.shared.settings.native_mods_allowed_at = 5; });
    auto listed = instances::all_instances();
    ASSERT_FALSE(listed.empty());
    auto id = listed.front().id;

    // The instance is gone.
    start_build(panel.l(), request_for("gone", panel.l()));
    std::string const gone =
        "The build waiting for v1 to be prepared stopped: its instance or the permission for native mods changed "
        "meanwhile.";
    EXPECT_EQ(panel.state().native.build_error, gone);
    EXPECT_FALSE(panel.state().native.pending_build);
    // The refusal goes to the log its request began; a log another build began is left alone.
    EXPECT_EQ(base::read_whole_file(native_mods::native_build_log_path()).value(), gone + "\n");
    auto in_another_log = request_for("gone", panel.l());
    // A request that did not begin the current log must not write to it. The panel shows the
    // refusal both times, yet the file still holds the single line from the first request.
    in_another_log.began_log = false;
    start_build(panel.l(), in_another_log);
    EXPECT_EQ(panel.state().native.build_error, gone);
    EXPECT_EQ(base::read_whole_file(native_mods::native_build_log_path()).value(), gone + "\n");

    // Its version is being installed by the queue: parked.
    panel.set([](Launcher& l) { l.operations.progressed("v1", 0.2F); });
    start_build(panel.l(), request_for(id, panel.l()));
    ASSERT_TRUE(panel.state().native.pending_build);
    // A parked build already counts as running for the panel: it has a status text, so the stop
    // button works on it and no second build is offered.
    EXPECT_EQ(panel.state().native.build_status, "Getting ready…");
    // Still installing: the drain leaves it parked.
    panel.l().handle_messages();
    EXPECT_TRUE(panel.state().native.pending_build);

    // Stopping a parked request that started its preparation stops that too.
    downloads::download_cancel() = false;
    // The stop cancels a download only when the request began it. Here that is set by hand; for a
    // version somebody else is installing, stopping the build should not end the install too.
    panel.l().native.pending_build->preparation_started = true;
    stop_build(panel.l());
    EXPECT_TRUE(downloads::download_cancel().load());
    EXPECT_FALSE(panel.state().native.pending_build);
    EXPECT_FALSE(panel.state().native.build_status);
    EXPECT_EQ(panel.state().native.build_notice, "Build cancelled");
    downloads::download_cancel() = false;

    // A preparation that ended without words is not asked for again.
    panel.set([](Launcher& l) { l.operations.set_running(std::nullopt); });
    // The last argument says that preparing v1 has just ended, with an empty message. Since the
    // version is still not there, asking again would end the same way and could go round for ever,
    // so the request is refused with a sentence of its own.
    start_build(panel.l(), request_for(id, panel.l()), std::pair<std::string, std::string>("v1", ""));
    EXPECT_EQ(panel.state().native.build_error, "Preparing v1 did not start, so the build can't begin.");
    EXPECT_FALSE(panel.state().native.pending_build);
}

TEST(BuildStart, AParkedBuildWhosePreparationFailsSaysWhy) {
    Panel panel;
    panel.set([](Launcher& l) { l.shared.settings.native_mods_allowed_at = 5; });
    auto id = instances::all_instances().front().id;
    // Parked behind the preparation it started.
    panel.set([](Launcher& l) { l.operations.set_running("v1"); });
    start_build(panel.l(), request_for(id, panel.l()));
    ASSERT_TRUE(panel.state().native.pending_build);
    // The install is over, the request is marked as having started it, and a message reports how
    // the preparation ended. An unrelated play error is set as well: the refusal must quote the
    // message's own words and not pick up "Playing offline".
    panel.set([](Launcher& l) {
        l.operations.set_running(std::nullopt);
        l.native.pending_build->preparation_started = true;
        l.playing.show_play_error("Playing offline: no network.");
        l.message_sender().send(launcher::GameProgress{"The game data could not be linked.", launcher::Ended::Preparation});
    });
    panel.l().handle_messages();
    EXPECT_FALSE(panel.state().native.pending_build);
    EXPECT_EQ(panel.state().native.build_refusal, "The game data could not be linked.");
}

TEST(BuildStart, APermissionTakenBackMeanwhileRefusesTheParkedBuild) {
    Panel panel;
    panel.set([](Launcher& l) { l.shared.settings.native_mods_allowed_at = 5; });
    auto id = instances::all_instances().front().id;
    auto request = request_for(id, panel.l());
    // The permission is not missing here, only different: it was given at 5 when the request was
    // made and reads 9 now. Comparing the moment rather than asking whether there is one catches a
    // permission that was taken back and given anew while the build waited.
    panel.set([](Launcher& l) { l.shared.settings.native_mods_allowed_at = 9; });
    start_build(panel.l(), request);
    EXPECT_EQ(panel.state().native.build_refusal,
              "The build waiting for v1 to be prepared stopped: its instance or the permission for native mods changed "
              "meanwhile.");
}

// A loopback code host answering the repository's latest release.
struct Host {
    // The server is declared before the environment, so the environment is restored first and the
    // variables never point at a server that has gone. Tests create Host before Panel for a
    // similar reason: the launcher goes away while its code host still answers.
    testing::CannedServer server;
    testing::ScopedEnv env;
    Host() {
        env.set("VARNETH_ENDPOINT_GITHUB_API", server.base_url());
        env.set("VARNETH_ENDPOINT_GITHUB_WEB", server.base_url());
        // Resolving a link takes two answers. The latest release gives the tag 1.0 and the address
        // of glow.vmod, and the commit lookup turns that tag into a full 40-digit revision, which
        // is what ties the install to one exact state of the repository.
        server.reply("/repos/owner/repo/releases/latest",
                     R"({"tag_name": "1.0", "assets": [{"name": "glow.vmod", "browser_download_url": ")" +
                         server.base_url() + R"(/owner/repo/releases/download/1.0/glow.vmod"}]})");
        server.reply("/repos/owner/repo/commits/1.0", R"({"sha": ")" + std::string(40, 'c') + R"("})");
    }
};

TEST(GithubSection, APastedLinkIsAskedAboutThenReviewed) {
    Host host;
    Panel panel;
    // The link uses the test server's own address, which the environment names as GitHub's web
    // address. That way it passes as a repository link without any request leaving the machine.
    panel.set([&](Launcher& l) { l.github.link.set_text(host.server.base_url() + "/owner/repo"); });
    panel.frame->click("github-add");
    EXPECT_TRUE(panel.shows("Asking GitHub about owner/repo"));
    // A second press while asking starts nothing.
    panel.frame->click("github-add");
    // The flow is Working while the request runs and leaves that state on success and on failure
    // alike. Waiting for any other state means a failed lookup ends the wait quickly, and the next
    // check prints its notice.
    panel.drain_until([](Launcher& l) { return !std::holds_alternative<launcher::github_flow::Working>(l.github.flow); });
    EXPECT_TRUE(panel.shows("Not reviewed by the Varneth registry")) << (panel.state().github.notice ? panel.state().github.notice->text : "");
    EXPECT_TRUE(panel.shows("I read it and trust it: install"));
    EXPECT_TRUE(panel.shows("The release file glow.vmod (owner/repo @ 1.0)."));
    // Without the permission the trust button asks for it first.
    panel.frame->click("github-trust");
    // Reading and trusting a source does not replace the general permission for native mods. The
    // prompt that opens is the one for installing from a source, so the install can go on from
    // there once it is allowed.
    ASSERT_TRUE(panel.state().permission.native_prompt);
    EXPECT_TRUE(std::holds_alternative<launcher::permission::InstallFromSource>(*panel.state().permission.native_prompt));
}

// The refusal is said in the player's language, the link as typed in it.
TEST(GithubSection, ALinkThatIsNotARepositoryIsRefusedInTheNotice) {
    // The language is shared by the whole process. The guard puts English back even when an ASSERT
    // leaves the test early; otherwise later tests that compare English sentences would fail for
    // no reason of their own.
    struct LanguageGuard {
        ~LanguageGuard() { i18n::set_language(i18n::english); }
    } guard;
    Panel panel;
    i18n::set_language(i18n::language_from_code("fr"));
    // The spaces around the word show that the link is trimmed before it is quoted: the notice
    // begins directly with "nonsense". Nothing is asked of the network, so the flow is still Idle
    // right after the click.
    panel.set([](Launcher& l) { l.github.link.set_text(" nonsense "); });
    panel.frame->click("github-add");
    ASSERT_TRUE(panel.state().github.notice);
    EXPECT_TRUE(panel.state().github.notice->failure);
    EXPECT_TRUE(panel.state().github.notice->text.starts_with("nonsense n'est pas un lien GitHub. Utilisez "))
        << panel.state().github.notice->text;
    EXPECT_TRUE(std::holds_alternative<launcher::github_flow::Idle>(panel.state().github.flow));
}

TEST(GithubSection, InstalledRowsRemoveInTwoPressesAndUnreadableOriginsAreSaidSo) {
    Panel panel;
    native_mods::Origin origin{"glow", "1.0.0", "owner", "repo", "1.0", std::string(40, 'c'), "glow.vmod", std::string(64, 'a')};
    // Only the origin record is written, with no bundle beside it. The row comes from that record
    // alone, which is enough for its source line, its switch and its removal button.
    panel.root.write("game/varneth-native-mods/glow.origin.json", native_mods::write_origin(origin));
    // A file that appears on disk does not make the page draw itself. Without this draw the checks
    // would see the frame from before the record existed.
    panel.frame->draw();
    EXPECT_TRUE(panel.shows("from GitHub: "));
    // While this instance's worlds question holds the mod, Remove does nothing.
    panel.set([](Launcher& l) {
        l.native.build_instance = "varneth";
        l.native.worlds_question = launcher::WorldsQuestion{1, {"glow"}, 0, "/backups", "v1"};
    });
    // The press must not even arm the removal. If it did, a single further press after the
    // question closed would delete the mod, and the confirmation would be lost.
    panel.frame->click("native-remove-varneth-native-mods/glow.vmod");
    EXPECT_FALSE(panel.state().github.remove_armed);
    panel.set([](Launcher& l) { l.native.worlds_question.reset(); });
    panel.frame->click("native-remove-varneth-native-mods/glow.vmod");
    EXPECT_TRUE(panel.shows("Remove for good"));

    // Switching it on waits for the permission to run native code; with it, the switch
    // writes the instance's mods list.
    EXPECT_TRUE(panel.shows("NATIVE"));
    EXPECT_TRUE(panel.shows("Needs permission"));
    panel.frame->click("native-allow-glow");
    ASSERT_TRUE(panel.state().permission.native_prompt);
    EXPECT_EQ(std::get<launcher::permission::EnableMod>(*panel.state().permission.native_prompt).key, "glow");
    panel.set([](Launcher& l) {
        l.permission.native_prompt.reset();
        l.shared.settings.native_mods_allowed_at = 1;
    });
    EXPECT_FALSE(panel.shows("Needs permission"));
    // The switch is pressed twice to cover both directions, and the result is read from the mods
    // list on disk. The page could show the right state while the file that the game reads stayed
    // unchanged.
    panel.frame->click("native-switch-glow");
    EXPECT_TRUE(mod_package::files::read_mods_list(panel.root.path() / "game", "glow"));
    panel.frame->click("native-switch-glow");
    EXPECT_FALSE(mod_package::files::read_mods_list(panel.root.path() / "game", "glow"));

    // An update check whose origin can't be read is not "up to date".
    panel.set([](Launcher& l) {
        // "ghost" has no origin record here, so there is no installed tag to compare the answer
        // with. Reporting it as current would be a guess, so the notice says instead that the
        // record can't be read.
        launcher::apply_github_message(
            l, launcher::github_message::Resolved{mod_browser::github::GitHubSource{"owner", "ghost", std::string(40, 'd')}, "ghost"});
    });
    ASSERT_TRUE(panel.state().github.notice);
    EXPECT_EQ(panel.state().github.notice->text, "ghost: its source record can't be read.");
    // A same-tag answer for a readable origin is.
    panel.set([](Launcher& l) {
        // The comparison goes by tag. The recorded commit is made of c's and the answered one of
        // d's, yet both tags are 1.0, so the mod counts as up to date. Only the different tag 2.0
        // below turns into an update offer.
        launcher::apply_github_message(
            l, launcher::github_message::Resolved{mod_browser::github::GitHubSource{"owner", "repo", std::string(40, 'd'), "1.0"}, "glow"});
    });
    EXPECT_EQ(panel.state().github.notice->text, "glow is up to date.");
    panel.set([](Launcher& l) {
        launcher::apply_github_message(
            l, launcher::github_message::Resolved{mod_browser::github::GitHubSource{"owner", "repo", std::string(40, 'e'), "2.0"}, "glow"});
    });
    EXPECT_TRUE(panel.shows("Update to owner/repo @ 2.0"));
}

}  // namespace
}  // namespace varneth::native_panel

namespace varneth::native_panel {
namespace {

// The native mods folder's local files, listed as the Mods page lists them for its home.
TEST(GithubSection, LocalNativeFilesShowTheirFileAndTheirOwnControls) {
    // Covers files the player put in the folder by hand, which have no origin record. They get a
    // row with a switch and a removal but no update check and no source link, as there is nowhere
    // to ask.
    Panel panel;
    auto home = panel.root.path() / "game";
    auto native = home / "varneth-native-mods";
    fs::create_directories(native);
    testing::make_zip(native / "local.vmod", {{"varneth-mod.toml", "id = \"local\"\nname = \"Local\"\nversion = \"1.0.0\"\n"
                                                                  "api = \"0.2\"\ncapabilities = [\"registries\"]\n"}});
    // This bundle has sources but no manifest, so it has no mod id and takes no part in a build.
    // It still gets a row, explained as the old format, since otherwise the player could not see
    // or remove it.
    testing::make_zip(native / "raw.vmod", {{"rust/src/lib.rs", "fn x() {}\n"}});
    // A second file of the same mod id draws a row of its own.
    fs::copy_file(native / "local.vmod", native / "twin.vmod");
    panel.set([&](Launcher& l) {
        l.mods.update([&](mods_state::ModsPageState& m) {
            // The records are tied to a home. The section uses them only while target_home is the
            // folder it installs into, so the home is set together with the list.
            m.target_home = home;
            m.native_records = mod_browser::github::native_mod_records(home, {});
        });
    });
    // The drawn text keeps only ASCII: the dot between the words is left out.
    EXPECT_TRUE(panel.shows("Local file  varneth-native-mods/local.vmod"));
    EXPECT_TRUE(panel.shows("Made for the old native mod format"));
    EXPECT_FALSE(panel.shows_id("github-check-local"));
    EXPECT_FALSE(panel.shows_id("github-src-local"));
    struct Case {
        std::string id;
        bool shown;
    };
    for (auto const& each : std::vector<Case>{
             {"native-switch-local", true},
             {"native-local", true},
             {"needs-permission-local", true},
             {"native-allow-local", true},
             // A file that doesn't read as a package takes no part: no switch, no permission.
             {"native-switch-raw", false},
             {"needs-permission-raw", false},
             {"native-raw", true},
             {"native-remove-varneth-native-mods/raw.vmod", true},
             {"native-remove-varneth-native-mods/twin.vmod", true},
         }) {
        SCOPED_TRACE(each.id);
        EXPECT_EQ(panel.shows_id(each.id), each.shown);
    }
    // Another home's files are not this section's.
    panel.set([&](Launcher& l) { l.mods.update([&](mods_state::ModsPageState& m) { m.target_home = panel.root.path() / "other"; }); });
    EXPECT_FALSE(panel.shows("Local file"));
    panel.set([&](Launcher& l) { l.mods.update([&](mods_state::ModsPageState& m) { m.target_home = home; }); });

    // Removal takes two presses and goes through the Mods page's removal of listed files.
    panel.frame->click("native-remove-varneth-native-mods/local.vmod");
    EXPECT_TRUE(panel.shows("Remove for good"));
    EXPECT_TRUE(fs::exists(native / "local.vmod"));
    // The second press starts the removal away from the UI thread, and `removing` holds for as
    // long as it runs. The file is looked for only after that has ended, and the other bundle has
    // to survive.
    panel.frame->click("native-remove-varneth-native-mods/local.vmod");
    panel.drain_until([](Launcher& l) { return !l.mods.read().removing; });
    EXPECT_FALSE(fs::exists(native / "local.vmod"));
    EXPECT_TRUE(fs::exists(native / "raw.vmod"));
}

// Checks the wording of the registry question and that each answer reaches the build waiting for
// it. An empty list is spelled out as "None", so the player can tell that nothing was found from a
// list that was simply left out.
TEST(RegistryConsent, TheQuestionAndItsOneAnswer) {
    EXPECT_EQ(launcher::registry_consent_title(3), "Native mod adds 3 registry crates");
    struct Case {
        std::vector<std::string> scripts;
        std::vector<std::string> macros;
        std::string tail;
    };
    std::vector<Case> cases = {
        {{}, {}, "Build scripts: None\n\nProc macros: None"},
        {{"cc", "zstd-sys"}, {}, "Build scripts: cc, zstd-sys\n\nProc macros: None"},
        {{}, {"serde_derive"}, "Build scripts: None\n\nProc macros: serde_derive"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.tail);
        auto detail = launcher::registry_consent_detail(c.scripts, c.macros);
        EXPECT_TRUE(detail.starts_with("Registry dependencies are native code."));
        EXPECT_TRUE(detail.ends_with(c.tail));
    }
    for (std::size_t answer : {0u, 1u}) {
        SCOPED_TRACE(answer);
        Panel panel;
        launcher::NativeRegistryConsentRequest request{{"cc"}, {}, 1, {}};
        // The waiting end of the reply is taken before the request is moved into the message,
        // because the moved-from request can no longer be relied on. This is the end a build
        // thread would block on.
        auto reply = request.reply.answer();
        panel.set([&](Launcher& l) {
            l.message_sender().send(std::move(request));
            l.handle_messages();
        });
        ASSERT_TRUE(panel.state().prompt);
        EXPECT_EQ(panel.state().prompt->answers.back(), "Allow native mods");
        // The answer is the button's position: 0 declines and 1, the last button, allows. It has
        // to be given before the reply is read, as reading waits until there is one.
        panel.set([&](Launcher& l) { launcher::answer_prompt(l.prompt, l.context.redraw, answer); });
        EXPECT_EQ(reply.get(), answer == 1);
        // Saying yes here covers this one question. The general permission stays unset, so
        // agreeing to one build's crates does not quietly allow native mods for good.
        EXPECT_FALSE(panel.state().shared.settings.native_mods_allowed_at);
    }
}

}  // namespace
}  // namespace varneth::native_panel

namespace varneth::native_panel {
namespace {

// A repository can hold several mods, and then the section asks which to install. The messages are
// applied directly, so no download runs before the pick, and the test follows the link field
// through a failed and a successful install.
TEST(GithubSection, ABundleOfSeveralModsAsksWhichAndAnInstallsEndIsItsNotice) {
    Panel panel;
    mod_browser::github::GitHubSource source{"owner", "pack", std::string(40, 'c'), "2.0"};
    // The bundles as the download staged them; no code host answers here, so a pick
    // that fetched them again could only fail.
    std::vector<mod_browser::github::GitHubBundle> bundles;
    for (auto const& [id, version] : std::vector<std::pair<std::string, std::string>>{{"a", "1.0"}, {"b", "1.1"}, {"c", "0.3"}}) {
        panel.root.write("staged/" + id + ".vmod", id + " bytes");
        // Each bundle names its id, its version and the staged file. The buttons are numbered by
        // position in this list, so "github-pick-1" stands for the second mod, b.
        bundles.push_back({id, version, panel.root.path() / "staged" / (id + ".vmod"), std::string(64, 'e')});
    }
    panel.set([&](Launcher& l) {
        l.github.link.set_text("https://example.test/owner/pack");
        launcher::apply_github_message(l, launcher::github_message::BundleReady{source, bundles});
    });
    EXPECT_TRUE(panel.shows("owner/pack holds 3 mods. Install which?"));
    for (auto const* id : {"github-pick-0", "github-pick-1", "github-pick-2", "github-pick-all"}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(panel.shows_id(id));
    }
    EXPECT_TRUE(panel.shows("b 1.1"));

    // A failed install keeps the link.
    panel.set([](Launcher& l) {
        // The link is kept after a failure so that the player can try again without pasting it a
        // second time. Only the successful install further down empties the field.
        launcher::apply_github_message(l, launcher::github_message::InstallDone{fail("b: no space left")});
    });
    EXPECT_TRUE(panel.shows("b: no space left"));
    EXPECT_FALSE(panel.state().github.link.text.empty());

    // A pick installs the staged bundle at once; its answer empties the link.
    panel.set([&](Launcher& l) { launcher::apply_github_message(l, launcher::github_message::BundleReady{source, bundles}); });
    // One pick installs one bundle. The file is copied under the mod's id into the selected
    // instance's native folder, and the check on a.vmod shows that the others stay out.
    panel.frame->click("github-pick-1");
    EXPECT_TRUE(panel.shows("Installing"));
    panel.drain_until([](Launcher& l) { return !std::holds_alternative<launcher::github_flow::Working>(l.github.flow); });
    ASSERT_TRUE(panel.state().github.notice);
    EXPECT_EQ(panel.state().github.notice->text, "Installed b from GitHub (owner/pack @ 2.0). Build it on the Mods page.");
    EXPECT_EQ(*base::read_whole_file(panel.root.path() / "game/varneth-native-mods/b.vmod"), "b bytes");
    EXPECT_FALSE(fs::exists(panel.root.path() / "game/varneth-native-mods/a.vmod"));
    EXPECT_TRUE(panel.state().github.link.text.empty());
    // The installed lists are read again to show what came in.
    EXPECT_FALSE(panel.state().tabs.read().instance_mods.loaded);
    EXPECT_TRUE(std::holds_alternative<launcher::github_flow::Idle>(panel.state().github.flow));
}

}  // namespace
}  // namespace varneth::native_panel

namespace varneth::native_panel {
namespace {

// Returns the bytes of a complete bundle, so the test can serve them and hash exactly what it
// serves. The archive is written to the scratch folder first because the zip helper works on
// files.
std::string glow_bundle(fs::path const& scratch) {
    auto path = scratch / "glow.zip";
    testing::make_zip(path, {{"varneth-mod.toml",
                              "id = \"glow\"\nname = \"glow\"\nversion = \"1.0.0\"\napi = \"0.2\"\ncapabilities = [\"registries\"]\n"
                              "[native]\ngame = \"1.21\"\nvarneth = \"" + std::string(40, 'a') + "\"\nmixins = \"" +
                                  std::string(40, 'b') + "\"\n"},
                             {"Cargo.toml", "[package]\n"},
                             {"src/lib.rs", "fn x() {}\n"}});
    return *base::read_whole_file(path);
}

// Gives the lower-level digest as hexadecimal text, the form in which the asset lists it. Hashing
// the served bytes keeps the expected value right even if the archive's contents change.
std::string sha256_of(std::string_view bytes) {
    base::Hasher hasher(base::DigestKind::Sha256);
    hasher.update(bytes);
    return hasher.finish_hex();
}

// The same bytes are served in both rounds and only the listed digest differs, so the checksum
// alone decides between an install and a refusal. A wrong one has to leave no origin record
// behind.
TEST(GithubSection, TheTrustButtonInstallsOffTheWindowAndChecksTheListedDigest) {
    // The code host's addresses are read once per process: one server for both cases.
    testing::CannedServer server;
    testing::ScopedEnv env;
    env.set("VARNETH_ENDPOINT_GITHUB_API", server.base_url());
    env.set("VARNETH_ENDPOINT_GITHUB_WEB", server.base_url());
    for (bool listed_right : {true, false}) {
        SCOPED_TRACE(listed_right);
        Panel panel;
        auto bytes = glow_bundle(panel.root.path());
        auto digest = listed_right ? sha256_of(bytes) : std::string(64, 'f');
        // Each round has its own tag and so its own address on the shared server. The notice also
        // names the tag, which shows which round produced it.
        std::string tag = listed_right ? "1.0" : "1.1";
        auto target = "/owner/repo/releases/download/" + tag + "/glow.vmod";
        server.reply(target, bytes);
        mod_browser::github::GitHubSource source{"owner", "repo", std::string(40, 'c'), tag,
                                                 mod_browser::github::GitHubAsset{"glow.vmod", server.base_url() + target, digest}};
        panel.set([&](Launcher& l) {
            l.shared.settings.native_mods_allowed_at = 5;
            // The flow is set straight to the point where the player is asked for trust, so the
            // lookup of the link is skipped. Permission is already there, so the trust button
            // begins the download at once.
            l.github.flow = launcher::github_flow::Review{source, std::nullopt};
        });
        panel.frame->click("github-trust");
        EXPECT_TRUE(panel.shows("Downloading owner/repo @ " + tag));
        panel.drain_until([](Launcher& l) { return !std::holds_alternative<launcher::github_flow::Working>(l.github.flow); });
        ASSERT_TRUE(panel.state().github.notice);
        // The origin record is the proof of an install, and it is read only after the flow has
        // left Working. In the good round it must store the digest that was checked, so the
        // installed file can be matched to it later.
        auto origin = mod_browser::github::read_native_origin(panel.root.path() / "game", "glow");
        if (listed_right) {
            EXPECT_EQ(panel.state().github.notice->text,
                      "Installed glow from GitHub (owner/repo @ 1.0). Build it on the Mods page.");
            ASSERT_TRUE(origin);
            EXPECT_EQ(origin->sha256, digest);
        } else {
            // The sentence says what failed; the service's own words go under it.
            EXPECT_EQ(panel.state().github.notice->text, "Couldn't download the mod from GitHub.");
            EXPECT_EQ(panel.state().github.notice->details, "glow.vmod does not match the checksum GitHub lists for it.");
            EXPECT_FALSE(origin);
        }
    }
}

}  // namespace
}  // namespace varneth::native_panel
