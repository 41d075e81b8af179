#include "window/root/launcher_render/render.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include "window/chrome/glass_toast/toast.hpp"
#include "game/instances/lookup.hpp"
#include "game/instances/screenshots.hpp"
#include "window/home/home/home.hpp"
#include "window/root/launcher/accounts.hpp"
#include "window/root/launcher/text_fields.hpp"
#include "window/instances/instances_page/instances_page.hpp"
#include "support/zip_maker.hpp"
#include "support/test_paths.hpp"
#include "ui/render/testing/offscreen.hpp"
#include "ui/shaping/font_collection.hpp"
#include "ui/shaping/shaping_text_system.hpp"
#include "base/files.hpp"
#include "services/settings/settings.hpp"
#include "services/settings/settings_file.hpp"
#include "content/native_mods/build_log.hpp"
#include "services/desktop/file_manager.hpp"
#include "support/fake_file_manager.hpp"
#include "support/stand_in.hpp"
#include <thread>
#include "support/temp_root.hpp"
#include "game/telemetry/consent.hpp"
#include "support/both_looks.hpp"
#include "support/focus_walk.hpp"
#include "support/test_frame.hpp"
#include "window/chrome/welcome/welcome.hpp"

namespace varneth::launcher_render {
namespace {

// The tests that hold in both looks: each runs once in the glass look and once in the blocks look.
class FrameLooks : public testing::LookTest {};
INSTANTIATE_TEST_SUITE_P(BothLooks, FrameLooks, testing::k_both_looks, testing::look_name);

using namespace std::chrono_literals;

struct Frame {
    testing::TempRoot root;
    ui::RecordingWindowOps ops;
    bool failing = false;
    int saves = 0;  // settings writes asked for
    // Installed versions in the data folder before the window opens.
    std::vector<std::string> versions_on_disk;
    ui::Entity<Launcher> launcher = make();
    ui::testing::TestWindow window;

    explicit Frame(ui::Size viewport = {1180, 760}) : Frame(std::vector<std::string>{}, viewport) {}
    explicit Frame(std::vector<std::string> versions, ui::Size viewport = {1180, 760})
        : versions_on_disk(std::move(versions)),
          window([this](ui::Window& w) { return render(launcher, w); },
                 viewport) {}

    ui::Entity<Launcher> make() {
        root.env().set("VARNETH_LAUNCHER_MOTION", "full");
        for (auto const& tag : versions_on_disk) root.write(std::filesystem::path("launcher/versions") / tag / ".installed", "");
        launcher::LauncherContext context;
        context.start_workers = false;
        context.ops = &ops;
        context.save_settings = [this](settings::Settings const&) -> Result<void> {
            ++saves;
            if (failing) return fail("No space left on device");
            return {};
        };
        return launcher::create_launcher(context);
    }
    void pass(ui::Duration time) {
        window.clock.advance(time);
        window.draw();
    }
    bool shows(std::string_view id) { return window.window.find(id).has_value(); }
};

TEST(Frame, OpeningThenWelcomeQuestionAndSignIn) {
    testing::ScopedEnv env;
    env.set("VARNETH_MSA_CLIENT_ID", "launcher-test-client");
    Frame frame;
    EXPECT_TRUE(frame.shows("opening"));
    EXPECT_FALSE(frame.shows("welcome"));
    frame.pass(2500ms);  // no release list: the reveal starts at 2.5 s
    frame.pass(800ms);
    EXPECT_FALSE(frame.shows("opening"));
    ASSERT_TRUE(frame.shows("welcome-done"));
    // The look is chosen on the card itself.
    frame.window.click("theme-sunrise");
    EXPECT_EQ(frame.launcher.read().shared.settings.theme, "sunrise");
    frame.window.click("welcome-done");
    EXPECT_TRUE(frame.launcher.read().shared.settings.welcomed);
    EXPECT_TRUE(frame.shows("consent"));
    bool ping_off = frame.launcher.read().shared.settings.ping_off;
    frame.window.key("escape");
    auto consent = telemetry::read_consent(frame.root.varneth_home());
    EXPECT_EQ(consent.version, 2u);
    EXPECT_EQ(consent.choices, telemetry::Choices{});
    EXPECT_EQ(frame.launcher.read().shared.settings.ping_off, ping_off);
    EXPECT_FALSE(frame.shows("consent"));
    // No account plays yet: the sign-in panel stands over the page until "Not now".
    EXPECT_TRUE(frame.shows("owner-gate"));
    auto saves = frame.saves;
    frame.window.click("owner-later");
    EXPECT_FALSE(frame.shows("owner-gate"));
    EXPECT_TRUE(frame.shows("home-no-version"));
    EXPECT_TRUE(frame.launcher.read().shared.settings.owner_notice_seen);
    EXPECT_GT(frame.saves, saves);
    // The next start remembers it: the prompt doesn't stand over the page again.
    auto text = settings::settings_json(frame.launcher.read().shared.settings);
    ASSERT_TRUE(text);
    ASSERT_TRUE(base::write_file_atomic(settings::settings_path(), *text, {}));
    launcher::LauncherContext context;
    context.start_workers = false;
    context.ops = &frame.ops;
    context.save_settings = [](settings::Settings const&) -> Result<void> { return {}; };
    auto again = launcher::create_launcher(context);
    ui::testing::TestWindow next([&](ui::Window& w) { return render(again, w); },
                                 {1180, 760});
    again.update([](Launcher& l) { l.first_run.reveal = launcher::Reveal::Done; });
    next.draw();
    EXPECT_TRUE(again.read().shared.settings.owner_notice_seen);
    EXPECT_FALSE(next.window.find("owner-gate"));
    EXPECT_TRUE(next.window.find("home-no-version"));
}

// The sign-in prompt asks for an account only where one is needed: Play starting the
// developer's offline game asks for none; any other version still does.
TEST(Frame, TheSignInPromptStaysAwayWhilePlayStartsTheOfflineDeveloperGame) {
    struct Case {
        char const* version;
        bool prompt;
    } const cases[] = {{"developer-x", false}, {"26.3.0", true}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.version);
        testing::ScopedEnv env;
        env.set("VARNETH_MSA_CLIENT_ID", "launcher-test-client");
        env.set("VARNETH_LAUNCHER_DEVELOPER_OFFLINE", "1");
        Frame frame(std::vector<std::string>{c.version});
        frame.launcher.update([](Launcher& l) {
            l.first_run.reveal = launcher::Reveal::Done;
            l.answer_data_collection(telemetry::Choices{});
        });
        frame.pass(1s);
        EXPECT_EQ(frame.shows("owner-gate"), c.prompt);
        // Asked for, the panel shows all the same.
        frame.launcher.update([](Launcher& l) { launcher::request_sign_in(l.account_parts()); });
        frame.pass(1s);
        EXPECT_TRUE(frame.shows("owner-gate"));
    }
}

// While a version installs, the welcome card's footer says how far it is, in whole
// percents, rounded and clamped.
TEST(Frame, TheWelcomeFooterSaysHowFarAnInstallIs) {
    Frame frame;
    frame.launcher.update([](Launcher& l) { l.first_run.reveal = launcher::Reveal::Done; });
    frame.pass(1s);
    ASSERT_TRUE(frame.shows("welcome-card"));
    EXPECT_FALSE(frame.shows("welcome-install"));
    struct Case {
        float progress;
        char const* line;
        char const* percent;
    } const cases[] = {{0.004f, "Installing Varneth\u2026 0%", "0%"},  {0.5f, "Installing Varneth\u2026 50%", "50%"},
                       {0.995f, "Installing Varneth\u2026 100%", "100%"}, {-1.0f, "Installing Varneth\u2026 0%", "0%"},
                       {2.0f, "Installing Varneth\u2026 100%", "100%"}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.progress);
        frame.launcher.update([&](Launcher& l) {
            l.operations.progressed("26.3.0", c.progress);
        });
        auto drawn = ui::testing::drawn_text(frame.window.draw());
        ASSERT_TRUE(frame.shows("welcome-install"));
        EXPECT_EQ(welcome::install_line(c.progress), c.line);
        // The test shaper draws the ellipsis as nothing.
        EXPECT_NE(drawn.find(std::string("|Installing Varneth ") + c.percent + "|Fewer effects"), std::string::npos) << drawn;
    }
}

