#include "window/root/window_root/window_root.hpp"

#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

#include <future>
#include <memory>
#include <set>

#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "base/process.hpp"
#include "services/i18n/i18n.hpp"
#include "window/kit/glass_ui/look.hpp"
#include "services/settings/settings_file.hpp"
#include "support/fake_code_host.hpp"
#include "support/fake_file_manager.hpp"
#include "support/fake_modrinth.hpp"
#include "support/fake_settings_portal.hpp"
#include "support/focus_walk.hpp"
#include "support/private_display.hpp"
#include "support/stand_in.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"
#include "ui/render/testing/offscreen.hpp"
#include "window/scenery/colour/motion.hpp"
#include "window/scenery/glass/glass.hpp"
#include "ui/window/app.hpp"
#include "game/telemetry/choices.hpp"
#include "services/settings/settings.hpp"
#include "window/kit/glass_ui/page_tabs.hpp"
#include "window/instances/instances_page/instances_page.hpp"
#include "window/root/launcher_render/render.hpp"
#include "window/root/launcher/launcher.hpp"
#include "window/servers/servers_page/servers_page.hpp"
#include "game/server_list/server_list.hpp"

namespace varneth::window_root {
namespace {

using namespace std::chrono_literals;

TEST(Backdrop, EmptyUntilTheFirstLookAndRedrawnOnlyOnChange) {
    auto entity = Backdrop::make({}, {});
    auto backdrop = entity.read();
    BackdropLook look{0.5f, 0.2f, 0.1f, 1};
    backdrop.set_look(look);
    backdrop.set_look(look);
    EXPECT_EQ(backdrop.redraws, 1u);
    look.veil = true;
    backdrop.set_look(look);
    EXPECT_EQ(backdrop.redraws, 2u);
    EXPECT_TRUE(icon_source("icons/close.svg"));
    EXPECT_FALSE(icon_source("icons/none.svg"));
}

// Only the quit item is in the interface language.
TEST(AppMenus, QuitAndCloseWindow) {
    EXPECT_EQ(app_menus(), (std::vector<Menu>{
                               {"Varneth Launcher", {{"Quit Varneth Launcher", "varneth_launcher::Quit"}}},
                               {"Window", {{"Close Window", "varneth_launcher::CloseWindow"}}},
                           }));
    i18n::set_language(i18n::language_from_code("de"));
    auto german = app_menus();
    i18n::set_language(i18n::english);
    EXPECT_EQ(german, (std::vector<Menu>{
                          {"Varneth Launcher", {{"Varneth Launcher beenden", "varneth_launcher::Quit"}}},
                          {"Window", {{"Close Window", "varneth_launcher::CloseWindow"}}},
                      }));
}

// A private X server, data roots, telemetry off and stand-in desktop tools.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_x.display()) GTEST_SKIP() << m_x.problem();
        auto& env = m_root.env();
        env.set("DISPLAY", *m_x.display());
        env.set("SDL_VIDEODRIVER", "x11");
        env.unset("WAYLAND_DISPLAY");
        env.set("VARNETH_TELEMETRY_URL", "off");
        m_host.reply(test::k_list, "[]");
        env.set("VARNETH_ENDPOINT_GITHUB_API", m_host.base_url());
        env.set("VARNETH_LAUNCHER_MOTION", "off");
        // A benchmark run in a test warms up, scrolls and idles for a moment each, not ten seconds.
        env.set("VARNETH_LAUNCHER_BENCH_PHASES", "0.3,0.3,0.3");
        for (char const* tool : {"wl-copy", "xclip", "xsel", "gsettings"}) m_tools.add_recorder(tool);
        env.set("PATH", m_tools.folder().string() + ":/usr/bin:/bin");
    }
    // Draws frames until the window settled, then reads its pixels.
    ui::ImageData settle(WindowSession& session, std::function<void(ui::Window&)> const& before = {}) {
        auto& app = *session.app;
        auto root = [&](ui::Window& w) { return session.shell->render(w); };
        for (int frame = 0; frame < 6; ++frame) {
            (void)app.native().wait_events(std::chrono::milliseconds(0));
            app.tasks().run_due();
            app.draw_frame(root);
        }
        if (before) {
            before(app.ui());
            app.draw_frame(root);
        }
        return app.native().capture(app.ui().draw(root)).value();
    }

    // As the window's own loop: the desktop's events reach the elements, the launcher's
    // messages are handled and frames follow, until `done` holds or five seconds pass.
    static bool pump_until(WindowSession& session, std::function<bool()> const& done) {
        auto& app = *session.app;
        auto root = [&](ui::Window& w) { return session.shell->render(w); };
        auto until = std::chrono::steady_clock::now() + 5s;
        do {
            for (auto& event : app.native().wait_events(20ms)) {
                if (auto* resized = std::get_if<ui::window::Resized>(&event)) app.ui().resize(resized->size, resized->scale_factor);
                if (auto* input = std::get_if<ui::InputEvent>(&event)) app.ui().dispatch(*input);
            }
            session.shell->launcher.update([](launcher::Launcher& l) { l.handle_messages(); });
            app.tasks().run_due();
            app.draw_frame(root);
            if (done()) return true;
        } while (std::chrono::steady_clock::now() < until);
        return false;
    }

    // What xdotool printed, empty when it failed.
    std::string xdotool(std::vector<std::string> const& args) { return m_x.xdotool(args); }

