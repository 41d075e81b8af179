// The inside of a Window: the last frame's tree and what is kept between frames.
// Only window.cpp and window_input.cpp include this header.
// Thread rule: the UI thread.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ui/element_node.hpp"
#include "ui/window.hpp"

namespace varneth::ui {

struct WindowListener {
    std::size_t event_index;
    std::function<void(void const*, DispatchPhase, Window&)> fn;
};

struct Window::State {
    WindowOptions options;

    // The last frame.
    std::optional<Element> root;
    std::vector<detail::Node*> overlays;     // in tree order
    std::vector<detail::Node*> paint_order;  // every painted node, back to front
    std::optional<Element> tooltip;
    DisplayList list;
    std::vector<std::vector<Glyph>> spare_glyphs;  // emptied glyph vectors of the last list, for the next
    // The tab stops of the last frame in Tab's order, only those inside the topmost
    // focus trap while one is drawn.
    struct TabStop {
        int index = 0;
        FocusHandle handle;
        detail::Node* node = nullptr;
    };
    std::vector<TabStop> tab_order;
    std::vector<detail::Node*> traps;  // the focus traps painted, back to front
    std::vector<detail::Node*> arrivals;  // the elements that take the focus when they come
    std::unordered_set<std::string> arrived;  // their keys, of the last frame
    std::vector<WindowListener> listeners;

    // Pointer and keyboard.
    Point pointer{-1, -1};
    bool pointer_inside = false;
    Modifiers modifiers{};
    std::optional<MouseButton> pressed;
    std::unordered_set<std::string> hovered;
    // The hover listeners of the elements last told the pointer came in, with their
    // boxes. An element can go from the frame without the pointer moving (its page is
    // built anew under another id path); it is then told the pointer left through
    // these, so what it keeps by its own name (a lit tab) does not stay lit.
    struct HoverHeard {
        Bounds bounds;
        std::vector<detail::ErasedHandler> handlers;
    };
    std::unordered_map<std::string, HoverHeard> hover_heard;
    std::unordered_set<std::string> active;  // keys of the path pressed
    std::string pressed_key;                  // the element the press landed on
    MouseDownEvent last_down{};
    std::unordered_set<std::string> drag_over;
    bool* stop = nullptr;  // the flag of the event being dispatched

    // A scrollbar thumb being dragged: the scrolling element's key, the axis, and the
    // pointer and offset when the press began.
    struct ThumbDrag {
        std::string key;
        int axis = 1;
        Point pointer_start{};
        Point offset_start{};
    };
    std::optional<ThumbDrag> thumb_drag;

    // Focus.
    std::optional<FocusHandle> focused;
    bool keyboard_navigation = false;
    // The focus traps of the last frame, back to front, each with what held the focus
    // when it first came to the top (`reached` once it has).
    struct HeldTrap {
        std::string key;
        std::optional<FocusHandle> opener;
        bool reached = false;
    };
    std::vector<HeldTrap> held_traps;
    std::optional<FocusHandle> focus_before_frame;  // the focus as the frame being built found it
    StyleFn focus_ring;

    // Kept by id while the element is drawn.
    std::unordered_map<std::string, TimePoint> animation_starts;
    std::unordered_map<std::string, Point> scroll_offsets;
    std::unordered_set<std::string> touched_animations, touched_scrolls;

    // Tooltips.
    std::string tooltip_key;
    TimePoint tooltip_since{};
    bool tooltip_dismissed = false;

    // What the last tree was laid out with; its layout is reused only under the same.
    float laid_out_rem = 0;
    TextSystem const* laid_out_text = nullptr;
    // The id paths of the frame being expanded, to the element holding each (views of
    // its `key`); emptied at the start of each frame.
    std::unordered_map<std::string_view, detail::Node*> id_paths;

    // The canvases of the last list that paint again alone, with the primitives
    // each put in it, in list order.
    struct Repainted {
        detail::Node* node = nullptr;
        RepaintHandle handle;
        std::size_t begin = 0, end = 0;
    };
    std::vector<Repainted> repainted;
    std::uint64_t repaints = 0;  // frames that only repainted canvases
    std::uint64_t built = 0;     // frames built whole

    std::vector<std::function<void(Window&)>> next_frame;
    bool dirty = true;
    // The last placing left some plain kept subtree owed (window.cpp's `settle`).
    bool placings_owed = false;
    bool animating = false;
    bool reduced_motion = false;
    bool window_active = true;
    std::optional<TimePoint> first_shown_at;
    std::vector<std::uint64_t> released_images;  // handed to the next list
    std::optional<Cursor> cursor;
    // The inherited text style of the canvas whose prepaint runs, else none.
    TextStyle const* canvas_text = nullptr;
    // Where the focused text field's caret is, asked for by this frame.
    std::optional<Bounds> text_input_area;

    // Helpers shared by the frame and the input code.
    detail::Node* hit_test(Point point) const;
    std::vector<detail::Node*> path_to(detail::Node* target) const;
    detail::Node* find_key(std::string_view key) const;
    detail::Node* focused_node() const;
    // Works out what the pointer is over; with `fire`, runs the hover listeners of
    // elements whose hover changed.
    void update_hover(Window& window, bool fire);
    // The offset of a scrolling element as kept between frames, and setting it.
    Point scroll_offset_of(detail::Node& n);
    void set_scroll_offset(detail::Node& n, Point offset);
    // Scrolls every box around `target` as little as it takes for it to show.
    void scroll_into_view(detail::Node& target);
};

}  // namespace varneth::ui
