// Elements: the tree a page builds every frame. Each builder call sets one field and
// returns the element, so a page reads like the tree it draws:
//
//   div().id("server-row").flex().items_center().gap(8).px(12).h(40).rounded(8)
//       .bg(palette.row).hover([bg = palette.row_hover](Style& s) { s.background = bg; })
//       .child(icon("icons/server.svg").size(16))
//       .child(text(server.name).grow().truncate())
//       .on_click([launcher](ClickEvent const&) { ... });
//
// Setters return `Element&&`: they work on temporaries and on named elements alike,
// and `Element row = named.bg(c)` moves out of `named`. Ids (a text, or a text and a
// number) form a path from the root that keys the state kept between frames: hover
// and press, focus, scroll offsets, animation clocks. Two elements with one id path in
// a frame abort debug builds with the path printed.
// Event handlers capture values or weak handles, never references into the frame: the
// tree lives until the next frame is built.
// Thread rule: the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "ui/animation.hpp"
#include "ui/handles.hpp"
#include "ui/input.hpp"
#include "ui/style.hpp"

namespace varneth::ui {

class Window;
class Painter;
namespace detail {
struct Node;
}

struct ElementId {
    std::string name;
    std::optional<std::uint64_t> number;

    ElementId(char const* text) : name(text) {}  // NOLINT: ids are written as literals
    ElementId(std::string text) : name(std::move(text)) {}  // NOLINT
    ElementId(std::string_view text) : name(text) {}  // NOLINT
    ElementId(std::string text, std::uint64_t n) : name(std::move(text)), number(n) {}
    std::string to_string() const;  // "name" or "name#7"
    bool operator==(ElementId const&) const = default;
};

// What a handler learns about where it runs, and its way to stop the event.
class EventContext {
public:
    EventContext(Window& window, Bounds bounds, DispatchPhase phase, bool& stopped)
        : m_window(window), m_bounds(bounds), m_phase(phase), m_stopped(stopped) {}
    Window& window() const { return m_window; }
    Bounds bounds() const { return m_bounds; }  // the element's, in window coordinates
    DispatchPhase phase() const { return m_phase; }
    void stop_propagation() { m_stopped = true; }

private:
    Window& m_window;
    Bounds m_bounds;
    DispatchPhase m_phase;
    bool& m_stopped;
};

using StyleFn = std::function<void(Style&)>;

// A byte range of a text element drawn differently.
struct TextRun {
    std::size_t start = 0;
    std::size_t end = 0;
    std::optional<Rgba> color{};
    std::optional<FontWeight> weight{};
    std::optional<bool> italic{};
    std::optional<Rgba> background{};
};

enum class ObjectFit : std::uint8_t { Fill, Contain, Cover };
enum class Corner : std::uint8_t { TopLeft, TopRight, BottomRight, BottomLeft };

namespace detail {
enum class ListenerKind : std::uint8_t {
    MouseDown, MouseUp, MouseMove, ScrollWheel, KeyDown, KeyUp, TextInput, FileDrop,
    Click, MouseDownOut, DragMove, Hover
};
using ErasedHandler = std::function<void(void const*, EventContext&)>;

template <class E, class F>
ErasedHandler erase_handler(F f) {
    if constexpr (std::is_invocable_v<F&, E const&, EventContext&>) {
        return [f = std::move(f)](void const* e, EventContext& context) mutable {
            f(*static_cast<E const*>(e), context);
        };
    } else {
        static_assert(std::is_invocable_v<F&, E const&>, "a handler takes the event, and may take the EventContext");
        return [f = std::move(f)](void const* e, EventContext&) mutable { f(*static_cast<E const*>(e)); };
    }
}
}  // namespace detail

// Edge families: name, style field, sides. Each becomes one setter taking a Length.
#define VARNETH_UI_EDGE_SETTERS(X)                                                          \
    X(p, padding, kAllEdges) X(px, padding, kHorizontal) X(py, padding, kVertical)          \
    X(pt, padding, kTop) X(pr, padding, kRight) X(pb, padding, kBottom) X(pl, padding, kLeft) \
    X(m, margin, kAllEdges) X(mx, margin, kHorizontal) X(my, margin, kVertical)             \
    X(mt, margin, kTop) X(mr, margin, kRight) X(mb, margin, kBottom) X(ml, margin, kLeft)   \
    X(inset, inset, kAllEdges) X(top, inset, kTop) X(right, inset, kRight)                  \
    X(bottom, inset, kBottom) X(left, inset, kLeft)

// Border widths per side: name, sides.
#define VARNETH_UI_BORDER_SETTERS(X)                                                        \
    X(border, kAllEdges) X(border_x, kHorizontal) X(border_y, kVertical) X(border_t, kTop)  \
    X(border_r, kRight) X(border_b, kBottom) X(border_l, kLeft)

// Corner radii: name, corners.
#define VARNETH_UI_CORNER_SETTERS(X)                                                        \
    X(rounded, kAllCorners) X(rounded_t, kTopCorners) X(rounded_b, kBottomCorners)          \
    X(rounded_l, kLeftCorners) X(rounded_r, kRightCorners) X(rounded_tl, kTopLeft)          \
    X(rounded_tr, kTopRight) X(rounded_br, kBottomRight) X(rounded_bl, kBottomLeft)

// Single length fields: name, style field.
#define VARNETH_UI_LENGTH_SETTERS(X)                                                        \
    X(w, width) X(h, height) X(min_w, min_width) X(min_h, min_height) X(max_w, max_width)   \
    X(max_h, max_height) X(basis, basis)

// Fields set to a fixed value: name, style field, value.
#define VARNETH_UI_FLAG_SETTERS(X)                                                          \
    X(flex, display, Display::Flex) X(block, display, Display::Block)                       \
    X(hidden, display, Display::None) X(flex_wrap, wrap, FlexWrap::Wrap)                    \
    X(flex_nowrap, wrap, FlexWrap::NoWrap) X(flex_grow_0, grow, 0.0f)                         \
    X(flex_shrink_0, shrink, 0.0f) X(items_start, align_items, Align::Start)                \
    X(items_center, align_items, Align::Center) X(items_end, align_items, Align::End)       \
    X(items_stretch, align_items, Align::Stretch) X(items_baseline, align_items, Align::Baseline) \
    X(self_start, align_self, Align::Start) X(self_center, align_self, Align::Center)       \
    X(self_end, align_self, Align::End) X(self_stretch, align_self, Align::Stretch)         \
    X(content_start, align_content, Align::Start) X(content_center, align_content, Align::Center) \
    X(content_end, align_content, Align::End) X(content_stretch, align_content, Align::Stretch) \
    X(justify_start, justify, Justify::Start) X(justify_center, justify, Justify::Center)   \
    X(justify_end, justify, Justify::End) X(justify_between, justify, Justify::SpaceBetween) \
    X(justify_around, justify, Justify::SpaceAround) X(justify_evenly, justify, Justify::SpaceEvenly) \
    X(relative, position, Position::Relative) X(absolute, position, Position::Absolute)     \
    X(overflow_x_hidden, overflow_x, Overflow::Hidden) X(overflow_y_hidden, overflow_y, Overflow::Hidden) \
    X(overflow_x_scroll, overflow_x, Overflow::Scroll) X(overflow_y_scroll, overflow_y, Overflow::Scroll) \
    X(rotate_180, rotate_180, true) X(invisible, invisible, true)                 \
    X(pointer_transparent, pointer_transparent, true)

class Element {
public:
    Element();
    Element(Element&&) noexcept;
    Element& operator=(Element&&) noexcept;
    ~Element();