    static std::uint32_t pixel(ui::ImageData const& picture, int x, int y) {
        auto const* p = &picture.rgba[(std::size_t(y) * picture.width + std::size_t(x)) * 4];
        return (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
    }

    testing::PrivateDisplay m_x{"1400x900x24"};
    testing::TempRoot m_root;
    test::FakeCodeHost m_host;
    testing::FakeModrinth m_modrinth;
    testing::StandInPath m_tools{m_root.path() / "tools"};
};

TEST_F(WindowTest, DefaultLookShowsTheWelcomeWithTheAccentButton) {
    auto session = start_launcher_window(std::chrono::steady_clock::now());
    ASSERT_TRUE(session) << session.error();
    auto& app = *(*session)->app;
    EXPECT_EQ(app.native().size(), (ui::Size{1180, 760}));
    auto picture = settle(**session);
    auto done = app.ui().find("welcome-done");
    ASSERT_TRUE(done);
    // The primary button's gradient starts at the accent in its top-left corner.
    // Two points on the diagonal, extrapolated back to the corner, which the rounding cuts off.
    auto x = int(done->bounds.origin.x), y = int(done->bounds.origin.y);
    auto near = pixel(picture, x + 4, y + 6), far = pixel(picture, x + 8, y + 10);
    for (int shift : {16, 8, 0}) {
        double a = (near >> shift) & 0xff, b = (far >> shift) & 0xff;
        EXPECT_NEAR(a - (b - a) * 10 / 8, (0x6B4BFF >> shift) & 0xff, 6) << "channel at bit " << shift;
    }
    EXPECT_TRUE(app.ui().find("window-drag"));
    EXPECT_TRUE(app.ui().find("resize-bottom-right"));
    EXPECT_EQ(app.native().hit_area({600, 10}), ui::window::HitArea::Drag);
    EXPECT_EQ(app.native().hit_area({1178, 400}), ui::window::HitArea::ResizeRight);
    EXPECT_EQ(app.native().hit_area({600, 2}), ui::window::HitArea::Drag);  // no top strip
}

// The start's workers (the update check asks the code host for the release list) start
// once the first frame is on the screen, not while the window opens and builds it.
TEST_F(WindowTest, TheStartsWorkersStartOnceTheFirstFrameIsShown) {
    auto session = start_launcher_window(std::chrono::steady_clock::now());
    ASSERT_TRUE(session) << session.error();
    auto& launcher = (*session)->shell->launcher;
    EXPECT_FALSE(launcher.read().background_started);
    auto& app = *(*session)->app;
    auto asked = [&] {
        auto seen = m_host.seen();
        return std::find(seen.begin(), seen.end(), test::k_list) != seen.end();
    };
    EXPECT_FALSE(asked());
    app.tasks().post_every(20ms, [&] {
        if (launcher.read().background_started && asked()) app.quit(0);
        return true;
    });
    app.tasks().post_after(10s, [&app] { app.quit(0); });
    EXPECT_EQ((*session)->run(), 0);
    EXPECT_TRUE(launcher.read().background_started);
    EXPECT_TRUE(asked());
}

TEST_F(WindowTest, TheProbedPictureSideIsKnownByTheFirstFrame) {
    // The start-up starts the probe before the window opens; a stand-in probe waits
    // for the test's word, so the side is seen absent while it runs.
    struct ProbeRun {
        std::promise<void> release, done;
    };
    struct Case {
        char const* name;
        std::optional<std::uint32_t> answer;
        std::optional<std::uint32_t> probed;
        std::uint32_t side;
    } cases[] = {{"a GPU limit", 4096, 4096, 4096}, {"a small limit", 512, 1024, 1024},
                 {"no GPU", std::nullopt, std::nullopt, 8192}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        launcher::detail::forget_picture_side();
        auto run = std::make_shared<ProbeRun>();
        auto released = run->release.get_future().share();
        auto done = run->done.get_future();
        auto probe = launcher::spawn_gpu_limit_probe([run, released, answer = c.answer] {
            released.wait();
            if (answer) launcher::record_max_picture_side(*answer);
            run->done.set_value();
            return answer;
        });
        ASSERT_TRUE(probe) << probe.error();
        EXPECT_EQ(launcher::probed_picture_side(), std::nullopt);
        EXPECT_EQ(launcher::max_picture_side(), 8192u);
        run->release.set_value();
        done.wait();

        auto session = start_launcher_window(std::chrono::steady_clock::now());
        ASSERT_TRUE(session) << session.error();
        auto& app = *(*session)->app;
        std::optional<std::uint32_t> probed_at_first_frame;
        std::uint32_t side_at_first_frame = 0;
        app.on_presented([&](bool first) {
            if (!first) return;
            probed_at_first_frame = launcher::probed_picture_side();
            side_at_first_frame = launcher::max_picture_side();
            app.quit(0);
        });
        EXPECT_EQ((*session)->run(), 0);
        EXPECT_EQ(probed_at_first_frame, c.probed);
        EXPECT_EQ(side_at_first_frame, c.side);
    }
}

TEST_F(WindowTest, NordTitleBarAndHoveredClose) {
    settings::Settings values;
    values.theme = "nord";
    values.welcomed = true;
    ASSERT_TRUE(settings::save_settings(values));
    auto session = start_launcher_window(std::chrono::steady_clock::now());
    ASSERT_TRUE(session) << session.error();
    auto& app = *(*session)->app;
    auto plain = settle(**session);
    EXPECT_EQ(pixel(plain, 300, 16), 0x292E39u);
    auto close = app.ui().find("window-close").value();
    auto hovered = settle(**session, [&](ui::Window& w) { w.dispatch(ui::MouseMoveEvent{ui::center(close.bounds), std::nullopt, {}}); });
    EXPECT_EQ(pixel(hovered, int(close.bounds.origin.x + 4), int(close.bounds.origin.y + 4)), 0xEEB3B8u);
}

TEST_F(WindowTest, TheDuskLandscapeStandsBehindThePages) {
    settings::Settings values;
    values.welcomed = true;
    ASSERT_TRUE(settings::save_settings(values));
    auto session = start_launcher_window(std::chrono::steady_clock::now());
    ASSERT_TRUE(session) << session.error();
    auto picture = settle(**session);
    best_effort(ui::render::write_png(picture, testing::artefact_folder() / "dusk-landscape.png"));
    // The bottom row of the window is the near ridge's dark body, the sky above the
    // skyline a dusk colour; neither is the flat window colour.
    auto base = (*session)->shell->launcher.read().shared.palette.window_base().rgb;
    int w = int(picture.width), h = int(picture.height);
    EXPECT_NE(pixel(picture, w - 4, h - 4), base);
    std::set<std::uint32_t> sky;
    for (int y = 110; y < h - 40; y += 40) sky.insert(pixel(picture, w - 6, y));
    EXPECT_GT(sky.size(), 3u);
    ASSERT_TRUE((*session)->shell->backdrop.read().look);
    EXPECT_TRUE((*session)->shell->backdrop.read().look->scene_layer);
    EXPECT_TRUE((*session)->shell->backdrop.read().scene.read().has_baked());
}

// The window opens in its look's deepest colour, and its first frame goes on from
// there: the clear is that colour, the backdrop's base covers the window in it first,
// and the landscape is drawn over it in the same frame rather than after the page.
TEST_F(WindowTest, TheFirstFrameStandsOnTheOpeningColourWithTheLandscape) {
    settings::Settings values;
    values.welcomed = true;
    values.skip_opening = true;
    ASSERT_TRUE(settings::save_settings(values));
    auto session = start_launcher_window(std::chrono::steady_clock::now());
    ASSERT_TRUE(session) << session.error();
    auto& app = *(*session)->app;
    app.draw_frame([&](ui::Window& w) { return (*session)->shell->render(w); });
    auto opening = ui::render::opening_colour().value();
    auto const& list = app.ui().display_list();
    EXPECT_EQ(list.clear_color, opening);
    ASSERT_FALSE(list.primitives.empty());
    auto const* base = std::get_if<ui::Quad>(&list.primitives.front());
    ASSERT_TRUE(base);
    EXPECT_EQ(base->bounds.size, app.ui().viewport());
    auto const& colour = std::get<ui::Rgba>(base->background);
    for (auto [drawn, opened] : {std::pair{colour.r, opening.r}, {colour.g, opening.g}, {colour.b, opening.b}}) {
        EXPECT_NEAR(drawn, opened, 1.0f / 255);
    }
    EXPECT_EQ(colour.a, 1);
    EXPECT_TRUE((*session)->shell->backdrop.read().scene.read().has_baked());
}

// As a new user would start it with `VARNETH_LAUNCHER_MOTION=always`: the landscape
// keeps moving, also without the focus, and the panels are frosted with it.
TEST_F(WindowTest, WithMotionAlwaysTheLandscapeMovesBehindFrostedPanels) {
    m_root.env().set("VARNETH_LAUNCHER_MOTION", "always");
    if (scenery::motion_mode() != 2) GTEST_SKIP() << "the motion mode was settled earlier in this process";
    settings::Settings values;
    values.welcomed = true;
    ASSERT_TRUE(settings::save_settings(values));
    auto session = start_launcher_window(std::chrono::steady_clock::now());
    ASSERT_TRUE(session) << session.error();
    auto& app = *(*session)->app;
    app.ui().set_active(false);
    // The first frosted picture is blurred in the background; until it lands the panels
    // stand on their flat fill.
    auto root = [&](ui::Window& w) { return (*session)->shell->render(w); };
    for (int frame = 0; frame < 400 && !scenery::glass::has_scene_backdrop(); ++frame) {
        (void)app.native().wait_events(std::chrono::milliseconds(25));
        app.tasks().run_due();
        app.draw_frame(root);
    }
    auto picture = settle(**session);
    best_effort(ui::render::write_png(picture, testing::artefact_folder() / "dusk-landscape-moving.png"));
    auto const& scene = (*session)->shell->backdrop.read().scene.read();
    EXPECT_TRUE(scene.tick_pending());  // the next frame is on its way
    EXPECT_TRUE(scenery::glass::has_scene_backdrop());
    EXPECT_GT(scenery::glass::built_images(), 0u);  // the panels sample the published scene
    // The rail stands on the frost over the landscape: its pixels vary down its length.
    auto rail = app.ui().find("rail");
    ASSERT_TRUE(rail);
    std::set<std::uint32_t> frosted;
    int x = int(rail->bounds.origin.x + rail->bounds.size.width / 2);
    for (int y = int(rail->bounds.origin.y) + 200; y < int(rail->bounds.origin.y + rail->bounds.size.height) - 200; y += 20) {
        frosted.insert(pixel(picture, x, y));
    }
    EXPECT_GT(frosted.size(), 2u);
}

// A new user's Motion follows the desktop. Each test runs in a process of its own:
// the motion override and the desktop's answer are settled once per process.
class DesktopMotion : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (IsSkipped()) return;
        m_root.env().unset("VARNETH_LAUNCHER_MOTION");
        settings::Settings values;
        values.welcomed = true;
        ASSERT_TRUE(settings::save_settings(values));
    }
    // The window's own loop for `length`, with `step` run on it every 20 ms.
    static void run_for(WindowSession& session, std::chrono::milliseconds length, std::function<void()> step = {}) {
        auto& app = *session.app;
        app.tasks().post_after(length, [&app] { app.quit(0); });
        if (step) {
            app.tasks().post_every(20ms, [step] {
                step();
                return true;
            });
        }
        EXPECT_EQ(session.run(), 0);
    }
    static constexpr std::pair<char const*, char const*> k_animations{"org.gnome.desktop.interface", "enable-animations"};
};

