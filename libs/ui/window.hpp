// The element layer's window state, without any platform: builds a frame from a root
// function, lays it out, paints it into a DisplayList, and dispatches input to the
// elements of the last frame. It keeps what outlives a frame by element id: hover and
// press, focus, scroll offsets, animation clocks, the tooltip's rest timer. A frame
// takes over the last frame's layout wherever an element's subtree is laid out from
// the same inputs (matched by id path), so the boxes are always those a fresh layout
// would give, and a steady page costs little to lay out again. The display list
// leaves out what cannot show: what lies wholly outside the window and the clips
// around it. A control's focus ring (its outer shadows while it wears its
// `focus_visible` style) is painted after the layer it stands in, clipped only by
// the clips around the control grown by the ring's reach: the strip or list that
// holds a control never cuts its ring. The platform window feeds it events and the clock; tests do the same by
// hand:
//
//   ManualClock clock;
//   FixedTextSystem text;
//   Window window({.viewport = {800, 600}, .text_system = &text, .clock = &clock});
//   window.draw([](Window&) { return div().id("root").size_full().child(button()); });
//   auto box = window.find("root/ok")->bounds;
//   window.dispatch(MouseDownEvent{.position = center(box)});
//
// Event order: window-wide capture listeners, element capture listeners from the root
// to the target, element bubble listeners back to the root, window-wide bubble
// listeners; stopping propagation ends the walk. Pointer events go to the topmost
// element under the pointer (clips and overlays honoured, a modal layer swallows what
// lies below it); keys and text go to the focused element.
// Thread rule: the UI thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "ui/clock.hpp"
#include "ui/display_list.hpp"
#include "ui/element.hpp"
#include "ui/handles.hpp"
#include "ui/input.hpp"
#include "ui/style.hpp"
#include "ui/text_system.hpp"

namespace varneth::ui {

struct WindowOptions {
    Size viewport{800, 600};
    float scale_factor = 1;
    float rem_size = 16;
    TextSystem* text_system = nullptr;  // required
    Clock const* clock = nullptr;       // required
    // SVG documents of icons by asset name; none where missing.
    std::function<std::shared_ptr<std::string const>(std::string_view)> icon_source;
    Duration tooltip_delay = std::chrono::milliseconds(500);
    float pixels_per_wheel_line = 20;
    Rgba text_color{0, 0, 0, 1};  // the root's text colour
    Rgba clear_color{};
};

// What a query finds out about an element of the last frame.
struct ElementInfo {
    std::string path;  // the id path, "root/list/row#3"
    Bounds bounds{};
    Style style;       // after state variants
    TextStyle text_style;
    Rgba text_color{};
    std::string text;  // a text element's content
    bool hovered = false;
    bool active = false;
    bool focused = false;
};

inline Point center(Bounds bounds) {
    return {bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2};
}

namespace detail {
template <class E, class V>
struct EventIndex;
template <class E, class... Ts>
struct EventIndex<E, std::variant<Ts...>> {
    static constexpr std::size_t value = [] {
        std::size_t index = 0;
        bool found = false;
        ((found || (std::is_same_v<E, Ts> ? (found = true) : (++index, false))), ...);
        return index;
    }();
};
}  // namespace detail

class Window {
public:
    explicit Window(WindowOptions options);
    ~Window();
    Window(Window const&) = delete;
    Window& operator=(Window const&) = delete;

    using RootFn = std::function<Element(Window&)>;
    // Builds, lays out and paints one frame, after running the next-frame callbacks.
    // When nothing but canvases' repaint handles asked for it, only those canvases paint
    // again, into the last frame's list, and `root` is not called.
    DisplayList const& draw(RootFn const& root);
    // How many frames so far only repainted canvases.
    std::uint64_t repainted_frames() const;
    DisplayList const& display_list() const;

    // Input, from the platform or a test.
    void dispatch(InputEvent const& event);
    // Ends the walk of the event being dispatched.
    void stop_propagation();

    // A window-wide listener for the frame being built (dropped when the next is built).
    template <class E, class F>
    void on_event(F f) {
        listen_window(detail::EventIndex<E, InputEvent>::value,
                      [f = std::move(f)](void const* e, DispatchPhase phase, Window& window) mutable {
                          f(*static_cast<E const*>(e), phase, window);
                      });
    }
    void listen_window(std::size_t event_index, std::function<void(void const*, DispatchPhase, Window&)> listener);