    Element&& id(ElementId id);

#define VARNETH_UI_DECLARE_EDGE(name, field, mask) Element&& name(Length value);
    VARNETH_UI_EDGE_SETTERS(VARNETH_UI_DECLARE_EDGE)
#undef VARNETH_UI_DECLARE_EDGE
#define VARNETH_UI_DECLARE_BORDER(name, mask) Element&& name(float width = 1);
    VARNETH_UI_BORDER_SETTERS(VARNETH_UI_DECLARE_BORDER)
#undef VARNETH_UI_DECLARE_BORDER
#define VARNETH_UI_DECLARE_CORNER(name, mask) Element&& name(float radius);
    VARNETH_UI_CORNER_SETTERS(VARNETH_UI_DECLARE_CORNER)
#undef VARNETH_UI_DECLARE_CORNER
#define VARNETH_UI_DECLARE_LENGTH(name, field) Element&& name(Length value);
    VARNETH_UI_LENGTH_SETTERS(VARNETH_UI_DECLARE_LENGTH)
#undef VARNETH_UI_DECLARE_LENGTH
#define VARNETH_UI_DECLARE_FLAG(name, field, value) Element&& name();
    VARNETH_UI_FLAG_SETTERS(VARNETH_UI_DECLARE_FLAG)
#undef VARNETH_UI_DECLARE_FLAG