// Without a portal the desktop is asked once as the window starts, and never again
// however long the landscape moves.
TEST_F(DesktopMotion, WithoutAPortalGsettingsIsAskedOnceAtTheStart) {
    m_root.env().unset("DBUS_SESSION_BUS_ADDRESS");  // and the runtime folder holds no bus
    m_tools.add_recorder("gsettings", 0, "false\n");
    auto session = start_launcher_window(std::chrono::steady_clock::now());
    ASSERT_TRUE(session) << session.error();
    run_for(**session, 2500ms);
    EXPECT_EQ(scenery::motion_mode(), 0);
    EXPECT_EQ(m_tools.calls("gsettings"),
              (std::vector<std::vector<std::string>>{{"get", "org.gnome.desktop.interface", "enable-animations"}}));
}

// The portal's answer at the start decides, and a change the desktop announces on the
// bus reaches the drawing window; no program is started for either.
TEST_F(DesktopMotion, ThePortalsAnswerAndItsChangesReachTheWindowWithoutAProcess) {
    if (!testing::PrivateSessionBus::available()) GTEST_SKIP() << "dbus-daemon is not installed";
    testing::PrivateSessionBus bus(m_root.path() / "session", m_root.env());
    ASSERT_FALSE(bus.address().empty());
    testing::FakeSettingsPortal portal(bus.address(), {{k_animations, false}});
    auto session = start_launcher_window(std::chrono::steady_clock::now());
    ASSERT_TRUE(session) << session.error();
    EXPECT_EQ(scenery::motion_mode(), 0);
    std::vector<std::uint8_t> seen;
    run_for(**session, 3000ms, [&] {
        auto mode = scenery::motion_mode();
        if (seen.empty() || seen.back() != mode) {
            seen.push_back(mode);
            portal.change(k_animations, mode == 0);
        }
    });
    // Off at the start, on once the desktop said so, and off again.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(std::vector<std::uint8_t>(seen.begin(), seen.begin() + 3), (std::vector<std::uint8_t>{0, 1, 0}));
    EXPECT_GE(portal.reads(), 1);
    EXPECT_TRUE(m_tools.calls("gsettings").empty());
}

