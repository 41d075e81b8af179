// Sections: hit-testing and hover; dispatching pointer, wheel, key, text and file
// events; focus and tab order.
#include <algorithm>
#include <atomic>

#include "ui/window.hpp"
#include "ui/window_state.hpp"

namespace varneth::ui {

using detail::ListenerKind;
using detail::Node;
using detail::NodeKind;

// ---- Hit-testing and hover ----

Node* Window::State::hit_test(Point point) const {
    if (!pointer_inside && point.x < 0) return nullptr;
    for (auto it = paint_order.rbegin(); it != paint_order.rend(); ++it) {
        Node* n = *it;
        if (n->clipped_out) continue;
        if (n->clip.contains(point)) return n;
    }
    return nullptr;
}

std::vector<Node*> Window::State::path_to(Node* target) const {
    std::vector<Node*> path;  // target first, root last
    for (Node* n = target; n; n = n->parent) {
        path.push_back(n);
        if (n->kind == NodeKind::Overlay) break;  // an overlay's events stay inside it
    }
    return path;
}

Node* Window::State::focused_node() const {
    if (!focused) return nullptr;
    for (Node* n : paint_order) {
        if (n->focus_handle == focused) return n;
    }
    return nullptr;
}

Point Window::State::scroll_offset_of(Node& n) {
    if (n.scroll_handle) return n.scroll_handle->offset();
    auto it = scroll_offsets.find(n.key);
    return it == scroll_offsets.end() ? Point{} : it->second;
}

void Window::State::set_scroll_offset(Node& n, Point offset) {
    if (n.scroll_handle) {
        n.scroll_handle->set_offset(offset);
    } else if (n.has_id_path) {
        scroll_offsets[n.key] = offset;
    }
}

namespace {

void run_listeners(Node& n, ListenerKind kind, DispatchPhase phase, void const* event, std::optional<MouseButton> button,
                   Window& window, bool& stopped) {
    for (auto& listener : n.listeners) {
        if (stopped) return;
        if (listener.kind != kind || listener.phase != phase) continue;
        if (listener.button && button && listener.button != button) continue;
        EventContext context(window, n.bounds, phase, stopped);
        listener.handler(event, context);
    }
}

bool has_listener(Node const& n, ListenerKind kind) {
    return std::any_of(n.listeners.begin(), n.listeners.end(), [&](auto const& l) { return l.kind == kind; });
}

}  // namespace

void Window::State::update_hover(Window& window, bool fire) {
    Node* target = pointer_inside ? hit_test(pointer) : nullptr;
    std::unordered_set<std::string> now_hovered;
    // The same elements by address: every element is asked each frame whether it is
    // under the pointer, and hashing each one's key for it cost more than the rest.
    // Keys are unique within a frame, so both say the same.
    std::unordered_set<Node const*> under;
    std::vector<Node*> path = target ? path_to(target) : std::vector<Node*>{};
    for (Node* n : path) {
        now_hovered.insert(n->key);
        under.insert(n);
    }
    // A layer under its siblings hears the pointer anywhere inside itself and its parent.
    if (!now_hovered.empty()) {
        for (Node* n : paint_order) {
            if (n->hover_under_siblings && n->parent && now_hovered.contains(n->parent->key) &&
                n->clip.contains(pointer)) {
                now_hovered.insert(n->key);
                under.insert(n);
            }
        }
    }
    // With nothing hovered before or now, every element is unhovered already: a new
    // frame's elements start so, and so do those taken over from the last one.
    std::vector<Node*> entered, left;
    std::unordered_set<std::string_view> still_here;  // keys told "in" that this frame holds
    if (!hovered.empty() || !now_hovered.empty()) {
        for (Node* n : paint_order) {
            bool is = !under.empty() && under.contains(n);
            n->hovered = is;
            // Whether it was under the pointer matters only to an element that hears it.
            if (!has_listener(*n, ListenerKind::Hover)) continue;
            bool was = hovered.contains(n->key);
            if (was) still_here.insert(n->key);
            if (was != is) (is ? entered : left).push_back(n);
        }
    }
    if (hovered != now_hovered) dirty = true;
    // The set stands for what the listeners were last told. A frame's first look-up,
    // made before its styles settle, tells them nothing, so it leaves the set alone:
    // the frame's last look-up then reports what changed under a pointer that stood
    // still (a dialog opened over the element, or closed away from it).
    if (fire) hovered = std::move(now_hovered);

    // The deepest element with a tooltip under the pointer starts the rest timer.
    std::string tip_key;
    for (Node* n : path) {
        if (n->tooltip) {
            tip_key = n->key;
            break;
        }
    }
    if (tip_key != tooltip_key) {
        tooltip_key = tip_key;
        tooltip_since = options.clock->now();
        tooltip_dismissed = false;
        if (tooltip) dirty = true;
    }

    cursor.reset();
    for (Node* n : path) {
        if (n->resolved().cursor) {
            cursor = n->resolved().cursor;
            break;
        }
    }
    if (!fire) return;
    // Told before the others, so that one back under the pointer on a new path hears
    // its leave before its enter.
    std::vector<HoverHeard> gone;
    for (auto& [key, heard] : hover_heard) {
        if (!still_here.contains(key)) gone.push_back(std::move(heard));
    }
    hover_heard.clear();
    for (Node const* n : under) {
        if (!has_listener(*n, ListenerKind::Hover)) continue;
        HoverHeard& heard = hover_heard[n->key];
        heard.bounds = n->bounds;
        for (auto const& listener : n->listeners) {
            if (listener.kind != ListenerKind::Hover || listener.phase != DispatchPhase::Bubble) continue;
            heard.handlers.push_back(listener.handler);
        }
    }
    bool stopped = false;
    for (auto& heard : gone) {
        HoverEvent event{false};
        for (auto& handler : heard.handlers) {
            stopped = false;
            EventContext context(window, heard.bounds, DispatchPhase::Bubble, stopped);
            handler(&event, context);
        }
    }
    for (Node* n : left) {
        HoverEvent event{false};
        stopped = false;
        run_listeners(*n, ListenerKind::Hover, DispatchPhase::Bubble, &event, std::nullopt, window, stopped);
    }
    for (Node* n : entered) {
        HoverEvent event{true};
        stopped = false;
        run_listeners(*n, ListenerKind::Hover, DispatchPhase::Bubble, &event, std::nullopt, window, stopped);
    }
}

// ---- Dispatch ----

void Window::stop_propagation() {
    if (m->stop) *m->stop = true;
}

namespace {

struct Walk {
    Window& window;
    Window::State& state;
    bool stopped = false;

