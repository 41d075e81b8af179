// The application loop of the window: one `NativeWindow`, the element layer's
// `Window` over it, the UI task queue and background executor, and named actions.
// `run` draws a frame whenever the page asks for one (a redraw, a moving animation, a
// due timer or tooltip) or input arrives, no more often than the three minimum frame
// intervals allow, and never while the window is hidden or minimised (it draws again
// when shown), feeds the window's events to the elements, follows resizes, the
// desktop's appearance and the cursor of the element under the pointer, and ends when
// `quit` is called. A close request of the desktop runs the action "CloseWindow" when
// one is registered, else quits. Once input has been quiet for a few seconds it hands
// back the pages of mapped files it no longer reads, once per quiet spell.
// Presses in the last frame's "window-drag" element move the window and those in its
// "resize-*" elements resize it: the desktop handles them before they reach the
// elements. The native edge strips are off, so only the drawn areas resize. The
// executor's jobs wait until the first frame is on the screen and its programs are
// made in their other states (a frame drawn by hand: until the next one starts).
// Thread rule: the thread that opened it, which becomes the UI thread.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "ui/clock.hpp"
#include "ui/tasks.hpp"
#include "ui/window.hpp"
#include "ui/window/native_window.hpp"
#include "ui/window_ops.hpp"

namespace varneth::ui::shaping {
class ShapingTextSystem;
}

namespace varneth::ui::window {

// The shortest time between two frames: asked for by a redraw (while nothing moves),
// while an animation moves, and while input arrives. A value of `k_no_interval`
// leaves that kind of frame unthrottled.
struct FrameIntervals {
    std::array<std::chrono::nanoseconds, 3> minimum{std::chrono::nanoseconds(33'333'000),
                                                    std::chrono::nanoseconds(33'333'000),
                                                    std::chrono::nanoseconds(16'667'000)};
};
inline constexpr std::chrono::nanoseconds k_no_interval{4'294'967'295};

struct AppOptions {
    NativeWindowOptions window;
    FrameIntervals intervals;
    std::function<std::shared_ptr<std::string const>(std::string_view)> icon_source;
};

class App {
public:
    static Result<std::unique_ptr<App>> open(AppOptions options, shaping::FontCollection& fonts);
    ~App();
    App(App const&) = delete;
    App& operator=(App const&) = delete;

    Window& ui();
    TaskQueue& tasks();
    Executor& executor();
    WindowOps& ops();
    NativeWindow& native();
    Clock const& clock() const;

    void register_action(std::string name, std::function<void()> handler);
    // Runs the named action; false when none is registered under the name.
    bool dispatch_action(std::string_view name);
    // Called with every change of the desktop's light or dark preference.
    void on_appearance(std::function<void(Appearance)> handler);
    // Called with every change the desktop announces of whether it animates.
    void on_desktop_animations(std::function<void(bool enabled)> handler);
    // Called after every presented frame, with whether it was the first.
    void on_presented(std::function<void(bool first)> handler);

    // Draws and shows one frame of `root`, as the loop does: the cursor follows the
    // element under the pointer and the drag and resize areas follow the frame.
    void draw_frame(Window::RootFn const& root);
    // Draws frames of `root` until `quit`; returns the exit status given to `quit`.
    int run(Window::RootFn root);
    void quit(int status = 0);

private:
    App();
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace varneth::ui::window