TEST_F(WindowTest, SkyThemesShowTheirSkyAndTheRainyOnesRain) {
    struct Case {
        char const* theme;
        bool rain;
    };
    for (auto const& c : {Case{"hypr_neon", true}, Case{"midnight_aurora", false}}) {
        SCOPED_TRACE(c.theme);
        settings::Settings values;
        values.welcomed = true;
        values.theme = c.theme;
        ASSERT_TRUE(settings::save_settings(values));
        auto session = start_launcher_window(std::chrono::steady_clock::now());
        ASSERT_TRUE(session) << session.error();
        auto picture = settle(**session);
        best_effort(ui::render::write_png(picture, testing::artefact_folder() / (std::string(c.theme) + ".png")));
        auto const& look = (*session)->shell->backdrop.read().look;
        ASSERT_TRUE(look);
        EXPECT_FALSE(look->scene_layer);
        EXPECT_EQ(look->rain_layer, c.rain);
        EXPECT_TRUE(scenery::glass::has_sky_backdrop());
        // Hills and trees stand along the bottom of the window, against the sky.
        std::set<std::uint32_t> skyline;
        for (int x = 940; x < 1180; x += 8) skyline.insert(pixel(picture, x, int(picture.height) - 60));
        EXPECT_GT(skyline.size(), 1u);
        session->reset();
    }
}

// The blocks Home tabs with the Console open, the window made smaller by the desktop:
// the lit tab stays in the strip's view without a click on its arrow.
TEST_F(WindowTest, AfterAResizeTheSidewaysStripKeepsTheLitTabInView) {
    if (!base::find_program("xdotool", "/usr/bin:/bin")) GTEST_SKIP() << "xdotool is not installed";
    settings::Settings values;
    values.theme = "nord";
    values.welcomed = true;
    ASSERT_TRUE(settings::save_settings(values));
    m_root.write("launcher/versions/v0.3.0/.installed", "");
    auto game = m_root.varneth_home();
    for (auto const* world : {"first", "second", "third"}) m_root.write(game / "saves" / world / "level.dat", "");
    m_root.write(game / "resourcepacks/Crisp/pack.mcmeta", R"({"pack":{"pack_format":34,"description":"Sharp"}})");
    m_root.write(game / "logs/latest.log", "[12:00:00] [Render thread/INFO]: Hello from the game\n");
    auto session = start_launcher_window(std::chrono::steady_clock::now());
    ASSERT_TRUE(session) << session.error();
    auto& app = *(*session)->app;
    auto& launcher = (*session)->shell->launcher;
    auto pump_until = [&](std::function<bool()> const& done) { return WindowTest::pump_until(**session, done); };
    launcher.update([](launcher::Launcher& l) {
        l.first_run.reveal = launcher::Reveal::Done;
        l.answer_data_collection(telemetry::Choices{});
        l.shared.signed_in = true;
        l.first_run.start_gate_done = true;
        l.switch_page(launcher::Page::Home);
        l.home_page.update([](home_state::HomePage& home) { home.home_tab = glass_ui::HomeTab::Console; });
    });
    auto in_view = [&] {
        auto tab = app.ui().find("home-tab-Console");
        auto row = app.ui().find("home-tabs");
        return tab && row && tab->bounds.origin.x >= row->bounds.origin.x - 0.5f &&
               tab->bounds.origin.x + tab->bounds.size.width <= row->bounds.origin.x + row->bounds.size.width + 0.5f;
    };
    ASSERT_TRUE(pump_until([&] { return app.ui().find("console-lines").has_value(); }));
    EXPECT_TRUE(in_view());
    auto found = xdotool({"search", "--name", "Varneth Launcher"});
    ASSERT_FALSE(found.empty());
    auto window_id = found.substr(0, found.find('\n'));
    auto resized = base::run_capture({.program = "/usr/bin/xdotool", .args = {"windowsize", window_id, "960", "600"},
                                      .stdin_ = base::Stdio::Null, .stdout_ = base::Stdio::Pipe, .stderr_ = base::Stdio::Pipe});
    ASSERT_TRUE(resized && resized->status.succeeded());
    ASSERT_TRUE(pump_until([&] { return app.ui().viewport() == ui::Size{960, 600}; }));
    // The strip's arrow shows the row is wider than its box: the row was made to scroll.
    EXPECT_TRUE(pump_until([&] { return in_view() && app.ui().find("home-tab-strip-left").has_value(); }))
        << "\"Console\" is out of the strip's view";
}