    // Layout.
    Element&& flex_row();  // display flex, direction row
    Element&& flex_col();  // display flex, direction column
    Element&& flex_row_reverse();
    Element&& flex_col_reverse();
    Element&& grow(float factor = 1);
    Element&& shrink(float factor = 1);
    Element&& flex_1();  // grow 1, shrink 1, basis 0
    Element&& gap(float both);
    Element&& gap_x(float between_columns);
    Element&& gap_y(float between_rows);
    Element&& size(Length both);  // width and height
    Element&& size_full();        // 100 % by 100 %
    Element&& w_full();
    Element&& h_full();
    Element&& aspect_ratio(float width_over_height);
    Element&& overflow_hidden();
    Element&& overflow_scroll();

    // Paint.
    Element&& bg(Background background);
    Element&& border_color(Rgba color);
    Element&& shadow(std::vector<BoxShadow> shadows);
    Element&& opacity(float opacity);
    Element&& backdrop_blur(float radius);
    Element&& cursor(Cursor cursor);
    Element&& cursor_pointer();

    // Inherited text.
    Element&& text_color(Rgba color);
    Element&& text_size(Length size);
    Element&& line_height(LineHeight height);
    Element&& font_family(std::string family);
    Element&& font_weight(FontWeight weight);
    Element&& italic();
    Element&& letter_spacing(float em);
    Element&& text_left();
    Element&& text_center();
    Element&& text_right();
    Element&& underline();
    Element&& whitespace_nowrap();
    Element&& truncate();  // one line, clipped, ending in "…"
    Element&& line_clamp(std::uint32_t lines);

    // State variants, applied in this order over the base style once the frame is laid
    // out: they may change what is painted (colours, shadows, opacity, cursor) and
    // relative offsets, not sizes.
    Element&& hover(StyleFn fn);
    Element&& group(std::string name);  // names a hover group for descendants
    Element&& group_hover(std::string group, StyleFn fn);
    Element&& active(StyleFn fn);       // while pressed
    Element&& focus(StyleFn fn);        // while its focus handle has the focus
    // While it has the focus and the window is in keyboard navigation (a Tab press
    // since the last pointer press): the focus ring, which a click does not show.
    Element&& focus_visible(StyleFn fn);
    Element&& drag_over(StyleFn fn);    // while files are dragged over it
    // The whole style, for changes no setter covers.
    Element&& style(StyleFn fn);

    // Images.
    Element&& object_fit(ObjectFit fit);
    Element&& nearest_sampling();
    Element&& grayscale();

    // Overlays made with `overlay()`: drawn above everything, higher priority on top.
    Element&& priority(int priority);
    // An element without an id keeps its state and layout with the item it shows, not
    // with its place among its siblings: the rows of a list that shifts as it scrolls.
    Element&& item(std::size_t item);
    Element&& anchor(Corner corner);       // which corner of the content sits at the anchor
    Element&& window_position(Point at);   // anchor in window coordinates instead

    // Children, in paint order.
    Element&& child(Element child);
    Element&& children(std::vector<Element> children);