// A copy built without a Microsoft client id opens on the page, not on a sign-in it
// can't do, and no control offers one: the top bar has no sign-in, and Settings'
// accounts say why in a user's words, with the variable in the line under it.
TEST_P(FrameLooks, ACopyThatCannotSignInOpensWithoutTheSignInPanel) {
    bool glass = GetParam();
    testing::ScopedEnv env;
    env.set("VARNETH_MSA_CLIENT_ID", " ");
    Frame frame;
    frame.launcher.update([&](Launcher& l) {
        l.first_run.reveal = launcher::Reveal::Done;
        l.answer_data_collection(telemetry::Choices{});
        if (!glass) {
            l.shared.settings.theme = "nord";
            l.shared.palette = palette::build_palette(l.shared.settings, palette::WindowAppearance::Unknown);
        }
    });
    frame.pass(1s);
    EXPECT_FALSE(frame.shows("owner-gate"));
    EXPECT_TRUE(frame.shows("home-no-version"));
    EXPECT_FALSE(frame.shows("topbar-sign-in"));
    auto home = ui::testing::drawn_text(frame.window.draw());
    EXPECT_EQ(home.find("Sign in"), std::string::npos) << home;
    frame.launcher.update([](Launcher& l) { launcher::open_settings_at(l, launcher::k_accounts_section); });
    frame.pass(1s);
    auto text = ui::testing::drawn_text(frame.window.draw());
    constexpr char const* no_sign_in = "This copy of the launcher can't sign in to Microsoft.";
    constexpr char const* details = "It was built without a Microsoft client id: VARNETH_MSA_CLIENT_ID gives it one.";
    EXPECT_EQ(frame.window.window.find("sign-in-status")->text, no_sign_in);
    EXPECT_EQ(frame.window.window.find("sign-in-details")->text, details);
    EXPECT_EQ(text.find("Sign in with Microsoft"), std::string::npos);
    // No headline offers what this copy can't do.
    EXPECT_EQ(text.find("Play online"), std::string::npos) << text;
    // The glass dialog brings the accounts to its top, and its navigation lights them.
    if (glass) { EXPECT_EQ(frame.launcher.read().settings_state.read().pane.settings_active_section, 2); }
    EXPECT_FALSE(frame.shows("glass-sign-in"));
    EXPECT_FALSE(frame.shows("sign-in"));
    // A sign-in still asked for (an account's renewal) opens the panel, which says the
    // same and offers only "Not now".
    frame.launcher.update([](Launcher& l) { launcher::request_sign_in(l.account_parts()); });
    frame.pass(1s);
    EXPECT_TRUE(frame.shows("owner-gate"));
    EXPECT_EQ(frame.window.window.find("owner-message")->text, no_sign_in);
    EXPECT_EQ(frame.window.window.find("owner-details")->text, details);
    EXPECT_FALSE(frame.shows("owner-sign-in"));
    EXPECT_FALSE(frame.launcher.read().account_work.has_worker());
}

// A launch's jar question: only "Download jars" says yes; a request the window never
// shows (dropped with its channel) answers no.
TEST(Frame, JarPromptAnswersOnceAndNoWithoutAWindow) {
    EXPECT_EQ(launcher::jar_download_title(1), "Download 1 original Java jars from Modrinth?");
    EXPECT_EQ(launcher::jar_download_detail({{"sodium", "0.5.8", "ab12"}}),
              "Only assets and data are used; Java code is never run. Each file is checked against the manifest's SHA-512."
              "\n\nsodium 0.5.8\nSHA-512: ab12");
    for (auto [button, expected] : {std::pair{"prompt-answer-0", false}, {"prompt-answer-1", true}}) {
        SCOPED_TRACE(button);
        Frame frame;
        frame.launcher.update([](Launcher& l) { l.first_run.reveal = launcher::Reveal::Done; });
        // The launch's worker asks and waits, as the window's start of a game does.
        auto answer = std::async(std::launch::async, [sender = frame.launcher.read().message_sender()] {
            return launcher::ask_jar_download_and_wait(sender, {{"sodium", "0.5.8", "ab12"}});
        });
        for (int i = 0; i < 400 && !frame.launcher.read().prompt; ++i) {
            frame.launcher.update([](Launcher& l) { l.handle_messages(); });
            if (!frame.launcher.read().prompt) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        frame.window.draw();
        ASSERT_TRUE(frame.shows("prompt-card"));
        EXPECT_EQ(frame.window.window.find("prompt-title")->text, "Download 1 original Java jars from Modrinth?");
        frame.window.click(button);
        EXPECT_FALSE(frame.shows("prompt-card"));
        EXPECT_EQ(answer.get(), expected);
    }
    launcher::MessageSender closed(std::make_shared<launcher::MessageChannel>());
    EXPECT_FALSE(launcher::ask_jar_download_and_wait(closed, {{"sodium", "0.5.8", "ab12"}}));
    std::future<bool> orphan;
    {
        launcher::Reply reply;
        orphan = reply.answer();
        launcher::MessageSender gone(std::make_shared<launcher::MessageChannel>());
        gone.send(launcher::JarDownloadRequest{{}, reply});
    }
    EXPECT_FALSE(orphan.get());
}

// The pack updater's question: the worker waits on it; "Cancel" says no, "Update" yes,
// and a window that is gone answers no at once.
TEST(Frame, PackUpdateQuestionWaitsForItsOneAnswer) {
    for (auto [button, expected] : {std::pair{"prompt-answer-0", false}, {"prompt-answer-1", true}, {"escape", false}}) {
        SCOPED_TRACE(button);
        Frame frame;
        frame.launcher.update([](Launcher& l) { l.first_run.reveal = launcher::Reveal::Done; });
        auto ask = launcher::confirm_pack_update("Fabulously Optimized", "Survival", frame.launcher.read().message_sender());
        auto answer = std::async(std::launch::async, [ask] { return ask("6.2.0", "Zoom needs an optional Java mod."); });
        for (int i = 0; i < 400 && !frame.launcher.read().prompt; ++i) {
            frame.launcher.update([](Launcher& l) { l.handle_messages(); });
            if (!frame.launcher.read().prompt) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        frame.window.draw();
        ASSERT_TRUE(frame.shows("prompt-card"));
        EXPECT_EQ(frame.window.window.find("prompt-title")->text, "Update Fabulously Optimized to 6.2.0 in Survival?");
        EXPECT_EQ(frame.window.window.find("prompt-detail")->text, "Zoom needs an optional Java mod.");
        if (std::string_view(button) == "escape") {
            frame.window.key("escape");  // closing the question is no
        } else {
            frame.window.click(button);
        }
        EXPECT_FALSE(frame.shows("prompt-card"));
        EXPECT_EQ(answer.get(), expected);
    }
    launcher::MessageSender gone(std::make_shared<launcher::MessageChannel>());
    EXPECT_FALSE(launcher::confirm_pack_update("Pack", "Survival", gone)("1.0", ""));
}

TEST(Frame, AClickOnTheSplashStartsTheRevealOnce) {
    Frame frame;
    frame.pass(300ms);
    frame.window.click("opening");
    auto started = frame.launcher.read().first_run.reveal_started_at;
    EXPECT_EQ(frame.launcher.read().first_run.reveal, launcher::Reveal::Started);
    frame.pass(100ms);
    frame.window.send(ui::MouseDownEvent{ui::MouseButton::Left, {600, 400}, {}, 1});
    frame.window.send(ui::MouseUpEvent{ui::MouseButton::Left, {600, 400}, {}, 1});
    EXPECT_EQ(frame.launcher.read().first_run.reveal_started_at, started);
    frame.pass(800ms);
    EXPECT_FALSE(frame.shows("opening"));
}

// The first frame reaches the screen long after it was built (its programs are made
// while it draws): the logo's letters start fading in from the frame that showed, so
// the player sees them start from nothing.
TEST(Frame, TheOpeningLogoStartsAsItsFirstFrameShows) {
    Frame frame;  // built at 0
    auto first_letter = [&] { return frame.window.window.find("opening/letter#0").value().style.opacity; };
    EXPECT_EQ(first_letter(), 0);
    frame.window.clock.advance(400ms);
    frame.window.window.first_frame_shown(frame.window.clock.now());
    frame.pass(0ms);
    EXPECT_EQ(first_letter(), 0);
    frame.pass(300ms);
    EXPECT_FLOAT_EQ(first_letter(), ui::ease_out_cubic(0.5f));
}

TEST(Frame, FailedSaveShowsTheBannerAndRetryClearsIt) {
    Frame frame;
    frame.failing = true;
    frame.launcher.update([](Launcher& l) {
        l.shared.settings.instance_versions_migrated = true;
        l.shared.settings.skip_opening = true;
        l.first_run.reveal = launcher::Reveal::Done;
    });
    frame.window.draw();
    frame.window.click("welcome-done");
    EXPECT_TRUE(frame.shows("settings-save-banner"));
    // The store's own account stands under the banner's sentences.
    auto shown = frame.window.window.shown_texts();
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](ui::Window::ShownText const& text) {
        return text.near.find("settings-save-banner") != std::string::npos && text.near.ends_with("details") &&
               text.text == "No space left on device";
    }));
    EXPECT_TRUE(frame.shows("settings-save-retry"));
    frame.failing = false;
    frame.window.click("settings-save-retry");
    EXPECT_FALSE(frame.shows("settings-save-banner"));
}