// Keyboard alone on the real window, in both looks: Tab walks the welcome card, then
// Settings opened from "Manage accounts" by Enter, the new-instance dialog, the
// instance editor, the Servers page's create dialog and the Mods page over the own
// index. Every stop is a control wearing a ring drawn whole (no clip cuts a pixel of
// it), shown whole inside each scrolling box around it, after the one before it in
// reading order, and not greyed; no flyout (the glass rail, a pop-up menu) stands open
// unless the pointer or the focus is in it. The first stop of what opened has the focus
// and takes typing, and the name field is reached again; an instance made by keyboard
// leaves the rail closed once the focus has left it.
class TabWalk : public WindowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TabWalk, TheDialogsInReadingOrderWithEveryStopInView) {
    if (!base::find_program("xdotool", "/usr/bin:/bin")) GTEST_SKIP() << "xdotool is not installed";
    bool glass = GetParam();
    {
        settings::Settings values;
        if (!glass) values.theme = "nord";
        ASSERT_TRUE(settings::save_settings(values));
        // A version to make instances of, and the own index's mods for the Mods page.
        m_root.write("launcher/versions/v0.3.0/.installed", "");
        std::string mods;
        for (auto const* id : {"glow_worms", "sky_lanterns"}) {
            mods += std::string(mods.empty() ? "" : ", ") + R"({"id": ")" + id + R"(", "kind": "mod", "name": ")" + id +
                    R"(", "summary": "A mod", "license": "MIT", "source": "https://example.org/mod", "authors": ["Ann"],
                    "downloads": 1, "versions": [{"version": "1.0", "api": "46", "game": "26.3", "file": {"name": "m.vmod",
                    "url": "https://example.org/m.vmod", "size": 7,
                    "sha256": "abababababababababababababababababababababababababababababababab"}}]})";
        }
        m_root.env().set("VARNETH_MOD_INDEX", m_root.write("index.json", R"({"schema": 1, "projects": [)" + mods + "]}").string());
        m_modrinth.point_endpoints(m_root.env());
        // The pointer outside the window, which opens in the middle of the screen.
        xdotool({"mousemove", "0", "0"});
        auto session = start_launcher_window(std::chrono::steady_clock::now());
        ASSERT_TRUE(session) << session.error();
        auto& app = *(*session)->app;
        auto& launcher = (*session)->shell->launcher;
        auto pump_until = [&](std::function<bool()> const& done) { return WindowTest::pump_until(**session, done); };
        launcher.update([](launcher::Launcher& l) { l.first_run.reveal = launcher::Reveal::Done; });
        ASSERT_TRUE(pump_until([&] { return app.ui().find("welcome").has_value(); }));
        // No theme card looks hovered while the pointer is away.
        for (int frame = 0; frame < 10; ++frame) pump_until([] { return true; });
        for (auto const* id : {"theme-varneth", "theme-sunrise", "theme-hypr_neon", "theme-nord", "theme-first_light"}) {
            auto card = app.ui().find(id);
            ASSERT_TRUE(card) << id;
            EXPECT_FALSE(card->hovered) << id;
            if (glass) {
                EXPECT_FALSE(card->style.background) << id << " is lit";
            }
        }
        auto window_id = xdotool({"search", "--name", "Varneth Launcher"});
        window_id = window_id.substr(0, window_id.find('\n'));
        ASSERT_FALSE(window_id.empty());
        // Without a window manager X gives the keyboard to the window under the pointer.
        xdotool({"mousemove", "--window", window_id, "2", "380"});
        auto focused = [&] {
            auto f = app.ui().find_focused();
            return f ? f->path : std::string();
        };
        auto press = [&](std::string const& key) {
            auto before = focused();
            // At once: xdotool waits 12 ms after each key unless told not to.
            xdotool({"key", "--delay", "0", key});
            return pump_until([&] { return focused() != before; });
        };
        auto contains = [](ui::Bounds inner, ui::Bounds outer) {
            return inner.origin.x >= outer.origin.x - 0.5f && inner.origin.y >= outer.origin.y - 0.5f &&
                   inner.origin.x + inner.size.width <= outer.origin.x + outer.size.width + 0.5f &&
                   inner.origin.y + inner.size.height <= outer.origin.y + outer.size.height + 0.5f;
        };
        // A flyout is open only for the pointer over it or the focus inside it: the glass
        // rail (wider than its 80 px) and the pop-up menus.
        auto flyouts_closed = [&] {
            auto pointer = app.ui().pointer_position();
            if (auto rail = app.ui().find("rail"); rail && rail->bounds.size.width > 80.5f) {
                EXPECT_TRUE(app.ui().focus_within("rail") || rail->bounds.contains(pointer))
                    << "the rail is open, " << rail->bounds.size.width << " px, for " << focused();
            }
            for (auto const* menu : {"account-menu", "row-menu", "play-menu", "folder-menu", "mods-sort-menu"}) {
                if (auto open = app.ui().find(menu)) {
                    EXPECT_TRUE(app.ui().focus_within(menu) || open->bounds.contains(pointer)) << menu << " is open for " << focused();
                }
            }
        };
        // Tab from the focus the card or dialog `inside` opened with, round to it again:
        // the stops reached, in order. A round turns back to the top once, from its
        // last stop to its first, where it did not start at its first.
        auto walk = [&](std::string const& inside) {
            std::vector<std::string> stops{focused()};
            std::vector<std::string> turns;
            for (int i = 0; i < 120; ++i) {
                std::string previous = stops.back();
                if (!press("Tab")) break;
                auto stop = app.ui().find_focused();
                if (!stop || stop->path == stops.front()) break;
                SCOPED_TRACE(stop->path);
                EXPECT_NE(("/" + stop->path + "/").find("/" + inside + "/"), std::string::npos);
                EXPECT_FALSE(stop->style.shadows.empty()) << "no focus ring";
                EXPECT_EQ(ui::testing::ring_cut(app.ui().display_list(), stop->bounds, stop->style.shadows), "");
                EXPECT_GE(stop->style.opacity, 0.5f) << "a greyed control is a stop";
                EXPECT_FALSE(stop->style.opacity < 0.99f && stop->style.cursor == ui::Cursor::Arrow) << "a greyed control is a stop";
                flyouts_closed();
                // Whole inside the window and every scrolling box around it.
                EXPECT_TRUE(contains(stop->bounds, {{0, 0}, app.ui().viewport()}));
                for (auto cut = stop->path.find('/'); cut != std::string::npos; cut = stop->path.find('/', cut + 1)) {
                    auto box = app.ui().find(stop->path.substr(0, cut));
                    if (!box || box->path != stop->path.substr(0, cut)) continue;
                    bool scrolls = box->style.overflow_y == ui::Overflow::Scroll || box->style.overflow_x == ui::Overflow::Scroll;
                    if (scrolls) {
                        EXPECT_TRUE(contains(stop->bounds, box->bounds)) << "out of " << box->path;
                    }
                }
                // After the one before it, as this frame places both: below it, on its
                // line further on, or in a column to its right.
                if (auto before = app.ui().find(previous); before && before->path == previous) {
                    auto const& a = before->bounds;
                    auto const& b = stop->bounds;
                    bool above = b.origin.y + b.size.height <= a.origin.y + 0.5f;
                    bool on_its_left = b.origin.x + b.size.width <= a.origin.x + 0.5f;
                    bool same_line = !above && b.origin.y < a.origin.y + a.size.height;
                    if ((above && b.origin.x < a.origin.x + a.size.width - 0.5f) || (same_line && on_its_left && b.origin.y >= a.origin.y)) {
                        turns.push_back(previous + " -> " + stop->path);
                    }
                }
                stops.push_back(stop->path);
            }
            std::string listed;
            for (auto const& turn : turns) listed += turn + "; ";
            EXPECT_LE(turns.size(), 1u) << "out of reading order: " << listed;
            return stops;
        };
        auto reached = [](std::vector<std::string> const& stops, std::string_view id) {
            return std::any_of(stops.begin(), stops.end(), [&](auto const& p) { return ui::testing::path_matches_end(p, id); });
        };

        // The welcome card opens on the theme in use, brought into view, and Tab reaches
        // every theme card.
        EXPECT_TRUE(ui::testing::path_matches_end(focused(), glass ? "theme-varneth" : "theme-nord")) << focused();
        if (auto card = app.ui().find_focused(), body = app.ui().find("welcome-body"); card && body) {
            EXPECT_TRUE(contains(card->bounds, body->bounds)) << "the theme in use is out of sight";
        }
        auto welcome = walk("welcome");
        for (auto const* id : {"theme-varneth", "theme-nord", "theme-sunrise", "welcome-calm", "welcome-done"}) {
            EXPECT_TRUE(reached(welcome, id)) << id;
        }
        launcher.update([](launcher::Launcher& l) {
            l.shared.settings.welcomed = true;
            l.answer_data_collection(telemetry::Choices{});
            l.shared.signed_in = true;
            l.first_run.start_gate_done = true;
        });
        ASSERT_TRUE(pump_until([&] { return !app.ui().find("welcome"); }));

        // "Manage accounts" by Enter from the account menu opened by Enter.
        for (int i = 0; i < 80 && !ui::testing::path_matches_end(focused(), "account"); ++i) ASSERT_TRUE(press("Tab"));
        ASSERT_TRUE(ui::testing::path_matches_end(focused(), "account")) << focused();
        ASSERT_TRUE(press("Return"));
        ASSERT_TRUE(app.ui().find("account-menu"));
        for (int i = 0; i < 12 && !ui::testing::path_matches_end(focused(), "account-manage"); ++i) ASSERT_TRUE(press("Tab"));
        ASSERT_TRUE(press("Return"));
        ASSERT_TRUE(pump_until([&] { return launcher.read().nav.page == launcher::Page::Settings; }));
        // The glass dialog holds the keys; the blocks page is one with the window's chrome.
        std::string settings = glass ? "settings-dialog" : "shell";
        EXPECT_NE(focused().find(glass ? "settings-dialog" : "settings-page"), std::string::npos) << focused();
        if (glass) {
            // The search holds the focus and takes what is typed.
            EXPECT_TRUE(ui::testing::path_matches_end(focused(), "settings-search")) << focused();
            xdotool({"type", "motion"});
            EXPECT_TRUE(pump_until([&] { return launcher.read().settings_state.read().pane.settings_search.text == "motion"; }));
            xdotool({"key", "ctrl+a", "BackSpace"});
            EXPECT_TRUE(pump_until([&] { return launcher.read().settings_state.read().pane.settings_search.text.empty(); }));
        }
        auto walked = walk(settings);
        EXPECT_GT(walked.size(), 30u);
        for (auto const* id : {"theme-varneth", "theme-nord", "accent-blue"}) EXPECT_TRUE(reached(walked, id)) << id;
        if (glass) {
            for (auto const* id : {"settings-search", "settings-nav-0", "settings-nav-9", "settings-close"}) EXPECT_TRUE(reached(walked, id)) << id;
        }
        if (glass) {
            // Escape gives the focus back to the account button the menu opened from;
            // the dialog opened again from the rail by Enter takes the keys as well.
            xdotool({"key", "Escape"});
            ASSERT_TRUE(pump_until([&] { return !app.ui().find("settings-dialog"); }));
            EXPECT_TRUE(ui::testing::path_matches_end(focused(), "account")) << focused();
            for (int i = 0; i < 80 && !ui::testing::path_matches_end(focused(), "rail-settings"); ++i) ASSERT_TRUE(press("Tab"));
            ASSERT_TRUE(press("Return"));
            EXPECT_TRUE(ui::testing::path_matches_end(focused(), "settings-search")) << focused();
            xdotool({"type", "java"});
            EXPECT_TRUE(pump_until([&] { return launcher.read().settings_state.read().pane.settings_search.text == "java"; }));
            xdotool({"key", "ctrl+a", "BackSpace", "Escape"});
            ASSERT_TRUE(pump_until([&] { return !app.ui().find("settings-dialog"); }));
            EXPECT_TRUE(ui::testing::path_matches_end(focused(), "rail-settings")) << focused();
        }
        launcher.update([](launcher::Launcher& l) {
            l.switch_page(launcher::Page::Home);
            instances_page::open_start_form(launcher_render::instances_parts(l), "new-instance");
        });
        ASSERT_TRUE(pump_until([&] { return app.ui().find("instance-dialog").has_value() && !focused().empty(); }))
            << app.ui().find("instance-dialog").has_value() << " " << focused() << " " << int(launcher.read().nav.page);

        // The new-instance dialog: its name field first, and again after a round.
        EXPECT_TRUE(ui::testing::path_matches_end(focused(), "field-9")) << focused();
        auto dialog = walk("instance-dialog");
        EXPECT_TRUE(ui::testing::path_matches_end(focused(), "field-9")) << "the name field is not reached again: " << focused();
        for (auto const* id : {"field-10", "instance-save", "instance-cancel"}) EXPECT_TRUE(reached(dialog, id)) << id;
        if (glass) {
            for (auto const* id : {"entry-pack", "entry-import", "new-kind-varneth", "new-kind-vanilla", "new-kind-modded",
                                   "aside-instance-icon"}) {
                EXPECT_TRUE(reached(dialog, id)) << id;
            }
        } else {
            for (auto const* id : {"new-kind-Varneth", "new-kind-Vanilla", "new-kind-Modded", "instance-icon-none", "instance-icon-#d9732f"}) {
                EXPECT_TRUE(reached(dialog, id)) << id;
            }
        }
        xdotool({"key", "Escape"});
        ASSERT_TRUE(pump_until([&] { return !app.ui().find("instance-dialog"); }));

        if (glass) {
            // An instance made by keyboard from the rail's "Add instance": the focus comes
            // back to the button, the rail stands open for it, and closes once Escape has
            // taken the focus out.
            std::size_t before = launcher.read().shared.instances.size();
            for (int i = 0; i < 80 && !ui::testing::path_matches_end(focused(), "add-instance"); ++i) ASSERT_TRUE(press("Tab"));
            ASSERT_TRUE(press("Return"));
            ASSERT_TRUE(pump_until([&] { return app.ui().find("instance-dialog").has_value(); }));
            xdotool({"key", "Return"});
            ASSERT_TRUE(pump_until([&] { return !app.ui().find("instance-dialog") && launcher.read().shared.instances.size() > before; }))
                << (launcher.read().instance_form.read() ? launcher.read().instance_form.read()->error.value_or("") : "");
            EXPECT_TRUE(ui::testing::path_matches_end(focused(), "add-instance")) << focused();
            ASSERT_TRUE(pump_until([&] { return app.ui().find("rail")->bounds.size.width > 80.5f; })) << "the rail stays shut for its focus";
            flyouts_closed();
            xdotool({"key", "Escape"});
            ASSERT_TRUE(pump_until([&] { return !app.ui().focus_within("rail") && app.ui().find("rail")->bounds.size.width < 80.5f; }));
            flyouts_closed();
        }

        // The instance editor of the selected instance.
        launcher.update([](launcher::Launcher& l) { instances_page::open_start_form(launcher_render::instances_parts(l), "edit-instance"); });
        std::string editor = glass ? "instance-sheet-layer" : "instance-dialog";
        ASSERT_TRUE(pump_until([&] { return app.ui().find(editor).has_value() && app.ui().focus_within(editor); })) << focused();
        auto edited = walk(editor);
        EXPECT_GT(edited.size(), 5u);
        EXPECT_TRUE(reached(edited, "instance-cancel")) << "the editor's Cancel is not reached";
        // The round ends in the name field, which Escape leaves first.
        for (int i = 0; i < 2 && app.ui().find(editor); ++i) {
            xdotool({"key", "Escape"});
            pump_until([&] { return !app.ui().find(editor) || !app.ui().focus_within(editor); });
        }
        ASSERT_FALSE(app.ui().find(editor));

        // The Servers page's create dialog.
        launcher.update([](launcher::Launcher& l) {
            l.switch_page(launcher::Page::Servers);
            l.servers.update([&](servers_page::ServersPage& servers) {
                l.text_fields.update([&](line_edit::TextFields& fields) {
                    servers_page::open_create_form(servers, fields, l.shared.palette.glass, "Steve", l.servers_sender());
                });
            });
        });
        ASSERT_TRUE(pump_until([&] { return app.ui().focus_within("create-dialog"); })) << focused();
        auto created = walk("create-dialog");
        EXPECT_TRUE(reached(created, "create-go")) << "Create is not reached";
        xdotool({"key", "Escape"});
        ASSERT_TRUE(pump_until([&] { return !app.ui().find("create-dialog"); }));

        // The Home page on the selected instance's saved servers, whose Join waits for the
        // game to be ready, and the Versions page listing the installed version: rounds of
        // the whole window pass the greyed controls by.
        for (auto const& instance : launcher.read().shared.instances) {
            std::vector<core::NbtCompound> servers;
            ASSERT_TRUE(server_list::add_server_entry(servers, "Lobby", "127.0.0.1:9"));
            ASSERT_TRUE(server_list::save_server_list(servers, instance.home));
        }
        launcher.update([](launcher::Launcher& l) {
            l.switch_page(launcher::Page::Home);
            l.home_page.update([](home_state::HomePage& home) { home.home_tab = glass_ui::HomeTab::Multiplayer; });
        });
        auto greyed = [&](std::string_view id) {
            auto found = app.ui().find_all_where([&](std::string_view path) { return ui::testing::path_matches_end(std::string(path), id); });
            return !found.empty() && found.front().style.opacity < 0.5f;
        };
        auto join = glass ? "server-0-join" : "server-join-0";
        ASSERT_TRUE(pump_until([&] { return greyed(join); })) << "Join is meant to wait";
        ASSERT_TRUE(press("Tab"));
        auto home = walk("shell");
        EXPECT_FALSE(reached(home, join));
        EXPECT_TRUE(reached(home, "server-add")) << "the tab is not walked";
        launcher.update([](launcher::Launcher& l) {
            release_selection::ReleaseRecord listed;
            listed.tag = "v0.3.0";
            listed.title = "Varneth v0.3.0";
            listed.date = "2026-11-02";
            l.shared.releases = {listed};
            l.versions_page.update([](home_state::VersionsPage& versions) { versions.release_list_state = home_state::ReleaseList::Loaded; });
            l.switch_page(launcher::Page::Versions);
        });
        // The glass line's bin, greyed for the version an instance plays; the blocks row
        // offers Remove there.
        if (glass) {
            ASSERT_TRUE(pump_until([&] { return greyed("bin-v0.3.0"); })) << "the bin is meant to be greyed";
        } else {
            ASSERT_TRUE(pump_until([&] { return app.ui().find("release-v0.3.0").has_value(); }));
        }
        ASSERT_TRUE(press("Tab"));
        auto versions = walk("shell");
        EXPECT_FALSE(reached(versions, "bin-v0.3.0"));
        EXPECT_TRUE(reached(versions, glass ? "import-build" : "remove-v0.3.0")) << "the page is not walked";

        // The Mods page over the own index: a round of the whole window, its chrome too.
        launcher.update([](launcher::Launcher& l) { l.switch_page(launcher::Page::Mods); });
        ASSERT_TRUE(pump_until([&] { return app.ui().find("mods-row-glow_worms").has_value(); }))
            << launcher.read().mods.read().error.value_or("no error");
        // While one mod installs, the other's Install is greyed and passed by.
        launcher.update([](launcher::Launcher& l) { l.mods.update([](mods_state::ModsPageState& m) { m.installing_id = "glow_worms"; }); });
        if (glass) {
            ASSERT_TRUE(pump_until([&] {
                auto install = app.ui().find_all_where([](std::string_view p) { return p.ends_with("/mods-row-install-sky_lanterns"); });
                return !install.empty() && install.front().style.opacity < 0.99f;
            })) << "Install is meant to be greyed";
        }
        ASSERT_TRUE(press("Tab"));
        auto page = walk("shell");
        for (auto const* id : {"mods-row-glow_worms", "mods-row-sky_lanterns"}) {
            EXPECT_TRUE(std::any_of(page.begin(), page.end(), [&](auto const& p) { return ui::testing::inside(p, id); })) << id;
        }
        EXPECT_FALSE(reached(page, "mods-row-install-sky_lanterns"));
        session->reset();
    }
}