    // Focus, tab order and scrolling.
    Element&& track_focus(FocusHandle handle);
    // Makes the element a tab stop; one with an id and no focus handle of its own gets
    // a handle kept by its id path, so a control needs no handle to be reached by Tab
    // (a pointer press does not focus it; it loses the focus when it goes away). An
    // element with an id that shows the pointing hand (or has a focus handle, as a text
    // field) and hears a click or a press, and is neither dragged nor passed through by
    // the pointer (`pointer_transparent`, as a greyed control is), is a control the
    // pointer reaches, so it is a tab stop (index 0, in reading order) without asking. Enter or
    // Space on a tab stop is its click, or, on one with the pointing hand that hears no
    // click, a press of its middle. While its focus shows, a tab stop with no
    // `focus_visible` style of its own wears the window's focus ring
    // (`Window::set_focus_ring`).
    Element&& tab_index(int index);
    // Takes a control out of the tab order again (a faded control that hears nothing,
    // a scrim whose click closes what it lies under).
    Element&& no_tab_stop();
    // Takes the element and everything inside it out of the pointer's and the Tab key's
    // reach while it shows (a group of controls faded until they have something to act
    // on): a click lands on what lies beneath, Tab passes over its stops.
    Element&& inert();
    // Holds the keyboard inside it while it is drawn (a dialog, a card, a menu): Tab and
    // Shift+Tab walk only its tab stops, those of the topmost such element drawn; when
    // it comes to the top, its first tab stop takes the focus unless the focus is
    // already inside it, and when it goes, a focus that went with it (or was handed to
    // an element around it) returns to the control that held the focus when it came. It
    // needs an id: it is known by its path.
    Element&& focus_trap();
    // The tab stop a focus trap around it gives the focus to when it comes to the top, in
    // place of its first (the choice already made among several).
    Element&& focus_first();
    // Gives the focus to its `focus_first` tab stop, else its first, in the frame it comes
    // (a page shown in place of another), unless the focus is inside it already, without
    // holding the keyboard as a trap does (under an open trap it takes none). It
    // needs an id: it is known by its path.
    Element&& focus_on_arrival();
    // Hovered while the pointer is inside it and inside its parent, even where later
    // siblings paint over it: a layer behind a control's content hears the whole control.
    Element&& hover_under_siblings();
    Element&& track_scroll(ScrollHandle handle);
    // The pixels one line of the wheel scrolls this element, and the scrolling boxes
    // inside it that set none of their own, by, in place of the window's.
    Element&& wheel_line(float pixels);
    // A canvas that paints again alone whenever the handle asks (see `RepaintHandle`).
    Element&& repaint_with(RepaintHandle handle);
    // An overlay scrollbar thumb on each scrolling axis that has somewhere to go: drawn
    // above the content, sized by the visible share of it, and draggable.
    Element&& scrollbar(Rgba thumb_color);

    // Hooks run after layout, every frame.
    Element&& on_layout(std::function<void(Bounds, Window&)> probe);
    Element&& on_children_layout(std::function<void(std::vector<Bounds> const&, Window&)> hook);
    Element&& tooltip(std::function<Element(Window&)> builder);
    Element&& with_animation(ElementId id, Animation animation, std::function<Element(Element, float)> animator);

    // Listeners: bubble phase unless named capture_.
    template <class F> Element&& on_mouse_down(MouseButton button, F f) {
        return listen(detail::ListenerKind::MouseDown, DispatchPhase::Bubble, button, detail::erase_handler<MouseDownEvent>(std::move(f)));
    }
    template <class F> Element&& on_any_mouse_down(F f) {
        return listen(detail::ListenerKind::MouseDown, DispatchPhase::Bubble, {}, detail::erase_handler<MouseDownEvent>(std::move(f)));
    }
    template <class F> Element&& capture_any_mouse_down(F f) {
        return listen(detail::ListenerKind::MouseDown, DispatchPhase::Capture, {}, detail::erase_handler<MouseDownEvent>(std::move(f)));
    }
    template <class F> Element&& on_mouse_up(MouseButton button, F f) {
        return listen(detail::ListenerKind::MouseUp, DispatchPhase::Bubble, button, detail::erase_handler<MouseUpEvent>(std::move(f)));
    }
    // A press anywhere outside the element.
    template <class F> Element&& on_mouse_down_out(F f) {
        return listen(detail::ListenerKind::MouseDownOut, DispatchPhase::Bubble, {}, detail::erase_handler<MouseDownEvent>(std::move(f)));
    }
    template <class F> Element&& on_mouse_move(F f) {
        return listen(detail::ListenerKind::MouseMove, DispatchPhase::Bubble, {}, detail::erase_handler<MouseMoveEvent>(std::move(f)));
    }
    // Moves while a press that began on this element is held, wherever the pointer is.
    template <class F> Element&& on_drag_move(F f) {
        return listen(detail::ListenerKind::DragMove, DispatchPhase::Bubble, {}, detail::erase_handler<MouseMoveEvent>(std::move(f)));
    }
    template <class F> Element&& on_click(F f) {
        return listen(detail::ListenerKind::Click, DispatchPhase::Bubble, {}, detail::erase_handler<ClickEvent>(std::move(f)));
    }
    template <class F> Element&& on_hover(F f) {
        return listen(detail::ListenerKind::Hover, DispatchPhase::Bubble, {}, detail::erase_handler<HoverEvent>(std::move(f)));
    }
    template <class F> Element&& on_scroll_wheel(F f) {
        return listen(detail::ListenerKind::ScrollWheel, DispatchPhase::Bubble, {}, detail::erase_handler<ScrollWheelEvent>(std::move(f)));
    }
    template <class F> Element&& capture_scroll_wheel(F f) {
        return listen(detail::ListenerKind::ScrollWheel, DispatchPhase::Capture, {}, detail::erase_handler<ScrollWheelEvent>(std::move(f)));
    }
    template <class F> Element&& on_key_down(F f) {
        return listen(detail::ListenerKind::KeyDown, DispatchPhase::Bubble, {}, detail::erase_handler<KeyDownEvent>(std::move(f)));
    }
    template <class F> Element&& capture_key_down(F f) {
        return listen(detail::ListenerKind::KeyDown, DispatchPhase::Capture, {}, detail::erase_handler<KeyDownEvent>(std::move(f)));
    }
    template <class F> Element&& on_key_up(F f) {
        return listen(detail::ListenerKind::KeyUp, DispatchPhase::Bubble, {}, detail::erase_handler<KeyUpEvent>(std::move(f)));
    }
    template <class F> Element&& on_text_input(F f) {
        return listen(detail::ListenerKind::TextInput, DispatchPhase::Bubble, {}, detail::erase_handler<TextInputEvent>(std::move(f)));
    }
    template <class F> Element&& on_drop(F f) {
        return listen(detail::ListenerKind::FileDrop, DispatchPhase::Bubble, {}, detail::erase_handler<FileDropEvent>(std::move(f)));
    }