TEST(Frame, ToastAndEscapeWithNothingOpen) {
    Frame frame;
    frame.launcher.update([](Launcher& l) {
        l.first_run.reveal = launcher::Reveal::Done;
        l.first_run.data_collection.consent.version = 2;
        l.shared.signed_in = true;
    });
    glass_toast::show("Copied build log.", frame.window.clock.now());
    frame.window.draw();
    EXPECT_TRUE(frame.shows("toast-panel"));
    bool taken = frame.launcher.update([](Launcher& l) { return handle_escape(l); });
    EXPECT_FALSE(taken);
    frame.pass(4200ms);
    EXPECT_FALSE(frame.shows("toast-panel"));
}

// A wide glass window shows its toast in the top bar alone; narrower, or under the
// first-run cards that cover the bar, it stands at the bottom.
TEST(Frame, TheToastStandsInTheTopBarOfAWideGlassWindowOnly) {
    struct Case {
        float width;
        bool welcomed;
        bool bottom;
        bool top_bar;
    } const cases[] = {{1180, true, true, false}, {1280, true, false, true}, {1280, false, true, true}};
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << (c.welcomed ? " answered" : " first run"));
        Frame frame({c.width, 760});
        frame.launcher.update([&](Launcher& l) {
            l.first_run.reveal = launcher::Reveal::Done;
            if (c.welcomed) l.first_run.data_collection.consent.version = 2;
            l.shared.signed_in = true;
        });
        ASSERT_TRUE(frame.launcher.read().shared.palette.glass);
        glass_toast::show("Copied build log.", frame.window.clock.now());
        frame.window.draw();
        EXPECT_EQ(frame.shows("toast-panel"), c.bottom);
        auto drawn = ui::testing::drawn_text(frame.window.draw());
        EXPECT_EQ(ui::testing::times_in(drawn, "Copied build log."), (c.bottom ? 1u : 0u) + (c.top_bar ? 1u : 0u));
        frame.pass(4200ms);
    }
}

TEST(Frame, StartPagesAndSettingsNotices) {
    Frame frame;
    frame.launcher.update([](Launcher& l) {
        l.first_run.reveal = launcher::Reveal::Done;
        l.settings_state.update([&](auto& state) { state.data_folder.data_move_result = "Data moved."; });
        l.switch_page(launcher::Page::Settings);
    });
    frame.window.draw();
    EXPECT_TRUE(frame.shows("settings-dialog"));  // the glass look shows settings as a dialog
    EXPECT_EQ(frame.launcher.read().nav.return_page, launcher::Page::Home);
}

// The window after the first run: reveal done, question answered, an account usable.
void past_first_run(Frame& frame) {
    frame.launcher.update([](Launcher& l) {
        l.first_run.reveal = launcher::Reveal::Done;
        l.first_run.data_collection.consent.version = 2;
        l.shared.signed_in = true;
    });
    frame.window.draw();
}

// As a new user with versions installed: Home follows the newest, ready to be prepared;
// on Versions a version nobody plays is removed on the bin's second press.
TEST(Frame, HomeShowsTheInstalledVersionAndVersionsRemovesAnUnusedOne) {
    Frame frame({"v0.3.0", "nightly-2026-01-02"});
    past_first_run(frame);
    EXPECT_TRUE(frame.shows("home-body"));
    auto text = ui::testing::drawn_text(frame.window.draw());
    // The version chip names the instance's choice: it follows the newest version.
    EXPECT_NE(text.find("Latest version"), std::string::npos);
    EXPECT_NE(text.find("Prepare & play"), std::string::npos);
    frame.launcher.update([](Launcher& l) {
        release_selection::ReleaseRecord release;
        release.tag = "v0.3.0";
        l.shared.releases = {release};
        l.versions_page.update([&](auto& versions) { versions.release_list_state = home_state::ReleaseList::Loaded; });
        l.switch_page(launcher::Page::Versions);
    });
    frame.window.draw();
    text = ui::testing::drawn_text(frame.window.draw());
    EXPECT_NE(text.find("No instance plays it"), std::string::npos);
    frame.window.click("bin-v0.3.0");
    frame.window.click("remove-v0.3.0");
    while (!frame.launcher.read().operations.removing().empty()) {
        std::this_thread::yield();
        frame.launcher.update([](Launcher& l) { l.handle_messages(); });
    }
    EXPECT_FALSE(std::filesystem::exists(frame.root.launcher_home() / "versions/v0.3.0"));
}

TEST(Frame, ControlKTogglesThePaletteInTheGlassLookOnly) {
    Frame frame;
    past_first_run(frame);
    ASSERT_TRUE(frame.launcher.read().shared.palette.glass);
    frame.window.key("k", {.control = true});
    EXPECT_TRUE(frame.shows("palette"));
    frame.window.key("k", {.control = true});
    EXPECT_FALSE(frame.shows("palette"));
    EXPECT_EQ(frame.window.window.focused(), frame.launcher.read().root_focus);
    frame.window.key("k", {.control = true});
    frame.window.key("escape");
    EXPECT_FALSE(frame.shows("palette"));
    // Alt held with Control makes no difference.
    frame.window.key("k", {.control = true, .alt = true});
    EXPECT_TRUE(frame.shows("palette"));
    frame.window.key("escape");

    frame.launcher.update([](Launcher& l) { l.shared.palette.glass = false; });
    frame.window.key("k", {.control = true});
    EXPECT_FALSE(frame.shows("palette"));
}

// As a new user: Control+K, "settings", Enter opens the settings; Escape closes them.
TEST(Frame, ThePaletteOpensTheSettingsDialog) {
    Frame frame;
    past_first_run(frame);
    frame.window.key("k", {.control = true});
    frame.window.send(ui::TextInputEvent{"settings"});
    ASSERT_TRUE(frame.shows("palette-row#0"));
    frame.window.key("enter");
    EXPECT_FALSE(frame.shows("palette"));
    EXPECT_TRUE(frame.shows("settings-card"));
    frame.window.key("escape");
    EXPECT_FALSE(frame.shows("settings-dialog"));

    frame.window.key("k", {.control = true});
    frame.window.send(ui::TextInputEvent{"Xyz"});
    // A press on the field puts the caret where the pointer is: before the text here.
    auto field = frame.window.window.find("palette-field")->bounds;
    frame.window.send(ui::MouseDownEvent{ui::MouseButton::Left, {field.origin.x + 1, field.origin.y + 2}, {}, 1});
    frame.window.send(ui::MouseUpEvent{ui::MouseButton::Left, {field.origin.x + 1, field.origin.y + 2}, {}, 1});
    EXPECT_EQ(frame.launcher.read().command_palette.read().open->field.caret, 0u);
    auto empty = frame.window.window.find("palette-empty/text");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text, "Nothing matches “Xyz”.");
    frame.window.click("palette-scrim-fill");
    EXPECT_FALSE(frame.shows("palette"));
}