    // Frames and time.
    TimePoint now() const;
    // The platform window says when its first frame reached the screen (after the swap
    // that showed it): a frame is built some time before it shows, the first one most
    // of all. None in a window never shown (a test's).
    void first_frame_shown(TimePoint at);
    std::optional<TimePoint> first_shown_at() const;
    void refresh();  // asks for another frame
    void on_next_frame(std::function<void(Window&)> callback);
    // Whether another frame is wanted now: a refresh, an animation still moving, a
    // next-frame callback, or a tooltip whose rest time has passed.
    bool needs_frame() const;
    // When a frame will be wanted without input (a tooltip coming up).
    std::optional<TimePoint> next_deadline() const;
    bool is_animating() const;
    void set_reduced_motion(bool reduced);
    bool reduced_motion() const;
    // Whether the window has the focus of the desktop (true until told otherwise).
    void set_active(bool active);
    bool active() const;
    // Frees a picture's texture with the next frame; the caller draws it no more.
    void release_image(std::uint64_t id);

    // The pointer and keyboard as last reported.
    Point pointer_position() const;
    Modifiers modifiers() const;
    std::optional<MouseButton> pressed_button() const;
    std::optional<Cursor> cursor() const;  // of the element under the pointer

    // Focus.
    void focus(FocusHandle const& handle);
    void blur();
    std::optional<FocusHandle> focused() const;
    void focus_next();
    void focus_previous();
    bool keyboard_navigation() const;
    void set_keyboard_navigation(bool on);
    // The ring a tab stop without a `focus_visible` style of its own wears while it has
    // the focus after a Tab press; none until set.
    void set_focus_ring(StyleFn ring);

    // During a canvas's prepaint: the text style it inherits (font, size), else the
    // root's.
    TextStyle canvas_text_style() const;
    // A text field with the focus asks, every frame, for the platform's text input
    // with its caret here; the platform turns text input off in a frame nobody asks.
    void request_text_input(Bounds caret);
    std::optional<Bounds> text_input_area() const;

    Size viewport() const;
    float scale_factor() const;  // device pixels per logical pixel
    void resize(Size viewport, float scale_factor);
    float rem_size() const;
    TextSystem& text_system() const;

    // Headless queries over the last frame. A path matches the end of an element's id
    // path: "ok" finds "root/dialog/ok", "dialog/ok" too.
    std::optional<ElementInfo> find(std::string_view path) const;
    std::vector<ElementInfo> find_all(std::string_view path) const;
    // Every element of the last frame whose id path `wanted` takes, in tree order: a
    // family of ids ("field-0", "field-1", ...) in one walk.
    std::vector<ElementInfo> find_all_where(std::function<bool(std::string_view path)> const& wanted) const;
    // The element of the last frame that holds the keyboard focus, if one does.
    std::optional<ElementInfo> find_focused() const;
    // Whether that element is one `path` finds (as `find` matches paths) or lies inside one.
    bool focus_within(std::string_view path) const;
    // Brings the first element of the last frame that `path` finds into view in every box
    // that scrolls around it, as Tab brings a control, and with `RevealFocus::Give` gives
    // it the focus when it takes one; false when the last frame holds no such element.
    enum class RevealFocus : std::uint8_t { Keep, Give };
    bool reveal(std::string_view path, RevealFocus focus);
    // The text elements of the last frame that show `text` exactly, in tree order, with
    // or without an id.
    std::vector<ElementInfo> find_texts(std::string_view text) const;

    // Every text the last frame shows (none of a hidden box), in tree order, with the id
    // path of the nearest element with an id above it: what a reader of the page sees.
    struct ShownText {
        std::string text;
        std::string near;
    };
    std::vector<ShownText> shown_texts() const;

    // A text of the last frame cut short with an ellipsis, and the width its line left
    // unused: the nearest flex row above it, less its padding, gaps and the items in it.
    // A cut text on a line with room to spare is a text given less than it could have.
    struct CutText {
        std::string text;
        std::string near;  // the id path of the nearest element with an id above it
        Bounds bounds{};
        float line_free_width = 0;
    };
    std::vector<CutText> cut_texts() const;

    // A text of the last frame that could not show itself whole though nothing cut it
    // with an ellipsis: a line broken inside a word (the text was given less width than
    // that word, a title squeezed to a letter a line), or a box that clips it shorter
    // than one of its lines (a row squeezed below its text). A text scrolled partly out
    // of a scrolling box is not squeezed.
    struct SqueezedText {
        std::string text;
        std::string near;  // the id path of the nearest element with an id above it
        Bounds bounds{};
        bool broken_word = false;  // else clipped shorter than a line
    };
    std::vector<SqueezedText> squeezed_texts() const;

    // The inside, defined in window_state.hpp for the layer's own sources.
    struct State;

private:
    bool repaints_alone() const;
    DisplayList const& repaint();
    std::unique_ptr<State> m;
};

}  // namespace varneth::ui