    Element&& listen(detail::ListenerKind kind, DispatchPhase phase, std::optional<MouseButton> button,
                     detail::ErasedHandler handler);

    // The element's id as given, if any.
    std::optional<ElementId> const& element_id() const;
    detail::Node& node() const { return *m_node; }
    explicit Element(std::unique_ptr<detail::Node> node);

private:
    std::unique_ptr<detail::Node> m_node;
};

Element div();
Element text(std::string text);
Element styled_text(std::string text, std::vector<TextRun> runs);
// An SVG icon found by asset name through the window's asset source (an empty box when
// missing), tinted with the text colour.
Element icon(std::string asset_name);
Element svg_icon(std::shared_ptr<std::string const> document);
// A decoded picture; decoding encoded bytes is the picture store's business.
Element img(std::shared_ptr<ImageData const> image);
// Drawn above the whole frame, anchored at its own place in the tree (an absolutely
// positioned point: use the inset setters) or at `window_position`.
Element overlay(Element content);
// A full-window layer above everything that swallows pointer events below it.
Element modal(Element content);
// A child built when the frame is laid out (a view's render function).
Element deferred_child(std::function<Element(Window&)> render);
// A child built like a deferred one, except that the last frame's child in its place
// (under the element on the same path, at the same index, or given the same `item`
// as what `render` builds is) is taken over as it stands, layout and all, when it was
// built under the same `version` (not 0) and holds no animation, overlay or deferred
// child: give a new version whenever what `render` builds may have changed.
Element kept_child(std::uint64_t version, std::function<Element(Window&)> render);
// An element whose animator reshapes it with the eased progress of `animation`,
// whose clock is keyed by `id`.
Element animate(Element element, ElementId id, Animation animation,
                std::function<Element(Element, float)> animator);

namespace detail {
using ErasedPrepaint = std::function<std::shared_ptr<void>(Bounds, Window&)>;
using ErasedPaint = std::function<void(Bounds, void*, Painter&)>;
Element make_canvas(ErasedPrepaint prepaint, ErasedPaint paint);
// A `kept_child` with `item` set, for a virtual list's row or run of rows: its
// placeholder node is taken from those `recycle_placeholder` was given, so a long list
// of kept rows does not build and drop a whole node per row each frame.
Element kept_row(std::uint64_t version, std::size_t item, std::function<Element(Window&)> render);
// Keeps a `kept_row` placeholder the window has taken a row over from (`placeholder`
// is left empty); others are left alone.
void recycle_placeholder(Element& placeholder);
}  // namespace detail

// A canvas: `prepaint(bounds, window) -> T` after layout, then `paint(bounds, T&, painter)`.
template <class Prepaint, class Paint>
Element canvas(Prepaint prepaint, Paint paint) {
    using T = std::invoke_result_t<Prepaint&, Bounds, Window&>;
    return detail::make_canvas(
        [prepaint = std::move(prepaint)](Bounds bounds, Window& window) mutable -> std::shared_ptr<void> {
            return std::make_shared<T>(prepaint(bounds, window));
        },
        [paint = std::move(paint)](Bounds bounds, void* state, Painter& painter) mutable {
            paint(bounds, *static_cast<T*>(state), painter);
        });
}

}  // namespace varneth::ui