using ui::testing::expect_keyboard_held;
using ui::testing::expect_tab_stays_inside;
using ui::testing::focused_path;
using ui::testing::inside;

// The welcome card, the account menu, the glass Settings dialog, Create a server and the
// pages' pop-up menus hold the keyboard in both looks: the first control has the focus
// when each opens, Tab and Shift+Tab go round its own controls and never the top bar
// under it, and Escape gives the focus back to the control it was opened from.
TEST_P(FrameLooks, TheKeyboardStaysInsideAnOpenDialogAndEscapeGivesItBack) {
    bool glass = GetParam();
    testing::ScopedEnv env;
    env.set("VARNETH_MSA_CLIENT_ID", "launcher-test-client");
    Frame frame(std::vector<std::string>{"v0.3.0"});
    if (!glass) {
        frame.launcher.update([](Launcher& l) {
            l.shared.settings.theme = "nord";
            l.shared.palette_dirty = true;
        });
    }
    frame.pass(2500ms);
    frame.pass(800ms);
    ASSERT_TRUE(frame.shows("welcome"));
    frame.window.draw();
    EXPECT_TRUE(inside(focused_path(frame.window), "welcome")) << focused_path(frame.window);
    expect_tab_stays_inside(frame.window, "welcome");
    frame.window.key("enter");  // acts on the card, never on the account button under it
    EXPECT_FALSE(frame.shows("account-menu"));

    frame.launcher.update([](Launcher& l) {
        l.shared.settings.welcomed = true;
        l.answer_data_collection(telemetry::Choices{});
        l.shared.signed_in = true;
    });
    frame.window.draw();
    // Each opened by Enter on its button: it holds the keys until Escape gives them back.
    expect_keyboard_held(frame.window, "account", "account-menu");
    if (glass) expect_keyboard_held(frame.window, "rail-settings", "settings-dialog");
    frame.launcher.update([](Launcher& l) { l.switch_page(launcher::Page::Servers); });
    frame.window.draw();
    expect_keyboard_held(frame.window, glass ? "server-create-empty" : "server-create", "create-dialog");

    // The menus, each opened by Enter on its button on the page that shows it.
    struct Menu {
        char const* opener;
        char const* menu;
        std::optional<bool> look;  // the look it exists in, else both
        std::function<void(Launcher&)> show;
    };
    auto page = [](launcher::Page to) { return [to](Launcher& l) { l.switch_page(to); }; };
    Menu const menus[] = {
        // Modrinth's resource packs: the blocks look sorts no registry results.
        {"mods-sort", "mods-sort-menu", std::nullopt,
         [](Launcher& l) {
             l.switch_page(launcher::Page::Mods);
             l.mods.update([&](mods_state::ModsPageState& m) {
                 m.kind = mods_state::ProjectKind::ResourcePack;
                 m.source = mod_browser::sources::SourceNumber::Modrinth;
             });
         }},
        {"language-picker", "language-menu", std::nullopt, page(launcher::Page::Settings)},
        {"picker", "version-menu", false, page(launcher::Page::Home)},
        {"play-more", "play-menu", true, page(launcher::Page::Home)},
        {"folder-more", "folder-menu", true,
         [](Launcher& l) {
             l.switch_page(launcher::Page::Home);
             l.home_page.update([&](auto& home_state) { home_state.folder_hovered = true; });  // its button shows while the pointer is on the folder
         }},
        {"mods-world-picker", "mods-world-choices", std::nullopt,
         [](Launcher& l) {
             l.switch_page(launcher::Page::Mods);
             l.mods.update([&](mods_state::ModsPageState& m) {
                 m.kind = mods_state::ProjectKind::DataPack;
                 mods_state::land_worlds(m, {{"/saves/a", "Older"}, {"/saves/b", "Newer"}});
             });
         }},
        {"varneth-version-menu", "varneth-versions", std::nullopt,
         [](Launcher& l) {
             l.switch_page(launcher::Page::Home);
             instances_page::open_start_form(launcher_render::instances_parts(l), "new-instance-varneth");
         }},
    };
    for (auto const& menu : menus) {
        if (menu.look && *menu.look != glass) continue;
        frame.launcher.update(menu.show);
        frame.window.draw();
        expect_keyboard_held(frame.window, menu.opener, menu.menu);
    }
    // The instance dialog's menu closed alone: the dialog is still up.
    EXPECT_TRUE(frame.shows("instance-dialog"));
}

// Whether a text shows whole inside the settings pane of the last frame.
bool in_pane(Frame& frame, std::string_view text) {
    auto pane = frame.window.window.find("settings-pane");
    if (!pane) return false;
    for (auto const& title : frame.window.window.find_texts(text)) {
        auto const& b = title.bounds;
        auto const& p = pane->bounds;
        bool across = b.origin.x >= p.origin.x && b.origin.x < p.origin.x + p.size.width;
        if (across && b.origin.y >= p.origin.y && b.origin.y + b.size.height <= p.origin.y + p.size.height) return true;
    }
    return false;
}

// Every section and setting of Settings is a palette row that opens the dialog on it;
// a search hit deep in a section brings its row into the pane in the window as shown.
// A setting typed into a field gets the caret there; the others leave it in the search.
TEST(Frame, ThePaletteAndTheSearchOpenASettingsSectionOrRow) {
    struct Case {
        char const* typed;
        char const* title;  // of the first row
        std::uint8_t section;
        char const* shown;  // a text the pane then shows in view
        char const* caret;  // the field then holding the focus
    } const cases[] = {{"accounts", "Accounts", 2, "Accounts", "settings-search"},
                       {"motion", "Motion", 1, "Motion", "settings-search"},
                       {"proxy", "Proxy", 5, "Proxy", "proxy"}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.typed);
        Frame frame;
        past_first_run(frame);
        frame.window.key("k", {.control = true});
        frame.window.send(ui::TextInputEvent{c.typed});
        auto first = frame.window.window.find("palette-row#0");
        ASSERT_TRUE(first);
        EXPECT_FALSE(frame.window.window.find_texts(c.title).empty());
        frame.window.key("enter");
        for (int i = 0; i < 3; ++i) frame.pass(100ms);
        ASSERT_TRUE(frame.shows("settings-card"));
        EXPECT_EQ(frame.launcher.read().settings_state.read().pane.settings_active_section, c.section);
        EXPECT_TRUE(in_pane(frame, c.shown));
        EXPECT_TRUE(ui::testing::path_matches_end(ui::testing::focused_path(frame.window), c.caret))
            << ui::testing::focused_path(frame.window);
        frame.window.key("escape");
    }
    // The search's first hit, the Motion row far down its section, comes up as soon as it
    // is shown; back at the pane's top, a click on the hit brings it up again.
    Frame frame;
    past_first_run(frame);
    frame.launcher.update([](Launcher& l) { l.switch_page(launcher::Page::Settings); });
    frame.window.draw();
    frame.window.click("settings-search");
    frame.window.send(ui::TextInputEvent{"motion"});
    for (int i = 0; i < 3; ++i) frame.pass(100ms);
    EXPECT_TRUE(in_pane(frame, "Motion"));
    auto scroll = frame.launcher.read().settings_state.read().pane.settings_scroll;
    scroll.set_offset({0, 0});
    frame.window.draw();
    ASSERT_FALSE(in_pane(frame, "Motion"));
    frame.window.click("settings-hit-0");
    for (int i = 0; i < 3; ++i) frame.pass(100ms);
    EXPECT_TRUE(in_pane(frame, "Motion"));
}

