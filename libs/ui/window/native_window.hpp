// The launcher's window on the desktop, through SDL2 (X11 or Wayland) with an OpenGL
// ES 3 context: client-side decorations (a drag area the element layer names and
// eight resize areas along the edges), minimise, maximise and close, the scale
// factor, the desktop's light or dark preference (the desktop portal's
// `org.freedesktop.appearance` `color-scheme`, with change notices; none without a
// portal) and whether it animates (the portal's `org.gnome.desktop.interface`
// `enable-animations`, likewise), clipboard text and cursors. It turns SDL's events into the element layer's
// `InputEvent`s and presents display lists drawn by the renderer.
// Guarantees: title and app id "varneth-launcher" (the Wayland app id and X11 class,
// through SDL's SDL_VIDEO_WAYLAND_WMCLASS and SDL_VIDEO_X11_WMCLASS, set by `open`
// when unset); positions are logical pixels from the window's top-left corner; the GL
// driver a window loads stays loaded for the life of the process.
// Thread rule: the thread that opened it (the UI thread); open it before starting
// other threads, as it may set those two environment variables.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "ui/display_list.hpp"
#include "ui/input.hpp"
#include "ui/style.hpp"

namespace varneth::ui::shaping {
class FontCollection;
}
namespace varneth::ui::render {
class Renderer;
}

namespace varneth::ui::window {

enum class Appearance : std::uint8_t { None, Light, Dark };

// What a point of the window does when pressed with the primary button.
enum class HitArea : std::uint8_t {
    Normal, Drag,
    ResizeTopLeft, ResizeTop, ResizeTopRight, ResizeRight,
    ResizeBottomRight, ResizeBottom, ResizeBottomLeft, ResizeLeft
};

struct NativeWindowOptions {
    std::string title = "varneth-launcher";
    std::string app_id = "varneth-launcher";
    Size size{1100, 720};     // centred on the screen
    Size min_size{800, 560};
    float resize_border = 6;  // width of the eight resize areas
    bool decorated = false;   // true: the desktop draws the frame and title bar
};

// Names the app's window class and id for SDL, which reads them from the environment
// when video starts; an existing value stays. A process calls it before it starts any
// thread that may read the environment (a GL driver does as it loads): a setenv on one
// thread while another reads the environment can crash the reader.
void name_app_for_desktop(std::string const& app_id);

// Besides input: the platform's own notices.
struct CloseRequested {};
struct Resized {
    Size size{};
    float scale_factor = 1;
};
struct AppearanceChanged {
    Appearance appearance = Appearance::None;
};
struct AnimationsChanged {
    bool enabled = true;
};
struct FocusChanged {
    bool focused = false;
};
struct Exposed {};  // the window's pixels were lost: draw again
// Hidden or minimised (false), shown or restored again (true): nobody sees the pixels
// of a window that is not shown.
struct ShownChanged {
    bool shown = true;
};

using WindowEvent = std::variant<InputEvent, CloseRequested, Resized, AppearanceChanged, AnimationsChanged, FocusChanged,
                                 Exposed, ShownChanged>;

class NativeWindow {
public:
    static Result<std::unique_ptr<NativeWindow>> open(NativeWindowOptions const& options, shaping::FontCollection& fonts);
    ~NativeWindow();
    NativeWindow(NativeWindow const&) = delete;
    NativeWindow& operator=(NativeWindow const&) = delete;

    // Waits until at least one event arrives or `timeout` passes (none: no wait),
    // then returns every event pending.
    std::vector<WindowEvent> wait_events(std::optional<std::chrono::milliseconds> timeout);
    // Wakes a `wait_events` from another thread.
    static void wake();

    // Draws the list into the window and shows it.
    void present(DisplayList const& list);
    // Draws the list and reads the window's pixels back without showing them (tests,
    // screenshots).
    Result<ImageData> capture(DisplayList const& list);

    Size size() const;  // logical pixels
    float scale_factor() const;
    void set_title(std::string const& title);
    // Decides which points drag the window (the title bar) beside the resize edges;
    // called by the platform while the pointer is pressed.
    void set_hit_test(std::function<HitArea(Point)> hit_test);
    HitArea hit_area(Point point) const;
    void minimize();
    // Restores a minimised window and raises it with the keyboard focus.
    void activate();
    void toggle_maximize();
    bool is_maximized() const;
    void set_cursor(Cursor cursor);

    // Turns the platform's text input (typed text, dead keys, the input method) on
    // with its candidate window at the caret, or off. While on, keys that type are
    // reported with `text_follows` and their text comes as `TextInputEvent`s.
    void set_text_input(std::optional<Bounds> caret);

    Appearance appearance() const;
    // Whether the desktop animates, as its portal answered at the start; none where it
    // gave no answer.
    std::optional<bool> desktop_animations() const;
    std::optional<std::string> clipboard_text() const;
    Result<void> set_clipboard_text(std::string const& text);

    render::Renderer& renderer();

private:
    NativeWindow();
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace varneth::ui::window