INSTANTIATE_TEST_SUITE_P(BothLooks, TabWalk, ::testing::Values(true, false),
                         [](auto const& info) { return std::string(info.param ? "Glass" : "Blocks"); });

TEST_F(WindowTest, ClipboardReachesTheRealXclip) {
    if (!base::find_program("xclip", "/usr/bin:/bin")) GTEST_SKIP() << "xclip is not installed";
    auto child = base::spawn({.program = "/usr/bin/xclip", .args = {"-selection", "clipboard", "-loops", "1"}, .stdin_ = base::Stdio::Pipe});
    ASSERT_TRUE(child) << child.error();
    std::string text = "copied by the launcher";
    ASSERT_EQ(::write(child->stdin_pipe().get(), text.data(), text.size()), ssize_t(text.size()));
    child->stdin_pipe().reset();
    ASSERT_TRUE(child->wait()->succeeded());
    // xclip serves the text from a child it leaves behind, which takes the selection a
    // moment after the first xclip ended: a read before then finds no owner and counts no
    // loop, so it is asked again until the child answers.
    std::string pasted;
    for (int attempt = 0; attempt < 100 && pasted.empty(); ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        auto read = base::run_capture({.program = "/usr/bin/xclip", .args = {"-selection", "clipboard", "-o"},
                                       .stdin_ = base::Stdio::Null, .stdout_ = base::Stdio::Pipe, .stderr_ = base::Stdio::Pipe});
        ASSERT_TRUE(read);
        pasted = read->stdout_text;
    }
    EXPECT_EQ(pasted, text);
    // With one loop, the serving xclip ends after that one paste.
}