// A theme of the other kind picked in Settings switches the look and keeps the place:
// the card used comes into view in the other look's Settings, in the glass pane or the
// blocks page, and holds the focus again when the keyboard picked it.
TEST(Frame, ALookSwitchedFromSettingsKeepsTheSectionAndTheFocusedControl) {
    struct Case {
        char const* name;
        bool keyboard;
    } const cases[] = {{"by keyboard", true}, {"by pointer", false}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Frame frame({1180, 600});
        past_first_run(frame);
        frame.launcher.update([](Launcher& l) { l.switch_page(launcher::Page::Settings); });
        frame.window.draw();
        // Glass to blocks with nord's card, and back with Varneth's.
        for (auto const* card : {"theme-nord", "theme-varneth"}) {
            SCOPED_TRACE(card);
            bool was_glass = frame.launcher.read().shared.palette.glass;
            if (c.keyboard) {
                // Back from nord's card to Varneth's, the first of the row.
                bool back = card == std::string_view("theme-varneth");
                for (int i = 0; i < 80 && !ui::testing::path_matches_end(ui::testing::focused_path(frame.window), card); ++i) {
                    frame.window.key("tab", {.shift = back});
                }
                ASSERT_TRUE(ui::testing::path_matches_end(ui::testing::focused_path(frame.window), card));
                frame.window.key("enter");
            } else {
                // Brought into sight as a reader scrolls to it, then clicked.
                ASSERT_TRUE(frame.window.window.reveal(card, ui::Window::RevealFocus::Keep));
                frame.window.draw();
                frame.window.click(card);
            }
            for (int i = 0; i < 4; ++i) frame.pass(100ms);
            ASSERT_NE(frame.launcher.read().shared.palette.glass, was_glass);
            EXPECT_EQ(frame.launcher.read().nav.page, launcher::Page::Settings);
            auto shown = frame.window.window.find(card);
            ASSERT_TRUE(shown);
            EXPECT_NE(shown->path.find("settings-page/"), std::string::npos) << shown->path;
            // In view: inside the window and inside the box that scrolls it.
            auto box = frame.window.window.find(was_glass ? "content" : "settings-pane");
            ASSERT_TRUE(box);
            auto const& b = shown->bounds;
            auto const& v = box->bounds;
            EXPECT_TRUE(b.origin.y >= v.origin.y - 0.5f && b.origin.y + b.size.height <= v.origin.y + v.size.height + 0.5f)
                << card << " at " << b.origin.y << " is out of " << box->path << " at " << v.origin.y << "+" << v.size.height;
            EXPECT_EQ(shown->focused, c.keyboard);
        }
    }
}

TEST(Frame, SettingsDialogSizesFrostAndClosing) {
    struct Case {
        ui::Size viewport;
        bool performance;
        ui::Size card;
    };
    // The small window's root lies under the 32 px title bar: 500 - 32 - 2 × 24 high.
    Case const cases[] = {{{1180, 760}, false, {960, 660}}, {{800, 500}, true, {752, 420}}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.viewport.width);
        Frame frame(c.viewport);
        frame.launcher.update([&](Launcher& l) { l.shared.settings.performance = c.performance; });
        past_first_run(frame);
        frame.launcher.update([](Launcher& l) { l.switch_page(launcher::Page::Settings); });
        frame.window.draw();
        EXPECT_EQ(frame.shows("settings-frost"), !c.performance);
        auto card = frame.window.window.find("settings-card");
        ASSERT_TRUE(card);
        EXPECT_EQ(card->bounds.size.width, c.card.width);
        EXPECT_EQ(card->bounds.size.height, c.card.height);
        frame.window.click("settings-card");
        EXPECT_TRUE(frame.shows("settings-dialog"));
        frame.window.click("settings-close");
        EXPECT_FALSE(frame.shows("settings-dialog"));
        // Any button pressed inside the 24 px around the card, clear of the title bar and
        // the resize areas, closes it.
        for (auto button : {ui::MouseButton::Left, ui::MouseButton::Right}) {
            frame.launcher.update([](Launcher& l) { l.switch_page(launcher::Page::Settings); });
            frame.window.draw();
            frame.window.send(ui::MouseDownEvent{button, {14, c.viewport.height / 2}, {}, 1});
            EXPECT_FALSE(frame.shows("settings-dialog"));
            EXPECT_EQ(frame.launcher.read().nav.page, launcher::Page::Home);
        }
    }
}

// The glass Settings dialog's pane scrolls by the wheel over it and by the paging keys
// a field under the focus leaves alone; the page under the dialog never moves, the
// wheel over the dim around the card scrolls nothing.
TEST(Frame, TheSettingsDialogsPaneScrollsByWheelAndKeysWhileThePageBelowStays) {
    Frame frame({900, 600});
    past_first_run(frame);
    frame.launcher.update([](Launcher& l) { l.switch_page(launcher::Page::Settings); });
    frame.window.draw();
    auto pane = [&] { return -frame.launcher.read().settings_state.read().pane.settings_scroll.offset().y; };
    auto end = [&] { return frame.launcher.read().settings_state.read().pane.settings_scroll.max_offset().y; };
    auto page = [&] { return frame.launcher.read().nav.content_scroll.offset().y; };
    ASSERT_GT(end(), 1000);
    auto wheel = [&](ui::Point at, int steps) {
        for (int i = 0; i < steps; ++i) frame.window.send(ui::ScrollWheelEvent{at, {0, -1}, ui::WheelUnit::Lines, {}});
        frame.window.draw();
    };
    wheel({12, 300}, 5);
    EXPECT_EQ(pane(), 0);
    wheel(frame.window.middle("settings-pane"), 15);
    EXPECT_GT(pane(), 200);
    EXPECT_EQ(page(), 0);
    // The search holds the focus as the dialog opens, so typing searches; Tab takes the
    // focus on to the section index, which leaves the paging keys to the pane.
    EXPECT_TRUE(ui::testing::path_matches_end(ui::testing::focused_path(frame.window), "settings-search"))
        << ui::testing::focused_path(frame.window);
    frame.window.key("tab");
    struct Step {
        char const* key;
        char const* where;  // the pane's scroll after the key: top, end, or more/less than before
    };
    Step const steps[] = {{"home", "top"}, {"pagedown", "more"}, {"down", "more"}, {"pageup", "less"}, {"end", "end"},
                          {"up", "less"}, {"home", "top"}};
    for (auto const& step : steps) {
        SCOPED_TRACE(step.key);
        float before = pane();
        frame.window.key(step.key);
        frame.window.draw();
        std::string where = step.where;
        if (where == "top") { EXPECT_EQ(pane(), 0); }
        if (where == "end") { EXPECT_FLOAT_EQ(pane(), end()); }
        if (where == "more") { EXPECT_GT(pane(), before); }
        if (where == "less") { EXPECT_LT(pane(), before); }
        EXPECT_EQ(page(), 0);
    }
    // In the search field End moves the caret; Page Down still pages the pane.
    frame.window.click("settings-search");
    frame.window.key("end");
    frame.window.draw();
    EXPECT_EQ(pane(), 0);
    frame.window.key("pagedown");
    frame.window.draw();
    EXPECT_GT(pane(), 0);
}

TEST(Frame, PendingFocusIsTakenByTheNextFrame) {
    Frame frame;
    past_first_run(frame);
    frame.launcher.update([](Launcher& l) {
        l.tabs.update([&](tab_state::TabsState& tabs) {
            l.text_fields.update([&](line_edit::TextFields& fields) { instance_tabs::toggle_add_server_form(tabs.saved_servers, fields); });
        });
    });
    frame.window.draw();
    auto const& launcher = frame.launcher.read();
    EXPECT_EQ(launcher.text_fields.read().pending_focus, line_edit::Field::None);
    EXPECT_EQ(frame.window.window.focused(), launcher.text_fields.read().focus_of(line_edit::Field::SavedServerAddress));
}

