/*
 * Runs the desktop window and the application loop on a real X server, so that opening, drawing
 * and events all pass through SDL. The fixture starts a server per test and points the environment
 * at it, which must come before a window opens, as SDL reads those variables when video starts.
 * Clicks and desktop notices are pushed into SDL's own queue; results come back as pixels,
 * element-layer events or frame counts. The key name test needs no server.
 */
#include "ui/window/native_window.hpp"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "base/process.hpp"
#include "ui/clock.hpp"
#include "ui/element.hpp"
#include "ui/render/renderer.hpp"
#include "ui/shaping/shaping_text_system.hpp"
#include "ui/window.hpp"
#include "ui/window/app.hpp"
#include "ui/window/key_names.hpp"
#include "ui/window/testing/x11_pixels.hpp"

namespace varneth::ui::window {
namespace {

TEST(KeyNames, FollowTheElementLayersNames) {
    struct Case {
        int keycode;
        char const* sdl_name;
        char const* name;
    };
    Case const cases[] = {
        {SDLK_a, "A", "a"},           {SDLK_RETURN, "Return", "enter"},   {SDLK_ESCAPE, "Escape", "escape"},
        {SDLK_TAB, "Tab", "tab"},     {SDLK_SPACE, "Space", "space"},     {SDLK_LEFT, "Left", "left"},
        {SDLK_LSHIFT, "Left Shift", "shift"}, {SDLK_RCTRL, "Right Ctrl", "control"},
        {SDLK_PAGEDOWN, "PageDown", "pagedown"}, {SDLK_F5, "F5", "f5"}, {SDLK_SLASH, "/", "/"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.sdl_name);
        EXPECT_EQ(key_name(c.keycode, c.sdl_name), c.name);
    }
    // With the flag set a letter gives its capital, but 1 gives no text; Return has a name and no
    // text either way it is asked here.
    EXPECT_EQ(key_text(SDLK_a, true), "A");
    EXPECT_EQ(key_text(SDLK_1, false), "1");
    EXPECT_EQ(key_text(SDLK_1, true), std::nullopt);
    EXPECT_EQ(key_text(SDLK_RETURN, false), std::nullopt);
}

// A private X server for the test, on a display number it picks itself.
class XvfbTest : public ::testing::Test {
protected:
    // GTEST_SKIP returns from here and keeps the test body from running, but TearDown still runs,
    // so an early exit must leave members it can handle.
    void SetUp() override {
        // Without -noreset the server starts over each time its last client leaves, and a
        // window opened during that reset is told "x11 not available".
        auto xvfb = base::spawn({.program = "Xvfb",
                                 .args = {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"},
                                 .stdin_ = base::Stdio::Null,
                                 .stdout_ = base::Stdio::Pipe,
                                 .stderr_ = base::Stdio::Null});
        if (!xvfb) GTEST_SKIP() << "Xvfb cannot start here, so no window can open: " << xvfb.error();
        m_xvfb.emplace(std::move(*xvfb));
        std::string number;
        // Read byte by byte up to the newline: 99 gives the display :99. If the server exits
        // first, read returns 0 and ends the loop, so the test is skipped rather than left
        // waiting.
        char c = 0;
        // Xvfb writes its display number once it accepts connections.
        while (::read(m_xvfb->stdout_pipe().get(), &c, 1) == 1 && c != '\n') number += c;
        if (number.empty()) GTEST_SKIP() << "Xvfb started but reported no display.";
        // The final 1 replaces a value the session already has; without it the window could open
        // on the developer's own desktop.
        setenv("DISPLAY", (":" + number).c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        unsetenv("WAYLAND_DISPLAY");
        m_fonts = shaping::FontCollection::create().value();
    }
    void TearDown() override {
        if (m_xvfb) {
            // The signal goes first, as the wait would otherwise block on a running server; the
            // wait then reaps the child.
            m_xvfb->kill_group(SIGTERM);
            best_effort(m_xvfb->wait());
        }
    }

    std::optional<base::Child> m_xvfb;
    // `open` takes it by reference. Windows are locals of the test bodies, so they are gone before
    // TearDown stops the server and before this is destroyed.
    std::unique_ptr<shaping::FontCollection> m_fonts;
};

TEST_F(XvfbTest, OpensDrawsAnswersAClickAndCloses) {
    auto opened = NativeWindow::open({.size = {400, 300}, .min_size = {200, 150}}, *m_fonts);
    ASSERT_TRUE(opened) << opened.error();
    auto& native = **opened;
    EXPECT_EQ(native.size(), (Size{400, 300}));
    EXPECT_FLOAT_EQ(native.scale_factor(), 1);
    EXPECT_EQ(native.appearance(), Appearance::None);  // no desktop portal here
    EXPECT_EQ(native.desktop_animations(), std::nullopt);
    EXPECT_GE(native.renderer().max_texture_side(), 2048);

    // The element layer builds the frame; the window draws it and feeds it SDL's events.
    shaping::ShapingTextSystem text_system(*m_fonts);
    ManualClock clock;
    WindowOptions options;
    options.viewport = native.size();
    options.text_system = &text_system;
    options.clock = &clock;
    Window window(options);
    int clicks = 0;
    auto root = [&clicks](Window&) {
        return div().id("root").size_full().bg(Rgba::hex(0x101018)).child(
            div().id("ok").absolute().left(100).top(100).w(120).h(40).bg(Rgba::hex(0x3070ff))
                .on_click([&clicks](ClickEvent const&) { ++clicks; }));
    };
    for (int frame = 0; frame < 3; ++frame) native.present(window.draw(root));
    auto picture = native.capture(window.draw(root));
    ASSERT_TRUE(picture) << picture.error();
    // Four bytes per pixel, row by row, with blue at index 2. In a picture 400 wide, (160, 120)
    // starts at byte (120 * 400 + 160) * 4 = 192640.
    auto pixel = [&](int x, int y) { return &picture->rgba[(std::size_t(y) * picture->width + x) * 4]; };
    // The button spans x 100 to 220 and y 100 to 140, so (160, 120) is its centre, with the blue
    // of 0x3070ff; (20, 20) lies on the root, with that of 0x101018.
    EXPECT_EQ(pixel(160, 120)[2], 0xff);
    EXPECT_EQ(pixel(20, 20)[2], 0x18);

    auto button = window.find("ok");
    ASSERT_TRUE(button);
    auto middle = center(button->bounds);
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = static_cast<Sint32>(middle.x);
        e.button.y = static_cast<Sint32>(middle.y);
        // SDL copies the event into its queue, so the local may go out of scope. The press goes in
        // before the release, the order a click needs.
        SDL_PushEvent(&e);
    }
    int mouse_events = 0;
    // No wait is needed, as both events are already queued. Others from opening the window may
    // come along, so only presses and releases are counted.
    for (auto const& event : native.wait_events(std::chrono::milliseconds(0))) {
        if (auto const* input = std::get_if<InputEvent>(&event)) {
            mouse_events += std::holds_alternative<MouseDownEvent>(*input) || std::holds_alternative<MouseUpEvent>(*input);
            window.dispatch(*input);
        }
    }
    EXPECT_EQ(mouse_events, 2);
    EXPECT_EQ(clicks, 1);
    native.present(window.draw(root));

    ASSERT_TRUE(native.set_clipboard_text("varneth \xE2\x9C\x93"));
    EXPECT_EQ(native.clipboard_text(), "varneth \xE2\x9C\x93");
}

// The window is in its opening colour wherever the X server paints it (from the moment
// it maps, before its context or any frame exists, and where it grows before the next
// frame), not black: cleared by the server, even a window that has drawn a frame of
// another colour shows it.
TEST_F(XvfbTest, TheWindowsBackgroundIsItsOpeningColour) {
    render::set_opening_colour(Rgba::hex(0x0a0820));
    auto opened = NativeWindow::open({.size = {400, 300}, .min_size = {200, 150}}, *m_fonts);
    ASSERT_TRUE(opened) << opened.error();
    // NativeWindow does not hand out its SDL window, so this relies on `open` leaving its GL
    // context current on this thread.
    SDL_Window* sdl_window = SDL_GL_GetCurrentWindow();
    ASSERT_NE(sdl_window, nullptr);
    shaping::ShapingTextSystem text_system(*m_fonts);
    ManualClock clock;
    WindowOptions options;
    options.viewport = (*opened)->size();
    options.text_system = &text_system;
    options.clock = &clock;
    Window window(options);
    (*opened)->present(window.draw([](Window&) { return div().id("root").size_full().bg(Rgba::hex(0x3070ff)); }));
    // The frame drawn was 0x3070ff, so finding that colour here would mean the clear had not
    // replaced it.
    EXPECT_EQ(x11_background_pixel(sdl_window, 200, 150), 0x0a0820u);
    EXPECT_EQ(x11_background_pixel(sdl_window, 2, 297), 0x0a0820u);
}

// SDL's window event, as the desktop sends it through the real event queue.
void push_window_event(Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    SDL_PushEvent(&e);
}

TEST_F(XvfbTest, AHiddenOrMinimisedWindowDrawsNoFrameUntilItIsShownAgain) {
    struct Case {
        char const* name;
        Uint8 hide, show;
    };
    Case const cases[] = {{"minimised", SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED},
                          {"hidden", SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_SHOWN}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        AppOptions options;
        options.window.size = {300, 200};
        options.window.min_size = {200, 150};
        auto opened = App::open(options, *m_fonts);
        ASSERT_TRUE(opened) << opened.error();
        auto& app = **opened;
        // A page that never rests: every frame asks for the next, as a moving picture does.
        auto root = [](Window& window) {
            window.refresh();
            return div().id("root").size_full().bg(Rgba::hex(0x101018));
        };
        // -1 marks what has not happened yet: no hide sent, no count taken. A run that never takes
        // the count thus fails the check for 0.
        int frames = 0, at_hide = -1, while_hidden = -1;
        // Frames 1 and 2 pass; frame 3 sets at_hide to 3 and sends the hide. After the delay the
        // count is 3 - 3 = 0 and the show goes out, then frame 4 quits with 0. A frame drawn while
        // hidden quits early instead, leaving while_hidden at -1.
        app.on_presented([&](bool) {
            ++frames;
            if (at_hide >= 0) {
                app.quit(0);  // the first frame after showing again
                return;
            }
            if (frames < 3) return;
            at_hide = frames;
            push_window_event(c.hide);
            // Long enough for several frames of a window that kept drawing.
            app.tasks().post_after(std::chrono::milliseconds(400), [&] {
                while_hidden = frames - at_hide;
                push_window_event(c.show);
            });
        });
        // Ends a stuck run with exit code 1, a failed check instead of a hang.
        app.tasks().post_after(std::chrono::seconds(10), [&] { app.quit(1); });  // never shown again
        EXPECT_EQ(app.run(root), 0);
        EXPECT_EQ(while_hidden, 0);
        EXPECT_EQ(frames, at_hide + 1);
    }
}

TEST_F(XvfbTest, EdgesResizeAndTheTitleBarDrags) {
    auto opened = NativeWindow::open({.size = {400, 300}, .min_size = {200, 150}, .resize_border = 6}, *m_fonts);
    ASSERT_TRUE(opened) << opened.error();
    auto& native = **opened;
    // This claims the whole top strip, yet (200, 2) must still resize: the borders win, and the
    // handler decides inside them.
    native.set_hit_test([](Point p) { return p.y < 32 ? HitArea::Drag : HitArea::Normal; });
    struct Case {
        Point point;
        HitArea area;
    };
    // With a border of 6 in a 400 by 300 window, 398 lies past 394 and 298 past 294, in the far
    // borders; (2, 2) is in two borders at once, so it is a corner.
    Case const cases[] = {
        {{2, 2}, HitArea::ResizeTopLeft},      {{200, 2}, HitArea::ResizeTop},
        {{398, 2}, HitArea::ResizeTopRight},   {{398, 150}, HitArea::ResizeRight},
        {{398, 298}, HitArea::ResizeBottomRight}, {{200, 298}, HitArea::ResizeBottom},
        {{2, 298}, HitArea::ResizeBottomLeft}, {{2, 150}, HitArea::ResizeLeft},
        {{200, 20}, HitArea::Drag},            {{200, 150}, HitArea::Normal},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.point.x << "," << c.point.y);
        EXPECT_EQ(native.hit_area(c.point), c.area);
    }
    native.set_cursor(Cursor::PointingHand);
    native.set_title("varneth-launcher");
    (void)native.wait_events(std::chrono::milliseconds(0));
}

}  // namespace
}  // namespace varneth::ui::window