    void window_listeners(std::size_t index, void const* event, DispatchPhase phase) {
        // Listeners may register more while they run; walk a copy.
        auto listeners = state.listeners;
        for (auto& listener : listeners) {
            if (stopped) return;
            if (listener.event_index == index) listener.fn(event, phase, window);
        }
    }

    // Window capture, element capture from the root, element bubble from the target,
    // window bubble.
    void run(std::size_t index, ListenerKind kind, void const* event, std::vector<Node*> const& path,
             std::optional<MouseButton> button = std::nullopt) {
        window_listeners(index, event, DispatchPhase::Capture);
        for (auto it = path.rbegin(); it != path.rend() && !stopped; ++it) {
            run_listeners(**it, kind, DispatchPhase::Capture, event, button, window, stopped);
        }
        for (Node* n : path) {
            if (stopped) break;
            run_listeners(*n, kind, DispatchPhase::Bubble, event, button, window, stopped);
        }
        if (!stopped) window_listeners(index, event, DispatchPhase::Bubble);
    }
};

template <class E>
constexpr std::size_t index_of() {
    return detail::EventIndex<E, InputEvent>::value;
}

// The scrollbar thumb under a left press, on the innermost scrolling element first.
bool start_thumb_drag(std::vector<Node*> const& path, MouseDownEvent const& e, Window::State& state) {
    if (e.button != MouseButton::Left) return false;
    for (Node* n : path) {
        if (!n->scrollbar) continue;
        for (int axis = 0; axis < 2; ++axis) {
            if (!n->thumbs[axis].contains(e.position)) continue;
            state.thumb_drag = Window::State::ThumbDrag{n->key, axis, e.position, state.scroll_offset_of(*n)};
            return true;
        }
    }
    return false;
}

// Moves the dragged thumb's element so that the thumb follows the pointer.
void follow_thumb(Point pointer, Window::State& state) {
    Node* n = state.find_key(state.thumb_drag->key);
    if (!n) return;
    Window::State::ThumbDrag const& drag = *state.thumb_drag;
    int axis = drag.axis;
    float travel = n->thumb_travel[axis];
    if (travel <= 0) return;
    Style const& s = n->resolved();
    float max = axis == 1 ? std::max(0.0f, n->content_size.height + s.border_widths.bottom - n->size.height)
                          : std::max(0.0f, n->content_size.width + s.border_widths.right - n->size.width);
    float moved = axis == 1 ? pointer.y - drag.pointer_start.y : pointer.x - drag.pointer_start.x;
    Point offset = state.scroll_offset_of(*n);
    float start = axis == 1 ? drag.offset_start.y : drag.offset_start.x;
    float value = std::clamp(start - moved * max / travel, -max, 0.0f);
    (axis == 1 ? offset.y : offset.x) = value;
    state.set_scroll_offset(*n, offset);
    state.dirty = true;
}

// The pixels a wheel line moves a box by: its own wheel line, else the nearest one set
// above it, else the window's.
float wheel_line_of(Node const& box, Window::State const& state) {
    for (Node const* n = &box; n; n = n->parent) {
        if (n->wheel_line) return *n->wheel_line;
    }
    return state.options.pixels_per_wheel_line;
}

// The innermost scrolling box on the path that can move along the wheel's axis, by
// `turn` in the wheel's unit (a line as `wheel_line_of` counts it). With Shift held the
// turn is sideways, as on every desktop; a box that scrolls only sideways (a row of tabs)
// takes a plain turn sideways too while it can still move that way, and hands it on to
// the boxes around it once it is at its end.
bool scroll_by(std::vector<Node*> const& path, Point turn, WheelUnit unit, bool shift, Window::State& state) {
    if (shift && turn.x == 0) turn = {turn.y, 0};
    for (Node* n : path) {
        float factor = unit == WheelUnit::Lines ? wheel_line_of(*n, state) : 1;
        Point delta{turn.x * factor, turn.y * factor};
        Style const& s = n->resolved();
        bool sideways_only = s.overflow_x == Overflow::Scroll && s.overflow_y != Overflow::Scroll;
        bool turned = sideways_only && delta.x == 0 && delta.y != 0;
        if (turned) delta = {delta.y, 0};
        bool x = s.overflow_x == Overflow::Scroll && delta.x != 0;
        bool y = s.overflow_y == Overflow::Scroll && delta.y != 0;
        if (!x && !y) continue;
        Point max{std::max(0.0f, n->content_size.width + s.border_widths.right - n->size.width),
                  std::max(0.0f, n->content_size.height + s.border_widths.bottom - n->size.height)};
        if ((x ? max.x : 0) <= 0 && (y ? max.y : 0) <= 0) continue;
        Point offset{};
        if (n->scroll_handle) {
            offset = n->scroll_handle->target_offset();  // turns during a glide add up
        } else if (n->has_id_path) {
            offset = state.scroll_offsets[n->key];
        } else {
            continue;
        }
        Point const before = offset;
        if (x) offset.x = std::clamp(offset.x + delta.x, -max.x, 0.0f);
        if (y) offset.y = std::clamp(offset.y + delta.y, -max.y, 0.0f);
        if (turned && offset.x == before.x) continue;
        if (n->scroll_handle) {
            detail::ScrollState& scroll = n->scroll_handle->state();
            if (scroll.wheel_glide > Duration::zero() && !state.reduced_motion) {
                TimePoint now = state.options.clock->now();
                scroll.glide = detail::ScrollGlide{detail::offset_at(scroll, now), offset, now};
            } else {
                n->scroll_handle->set_offset(offset);
            }
        } else {
            state.scroll_offsets[n->key] = offset;
        }
        state.dirty = true;
        return true;
    }
    return false;
}

}  // namespace

void Window::dispatch(InputEvent const& event) {
    State& s = *m;
    Walk walk{*this, s};
    bool* outer_stop = s.stop;
    s.stop = &walk.stopped;

    std::visit(
        [&](auto const& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, MouseDownEvent>) {
                s.pointer = e.position;
                s.pointer_inside = true;
                s.modifiers = e.modifiers;
                s.pressed = e.button;
                s.last_down = e;
                if (s.keyboard_navigation) s.dirty = true;
                s.keyboard_navigation = false;
                s.tooltip_dismissed = true;
                s.update_hover(*this, true);
                Node* target = s.hit_test(e.position);
                auto path = target ? s.path_to(target) : std::vector<Node*>{};
                // A press on a scrollbar thumb belongs to the scrollbar, not to the
                // elements below it.
                if (start_thumb_drag(path, e, s)) {
                    s.active.clear();
                    s.pressed_key.clear();
                    s.dirty = true;
                    return;
                }
                s.active.clear();
                for (Node* n : path) s.active.insert(n->key);
                s.pressed_key = target ? target->key : std::string{};
                // A control that is only a tab stop is focused by Tab, not by a press.
                for (Node* n : path) {
                    if (n->focus_handle && !n->focus_handle->is_keyed()) {
                        s.focused = n->focus_handle;
                        break;
                    }
                }
                s.dirty = true;
                walk.run(index_of<E>(), ListenerKind::MouseDown, &e, path, e.button);
                std::unordered_set<Node*> on_path(path.begin(), path.end());
                auto order = s.paint_order;
                for (Node* n : order) {
                    if (on_path.contains(n) || !has_listener(*n, ListenerKind::MouseDownOut)) continue;
                    bool stopped = false;
                    run_listeners(*n, ListenerKind::MouseDownOut, DispatchPhase::Bubble, &e, std::nullopt, *this, stopped);
                }
            } else if constexpr (std::is_same_v<E, MouseUpEvent>) {
                s.pointer = e.position;
                s.modifiers = e.modifiers;
                Node* target = s.hit_test(e.position);
                auto path = target ? s.path_to(target) : std::vector<Node*>{};
                walk.run(index_of<E>(), ListenerKind::MouseUp, &e, path, e.button);
                // A click goes to the elements under both the press and the release.
                if (s.pressed == e.button && e.button == MouseButton::Left) {
                    ClickEvent click{s.last_down, e, false};
                    bool stopped = false;
                    for (Node* n : path) {
                        if (stopped) break;
                        if (!s.active.contains(n->key)) continue;
                        run_listeners(*n, ListenerKind::Click, DispatchPhase::Bubble, &click, std::nullopt, *this, stopped);
                    }
                }
                s.pressed.reset();
                s.thumb_drag.reset();
                s.active.clear();
                s.pressed_key.clear();
                s.dirty = true;
            } else if constexpr (std::is_same_v<E, MouseMoveEvent>) {
                s.pointer = e.position;
                s.pointer_inside = true;
                s.modifiers = e.modifiers;
                s.update_hover(*this, true);
                if (s.thumb_drag) {
                    follow_thumb(e.position, s);
                    return;
                }
                Node* target = s.hit_test(e.position);
                auto path = target ? s.path_to(target) : std::vector<Node*>{};
                walk.run(index_of<E>(), ListenerKind::MouseMove, &e, path);
                if (s.pressed && !s.pressed_key.empty()) {
                    for (Node* n = s.find_key(s.pressed_key); n; n = n->parent) {
                        bool stopped = false;
                        run_listeners(*n, ListenerKind::DragMove, DispatchPhase::Bubble, &e, std::nullopt, *this, stopped);
                        if (stopped) break;
                    }
                }
            } else if constexpr (std::is_same_v<E, MouseExitEvent>) {
                s.pointer_inside = false;
                s.pointer = {-1, -1};
                s.update_hover(*this, true);
                walk.window_listeners(index_of<E>(), &e, DispatchPhase::Bubble);
            } else if constexpr (std::is_same_v<E, ScrollWheelEvent>) {
                s.modifiers = e.modifiers;
                Node* target = s.hit_test(e.position);
                auto path = target ? s.path_to(target) : std::vector<Node*>{};
                walk.run(index_of<E>(), ListenerKind::ScrollWheel, &e, path);
                if (!walk.stopped) {
                    scroll_by(path, e.delta, e.unit, e.modifiers.shift, s);
                }
            } else if constexpr (std::is_same_v<E, KeyDownEvent> || std::is_same_v<E, KeyUpEvent> ||
                                 std::is_same_v<E, TextInputEvent>) {
                if constexpr (!std::is_same_v<E, TextInputEvent>) s.modifiers = e.modifiers;
                Node* target = s.focused_node();
                if (!target && s.root) target = &s.root->node();
                auto path = target ? s.path_to(target) : std::vector<Node*>{};
                ListenerKind kind = std::is_same_v<E, KeyDownEvent> ? ListenerKind::KeyDown
                                    : std::is_same_v<E, KeyUpEvent> ? ListenerKind::KeyUp
                                                                    : ListenerKind::TextInput;
                walk.run(index_of<E>(), kind, &e, path);
                if constexpr (std::is_same_v<E, KeyDownEvent>) {
                    if (!walk.stopped && e.key == "tab") {
                        if (e.modifiers.shift) focus_previous();
                        else focus_next();
                        set_keyboard_navigation(true);
                    } else if (!walk.stopped && (e.key == "enter" || e.key == "space") && s.focused_node()) {
                        Node* focused = s.focused_node();
                        ClickEvent click{};
                        click.from_keyboard = true;
                        // A control that acts on the press of the pointer hears a press
                        // of its middle (not a field, where a press places the caret).
                        bool press = !has_listener(*focused, ListenerKind::Click) && has_listener(*focused, ListenerKind::MouseDown) &&
                                     focused->style.cursor == Cursor::PointingHand;
                        MouseDownEvent down{MouseButton::Left, center(focused->bounds), e.modifiers, 1};
                        bool stopped = false;
                        for (Node* n : s.path_to(focused)) {
                            if (stopped) break;
                            if (press) {
                                run_listeners(*n, ListenerKind::MouseDown, DispatchPhase::Bubble, &down, MouseButton::Left, *this, stopped);
                            } else {
                                run_listeners(*n, ListenerKind::Click, DispatchPhase::Bubble, &click, std::nullopt, *this, stopped);
                            }
                        }
                    }
                }
            } else if constexpr (std::is_same_v<E, FileDragEvent>) {
                Node* target = s.hit_test(e.position);
                std::unordered_set<std::string> over;
                if (target) {
                    for (Node* n : s.path_to(target)) over.insert(n->key);
                }
                if (over != s.drag_over) s.dirty = true;
                s.drag_over = std::move(over);
                walk.window_listeners(index_of<E>(), &e, DispatchPhase::Bubble);
            } else if constexpr (std::is_same_v<E, FileDropEvent>) {
                Node* target = s.hit_test(e.position);
                auto path = target ? s.path_to(target) : std::vector<Node*>{};
                walk.run(index_of<E>(), ListenerKind::FileDrop, &e, path);
                s.drag_over.clear();
                s.dirty = true;
            } else if constexpr (std::is_same_v<E, FileDragExitEvent>) {
                s.drag_over.clear();
                s.dirty = true;
                walk.window_listeners(index_of<E>(), &e, DispatchPhase::Bubble);
            }
        },
        event);
    s.stop = outer_stop;
}