// Each dropped file's outcome is the card's; a refused one says which file in the
// player's words, with what the step that refused it said under it.
TEST(Frame, DroppedFilesGoByTheirKind) {
    Frame frame;
    past_first_run(frame);
    auto rules = frame.root.path() / "rules.zip";
    testing::make_zip(rules, {{"pack.mcmeta", R"({"pack": {"pack_format": 48, "description": "Rules"}})"},
                              {"data/rules/tags/x.json", "{}"}});
    auto notes = frame.root.write("notes.bin", "nothing Varneth reads");
    auto sky = frame.root.path() / "Sky.zip";
    testing::make_zip(sky, {{"pack.mcmeta", R"({"pack": {"pack_format": 48, "description": "Sky"}})"}});
    // The selected instance's packs folder can't be made: a file stands in its place.
    auto const& listed = frame.launcher.read().shared.instances;
    ASSERT_FALSE(listed.empty());
    auto home = instances::selected_instance_in(listed, frame.launcher.read().shared.settings).home;
    frame.root.write(home / "resourcepacks", "");
    struct Case {
        std::filesystem::path file;
        std::string message;
        std::string details;  // what it holds; empty when the card has no details
    };
    Case const cases[] = {
        {rules, "rules.zip is a data pack: drop it on a world on Home, or install it into one from there.", ""},
        {notes,
         "Couldn't import notes.bin. Varneth takes modpacks (.mrpack, .zip), resource and shader packs (.zip, .vshader), shared "
         "instances and Varneth game builds.",
         "notes.bin can't be imported: drop a .mrpack, a .zip, a .vshader or a Varneth game build."},
        {sky, "Couldn't add Sky.zip to the instance's packs.", "resourcepacks: Not a directory"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        frame.window.window.dispatch(ui::FileDropEvent{{600, 400}, {c.file}});
        frame.window.draw();
        auto const& imports = frame.launcher.read().instances_state.read();
        EXPECT_EQ(imports.import_status, instance_form::ImportStatus::Failure);
        EXPECT_EQ(frame.window.window.find("import-message/text")->text, c.message);
        EXPECT_NE(imports.import_details.find(c.details), std::string::npos) << imports.import_details;
        EXPECT_EQ(imports.import_details.empty(), c.details.empty());
        if (!c.details.empty()) {
            EXPECT_FALSE(frame.window.window.find_texts(imports.import_details).empty()) << "the card shows it";
        }
    }
    frame.window.click("import-close");
    EXPECT_FALSE(frame.shows("import-card"));
    EXPECT_TRUE(frame.launcher.read().instances_state.read().import_details.empty());
}

TEST(Frame, TheInstanceDialogStandsOverThePageAndEscapeClosesIt) {
    Frame frame;
    past_first_run(frame);
    frame.launcher.update([](Launcher& l) { instances_page::open_instance_form(launcher_render::instances_parts(l), std::nullopt); });
    frame.window.draw();
    EXPECT_TRUE(frame.shows("instance-dialog"));
    frame.window.key("escape");
    EXPECT_FALSE(frame.launcher.read().instance_form.read());
    EXPECT_FALSE(frame.shows("instance-dialog"));
}

TEST_P(FrameLooks, TheNewInstanceDialogDrawsInBothLooksOffScreen) {
    bool glass = GetParam();
    Frame frame;
    past_first_run(frame);
    auto fonts = ui::shaping::FontCollection::create().value();
    auto offscreen = ui::render::OffscreenRenderer::create(*fonts);
    if (!offscreen) GTEST_SKIP() << offscreen.error();
    ui::shaping::ShapingTextSystem text(*fonts);
    ui::ManualClock clock;
    ui::WindowOptions options;
    options.viewport = {1180, 760};
    options.text_system = &text;
    options.clock = &clock;
    ui::Window window(options);
    auto root = [&](ui::Window& w) {
        return render(frame.launcher, w);
    };
    frame.launcher.update([](Launcher& l) { instances_page::open_instance_form(launcher_render::instances_parts(l), std::nullopt); });
    frame.launcher.update([&](Launcher& l) {
        l.shared.settings.theme = glass ? std::nullopt : std::optional<std::string>("nord");
        l.shared.palette_dirty = true;
    });
    clock.advance(std::chrono::milliseconds(400));
    window.draw(root);
    auto picture = (*offscreen)->render(window.draw(root));
    ASSERT_TRUE(picture) << picture.error();
    ASSERT_TRUE(ui::render::write_png(*picture, testing::artefact_folder() /
                                                    (glass ? "instance_dialog_glass.png" : "instance_dialog_blocks.png")));
    auto card = window.find("instance-card");
    ASSERT_TRUE(card);
    auto pixel = [&](ui::Point at) {
        auto const* p = &picture->rgba[(std::size_t(at.y) * picture->width + std::size_t(at.x)) * 4];
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    // The card stands apart from the veil around it.
    EXPECT_NE(pixel({card->bounds.origin.x + 8, card->bounds.origin.y + 40}),
              pixel({card->bounds.origin.x - 8, card->bounds.origin.y + 40}));
    EXPECT_TRUE(window.find(glass ? "new-kind-varneth" : "new-kind-Varneth") && window.find("instance-save"));
}

// The welcome card offers the whole look: the themes, the accent colour, Motion and
// the look effects, each saved as it is switched.
TEST(Frame, TheWelcomeCardOffersAccentMotionAndTheLookEffects) {
    Frame frame(ui::Size{1180, 1600});
    frame.launcher.update([](Launcher& l) { l.first_run.reveal = launcher::Reveal::Done; });
    frame.window.draw();
    ASSERT_TRUE(frame.shows("welcome-card"));
    // The look rows lie under the themes, further down the card's scrolling body.
    frame.launcher.update([](Launcher& l) { l.first_run.welcome_scroll.set_offset({0, -10'000}); });
    frame.window.draw();
    frame.window.draw();
    for (auto id : {"accent-swatches", "accent-hex", "reduce-motion", "effect-glow", "effect-gradients", "effect-sheen"}) {
        EXPECT_TRUE(frame.shows(id)) << id;
    }
    bool glow = frame.launcher.read().shared.settings.effects.glow;
    frame.saves = 0;
    frame.window.click("effect-glow");
    EXPECT_EQ(frame.launcher.read().shared.settings.effects.glow, !glow);
    EXPECT_EQ(frame.saves, 1);
    frame.launcher.update([](Launcher& l) { l.first_run.welcome_scroll.set_offset({0, 0}); });
    frame.window.draw();
    frame.window.draw();
    // The section's label stands over its rows' titles, on their left edge.
    auto label = frame.window.window.find("welcome-look-label");
    auto theme = frame.window.window.find_texts("Theme");
    ASSERT_TRUE(label);
    ASSERT_FALSE(theme.empty());
    EXPECT_FLOAT_EQ(label->bounds.origin.x, theme.front().bounds.origin.x);
}

// The welcome card takes the look's corners: round over glass, square once a theme of
// the blocks look is picked on it.
TEST(Frame, TheWelcomeCardIsSquareOnceABlocksThemeIsPicked) {
    Frame frame(ui::Size{1180, 1600});
    frame.launcher.update([](Launcher& l) { l.first_run.reveal = launcher::Reveal::Done; });
    frame.window.draw();
    auto card = frame.window.window.find("welcome-card");
    ASSERT_TRUE(card);
    EXPECT_EQ(card->style.corner_radii.top_left, 28);
    // The theme cards lie down the card's scrolling body.
    auto nord = frame.window.window.find("theme-nord");
    ASSERT_TRUE(nord);
    frame.launcher.update([&](Launcher& l) {
        l.first_run.welcome_scroll.set_offset({0, -std::max(0.0f, nord->bounds.origin.y - card->bounds.origin.y - 200)});
    });
    frame.window.draw();
    frame.window.draw();
    frame.window.click("theme-nord");
    ASSERT_EQ(frame.launcher.read().shared.settings.theme, std::optional<std::string>("nord"));
    frame.window.draw();
    frame.window.draw();
    ASSERT_FALSE(frame.launcher.read().shared.palette.glass);
    card = frame.window.window.find("welcome-card");
    ASSERT_TRUE(card);
    EXPECT_EQ(card->style.corner_radii.top_left, 0);
}

TEST(Frame, WhatIsSentOpensAndClosesThePingDetails) {
    Frame frame;
    frame.launcher.update([](Launcher& l) { l.first_run.reveal = launcher::Reveal::Done; });
    frame.window.draw();
    struct Step {
        char const* link;
        bool details;
    };
    Step const steps[] = {{"What's sent?", false}, {"Hide what's sent", true}, {"What's sent?", false}};
    for (auto const& step : steps) {
        SCOPED_TRACE(step.link);
        auto link = frame.window.window.find("welcome-ping-detail/label");
        ASSERT_TRUE(link);
        EXPECT_EQ(link->text, step.link);
        EXPECT_EQ(frame.shows("welcome-ping-details"), step.details);
        frame.window.click("welcome-ping-detail");
    }
}

// The welcome card's and the question's ping switches: each click flips the ping and
// writes the settings.
TEST(Frame, ThePingSwitchTurnsThePingOffAndOnWritingEachTime) {
    for (bool question : {false, true}) {
        SCOPED_TRACE(question ? "ask-ping" : "welcome-ping");
        // Tall enough that the question's ping row, under the four reports, is in view.
        Frame frame(ui::Size{1180, 1200});
        frame.launcher.update([](Launcher& l) { l.first_run.reveal = launcher::Reveal::Done; });
        frame.window.draw();
        if (question) frame.window.click("welcome-done");
        std::string id = question ? "ask-ping" : "welcome-ping";
        ASSERT_TRUE(frame.shows(id));
        frame.saves = 0;
        bool first = frame.launcher.read().shared.settings.ping_off;
        frame.window.click(id);
        EXPECT_EQ(frame.launcher.read().shared.settings.ping_off, !first);
        frame.window.click(id);
        EXPECT_EQ(frame.launcher.read().shared.settings.ping_off, first);
        EXPECT_EQ(frame.saves, 2);
    }
}

// Opens the viewer and pumps until its read has come back.
// The screenshots folder of the instance Home shows, which the viewer over Home steps
// through: Home reads that folder's list as it draws.
std::filesystem::path shown_screenshots(Frame& frame) {
    return instances::screenshots_dir(home::selected_entry(frame.launcher.read().shared)->home);
}

void open_build_log(Frame& frame) {
    frame.launcher.update([](Launcher& l) { build_log::open_viewer(l.build_log); });
    for (int i = 0; i < 1000; ++i) {
        frame.launcher.update([](Launcher& l) { l.handle_messages(); });
        if (!frame.launcher.read().build_log.loading && !frame.launcher.read().build_log.reload) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    frame.window.draw();
}

TEST(Frame, BuildLogViewerShowsTheTailCopiesQuietlyAndCloses) {
    Frame frame;
    past_first_run(frame);
    open_build_log(frame);
    ASSERT_TRUE(frame.shows("native-log-missing"));
    EXPECT_EQ(frame.window.window.find("native-log-file")->style.opacity, 0.4f);
    frame.window.click("native-log-file");  // disabled: nothing opens
    EXPECT_FALSE(glass_toast::current(frame.window.clock.now()));

    auto log = native_mods::native_build_log_path();
    std::string text;
    for (int i = 1; i <= 2001; ++i) text += "step " + std::to_string(i) + "\n";
    std::filesystem::create_directories(log.parent_path());
    ASSERT_TRUE(base::write_file_atomic(log, text).has_value());
    auto clipboard = frame.root.path() / "clipboard.txt";
    frame.root.env().set("VARNETH_LAUNCHER_CLIPBOARD", clipboard.string());
    frame.window.click("native-log-refresh");
    open_build_log(frame);
    EXPECT_TRUE(frame.shows("native-log-cut"));
    frame.window.click("native-log-copy");
    EXPECT_EQ(frame.window.window.find("native-log-notice/text")->text, "Copied build log.");
    EXPECT_FALSE(glass_toast::current(frame.window.clock.now()));  // the notice alone says so
    EXPECT_EQ(base::read_whole_file(clipboard).value(), text);
    frame.window.key("escape");
    EXPECT_FALSE(frame.shows("native-log"));
    // A press of any button on the dim around the card closes it too.
    open_build_log(frame);
    ASSERT_TRUE(frame.shows("native-log"));
    frame.window.send(ui::MouseDownEvent{ui::MouseButton::Right, {14, frame.window.window.viewport().height / 2}, {}, 1});
    EXPECT_FALSE(frame.shows("native-log"));
}

// "Show in folder" over the build log and over a screenshot hands the file itself to
// the file manager, to be shown selected, not the folder that holds it.
TEST(Frame, ShowInFolderAsksTheFileManagerForTheFileItself) {
    if (!testing::PrivateSessionBus::available()) GTEST_SKIP() << "dbus-daemon is not installed";
    Frame frame;
    past_first_run(frame);
    testing::StandInPath stand_ins(frame.root.path() / "bin");
    stand_ins.add_recorder("xdg-open");
    stand_ins.put_first_on_path(frame.root.env());
    testing::PrivateSessionBus bus(frame.root.path() / "session", frame.root.env());
    ASSERT_FALSE(bus.address().empty());
    testing::FakeFileManager manager(bus.address());
    auto asked = [&](std::size_t count) {
        for (int i = 0; i < 2000 && manager.calls().size() < count; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return manager.calls();
    };

    auto log = native_mods::native_build_log_path();
    std::filesystem::create_directories(log.parent_path());
    ASSERT_TRUE(base::write_file_atomic(log, "step 1\n").has_value());
    open_build_log(frame);
    frame.window.click("native-log-reveal");
    auto calls = asked(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, std::vector<std::string>{desktop::file_uri(log)});
    frame.window.key("escape");

    auto shot = shown_screenshots(frame) / "2026-03-14 sunset.png";
    std::filesystem::create_directories(shot.parent_path());
    ASSERT_TRUE(base::write_file_atomic(shot, "not a picture").has_value());
    frame.launcher.update([&](Launcher& l) {
        l.tabs.update([&](tab_state::TabsState& tabs) {
            tabs.screenshots.folder = shot.parent_path();
            tabs.screenshots.screenshots = {{shot, shot.filename().string(), {}}};
            tabs.screenshots.index = 0;
        });
    });
    frame.window.draw();
    frame.window.click("screenshot-show");
    calls = asked(2);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].first, std::vector<std::string>{desktop::file_uri(shot)});
    EXPECT_TRUE(stand_ins.calls("xdg-open").empty());
}

TEST(Frame, NativePermissionDialogKeepsAFailedAnswerAndEscapeDeclines) {
    Frame frame;
    past_first_run(frame);
    auto home = frame.root.path() / "game";
    std::filesystem::create_directories(home);
    ASSERT_TRUE(base::write_file_atomic(home / "varneth-mods.txt", "mod.alpha:true\n").has_value());
    frame.launcher.update([&](Launcher& l) { l.permission.native_prompt = launcher::permission::BuildInstance{{"alpha"}, home}; });
    frame.window.draw();
    EXPECT_NE(ui::testing::drawn_text(frame.window.draw()).find("Allow and build"), std::string::npos);
    EXPECT_EQ(frame.window.window.find("native-subject/text")->text, "alpha");
    frame.failing = true;
    frame.window.click("native-allow");
    EXPECT_TRUE(frame.shows("native-permission"));
    // The dialog words the failure; the settings store's own account stands beneath.
    EXPECT_EQ(frame.window.window.find("native-error/text")->text, "Settings were not saved.");
    auto shown = frame.window.window.shown_texts();
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](ui::Window::ShownText const& text) {
        return text.near.ends_with("details") && text.text == "No space left on device";
    }));
    frame.window.key("escape");
    EXPECT_FALSE(frame.shows("native-permission"));
    EXPECT_EQ(base::read_whole_file(home / "varneth-mods.txt").value(), "");
}

TEST(Frame, ScreenshotViewerStepsByKeysOverHomeOnlyAndEscapeCloses) {
    Frame frame;
    past_first_run(frame);
    auto folder = shown_screenshots(frame);
    std::filesystem::create_directories(folder);
    screenshot_viewer::ScreenshotsState state;
    state.folder = folder;
    for (std::string name : {"new.png", "old.PNG"}) {
        ASSERT_TRUE(base::write_file_atomic(folder / name, "not a picture").has_value());
        state.screenshots.push_back({folder / name, name, {}});
    }
    state.index = 0;
    frame.launcher.update([&](Launcher& l) { l.tabs.update([&](tab_state::TabsState& tabs) { tabs.screenshots = state; }); });
    frame.window.draw();
    auto position = [&] { return frame.window.window.find("screenshot-position/text")->text; };
    EXPECT_EQ(position(), "new.png · 1 of 2");
    EXPECT_EQ(frame.window.window.find("screenshot-newer")->style.opacity, 0.4f);
    frame.window.click("screenshot-newer");  // inert at the newest
    EXPECT_EQ(position(), "new.png · 1 of 2");
    // The shot's picture arrives; the next shot never shows it while its own loads.
    frame.launcher.update([&](Launcher& l) {
        auto picture = std::make_shared<ui::ImageData>();
        picture->id = ui::next_image_id();
        picture->width = picture->height = 2;
        picture->rgba.assign(16, 255);
        l.tabs.update([&](tab_state::TabsState& tabs) {
            screenshot_viewer::receive_picture(tabs.screenshots, tabs.tab_pictures, {folder / "new.png", 64, picture});
        });
    });
    frame.window.draw();
    EXPECT_TRUE(frame.shows("screenshot-picture"));
    frame.window.key("right");
    EXPECT_EQ(position(), "old.PNG · 2 of 2");
    EXPECT_FALSE(frame.shows("screenshot-picture"));
    frame.window.key("left");
    EXPECT_TRUE(frame.shows("screenshot-picture"));  // the same shot at the size it had
    frame.window.key("right");
    frame.window.click("screenshot-delete");
    EXPECT_TRUE(frame.shows("screenshot-trash"));
    frame.window.key("left");  // a step leaves the question
    EXPECT_EQ(position(), "new.png · 1 of 2");
    EXPECT_FALSE(frame.shows("screenshot-trash"));

    frame.launcher.update([](Launcher& l) { l.switch_page(launcher::Page::Versions); });
    frame.window.draw();
    EXPECT_FALSE(frame.shows("screenshot-viewer"));
    frame.launcher.update([](Launcher& l) { l.switch_page(launcher::Page::Home); });
    frame.window.draw();
    EXPECT_TRUE(frame.shows("screenshot-viewer"));
    frame.window.key("escape");
    EXPECT_FALSE(frame.shows("screenshot-viewer"));
    EXPECT_FALSE(frame.launcher.read().tabs.read().screenshots.index);
}

TEST(Frame, ImportCardShowsTheRunThenItsOutcomeUntilClosed) {
    Frame frame;
    past_first_run(frame);
    EXPECT_FALSE(frame.shows("import-card"));
    auto message = [&] { return frame.window.window.find("import-message/text"); };
    frame.launcher.update([](Launcher& l) { l.instances_state.update([&](instance_form::InstancesState& state) { state.imports_running = 1; }); });
    frame.window.draw();
    EXPECT_EQ(message()->text, "Making the instance from the shared file…");
    frame.window.click("import-close");  // a running import keeps its card
    EXPECT_TRUE(frame.shows("import-card"));
    frame.launcher.update([](Launcher& l) {
        l.instances_state.update([&](instance_form::InstancesState& state) { state.imports_running = 0; });
        l.instances_state.update([&](instance_form::InstancesState& state) { state.import_status = instance_form::ImportStatus::Failure; });
        l.instances_state.update([&](instance_form::InstancesState& state) { state.import_message = "pack.zip is not a shared instance."; });
    });
    frame.window.draw();
    EXPECT_EQ(message()->text, "pack.zip is not a shared instance.");
    EXPECT_EQ(message()->text_color, frame.launcher.read().shared.palette.danger.rgba());
    frame.window.click("import-close");
    EXPECT_FALSE(frame.shows("import-card"));
}

// In a window shorter than the Home page, the console's end would lie below the window's
// edge: with Follow on, the newest line arrives in view, in either look, at the usual size
// and the smallest, and the strip of tabs stays in the window above it. Off, the page
// stays where it was put; turned on again, the end comes into view at once.
TEST_P(FrameLooks, WithFollowOnTheNewestLogLineIsInsideTheWindowUnderTheTabs) {
    bool glass = GetParam();
    testing::ScopedEnv env;
    env.set("VARNETH_MSA_CLIENT_ID", "launcher-test-client");
    for (ui::Size viewport : {ui::Size{1180, 760}, ui::Size{960, 600}}) {
        SCOPED_TRACE(std::to_string(int(viewport.width)));
        Frame frame(std::vector<std::string>{"v0.3.0"}, viewport);
        int written = 0;
        auto write = [&](int count) {
            frame.launcher.update([&](Launcher& l) {
                for (int end = written + count; written < end; ++written) {
                    l.playing.log_line("[main/INFO]: line " + std::to_string(written));
                }
            });
            frame.window.draw();
            frame.window.draw();
        };
        frame.launcher.update([&](Launcher& l) {
            l.first_run.reveal = launcher::Reveal::Done;
            l.shared.settings.welcomed = true;
            l.answer_data_collection(telemetry::Choices{});
            l.shared.signed_in = true;
            if (!glass) {
                l.shared.settings.theme = "nord";
                l.shared.palette_dirty = true;
            }
        });
        write(60);
        // The narrow window's tab strip holds Console past its right edge: it is
        // slid sideways first, as the player would.
        frame.launcher.update([](Launcher& l) { l.nav.home_tabs_scroll.set_offset({-400, 0}); });
        frame.window.draw();
        frame.window.click("home-tab-Console");
        frame.window.draw();
        ASSERT_TRUE(frame.shows("console-lines"));
        ASSERT_TRUE(frame.launcher.read().tabs.read().console.follow);
        frame.window.draw();
        auto view = [&] { return frame.window.window.find("content")->bounds; };
        auto in_view = [&](ui::Bounds const& b) {
            return b.origin.y >= view().origin.y && b.origin.y + b.size.height <= std::min(view().origin.y + view().size.height, viewport.height);
        };
        auto newest_in_view = [&] {
            auto shown = frame.window.window.find_texts("[main/INFO]: line " + std::to_string(written - 1));
            auto box = frame.window.window.find("console-lines");
            if (shown.size() != 1 || !box) return false;
            auto line = shown[0].bounds;
            // Inside the window's page, under its bars, and inside the box that clips it.
            return in_view(line) && line.origin.y >= box->bounds.origin.y &&
                   line.origin.y + line.size.height <= box->bounds.origin.y + box->bounds.size.height;
        };
        // Every tab of the strip can still be turned to: the strip is in the window.
        auto tabs_in_view = [&] {
            auto tab = frame.window.window.find("home-tab-Console");
            return tab && in_view(tab->bounds);
        };
        EXPECT_TRUE(newest_in_view()) << "the tab opens at its end";
        EXPECT_TRUE(tabs_in_view());
        write(5);
        EXPECT_TRUE(newest_in_view());
        write(30);
        EXPECT_TRUE(newest_in_view());
        EXPECT_TRUE(tabs_in_view());
        frame.window.click("home-tab-Worlds");
        EXPECT_TRUE(frame.shows("worlds"));
        frame.window.click("home-tab-Console");
        frame.window.draw();
        frame.window.draw();
        EXPECT_TRUE(newest_in_view()) << "opened again, at its end";
        EXPECT_TRUE(tabs_in_view());
        // With Follow on, a player who takes the page back up to the play panel while
        // the game prints stays there: the new lines scroll inside their box.
        auto const revealed = frame.launcher.read().nav.content_scroll.offset();
        frame.launcher.update([](Launcher& l) { l.nav.content_scroll.set_offset({0, 0}); });
        frame.window.draw();
        write(5);
        EXPECT_EQ(frame.launcher.read().nav.content_scroll.offset().y, 0) << "on, the page stays where the player put it";
        frame.launcher.update([&](Launcher& l) { l.nav.content_scroll.set_offset(revealed); });
        frame.window.draw();

        frame.window.click("console-follow");
        // The player takes the page up until Follow just shows at the window's foot.
        frame.launcher.update([](Launcher& l) { l.nav.content_scroll.set_offset({0, 0}); });
        frame.window.draw();
        auto follow = frame.window.window.find("console-follow")->bounds;
        float put = std::min(0.0f, viewport.height - (follow.origin.y + follow.size.height));
        frame.launcher.update([&](Launcher& l) { l.nav.content_scroll.set_offset({0, put}); });
        write(5);
        EXPECT_EQ(frame.launcher.read().nav.content_scroll.offset().y, put) << "off, the page stays";
        EXPECT_FALSE(newest_in_view()) << "the page is taller than the window";
        frame.window.click("console-follow");
        frame.window.draw();
        frame.window.draw();
        EXPECT_TRUE(newest_in_view());
        EXPECT_TRUE(tabs_in_view());
    }
}

}  // namespace
}  // namespace varneth::launcher_render