TEST_F(WindowTest, BenchmarkRunWritesItsResultAndReportThenQuits) {
    auto result = m_root.path() / "bench.json";
    m_root.env().set("VARNETH_LAUNCHER_BENCH", result.string());
    auto run = base::run_capture({.program = testing::built_program("varneth-launcher"),
                                  .stdin_ = base::Stdio::Null, .stdout_ = base::Stdio::Pipe, .stderr_ = base::Stdio::Pipe});
    ASSERT_TRUE(run) << run.error();
    EXPECT_TRUE(run->status.succeeded()) << run->stderr_text;
    auto text = base::read_whole_file(result);
    ASSERT_TRUE(text) << text.error();
    auto json = nlohmann::ordered_json::parse(*text);
    std::vector<std::string> keys;
    for (auto const& [key, value] : json.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"first_frame_epoch_ms", "ui_ms", "scroll_ms", "rss_mb", "cpu_idle_pct"}));
    bool found = false;
    for (auto const& entry : std::filesystem::directory_iterator(m_root.launcher_home() / "benchmarks")) {
        auto report = base::read_whole_file(entry.path()).value();
        found = found || report.find("\"launcher.start_ms\"") != std::string::npos;
    }
    EXPECT_TRUE(found);
    // The start refreshed the desktop menu entry, which a fresh home lacked: an unset
    // setting is on, as the settings' switch shows it.
    EXPECT_TRUE(std::filesystem::exists(m_root.path() / "home/.local/share/applications/varneth-launcher.desktop"));
}

TEST_F(WindowTest, BenchmarkCommandMeasuresAStartAndWritesItsReport) {
    auto run = base::run_capture({.program = testing::built_program("varneth-launcher"),
                                  .args = {"benchmark", "--repeats", "1"},
                                  .stdin_ = base::Stdio::Null, .stdout_ = base::Stdio::Pipe, .stderr_ = base::Stdio::Pipe});
    ASSERT_TRUE(run) << run.error();
    ASSERT_TRUE(run->status.succeeded()) << run->stderr_text;
    EXPECT_EQ(run->stderr_text.rfind("start 1: ", 0), 0u) << run->stderr_text;
    std::filesystem::path report = run->stdout_text.substr(0, run->stdout_text.size() - 1);
    EXPECT_EQ(report.parent_path(), m_root.launcher_home() / "benchmarks");
    auto text = base::read_whole_file(report).value();
    EXPECT_NE(text.find("\"launcher.cold_start_ms\""), std::string::npos);
    EXPECT_NE(text.find("\"launcher.release_list_ms\""), std::string::npos);
}

}  // namespace
}  // namespace varneth::window_root