// ---- Focus and tab order ----

void Window::focus(FocusHandle const& handle) {
    if (m->focused != handle) m->dirty = true;
    m->focused = handle;
}

void Window::blur() {
    if (m->focused) m->dirty = true;
    m->focused.reset();
}

std::optional<FocusHandle> Window::focused() const { return m->focused; }

namespace {

// How far a box along one axis of a scrolling view moves for the box to show with
// `margin` around it (the focus ring's room): nothing while it shows, else the least
// that brings it in, its start first when it is longer than the view.
float into_view(float start, float end, float view_start, float view_end, float margin) {
    margin = std::min(margin, std::max(0.0f, (view_end - view_start - (end - start)) / 2));
    if (end - start > view_end - view_start - 2 * margin || start < view_start + margin) return view_start + margin - start;
    if (end > view_end - margin) return view_end - margin - end;
    return 0;
}

}  // namespace

// Every scrolling box around `target`, innermost first, scrolls as little as it takes
// for the target to show inside it: the box inside it has already moved the target
// into its own view, so each box around brings in where the target now stands.
void Window::State::scroll_into_view(Node& target) {
    constexpr float k_ring_room = 8;
    Bounds box = target.bounds;
    for (Node* n = target.parent; n; n = n->parent) {
        if (n->kind == NodeKind::Overlay) break;  // an overlay stands where it is put, not in the boxes around it
        Style const& s = n->resolved();
        bool x = s.overflow_x == Overflow::Scroll, y = s.overflow_y == Overflow::Scroll;
        if ((!x && !y) || (!n->scroll_handle && !n->has_id_path)) continue;
        Point max{std::max(0.0f, n->content_size.width + s.border_widths.right - n->size.width),
                  std::max(0.0f, n->content_size.height + s.border_widths.bottom - n->size.height)};
        // The offset the box was placed at, which the target's bounds stand at.
        Point placed = n->scroll_handle ? n->scroll_handle->placed_offset() : scroll_offset_of(*n);
        Bounds view{{n->bounds.origin.x + s.border_widths.left, n->bounds.origin.y + s.border_widths.top},
                    {n->size.width - s.border_widths.left - s.border_widths.right,
                     n->size.height - s.border_widths.top - s.border_widths.bottom}};
        Point moved{};
        if (x) {
            float by = into_view(box.origin.x, box.origin.x + box.size.width, view.origin.x,
                                 view.origin.x + view.size.width, k_ring_room);
            moved.x = std::clamp(placed.x + by, -max.x, 0.0f) - placed.x;
        }
        if (y) {
            float by = into_view(box.origin.y, box.origin.y + box.size.height, view.origin.y,
                                 view.origin.y + view.size.height, k_ring_room);
            moved.y = std::clamp(placed.y + by, -max.y, 0.0f) - placed.y;
        }
        if (moved.x == 0 && moved.y == 0) continue;
        set_scroll_offset(*n, {placed.x + moved.x, placed.y + moved.y});
        dirty = true;
        box.origin.x += moved.x;
        box.origin.y += moved.y;
    }
}

void Window::focus_next() {
    auto const& order = m->tab_order;
    if (order.empty()) return;
    std::size_t next = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i].handle == m->focused) {
            next = (i + 1) % order.size();
            break;
        }
    }
    focus(order[next].handle);
    if (order[next].node) m->scroll_into_view(*order[next].node);
}

void Window::focus_previous() {
    auto const& order = m->tab_order;
    if (order.empty()) return;
    std::size_t previous = order.size() - 1;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i].handle == m->focused) {
            previous = (i + order.size() - 1) % order.size();
            break;
        }
    }
    focus(order[previous].handle);
    if (order[previous].node) m->scroll_into_view(*order[previous].node);
}

FocusHandle FocusHandle::make() {
    static std::atomic<std::uint64_t> next{0};
    return FocusHandle(++next);
}

FocusHandle FocusHandle::keyed(std::string_view key) {
    // Made handles count up from 1, so the top bit keeps the two kinds apart.
    return FocusHandle(std::hash<std::string_view>{}(key) | (std::uint64_t(1) << 63));
}

void FocusHandle::focus(Window& window) const { window.focus(*this); }
bool FocusHandle::is_focused(Window const& window) const { return window.focused() == *this; }

}  // namespace varneth::ui
