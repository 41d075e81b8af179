// Sections: construction and accessors; expanding the tree (ids, animations, deferred
// children, inherited text); placing boxes in the window (relative offsets,
// scrolling, overlays); state variants; painting; queries.
#include "ui/window.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <span>

#include "ui/layout.hpp"
#include "ui/painter.hpp"
#include "ui/window_state.hpp"

namespace varneth::ui {

using detail::Node;
using detail::NodeKind;

// ---- Construction and accessors ----

Window::Window(WindowOptions options) : m(std::make_unique<State>()) {
    m->options = std::move(options);
}
Window::~Window() = default;

DisplayList const& Window::display_list() const { return m->list; }
TimePoint Window::now() const { return m->options.clock->now(); }
void Window::first_frame_shown(TimePoint at) {
    if (!m->first_shown_at) m->first_shown_at = at;
}
std::optional<TimePoint> Window::first_shown_at() const { return m->first_shown_at; }
void Window::refresh() { m->dirty = true; }
void Window::on_next_frame(std::function<void(Window&)> callback) { m->next_frame.push_back(std::move(callback)); }
bool Window::is_animating() const { return m->animating; }
std::uint64_t Window::repainted_frames() const { return m->repaints; }
void Window::set_reduced_motion(bool reduced) { m->reduced_motion = reduced; }
bool Window::reduced_motion() const { return m->reduced_motion; }
void Window::set_active(bool active) { m->window_active = active; }
bool Window::active() const { return m->window_active; }
void Window::release_image(std::uint64_t id) { m->released_images.push_back(id); }

std::uint64_t next_image_id() {
    static std::atomic<std::uint64_t> s_next{std::uint64_t(1) << 48};
    return s_next.fetch_add(1, std::memory_order_relaxed);
}
Point Window::pointer_position() const { return m->pointer; }
Modifiers Window::modifiers() const { return m->modifiers; }
std::optional<MouseButton> Window::pressed_button() const { return m->pressed; }
std::optional<Cursor> Window::cursor() const { return m->cursor; }
Size Window::viewport() const { return m->options.viewport; }
TextStyle Window::canvas_text_style() const { return m->canvas_text ? *m->canvas_text : TextStyle{}; }
void Window::request_text_input(Bounds caret) { m->text_input_area = caret; }
std::optional<Bounds> Window::text_input_area() const { return m->text_input_area; }
float Window::rem_size() const { return m->options.rem_size; }
TextSystem& Window::text_system() const { return *m->options.text_system; }
bool Window::keyboard_navigation() const { return m->keyboard_navigation; }
void Window::set_keyboard_navigation(bool on) {
    if (m->keyboard_navigation != on) m->dirty = true;
    m->keyboard_navigation = on;
}

void Window::set_focus_ring(StyleFn ring) { m->focus_ring = std::move(ring); }

float Window::scale_factor() const { return m->options.scale_factor; }

void Window::resize(Size viewport, float scale_factor) {
    m->options.viewport = viewport;
    m->options.scale_factor = scale_factor;
    m->dirty = true;
}

void Window::listen_window(std::size_t event_index, std::function<void(void const*, DispatchPhase, Window&)> listener) {
    m->listeners.push_back({event_index, std::move(listener)});
}

std::optional<TimePoint> Window::next_deadline() const {
    if (m->tooltip_key.empty() || m->tooltip || m->tooltip_dismissed) return std::nullopt;
    return m->tooltip_since + m->options.tooltip_delay;
}

bool Window::needs_frame() const {
    if (m->dirty || m->animating || !m->next_frame.empty()) return true;
    if (std::any_of(m->repainted.begin(), m->repainted.end(), [](auto const& c) { return c.handle.asked(); })) return true;
    auto deadline = next_deadline();
    return deadline && now() >= *deadline;
}

namespace {

// ---- Expanding the tree ----

struct Expansion {
    Window& window;
    Window::State& state;
    TimePoint now;
    // Id paths given so far, to the element holding each (views of its `key`).
    std::unordered_map<std::string_view, Node*>& keys;
    // What makes a kept child's subtree unfit to take over next frame: animations,
    // overlays and deferred children expanded, and id paths given a suffix.
    std::size_t made_each_frame = 0;
    // Elements with a style for a state, and with a hook after layout, so far.
    std::size_t varying = 0;
    std::size_t hooked = 0;
    std::size_t unplain = 0;  // and elements that are not plain (see `KeptPlain`)
    int building_kept = 0;    // kept children being built around the element expanded
    std::vector<std::string_view> given;  // scratch for the paths a kept subtree takes back
    // Where the last frame's tree holds the placeholders of rows taken over, to be used
    // again before that tree is dropped.
    std::vector<Element*> placeholders;
    // The last parents whose inherited text `take_over` compared, and what it found:
    // the rows of one list are all taken over under the same two.
    Node const* text_parent = nullptr;
    Node const* text_was = nullptr;
    bool text_same = false;
};

void inherit_text(Node& n, Node const* parent, Window::State const& state) {
    if (parent) {
        n.text_style = parent->text_style;
        n.text_color = parent->text_color;
        n.line_height = parent->line_height;
        n.letter_spacing = parent->letter_spacing;
    } else {
        n.text_style = TextStyle{};
        n.text_color = state.options.text_color;
        n.line_height = LineHeight{};
        n.letter_spacing = 0;
    }
    TextRefinement const& t = n.style.text;
    TextStyle& s = n.text_style;
    if (t.family) s.family = *t.family;
    if (t.size) {
        switch (t.size->unit) {
            case Length::Unit::Px: s.size = t.size->value; break;
            case Length::Unit::Rem: s.size = t.size->value * state.options.rem_size; break;
            case Length::Unit::Percent: s.size = s.size * t.size->value / 100; break;
            case Length::Unit::Auto: break;
        }
    }
    if (t.line_height) n.line_height = *t.line_height;
    if (t.weight) s.weight = *t.weight;
    if (t.italic) s.italic = *t.italic;
    if (t.letter_spacing) n.letter_spacing = *t.letter_spacing;
    if (t.color) n.text_color = *t.color;
    if (t.align) s.align = *t.align;
    if (t.underline) s.underline = *t.underline;
    if (t.wrap) s.wrap = *t.wrap;
    if (t.ellipsis) s.ellipsis = *t.ellipsis;
    if (t.line_clamp) s.line_clamp = *t.line_clamp;
    s.line_height = n.line_height.unit == LineHeight::Unit::Px ? n.line_height.value : n.line_height.value * s.size;
    // Lines are aligned by the element layer within the element's own width.
    s.align = TextAlign::Left;
}

std::string join(std::string const& parent, std::string const& part) {
    return parent.empty() ? part : parent + "/" + part;
}

// The element at `index` that `at` accepts, else the nearest one on either side,
// the earlier first at each distance.
template <class Match>
Element* nearest_match(std::size_t count, std::size_t index, Match const& at) {
    if (index < count) {
        if (Element* found = at(index)) return found;
    }
    for (std::size_t d = 1; d <= index || index + d < count; ++d) {
        if (index >= d && index - d < count) {
            if (Element* found = at(index - d)) return found;
        }
        if (index + d < count) {
            if (Element* found = at(index + d)) return found;
        }
    }
    return nullptr;
}

// The last frame's element on `key` among the children of the element that matched
// the parent: most often at the same index, else near it when rows were inserted or
// removed above.
Element* previous_element_on(std::span<Element> old_siblings, std::size_t index, std::string_view key) {
    std::size_t count = old_siblings.size();
    if (count == 0) return nullptr;
    auto at = [&](std::size_t i) -> Element* {
        return old_siblings[i].node().key == key ? &old_siblings[i] : nullptr;
    };
    return nearest_match(count, index, at);
}

// The last frame's element keyed by `item` among the children of the element that
// matched the parent, as `previous_element_on` finds it by its path "parent/[=item]":
// that path is an element's exactly when it has no id and stands for that item (a
// placeholder in the last frame's tree has no path at all).
Element* previous_item_on(std::span<Element> old_siblings, std::size_t index, std::size_t item) {
    std::size_t count = old_siblings.size();
    auto at = [&](std::size_t i) -> Element* {
        Node const& old = old_siblings[i].node();
        return old.item == item && !old.has_id_path && old.kind != NodeKind::Deferred ? &old_siblings[i] : nullptr;
    };
    return nearest_match(count, index, at);
}

Node* previous_on(std::span<Element> old_siblings, std::size_t index, std::string const& key) {
    Element* found = previous_element_on(old_siblings, index, key);
    return found ? &found->node() : nullptr;
}

// What expanding one element found: the last frame's element on its path, and whether
// everything the layout reads in its subtree is as it was there.
struct Expanded {
    Node* previous = nullptr;
    bool unchanged = false;
};

// Whether `key` is the id path an element with `id` gets under `id_path` when no other
// element holds it: "id_path/name#number".
bool is_path_of(std::string_view key, std::string_view id_path, ElementId const& id) {
    if (!id_path.empty()) {
        if (key.size() <= id_path.size() || key.substr(0, id_path.size()) != id_path || key[id_path.size()] != '/') {
            return false;
        }
        key.remove_prefix(id_path.size() + 1);
    }
    if (key.substr(0, id.name.size()) != id.name) return false;
    key.remove_prefix(id.name.size());
    if (!id.number) return key.empty();
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, *id.number).ptr;
    return key.size() == std::size_t(end - digits) + 1 && key[0] == '#' &&
           key.substr(1) == std::string_view(digits, std::size_t(end - digits));
}

// Gives the last frame's subtree under `n` its id paths again, when each is what it
// would be under `id_path` and none is taken this frame yet; `given` collects them, to
// be taken back when one is not. Its pointer states start from nothing on the way, as
// a new element's do (a subtree refused is dropped with the last frame's tree).
bool give_paths(Node& n, std::string_view id_path, Expansion& x, std::vector<std::string_view>& given) {
    n.hovered = false;
    n.varied.reset();
    n.in_overlay = false;
    std::string_view inner = id_path;
    if (n.has_id_path) {
        if (!is_path_of(n.key, id_path, *n.id) || !x.keys.emplace(n.key, &n).second) return false;
        given.push_back(n.key);
        inner = n.key;
    }
    for (auto& child : n.children) {
        if (!give_paths(child.node(), inner, x, given)) return false;
    }
    return true;
}

void list_ids(Node& n, int above, std::vector<std::pair<Node*, int>>& out) {
    if (n.has_id_path) {
        out.emplace_back(&n, above);
        above = static_cast<int>(out.size()) - 1;
    }
    for (auto& child : n.children) list_ids(child.node(), above, out);
}

// `give_paths` for a plain subtree whose pointer states are all clear already (nothing
// is hovered, and nothing in it is in an overlay): only its elements with ids are seen.
bool give_listed_paths(Node& n, std::string_view id_path, Expansion& x, std::vector<std::string_view>& given) {
    detail::KeptPlain& kept = *n.plain;
    if (!kept.ids_listed) {
        list_ids(n, -1, kept.ids);
        kept.ids_listed = true;
    }
    for (auto const& [node, above] : kept.ids) {
        std::string_view inner = above < 0 ? id_path : std::string_view(kept.ids[std::size_t(above)].first->key);
        if (!is_path_of(node->key, inner, *node->id) || !x.keys.emplace(node->key, node).second) return false;
        given.push_back(node->key);
    }
    return true;
}

// Takes a kept child's last subtree over, when it can stand for this frame's: built
// under the same version, holding nothing made each frame, under text inherited as it
// was then, and with its id paths as they were. Text colours are left out: they are
// resolved again after the pointer is found, from the parent's colour then.
bool take_over(Node const& placeholder, Node& old, Node* parent, std::string const& parent_id_path, Expansion& x) {
    if (old.version != placeholder.version || !old.reusable || !parent || !old.parent) return false;
    Node const& was = *old.parent;
    if (x.text_parent != parent || x.text_was != &was) {
        x.text_parent = parent;
        x.text_was = &was;
        x.text_same = parent->text_style == was.text_style && parent->line_height == was.line_height &&
                      parent->letter_spacing == was.letter_spacing;
    }
    if (!x.text_same) return false;
    x.given.clear();
    bool clear = old.plain && x.state.hovered.empty() && !old.in_overlay;
    if (!(clear ? give_listed_paths(old, parent_id_path, x, x.given) : give_paths(old, parent_id_path, x, x.given))) {
        for (auto key : x.given) x.keys.erase(key);
        return false;
    }
    old.parent = parent;
    x.varying += old.kept_varies;
    x.hooked += old.kept_hooks;
    x.unplain += !old.plain;
    if (old.plain) old.plain->placed = false;
    return true;
}

// A tab stop wears the window's focus ring while its focus shows, whatever its own styles.
bool varies(Node const& n) {
    return !n.hover.empty() || !n.group_hover.empty() || !n.active.empty() || !n.focus.empty() ||
           !n.focus_visible.empty() || !n.drag_over.empty() || n.tab_index;
}

// A control the pointer reaches: it has an id, shows the pointing hand or takes the
// focus (a text field), and hears a click or a press. One dragged along (a slider) is
// not pressed in its middle by a key.
bool looks_clickable(Node const& n) {
    if (n.style.cursor != Cursor::PointingHand && !n.focus_handle) return false;
    if (n.style.pointer_transparent) return false;
    auto dragged = [](detail::Listener const& l) { return l.kind == detail::ListenerKind::DragMove; };
    if (std::any_of(n.listeners.begin(), n.listeners.end(), dragged)) return false;
    return std::any_of(n.listeners.begin(), n.listeners.end(), [](detail::Listener const& l) {
        return l.kind == detail::ListenerKind::Click ||
               (l.kind == detail::ListenerKind::MouseDown && l.button.value_or(MouseButton::Left) == MouseButton::Left);
    });
}

bool has_hook(Node const& n) {
    return n.on_layout || n.on_children_layout || (n.kind == NodeKind::Canvas && n.prepaint);
}

bool is_plain(Node const& n) {
    Style const& s = n.style;
    bool kind = n.kind == NodeKind::Container || n.kind == NodeKind::Text || n.kind == NodeKind::Icon ||
                n.kind == NodeKind::Image;
    return kind && !varies(n) && !n.tab_index && !n.focus_trap && !n.scroll_handle && !n.scrollbar && s.display != Display::None &&
           !s.invisible && s.opacity >= 1 && s.overflow_x == Overflow::Visible && s.overflow_y == Overflow::Visible &&
           (s.position != Position::Relative || (s.inset.left.is_auto() && s.inset.right.is_auto() &&
                                                 s.inset.top.is_auto() && s.inset.bottom.is_auto())) &&
           s.shadows.empty();
}

Expanded expand(Element& element, Node* parent, std::string const& parent_id_path, std::string const& parent_key,
                std::size_t index, std::span<Element> old_siblings, Expansion& x) {
    Node* n = &element.node();
    std::uint64_t kept_version = 0;
    std::size_t made_before = x.made_each_frame;
    std::size_t varying_before = x.varying, hooked_before = x.hooked, unplain_before = x.unplain;
    while (n->kind == NodeKind::Deferred || n->kind == NodeKind::Animated) {
        if (n->kind == NodeKind::Deferred) {
            if (n->version != 0 && kept_version == 0) {
                // The last frame's child in this place, taken over whole when it fits.
                Element* found = nullptr;
                if (n->item) {
                    found = previous_item_on(old_siblings, index, *n->item);
                } else if (index < old_siblings.size()) {
                    found = &old_siblings[index];
                }
                if (found && take_over(*n, found->node(), parent, parent_id_path, x)) {
                    std::swap(element, *found);
                    if (found->node().recyclable) x.placeholders.push_back(found);
                    return {&found->node(), true};
                }
                kept_version = n->version;
                ++x.building_kept;
            } else {
                ++x.made_each_frame;
            }
            auto render = std::move(n->render);
            element = render(x.window);
        } else {
            ++x.made_each_frame;
            auto slot = std::move(n->animation);
            std::string key = join(parent_id_path, slot->id.to_string());
            auto [it, inserted] = x.state.animation_starts.try_emplace(key, x.now);
            x.state.touched_animations.insert(key);
            AnimationProgress progress{1, false};
            if (!x.state.reduced_motion) progress = animation_progress(slot->animation, x.now - it->second);
            if (progress.running) x.state.animating = true;
            Element produced = slot->animator(std::move(*slot->element), progress.value);
            if (!produced.element_id()) produced.id(slot->id);
            element = std::move(produced);
        }
        n = &element.node();
    }
    n->parent = parent;
    if (x.building_kept > 0) {
        x.varying += varies(*n);
        x.hooked += has_hook(*n);
        x.unplain += !is_plain(*n);
    }
    std::string const* id_path = &parent_id_path;
    if (n->id) {
        std::string path;
        path.reserve(parent_id_path.size() + n->id->name.size() + 22);
        path += parent_id_path;
        if (!parent_id_path.empty()) path += '/';
        path += n->id->name;
        if (n->id->number) {
            path += '#';
            path += std::to_string(*n->id->number);
        }
        // Elements under different parents without ids may still meet on one path; the
        // later ones get a suffix so that their states stay apart. Siblings never may.
        auto holder = x.keys.find(path);
        for (int suffix = 2; holder != x.keys.end(); ++suffix) {
            ++x.made_each_frame;
            if (holder->second->parent == parent) {
#ifndef NDEBUG
                std::fprintf(stderr, "two sibling elements share the id path %s\n", path.c_str());
                std::abort();
#endif
            }
            std::string key = fmt::format("{}~{}", path, suffix);
            holder = x.keys.find(key);
            if (holder == x.keys.end()) path = std::move(key);
        }
        n->key = std::move(path);
        x.keys.emplace(n->key, n);
        n->has_id_path = true;
        id_path = &n->key;
        if (!n->tab_index && !n->no_tab_stop && looks_clickable(*n)) n->tab_index = 0;
        if (n->tab_index && !n->focus_handle) n->focus_handle = FocusHandle::keyed(n->key);
    } else {
        n->key.reserve(parent_key.size() + 24);  // one allocation for the whole key
        n->key = parent_key;
        n->key += n->item ? "/[=" : "/[";
        n->key += std::to_string(n->item.value_or(index));
        n->key += ']';
    }
    Node* previous = previous_on(old_siblings, index, n->key);
    inherit_text(*n, parent, x.state);
    if (n->kind == NodeKind::Overlay) {
        x.state.overlays.push_back(n);
        ++x.made_each_frame;
    }
    std::span<Element> old_children;
    if (previous) old_children = previous->children;
    bool children_unchanged = previous && old_children.size() == n->children.size();
    for (std::size_t i = 0; i < n->children.size(); ++i) {
        Expanded child = expand(n->children[i], n, *id_path, n->key, i, old_children, x);
        children_unchanged = children_unchanged && child.unchanged && child.previous == &old_children[i].node();
    }
    if (kept_version != 0) {
        --x.building_kept;
        n->version = kept_version;
        n->reusable = x.made_each_frame == made_before;
        n->kept_varies = x.varying != varying_before;
        n->kept_hooks = x.hooked != hooked_before;
        if (x.unplain == unplain_before) {
            n->plain = std::make_unique<detail::KeptPlain>();
        } else {
            n->plain.reset();
        }
    }
    return {previous, detail::prepare_layout(*n, previous, children_unchanged)};
}

// ---- State variants ----

bool group_hovered(Node const& n, std::string const& group) {
    for (Node const* p = &n; p; p = p->parent) {
        if (p->group && *p->group == group) return p->hovered;
    }
    return false;
}

// Whether the element wears the focus ring this frame: it holds the focus after a Tab
// press and has a ring, its own `focus_visible` style or the window's.
bool wears_ring(Node const& n, Window::State const& state) {
    bool has_focus = n.focus_handle && state.focused == n.focus_handle;
    bool ring = !n.focus_visible.empty() || (n.tab_index && state.focus_ring);
    return ring && has_focus && state.keyboard_navigation;
}

// Returns whether any element of the subtree is in a state that changes its style.
bool resolve_styles(Node& n, Window::State const& state) {
    // A kept subtree without a style for any state is in none that changes it: only its
    // colours follow the parent's, as below.
    if (n.version != 0 && !n.kept_varies) {
        n.varied.reset();
        Rgba was = n.text_color;
        n.text_color = n.style.text.color ? *n.style.text.color : (n.parent ? n.parent->text_color : state.options.text_color);
        if (n.text_color == was) return false;
        bool any = false;
        for (auto& child : n.children) any = resolve_styles(child.node(), state) || any;
        return any;
    }
    // Most elements are in no state that changes them; they paint their base style as
    // it is, and only the others get a copy to change.
    bool hovered = n.hovered && !n.hover.empty();
    bool grouped = false;
    for (auto const& variant : n.group_hover) grouped = grouped || group_hovered(n, variant.group);
    bool active = !n.active.empty() && state.active.contains(n.key);
    bool has_focus = n.focus_handle && state.focused == n.focus_handle;
    bool focused = !n.focus.empty() && has_focus;
    bool ring = n.focus_visible.empty() && n.tab_index && state.focus_ring;
    bool focus_visible = wears_ring(n, state);
    bool dragged = !n.drag_over.empty() && state.drag_over.contains(n.key);
    if (hovered || grouped || active || focused || focus_visible || dragged) {
        if (n.varied) {
            *n.varied = n.style;
        } else {
            n.varied = std::make_unique<Style>(n.style);
        }
        Style& varied = *n.varied;
        if (hovered) {
            for (auto const& fn : n.hover) fn(varied);
        }
        for (auto const& variant : n.group_hover) {
            if (group_hovered(n, variant.group)) variant.fn(varied);
        }
        if (active) {
            for (auto const& fn : n.active) fn(varied);
        }
        if (focused) {
            for (auto const& fn : n.focus) fn(varied);
        }
        if (focus_visible) {
            for (auto const& fn : n.focus_visible) fn(varied);
            if (ring) state.focus_ring(varied);
        }
        if (dragged) {
            for (auto const& fn : n.drag_over) fn(varied);
        }
    } else {
        n.varied.reset();
    }
    Style const& resolved = n.resolved();
    Rgba was = n.text_color;
    n.text_color = resolved.text.color ? *resolved.text.color : (n.parent ? n.parent->text_color : state.options.text_color);
    // A kept subtree in no state keeps the colours it was given under the same colour.
    if (n.version != 0 && !n.kept_varies && n.text_color == was) return false;
    bool any = n.varied != nullptr;
    for (auto& child : n.children) any = resolve_styles(child.node(), state) || any;
    return any;
}

// ---- Placing boxes in the window ----

struct Placement {
    Window::State& state;
    Window& window;
    float rem;
};

float resolve_inset(Length length, float base, float rem) {
    switch (length.unit) {
        case Length::Unit::Px: return length.value;
        case Length::Unit::Rem: return length.value * rem;
        case Length::Unit::Percent: return base * length.value / 100;
        case Length::Unit::Auto: return 0;
    }
    return 0;
}

// Inlined: it runs for every element placed, most of them in kept rows.
[[gnu::always_inline]] inline Bounds intersect(Bounds a, Bounds b) {
    float x0 = std::max(a.origin.x, b.origin.x), y0 = std::max(a.origin.y, b.origin.y);
    float x1 = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width);
    float y1 = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height);
    return {{x0, y0}, {std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)}};
}

bool scrolls(Style const& s) { return s.overflow_x == Overflow::Scroll || s.overflow_y == Overflow::Scroll; }

Bounds child_clip_of(Node const& n, Bounds clip) {
    Style const& s = n.resolved();
    if (s.overflow_x == Overflow::Visible && s.overflow_y == Overflow::Visible) return clip;
    constexpr float kFar = 1e7f;
    Bounds box = n.bounds;
    Bounds limit{{-kFar, -kFar}, {2 * kFar, 2 * kFar}};
    if (s.overflow_x != Overflow::Visible) {
        limit.origin.x = box.origin.x + s.border_widths.left;
        limit.size.width = std::max(0.0f, box.size.width - s.border_widths.left - s.border_widths.right);
    }
    if (s.overflow_y != Overflow::Visible) {
        limit.origin.y = box.origin.y + s.border_widths.top;
        limit.size.height = std::max(0.0f, box.size.height - s.border_widths.top - s.border_widths.bottom);
    }
    return intersect(clip, limit);
}

void place(Node& n, Point parent_origin, Size parent_inner, Bounds clip, Placement& p);

// A thumb is a thin pill inset from the far edge of the box; its length is the visible
// share of the content (never shorter than kThumbMinLength), and it travels along the
// track as the offset goes from 0 to −max.
constexpr float kThumbThickness = 6;
constexpr float kThumbMargin = 2;
constexpr float kThumbMinLength = 20;

void place_thumbs(Node& n, Point max, Point offset) {
    Style const& s = n.resolved();
    Bounds inner{{n.bounds.origin.x + s.border_widths.left, n.bounds.origin.y + s.border_widths.top},
                 {std::max(0.0f, n.size.width - s.border_widths.left - s.border_widths.right),
                  std::max(0.0f, n.size.height - s.border_widths.top - s.border_widths.bottom)}};
    float views[2] = {inner.size.width, inner.size.height};
    float maxes[2] = {max.x, max.y};
    float offsets[2] = {offset.x, offset.y};
    for (int axis = 0; axis < 2; ++axis) {
        n.thumbs[axis] = {};
        n.thumb_travel[axis] = 0;
        if (maxes[axis] <= 0) continue;
        float track = views[axis] - 2 * kThumbMargin;
        float length = std::min(track, std::max(kThumbMinLength, track * views[axis] / (views[axis] + maxes[axis])));
        if (track <= 0 || length <= 0) continue;
        float travel = track - length;
        float along = kThumbMargin + travel * std::clamp(-offsets[axis] / maxes[axis], 0.0f, 1.0f);
        n.thumb_travel[axis] = travel;
        if (axis == 1) {
            n.thumbs[1] = {{inner.origin.x + inner.size.width - kThumbMargin - kThumbThickness, inner.origin.y + along},
                           {kThumbThickness, length}};
        } else {
            n.thumbs[0] = {{inner.origin.x + along, inner.origin.y + inner.size.height - kThumbMargin - kThumbThickness},
                           {length, kThumbThickness}};
        }
    }
}

void place_children(Node& n, Bounds clip, Placement& p) {
    Style const& s = n.resolved();
    Point scroll{};
    detail::ScrollState* handle_state = n.scroll_handle ? &n.scroll_handle->state() : nullptr;
    if (scrolls(s)) {
        Point max{std::max(0.0f, n.content_size.width + s.border_widths.right - n.size.width),
                  std::max(0.0f, n.content_size.height + s.border_widths.bottom - n.size.height)};
        if (s.overflow_x != Overflow::Scroll) max.x = 0;
        if (s.overflow_y != Overflow::Scroll) max.y = 0;
        Point offset{};
        if (handle_state && handle_state->glide) {
            bool moving = false;
            offset = detail::offset_at(*handle_state, p.window.now(), &moving);
            if (p.state.reduced_motion || !moving) {
                offset = handle_state->glide->to;
                handle_state->glide.reset();
            } else {
                p.state.animating = true;
            }
        } else if (handle_state) {
            offset = handle_state->offset;
        } else if (n.has_id_path) {
            offset = p.state.scroll_offsets[n.key];
            p.state.touched_scrolls.insert(n.key);
        }
        if (handle_state && handle_state->scroll_to_end) {
            offset.y = -max.y;
            handle_state->scroll_to_end = false;
            handle_state->glide.reset();
        }
        if (handle_state && handle_state->scroll_to_child) {
            std::size_t index = *handle_state->scroll_to_child;
            handle_state->scroll_to_child.reset();
            handle_state->glide.reset();
            // The child's top comes to the view's top, as far as the container scrolls:
            // what the caller leads to starts where the eye starts reading.
            if (index < n.children.size()) offset.y = -(n.children[index].node().position.y - s.border_widths.top);
        }
        offset.x = std::clamp(offset.x, -max.x, 0.0f);
        offset.y = std::clamp(offset.y, -max.y, 0.0f);
        if (handle_state) {
            handle_state->offset = offset;
            handle_state->max_offset = max;
            handle_state->bounds = n.bounds;
        } else if (n.has_id_path) {
            p.state.scroll_offsets[n.key] = offset;
        }
        scroll = offset;
        if (n.scrollbar) place_thumbs(n, max, offset);
    }
    Bounds inner_clip = child_clip_of(n, clip);
    Size inner{std::max(0.0f, n.size.width - s.border_widths.left - s.border_widths.right),
               std::max(0.0f, n.size.height - s.border_widths.top - s.border_widths.bottom)};
    Point origin{n.bounds.origin.x + scroll.x, n.bounds.origin.y + scroll.y};
    for (auto& child : n.children) place(child.node(), origin, inner, inner_clip, p);
    if (handle_state) {
        handle_state->child_bounds.clear();
        for (auto& child : n.children) handle_state->child_bounds.push_back(child.node().bounds);
        handle_state->placed_offset = scroll;
    }
}

Bounds paint_extent(Node const& n, Style const& s);

// Places a plain kept subtree as `place` would, which for such elements is their
// layout's offsets and the clip they are under, and gathers where they may draw.
void place_plain(Node& n, Point parent_origin, Bounds clip, detail::KeptPlain& kept) {
    // A kept subtree within has no extent of its own gathered: it is painted by walking.
    if (n.plain && n.plain.get() != &kept) {
        n.plain->placed = false;
        n.plain->owed = false;
    }
    Point origin{parent_origin.x + n.position.x, parent_origin.y + n.position.y};
    n.bounds = {origin, n.size};
    n.clip = intersect(clip, n.bounds);
    n.clipped_out = n.clip.size.width <= 0 || n.clip.size.height <= 0;
    kept.focusable = kept.focusable || n.focus_handle;
    // Without shadows a box draws within itself; a text may reach past its box. A run
    // of rows has no box to draw: its place is its parent's origin.
    if (!n.row_run) {
        Bounds extent = n.kind == NodeKind::Text ? paint_extent(n, n.style) : n.bounds;
        kept.left = std::min(kept.left, extent.origin.x);
        kept.top = std::min(kept.top, extent.origin.y);
        kept.right = std::max(kept.right, extent.origin.x + extent.size.width);
        kept.bottom = std::max(kept.bottom, extent.origin.y + extent.size.height);
    }
    Point scroll{};  // added as for any box, so that the sums are the same to the bit
    Point inner{n.bounds.origin.x + scroll.x, n.bounds.origin.y + scroll.y};
    for (auto& child : n.children) place_plain(child.node(), inner, clip, kept);
}

bool meets(float left, float top, float right, float bottom, Bounds const& c) {
    return left < c.origin.x + c.size.width && c.origin.x < right && top < c.origin.y + c.size.height &&
           c.origin.y < bottom;
}

bool leave_plain(Node& n, Point parent_origin, Bounds clip, detail::KeptPlain& kept);
void place_all_plain(Node& n, Point parent_origin, Bounds clip, detail::KeptPlain& kept);

// Places a run of kept rows: each row as the plain kept subtree it is, so that a row of
// the run out of sight is passed by, placing and painting, while others of it show.
void place_run(Node& n, Point parent_origin, Bounds clip, detail::KeptPlain& kept) {
    Point origin{parent_origin.x + n.position.x, parent_origin.y + n.position.y};
    n.bounds = {origin, n.size};
    n.clip = intersect(clip, n.bounds);
    n.clipped_out = n.clip.size.width <= 0 || n.clip.size.height <= 0;
    Point scroll{};  // added as for any box, so that the sums are the same to the bit
    Point inner{n.bounds.origin.x + scroll.x, n.bounds.origin.y + scroll.y};
    for (auto& child : n.children) {
        Node& row = child.node();
        if (!row.plain) {
            place_plain(row, inner, clip, kept);
            continue;
        }
        detail::KeptPlain& own = *row.plain;
        if (!leave_plain(row, inner, clip, own)) place_all_plain(row, inner, clip, own);
        kept.focusable = kept.focusable || own.focusable;
        kept.left = std::min(kept.left, own.left);
        kept.top = std::min(kept.top, own.top);
        kept.right = std::max(kept.right, own.right);
        kept.bottom = std::max(kept.bottom, own.bottom);
    }
}

// Places every element of a plain kept subtree and notes where they may draw from its
// box, for the frames that may leave them be.
void place_all_plain(Node& n, Point parent_origin, Bounds clip, detail::KeptPlain& kept) {
    constexpr float far = std::numeric_limits<float>::infinity();
    kept.left = kept.top = far;
    kept.right = kept.bottom = -far;
    kept.focusable = false;
    if (n.row_run) {
        place_run(n, parent_origin, clip, kept);
    } else {
        place_plain(n, parent_origin, clip, kept);
    }
    kept.placed = true;
    kept.owed = false;
    // Only a subtree out of sight may be left where it is, and only that one needs its
    // extent from its box.
    kept.outside = !meets(kept.left, kept.top, kept.right, kept.bottom, clip);
    if (!kept.outside) return;
    Point origin = n.bounds.origin;
    kept.from_left = kept.left - origin.x;
    kept.from_top = kept.top - origin.y;
    kept.from_right = kept.right - origin.x;
    kept.from_bottom = kept.bottom - origin.y;
    kept.placed_under = n.performed;
    kept.placed_size = n.size;
}

// A plain kept subtree that was wholly out of sight at its last placing and is laid
// out as it was then: when its extent, moved with its box and widened by far more than
// the rounding of the sums that place its elements, still misses the clip, its
// elements are clipped out wherever they are. Only its own box is placed; the rest is
// owed until the tree is queried. A subtree with a focusable element or a hook after
// layout is always placed, since its boxes are read without a query.
bool leave_plain(Node& n, Point parent_origin, Bounds clip, detail::KeptPlain& kept) {
    if (!kept.outside || kept.focusable || n.kept_hooks || !(n.size == kept.placed_size) ||
        n.performed != kept.placed_under) {
        return false;
    }
    Point origin{parent_origin.x + n.position.x, parent_origin.y + n.position.y};
    float left = origin.x + kept.from_left, top = origin.y + kept.from_top;
    float right = origin.x + kept.from_right, bottom = origin.y + kept.from_bottom;
    float reach = std::max({std::abs(left), std::abs(top), std::abs(right), std::abs(bottom)});
    if (!std::isfinite(reach)) return false;
    float margin = 1 + reach * 1e-5f;
    left -= margin;
    top -= margin;
    right += margin;
    bottom += margin;
    if (meets(left, top, right, bottom, clip)) return false;
    n.bounds = {origin, n.size};
    n.clip = intersect(clip, n.bounds);
    n.clipped_out = n.clip.size.width <= 0 || n.clip.size.height <= 0;
    kept.left = left;
    kept.top = top;
    kept.right = right;
    kept.bottom = bottom;
    kept.placed = true;
    kept.owed = true;
    kept.owed_origin = parent_origin;
    kept.owed_clip = clip;
    return true;
}

// Whether a plain kept subtree just placed left any of its elements where they were
// (`leave_plain`): the subtree itself, or rows of a run of them.
bool owes_placing(Node const& n) {
    if (n.plain && n.plain->owed) return true;
    return n.row_run && std::any_of(n.children.begin(), n.children.end(),
                                    [](Element const& row) { return owes_placing(row.node()); });
}

void place(Node& n, Point parent_origin, Size parent_inner, Bounds clip, Placement& p) {
    if (n.plain) {
        detail::KeptPlain& kept = *n.plain;
        if (!leave_plain(n, parent_origin, clip, kept)) place_all_plain(n, parent_origin, clip, kept);
        if (owes_placing(n)) p.state.placings_owed = true;
        return;
    }
    if (n.style.display == Display::None) return;
    Style const& s = n.resolved();
    Point origin{parent_origin.x + n.position.x, parent_origin.y + n.position.y};
    if (s.position == Position::Relative) {
        if (!s.inset.left.is_auto()) origin.x += resolve_inset(s.inset.left, parent_inner.width, p.rem);
        else if (!s.inset.right.is_auto()) origin.x -= resolve_inset(s.inset.right, parent_inner.width, p.rem);
        if (!s.inset.top.is_auto()) origin.y += resolve_inset(s.inset.top, parent_inner.height, p.rem);
        else if (!s.inset.bottom.is_auto()) origin.y -= resolve_inset(s.inset.bottom, parent_inner.height, p.rem);
    }
    n.bounds = {origin, n.size};
    n.clip = intersect(clip, n.bounds);
    n.clipped_out = n.clip.size.width <= 0 || n.clip.size.height <= 0;
    if (n.kind == NodeKind::Overlay) return;  // its content is placed with the overlays
    place_children(n, clip, p);
}

void place_overlays(Placement& p, detail::LayoutEnv& env) {
    Size viewport = p.state.options.viewport;
    Bounds window_box{{0, 0}, viewport};
    for (Node* o : p.state.overlays) {
        if (o->children.empty()) continue;
        Node& content = o->children.front().node();
        if (o->modal) {
            detail::layout_root(content, viewport, env);
            o->bounds = window_box;
            o->clip = window_box;
            o->clipped_out = false;
            place(content, {0, 0}, viewport, window_box, p);
            continue;
        }
        detail::layout_fit(content, viewport, env);
        Point anchor = o->window_position ? *o->window_position : o->bounds.origin;
        Size size = content.size;
        Point at = anchor;
        if (o->anchor == Corner::TopRight || o->anchor == Corner::BottomRight) at.x -= size.width;
        if (o->anchor == Corner::BottomLeft || o->anchor == Corner::BottomRight) at.y -= size.height;
        at.x = std::max(0.0f, std::min(at.x, viewport.width - size.width));
        at.y = std::max(0.0f, std::min(at.y, viewport.height - size.height));
        content.position = {};
        place(content, at, viewport, window_box, p);
    }
}

void after_layout(Node& n, Window& window, Window::State& s) {
    if (n.style.display == Display::None) return;
    if (n.version != 0 && !n.kept_hooks) return;  // nothing below asks to be told
    if (n.on_layout) n.on_layout(n.bounds, window);
    if (n.on_children_layout) {
        std::vector<Bounds> bounds;
        bounds.reserve(n.children.size());
        for (auto& c : n.children) {
            Node const& child = c.node();
            if (!child.row_run) {
                bounds.push_back(child.bounds);
                continue;
            }
            // A run's rows, where placing puts them (those of a run left where it was are
            // owed their placing, not their place).
            Point origin{child.bounds.origin.x + 0.0f, child.bounds.origin.y + 0.0f};
            for (auto& row : child.children) {
                Node const& r = row.node();
                bounds.push_back({{origin.x + r.position.x, origin.y + r.position.y}, r.size});
            }
        }
        n.on_children_layout(bounds, window);
    }
    if (n.kind == NodeKind::Canvas && n.prepaint) {
        s.canvas_text = &n.text_style;
        n.canvas_state = n.prepaint(n.bounds, window);
        s.canvas_text = nullptr;
    }
    for (auto& c : n.children) after_layout(c.node(), window, s);
}

// ---- Painting ----

// The focus ring of the focused control, painted after the layer it stands in.
struct HeldRing {
    std::vector<Shadow> shadows;
    Bounds clip{};
    float opacity = 1;
};

struct Paint {
    Window::State& state;
    Window& window;
    DisplayList& list;
    Bounds clip;  // what the clips around the node leave visible of the window
    float opacity = 1;  // of the layers of opacity around the node
    bool inert = false;  // inside an inert element: out of the pointer's and Tab's reach
    std::optional<HeldRing> ring;

    // An empty glyph vector, with room left from the last list's runs when there is one.
    std::vector<Glyph> glyphs() {
        if (state.spare_glyphs.empty()) return {};
        std::vector<Glyph> spare = std::move(state.spare_glyphs.back());
        state.spare_glyphs.pop_back();
        return spare;
    }
};

bool overlaps(Bounds const& a, Bounds const& b) {
    return a.origin.x < b.origin.x + b.size.width && b.origin.x < a.origin.x + a.size.width &&
           a.origin.y < b.origin.y + b.size.height && b.origin.y < a.origin.y + a.size.height;
}

Bounds grown(Bounds b, float x, float y) {
    return {{b.origin.x - x, b.origin.y - y}, {b.size.width + 2 * x, b.size.height + 2 * y}};
}

// How far past its box an outer shadow may draw (the renderer fades one out within 1.5
// blur radii).
float shadow_reach(BoxShadow const& shadow) {
    return std::abs(shadow.offset.x) + std::abs(shadow.offset.y) + 1.5f * shadow.blur_radius + std::max(0.0f, shadow.spread) + 1;
}

// Where a node's own primitives may draw, generously: its box, the reach of its outer
// shadows (the renderer fades them out within 1.5 blur radii), and for a text the
// lines that overflow the box and the ink that overhangs a line.
Bounds paint_extent(Node const& n, Style const& s) {
    Bounds extent = n.bounds;
    float reach = 0;
    for (BoxShadow const& shadow : s.shadows) {
        if (!shadow.inset) reach = std::max(reach, shadow_reach(shadow));
    }
    if (n.kind == NodeKind::Text) {
        Size text = n.text_layout ? n.text_layout->size : Size{};
        float x = std::max(0.0f, text.width - n.bounds.size.width) + n.text_style.size;
        float y = std::max(0.0f, text.height - n.bounds.size.height) + n.text_style.size;
        extent = grown(extent, x, y);
    }
    return grown(extent, reach, reach);
}

Corners inner_corners(Corners c, EdgeValues<float> const& b) {
    return {std::max(0.0f, c.top_left - std::max(b.top, b.left)), std::max(0.0f, c.top_right - std::max(b.top, b.right)),
            std::max(0.0f, c.bottom_right - std::max(b.bottom, b.right)),
            std::max(0.0f, c.bottom_left - std::max(b.bottom, b.left))};
}

bool has_border(Style const& s) {
    return s.border_widths.top > 0 || s.border_widths.right > 0 || s.border_widths.bottom > 0 || s.border_widths.left > 0;
}

void paint_text(Node& n, Paint& p) {
    Style const& s = n.resolved();
    float left = n.bounds.origin.x + resolve_inset(s.padding.left, 0, p.state.options.rem_size) + s.border_widths.left;
    float top = n.bounds.origin.y + resolve_inset(s.padding.top, 0, p.state.options.rem_size) + s.border_widths.top;
    float right = n.bounds.origin.x + n.bounds.size.width - resolve_inset(s.padding.right, 0, p.state.options.rem_size) -
                  s.border_widths.right;
    float content_width = std::max(0.0f, right - left);
    TextAlign align = s.text.align ? *s.text.align : TextAlign::Left;
    for (Node const* q = &n; q && !s.text.align; q = q->parent) {
        if (q->resolved().text.align) {
            align = *q->resolved().text.align;
            break;
        }
    }
    TextStyle const& ts = n.text_style;
    if (!n.text_layout) return;
    for (TextLine const& line : n.text_layout->lines) {
        float dx = 0;
        if (align == TextAlign::Center) dx = (content_width - line.width) / 2;
        if (align == TextAlign::Right) dx = content_width - line.width;
        Point origin{left + dx, top};
        // Run backgrounds first, behind the glyphs.
        for (TextRun const& run : n.runs) {
            if (!run.background) continue;
            float x0 = -1, x1 = -1;
            for (std::size_t g = 0; g < line.glyphs.size(); ++g) {
                Glyph const& glyph = line.glyphs[g];
                if (glyph.index >= run.start && glyph.index < run.end) {
                    if (x0 < 0) x0 = glyph.position.x;
                    x1 = g + 1 < line.glyphs.size() ? line.glyphs[g + 1].position.x : line.width;
                }
            }
            if (x0 >= 0) {
                p.list.primitives.emplace_back(Quad{{{origin.x + x0, origin.y + line.baseline - ts.size},
                                                     {x1 - x0, ts.line_height > 0 ? ts.line_height : ts.size * 1.3f}},
                                                    *run.background});
            }
        }
        GlyphRun current{p.glyphs(), n.text_color};
        auto flush = [&] {
            if (current.glyphs.empty()) return;
            if (ts.underline) {
                current.underline_y = origin.y + line.baseline + std::max(1.0f, ts.size / 10);
                current.underline_thickness = std::max(1.0f, ts.size / 14);
            }
            p.list.primitives.emplace_back(std::move(current));
            current = GlyphRun{p.glyphs()};
        };
        for (Glyph glyph : line.glyphs) {
            Rgba color = n.text_color;
            for (TextRun const& run : n.runs) {
                if (run.color && glyph.index >= run.start && glyph.index < run.end) color = *run.color;
            }
            if (!(color == current.color) && !current.glyphs.empty()) flush();
            current.color = color;
            glyph.position.x += origin.x;
            glyph.position.y += origin.y;
            current.glyphs.push_back(glyph);
        }
        flush();
    }
}

void paint_image(Node& n, Paint& p) {
    if (!n.image || n.image->width == 0 || n.image->height == 0) return;
    Bounds box = n.bounds;
    float iw = static_cast<float>(n.image->width), ih = static_cast<float>(n.image->height);
    Bounds drawn = box;
    bool clip = false;
    if (n.fit != ObjectFit::Fill) {
        float scale_x = box.size.width / iw, scale_y = box.size.height / ih;
        float scale = n.fit == ObjectFit::Contain ? std::min(scale_x, scale_y) : std::max(scale_x, scale_y);
        drawn.size = {iw * scale, ih * scale};
        drawn.origin = {box.origin.x + (box.size.width - drawn.size.width) / 2,
                        box.origin.y + (box.size.height - drawn.size.height) / 2};
        clip = n.fit == ObjectFit::Cover;
    }
    Corners corners = n.resolved().corner_radii;
    if (clip) p.list.primitives.emplace_back(PushClip{box, corners});
    Image image;
    image.bounds = drawn;
    image.data = n.image;
    image.corners = clip ? Corners{} : corners;
    image.grayscale = n.grayscale;
    image.nearest = n.nearest;
    p.list.primitives.emplace_back(std::move(image));
    if (clip) p.list.primitives.emplace_back(PopClip{});
}

void paint_icon(Node& n, Paint& p) {
    std::shared_ptr<std::string const> svg = n.svg;
    if (!svg && p.state.options.icon_source) svg = p.state.options.icon_source(n.icon_name);
    if (!svg) return;  // a missing icon keeps its box and draws nothing
    Icon icon;
    icon.bounds = n.bounds;
    icon.svg = svg;
    icon.id = std::hash<std::string>{}(*svg);
    icon.color = n.text_color;
    icon.rotation_degrees = n.resolved().rotate_180 ? 180 : 0;
    p.list.primitives.emplace_back(std::move(icon));
}

enum class OuterShadows : std::uint8_t { Painted, Held };
void paint_own(Node& n, Style const& s, Paint& p, OuterShadows outer);
void hold_ring(Node const& n, Style const& s, Paint& p);

std::vector<Node*> const& plain_order(Node& n);

void paint(Node& n, Paint& p) {
    if (n.plain && n.plain->placed) {
        // Where none of it can show, a plain subtree only takes its place in the order.
        detail::KeptPlain const& kept = *n.plain;
        Bounds const& c = p.clip;
        if (!(kept.left < c.origin.x + c.size.width && c.origin.x < kept.right &&
              kept.top < c.origin.y + c.size.height && c.origin.y < kept.bottom)) {
            if (!p.inert && !n.inert) {
                auto const& nodes = plain_order(n);
                p.state.paint_order.insert(p.state.paint_order.end(), nodes.begin(), nodes.end());
            }
            return;
        }
    }
    Style const& s = n.resolved();
    if (s.display == Display::None || n.kind == NodeKind::Overlay) return;
    if (s.invisible) return;
    struct InertScope {
        Paint& p;
        bool outer;
        ~InertScope() { p.inert = outer; }
    } inert_scope{p, p.inert};
    p.inert = p.inert || n.inert;
    if (!s.pointer_transparent && !p.inert) p.state.paint_order.push_back(&n);
    if (n.focus_trap) p.state.traps.push_back(&n);
    if (n.focus_on_arrival && n.has_id_path) p.state.arrivals.push_back(&n);
    if (n.focus_handle && n.tab_index && !p.inert) p.state.tab_order.push_back({*n.tab_index, *n.focus_handle, &n});
    if (n.clipped_out && s.overflow_x != Overflow::Visible && s.overflow_y != Overflow::Visible) {
        return;  // nothing of a clipping box or its children can show
    }
    bool faded = s.opacity < 1;
    float outer_opacity = p.opacity;
    if (faded) {
        p.list.primitives.emplace_back(PushOpacity{std::max(0.0f, s.opacity)});
        p.opacity *= std::max(0.0f, s.opacity);
    }
    // What cannot show is left out of the list (a long list's rows scrolled away);
    // children may still reach into view.
    bool shows = overlaps(paint_extent(n, s), p.clip);
    bool ring = shows && overlaps(n.bounds, p.clip) && wears_ring(n, p.state);
    if (ring) hold_ring(n, s, p);
    if (shows) paint_own(n, s, p, ring ? OuterShadows::Held : OuterShadows::Painted);
    if (n.kind == NodeKind::Canvas && n.paint && n.canvas_state) {
        std::size_t begin = p.list.primitives.size();
        // Asked before its paint, so a canvas that asks while it paints gets its next frame.
        if (n.repaint) n.repaint->state().asked = false;
        Painter painter(p.list, p.window);
        n.paint(n.bounds, n.canvas_state.get(), painter);
        if (n.repaint) p.state.repainted.push_back({&n, *n.repaint, begin, p.list.primitives.size()});
    }
    bool clips = s.overflow_x != Overflow::Visible || s.overflow_y != Overflow::Visible;
    Bounds outer_clip = p.clip;
    if (clips) {
        Bounds clip = child_clip_of(n, n.bounds);
        if (s.overflow_x == Overflow::Visible || s.overflow_y == Overflow::Visible) {
            p.list.primitives.emplace_back(PushClip{clip, {}});
        } else {
            p.list.primitives.emplace_back(PushClip{clip, inner_corners(s.corner_radii, s.border_widths)});
        }
        p.clip = child_clip_of(n, p.clip);
    }
    for (auto& child : n.children) paint(child.node(), p);
    p.clip = outer_clip;
    if (clips) p.list.primitives.emplace_back(PopClip{});
    if (n.scrollbar && shows) {
        for (Bounds const& thumb : n.thumbs) {
            if (thumb.size.width <= 0 || thumb.size.height <= 0) continue;
            float r = kThumbThickness / 2;
            p.list.primitives.emplace_back(Quad{thumb, *n.scrollbar, Corners{r, r, r, r}, {}, {}});
        }
    }
    if (faded) p.list.primitives.emplace_back(PopOpacity{});
    p.opacity = outer_opacity;
}

// A ring hugs its control from outside, where the strip, list or panel around the
// control would cut it off: it waits until the layer it stands in has painted, and
// then paints over it, clipped only by the clips around the control grown by the
// ring's reach. So it shows whole wherever its control stands, and a control scrolled
// away takes its ring with it.
void hold_ring(Node const& n, Style const& s, Paint& p) {
    HeldRing held;
    float reach = 0;
    for (BoxShadow const& shadow : s.shadows) {
        if (shadow.inset) continue;
        held.shadows.push_back(Shadow{n.bounds, s.corner_radii, shadow.color, shadow.offset, shadow.blur_radius, shadow.spread, false});
        reach = std::max(reach, shadow_reach(shadow));
    }
    held.clip = intersect(grown(p.clip, reach, reach), {{0, 0}, p.state.options.viewport});
    held.opacity = p.opacity;
    p.ring = std::move(held);
}

// The held ring, over the layer that has just painted.
void paint_held_ring(Paint& p) {
    if (!p.ring) return;
    auto& primitives = p.list.primitives;
    primitives.emplace_back(PushClip{p.ring->clip, {}});
    if (p.ring->opacity < 1) primitives.emplace_back(PushOpacity{p.ring->opacity});
    for (Shadow& shadow : p.ring->shadows) primitives.emplace_back(std::move(shadow));
    if (p.ring->opacity < 1) primitives.emplace_back(PopOpacity{});
    primitives.emplace_back(PopClip{});
    p.ring.reset();
}

// The node's own primitives: shadows, backdrop blur, background and border, and its
// text, picture or icon; its outer shadows are left to `paint_held_ring` while they
// are its focus ring.
void paint_own(Node& n, Style const& s, Paint& p, OuterShadows outer) {
    for (BoxShadow const& shadow : s.shadows) {
        if (shadow.inset || outer == OuterShadows::Held) continue;
        p.list.primitives.emplace_back(
            Shadow{n.bounds, s.corner_radii, shadow.color, shadow.offset, shadow.blur_radius, shadow.spread, false});
    }
    if (s.backdrop_blur && *s.backdrop_blur > 0) {
        p.list.primitives.emplace_back(BackdropBlur{n.bounds, s.corner_radii, *s.backdrop_blur});
    }
    if (s.background || has_border(s)) {
        Quad quad;
        quad.bounds = n.bounds;
        quad.background = s.background ? *s.background : Background{Rgba{}};
        quad.corners = s.corner_radii;
        quad.border_widths = {s.border_widths.top, s.border_widths.right, s.border_widths.bottom, s.border_widths.left};
        quad.border_color = s.border_color;
        p.list.primitives.emplace_back(std::move(quad));
    }
    for (BoxShadow const& shadow : s.shadows) {
        if (!shadow.inset) continue;
        p.list.primitives.emplace_back(
            Shadow{n.bounds, s.corner_radii, shadow.color, shadow.offset, shadow.blur_radius, shadow.spread, true});
    }
    switch (n.kind) {
        case NodeKind::Text: paint_text(n, p); break;
        case NodeKind::Image: paint_image(n, p); break;
        case NodeKind::Icon: paint_icon(n, p); break;
        default: break;
    }
}

void paint_overlay(Node& o, Paint& p) {
    if (o.children.empty()) return;
    if (o.modal) p.state.paint_order.push_back(&o);  // swallows the pointer where its content does not
    paint(o.children.front().node(), p);
    paint_held_ring(p);
}

// The nodes in the order `paint` visits them, for hit-testing before painting.
void order(Node& n, std::vector<Node*>& out);

// A plain kept subtree's order, found once: its elements and their styles stay.
std::vector<Node*> const& plain_order(Node& n) {
    detail::KeptPlain& kept = *n.plain;
    if (!kept.ordered) {
        std::vector<Node*> found;
        for (auto& child : n.children) order(child.node(), found);
        if (!n.style.pointer_transparent) found.insert(found.begin(), &n);
        kept.order = std::move(found);
        kept.ordered = true;
    }
    return kept.order;
}

void order(Node& n, std::vector<Node*>& out) {
    if (n.inert) return;
    if (n.plain) {
        auto const& nodes = plain_order(n);
        out.insert(out.end(), nodes.begin(), nodes.end());
        return;
    }
    Style const& s = n.resolved();
    if (s.display == Display::None || n.kind == NodeKind::Overlay || s.invisible) return;
    if (!s.pointer_transparent) out.push_back(&n);
    for (auto& child : n.children) order(child.node(), out);
}

void mark_in_overlay(Node& n) {
    n.in_overlay = true;
    for (auto& c : n.children) mark_in_overlay(c.node());
}

bool within(Node const* n, Node const* outer) {
    for (; n; n = n->parent) {
        if (n == outer) return true;
    }
    return false;
}

bool drawn_with(Window::State const& s, FocusHandle const& handle) {
    return std::any_of(s.paint_order.begin(), s.paint_order.end(), [&](Node const* n) { return n->focus_handle == handle; });
}

// The tab stop inside `outer` that takes the focus when it comes: the one it names
// first, else its first; none without.
Window::State::TabStop const* first_stop_within(Window::State const& s, Node const* outer) {
    auto inside = [&](auto const& stop) { return within(stop.node, outer); };
    auto named = std::find_if(s.tab_order.begin(), s.tab_order.end(), [&](auto const& stop) { return stop.node->focus_first && inside(stop); });
    if (named == s.tab_order.end()) named = std::find_if(s.tab_order.begin(), s.tab_order.end(), inside);
    return named == s.tab_order.end() ? nullptr : &*named;
}

// The focus traps of this frame against the last: a trap gone takes no focus with it
// (a focus left on nothing, on a control gone with it or on an element around it
// returns to its opener); the trap that comes to the top records its opener and takes
// the focus for its first tab stop; Tab then walks only the top trap's stops.
void settle_focus_traps(Window::State& s) {
    using HeldTrap = Window::State::HeldTrap;
    auto drawn = [&](std::string const& key) {
        return std::any_of(s.traps.begin(), s.traps.end(), [&](Node const* t) { return t->key == key; });
    };
    std::string last_top = s.held_traps.empty() ? std::string() : s.held_traps.back().key;
    for (auto gone = s.held_traps.rbegin(); gone != s.held_traps.rend(); ++gone) {
        if (drawn(gone->key)) continue;
        // Lost: on nothing, on a control gone with it, or on what held it (the window's
        // root, which a closing dialog may hand the keys to).
        Node const* focused = s.focused ? s.focused_node() : nullptr;
        bool lost = !focused || gone->key.starts_with(focused->key + "/");
        if (!lost) continue;
        std::optional<FocusHandle> back;
        if (gone->opener && drawn_with(s, *gone->opener)) {
            back = gone->opener;
        } else {
            // Its opener gone too: the innermost element around it that takes the focus,
            // so keys still reach the listeners there.
            std::size_t longest = 0;
            for (Node const* n : s.paint_order) {
                if (n->focus_handle && n->key.size() >= longest && gone->key.starts_with(n->key + "/")) {
                    back = n->focus_handle;
                    longest = n->key.size();
                }
            }
        }
        if (back && back != s.focused) {
            s.focused = back;
            s.dirty = true;
        }
    }
    std::vector<HeldTrap> held;
    held.reserve(s.traps.size());
    for (Node const* trap : s.traps) {
        auto found = std::find_if(s.held_traps.begin(), s.held_traps.end(), [&](HeldTrap const& h) { return h.key == trap->key; });
        held.push_back(found != s.held_traps.end() ? std::move(*found) : HeldTrap{trap->key, std::nullopt, false});
    }
    s.held_traps = std::move(held);
    if (s.traps.empty()) return;
    Node const* top = s.traps.back();
    HeldTrap& top_held = s.held_traps.back();
    if (top->key != last_top) {
        // Opened from a menu that closed with it: the menu's opener, where the focus
        // went back, is what opened it.
        if (!top_held.reached) {
            bool gone = s.focus_before_frame && !drawn_with(s, *s.focus_before_frame);
            top_held.opener = gone && s.focused ? s.focused : s.focus_before_frame;
        }
        top_held.reached = true;
        Node const* focused = s.focused_node();
        if (!focused || !within(focused, top)) {
            if (auto const* first = first_stop_within(s, top)) {
                s.focused = first->handle;
                s.dirty = true;
                s.scroll_into_view(*first->node);
            }
        }
    }
    std::erase_if(s.tab_order, [&](auto const& stop) { return !within(stop.node, top); });
}

// An element that takes the focus as it comes, drawn this frame and not the last, gives
// it to its first stop. One that comes under an open trap finds none of its stops in
// Tab's order (it holds the trap's alone) and takes nothing.
void settle_arrivals(Window::State& s) {
    std::unordered_set<std::string> drawn;
    for (Node const* arrival : s.arrivals) {
        drawn.insert(arrival->key);
        if (s.arrived.contains(arrival->key)) continue;
        Node const* focused = s.focused_node();
        if (focused && within(focused, arrival)) continue;
        if (auto const* first = first_stop_within(s, arrival); first && first->handle != s.focused) {
            s.focused = first->handle;
            s.dirty = true;
            s.scroll_into_view(*first->node);
        }
    }
    s.arrived = std::move(drawn);
}

template <class Map>
void drop_untouched(Map& map, std::unordered_set<std::string>& touched) {
    std::erase_if(map, [&](auto const& entry) { return !touched.contains(entry.first); });
    touched.clear();
}

}  // namespace

// ---- One frame ----

DisplayList const& Window::draw(RootFn const& root_fn) {
    State& s = *m;
    if (repaints_alone()) return repaint();
    // What input left the focus on: a dialog that opens in this frame was opened from
    // there, whatever the frame's own code then focuses.
    s.focus_before_frame = s.focused;
    auto callbacks = std::move(s.next_frame);
    s.next_frame.clear();
    for (auto& callback : callbacks) callback(*this);

    s.dirty = false;
    s.animating = false;
    s.listeners.clear();
    s.overlays.clear();
    // The previous tree stays alive until the new one is complete, so that handlers
    // registered above may still read it.
    Element root = root_fn(*this);
    s.id_paths.clear();  // keeps its buckets for this frame's paths
    Expansion expansion{*this, s, now(), s.id_paths, 0, 0, 0, 0, 0, {}, {}};
    // The last frame's tree lends its layout to the elements that did not change, as
    // long as lengths and text are measured as they were then.
    std::span<Element> last_root;
    if (s.root && s.laid_out_rem == s.options.rem_size && s.laid_out_text == s.options.text_system) {
        last_root = {&*s.root, 1};
    }
    s.laid_out_rem = s.options.rem_size;
    s.laid_out_text = s.options.text_system;
    expand(root, nullptr, "", "", 0, last_root, expansion);
    for (Element* placeholder : expansion.placeholders) detail::recycle_placeholder(*placeholder);
    expansion.placeholders.clear();
    s.root = std::move(root);
    Node& top = s.root->node();

    detail::LayoutEnv env{*s.options.text_system, s.options.rem_size};
    detail::layout_root(top, s.options.viewport, env);
    for (Node* o : s.overlays) mark_in_overlay(*o);

    // Place with the base styles, find what the pointer is over, resolve the state
    // variants, and place again: a pressed or hovered element may move.
    Bounds window_box{{0, 0}, s.options.viewport};
    Placement placement{s, *this, s.options.rem_size};
    bool varied = resolve_styles(top, s);
    for (int pass = 0; pass < 2; ++pass) {
        place(top, {0, 0}, s.options.viewport, window_box, placement);
        place_overlays(placement, env);
        if (pass == 0) {
            s.paint_order.clear();
            order(top, s.paint_order);
            for (Node* o : s.overlays) {
                if (o->modal) s.paint_order.push_back(o);
                if (!o->children.empty()) order(o->children.front().node(), s.paint_order);
            }
            s.update_hover(*this, false);
            // With no element in a varied state before or now, the boxes stand as placed.
            varied = resolve_styles(top, s) || varied;
            if (!varied) break;
        }
    }
    s.text_input_area.reset();
    after_layout(top, *this, s);
    for (Node* o : s.overlays) {
        if (!o->children.empty()) after_layout(o->children.front().node(), *this, s);
    }

    // Tooltips come up over everything once the pointer has rested long enough.
    s.tooltip.reset();
    if (!s.tooltip_key.empty() && !s.tooltip_dismissed && now() >= s.tooltip_since + s.options.tooltip_delay) {
        if (Node* owner = s.find_key(s.tooltip_key); owner && owner->tooltip) {
            Element tip = owner->tooltip(*this);
            expand(tip, nullptr, "tooltip", "tooltip", 0, {}, expansion);
            s.tooltip = std::move(tip);
            Node& t = s.tooltip->node();
            detail::layout_fit(t, s.options.viewport, env);
            resolve_styles(t, s);
            mark_in_overlay(t);
            Point at{s.pointer.x, s.pointer.y + 20};
            at.x = std::max(0.0f, std::min(at.x, s.options.viewport.width - t.size.width));
            if (at.y + t.size.height > s.options.viewport.height) at.y = s.pointer.y - 4 - t.size.height;
            at.y = std::max(0.0f, at.y);
            t.position = {};
            place(t, at, s.options.viewport, window_box, placement);
        }
    }

    // Paint, back to front: the tree, the overlays by priority, the tooltip.
    // The last list's room, and its runs' room for glyphs, serve the next list.
    for (Primitive& primitive : s.list.primitives) {
        if (auto* run = std::get_if<GlyphRun>(&primitive); run && run->glyphs.capacity() > 0) {
            run->glyphs.clear();
            s.spare_glyphs.push_back(std::move(run->glyphs));
        }
    }
    s.list.primitives.clear();
    s.list.viewport = s.options.viewport;
    s.list.scale_factor = s.options.scale_factor;
    s.list.clear_color = s.options.clear_color;
    s.list.released_images = std::move(s.released_images);
    s.released_images.clear();
    s.list.still_from = 0;
    s.list.still_key = 0;
    ++s.built;
    s.paint_order.clear();
    s.tab_order.clear();
    s.traps.clear();
    s.arrivals.clear();
    s.repainted.clear();
    Paint painting{s, *this, s.list, window_box, 1, false, std::nullopt};
    paint(top, painting);
    paint_held_ring(painting);
    std::vector<Node*> overlays = s.overlays;
    std::stable_sort(overlays.begin(), overlays.end(), [](Node* a, Node* b) { return a->priority < b->priority; });
    for (Node* o : overlays) paint_overlay(*o, painting);
    if (s.tooltip) paint(s.tooltip->node(), painting);
    std::stable_sort(s.tab_order.begin(), s.tab_order.end(),
                     [](auto const& a, auto const& b) { return a.index < b.index; });
    settle_focus_traps(s);
    settle_arrivals(s);
    // A control reached by Tab that has gone (its click closed it) gives the focus
    // back, so the page can put it where keys are heard again.
    if (s.focused && s.focused->is_keyed() && !s.focused_node()) {
        s.focused.reset();
        s.dirty = true;
    }

    s.update_hover(*this, true);
    drop_untouched(s.animation_starts, s.touched_animations);
    drop_untouched(s.scroll_offsets, s.touched_scrolls);
    return s.list;
}

bool Window::repaints_alone() const {
    State const& s = *m;
    if (s.dirty || s.animating || !s.next_frame.empty() || !s.root) return false;
    if (s.list.viewport != s.options.viewport || s.list.scale_factor != s.options.scale_factor) return false;
    if (auto deadline = next_deadline(); deadline && now() >= *deadline) return false;  // a tooltip comes up
    return std::any_of(s.repainted.begin(), s.repainted.end(), [](auto const& c) { return c.handle.asked(); });
}

// Only what moves by itself: each canvas that asked paints again in its place in the
// last list; the tree, its layout, its listeners and the rest of the list stand.
DisplayList const& Window::repaint() {
    State& s = *m;
    s.list.released_images = std::move(s.released_images);
    s.released_images.clear();
    auto& primitives = s.list.primitives;
    std::ptrdiff_t shift = 0;
    DisplayList scratch;
    std::size_t still_from = 0;
    for (auto& canvas : s.repainted) {
        canvas.begin += shift;
        canvas.end += shift;
        if (!canvas.handle.asked()) continue;
        canvas.handle.state().asked = false;
        scratch.primitives.clear();
        Painter painter(scratch, *this);
        detail::Node& n = *canvas.node;
        n.paint(n.bounds, n.canvas_state.get(), painter);
        auto fresh = scratch.primitives.size(), stale = canvas.end - canvas.begin;
        auto at = primitives.begin() + static_cast<std::ptrdiff_t>(canvas.begin);
        std::size_t common = std::min(fresh, stale);
        std::move(scratch.primitives.begin(), scratch.primitives.begin() + static_cast<std::ptrdiff_t>(common), at);
        if (fresh > stale) {
            primitives.insert(at + static_cast<std::ptrdiff_t>(common),
                              std::make_move_iterator(scratch.primitives.begin() + static_cast<std::ptrdiff_t>(common)),
                              std::make_move_iterator(scratch.primitives.end()));
        } else if (stale > fresh) {
            primitives.erase(at + static_cast<std::ptrdiff_t>(common), at + static_cast<std::ptrdiff_t>(stale));
        }
        shift += static_cast<std::ptrdiff_t>(fresh) - static_cast<std::ptrdiff_t>(stale);
        canvas.end = canvas.begin + fresh;
        still_from = canvas.end;
    }
    // What follows the last canvas painted again is what the whole frame drew there.
    s.list.still_from = still_from;
    s.list.still_key = s.built;
    ++s.repaints;
    return s.list;
}

// ---- Queries ----

namespace {

bool path_matches(std::string const& key, std::string_view query) {
    if (key.size() < query.size()) return false;
    if (key.compare(key.size() - query.size(), query.size(), query) != 0) return false;
    return key.size() == query.size() || key[key.size() - query.size() - 1] == '/';
}

ElementInfo info_of(Node const& n, Window::State const& s) {
    ElementInfo info;
    info.path = n.key;
    info.bounds = n.bounds;
    info.style = n.resolved();
    info.text_style = n.text_style;
    info.text_color = n.text_color;
    info.text = n.text;
    info.hovered = n.hovered;
    info.active = s.active.contains(n.key);
    info.focused = n.focus_handle && s.focused == n.focus_handle;
    return info;
}

// Walks the tree in order, handing `found` each element whose id path ends in `query`,
// until it returns false (a query for the first of them stops there).
template <class Found>
bool each_with_path(Node const& n, std::string_view query, Found const& found) {
    if (n.has_id_path && path_matches(n.key, query) && !found(n)) return false;
    for (auto const& c : n.children) {
        if (!each_with_path(c.node(), query, found)) return false;
    }
    return true;
}

void collect_texts(Node const& n, std::string_view text, Window::State const& s, std::vector<ElementInfo>& out) {
    if (n.kind == NodeKind::Text && n.text == text) out.push_back(info_of(n, s));
    for (auto const& c : n.children) collect_texts(c.node(), text, s, out);
}

// Pays the placings owed by plain subtrees left where they were.
void pay_owed(Node& n) {
    if (n.plain && n.plain->owed) {
        detail::KeptPlain& kept = *n.plain;
        place_all_plain(n, kept.owed_origin, kept.owed_clip, kept);
    }
    for (auto& c : n.children) pay_owed(c.node());
}

// Before a query of the last frame's boxes: pays what its placing left owed, walking
// the tree only when it left something.
void settle(Window::State& s) {
    if (!s.root || !s.placings_owed) return;
    pay_owed(s.root->node());
    s.placings_owed = false;
}

}  // namespace

std::vector<ElementInfo> Window::find_all(std::string_view path) const {
    std::vector<ElementInfo> out;
    auto keep = [&](Node const& n) {
        out.push_back(info_of(n, *m));
        return true;
    };
    settle(*m);
    if (m->root) each_with_path(m->root->node(), path, keep);
    if (m->tooltip) each_with_path(m->tooltip->node(), path, keep);
    return out;
}

namespace {

void collect_where(Node const& n, std::function<bool(std::string_view path)> const& wanted, Window::State const& s,
                   std::vector<ElementInfo>& out) {
    if (n.has_id_path && wanted(n.key)) out.push_back(info_of(n, s));
    for (auto const& c : n.children) collect_where(c.node(), wanted, s, out);
}

}  // namespace

std::vector<ElementInfo> Window::find_all_where(std::function<bool(std::string_view path)> const& wanted) const {
    std::vector<ElementInfo> out;
    settle(*m);
    if (m->root) collect_where(m->root->node(), wanted, *m, out);
    if (m->tooltip) collect_where(m->tooltip->node(), wanted, *m, out);
    return out;
}

std::optional<ElementInfo> Window::find_focused() const {
    settle(*m);
    Node const* n = m->focused_node();
    if (!n) return std::nullopt;
    return info_of(*n, *m);
}

bool Window::focus_within(std::string_view path) const {
    for (Node const* n = m->focused_node(); n; n = n->parent) {
        if (n->has_id_path && path_matches(n->key, path)) return true;
    }
    return false;
}

bool Window::reveal(std::string_view path, RevealFocus focus) {
    std::string key;
    settle(*m);
    if (m->root) {
        each_with_path(m->root->node(), path, [&](Node const& n) {
            key = n.key;
            return false;
        });
    }
    Node* n = key.empty() ? nullptr : m->find_key(key);
    if (!n) return false;
    m->scroll_into_view(*n);
    if (focus == RevealFocus::Give && n->focus_handle) this->focus(*n->focus_handle);
    m->dirty = true;
    return true;
}

std::vector<ElementInfo> Window::find_texts(std::string_view text) const {
    std::vector<ElementInfo> out;
    settle(*m);
    if (m->root) collect_texts(m->root->node(), text, *m, out);
    return out;
}

namespace {

float px_or_zero(Length const& length) { return length.unit == Length::Unit::Px ? length.value : 0; }

void collect_cut(Node const& n, std::vector<Window::CutText>& out) {
    if (n.kind == NodeKind::Text && n.text_layout && n.text_layout->truncated && n.resolved().display != Display::None) {
        Window::CutText cut{n.text, {}, n.bounds, 0};
        for (Node const* p = n.parent; p; p = p->parent) {
            if (cut.near.empty() && p->has_id_path) cut.near = p->key;
        }
        for (Node const* p = n.parent; p; p = p->parent) {
            Style const& s = p->resolved();
            if (s.display != Display::Flex || (s.direction != FlexDirection::Row && s.direction != FlexDirection::RowReverse)) continue;
            float used = px_or_zero(s.padding.left) + px_or_zero(s.padding.right) + s.border_widths.left + s.border_widths.right;
            std::size_t items = 0;
            for (auto const& child : p->children) {
                Node const& c = child.node();
                Style const& cs = c.resolved();
                if (cs.display == Display::None || cs.position == Position::Absolute) continue;
                used += c.bounds.size.width + px_or_zero(cs.margin.left) + px_or_zero(cs.margin.right);
                ++items;
            }
            if (items > 1) used += s.column_gap * static_cast<float>(items - 1);
            cut.line_free_width = p->bounds.size.width - used;
            break;
        }
        out.push_back(std::move(cut));
    }
    for (auto const& c : n.children) collect_cut(c.node(), out);
}

// A letter or digit of any script: an ASCII one, or a byte of a multi-byte character
// (the launcher's languages write words in those; punctuation there is rare enough).
bool word_byte(char c) {
    auto b = static_cast<unsigned char>(c);
    return b >= 0x80 || (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

bool breaks_inside_word(std::string const& text, TextLayout const& layout) {
    for (std::size_t i = 0; i + 1 < layout.lines.size(); ++i) {
        std::size_t at = layout.lines[i].end;
        if (at == 0 || at >= text.size() || layout.lines[i + 1].start != at) continue;
        if (word_byte(text[at - 1]) && word_byte(text[at])) return true;
    }
    return false;
}

void collect_squeezed(Node const& n, std::vector<Window::SqueezedText>& out) {
    if (n.resolved().display == Display::None) return;
    if (n.kind == NodeKind::Text && n.text_layout && !n.text_layout->lines.empty()) {
        auto const& layout = *n.text_layout;
        float line = layout.size.height / static_cast<float>(layout.lines.size());
        // The nearest box that clips the text decides: a scrolling one may hide part
        // of it on purpose.
        Node const* clip = nullptr;
        for (Node const* p = n.parent; p && !clip; p = p->parent) {
            if (p->resolved().overflow_y != Overflow::Visible) clip = p;
        }
        float shown = n.bounds.size.height;
        if (clip && clip->resolved().overflow_y == Overflow::Hidden) {
            float top = std::max(n.bounds.origin.y, clip->bounds.origin.y);
            float bottom = std::min(n.bounds.origin.y + n.bounds.size.height, clip->bounds.origin.y + clip->bounds.size.height);
            shown = std::min(shown, bottom - top);
        }
        bool clipped = shown > 0 && shown + 0.5f < line;
        bool broken = breaks_inside_word(n.text, layout);
        if (clipped || broken) {
            Window::SqueezedText squeezed{n.text, {}, n.bounds, broken};
            for (Node const* p = n.parent; p && squeezed.near.empty(); p = p->parent) {
                if (p->has_id_path) squeezed.near = p->key;
            }
            out.push_back(std::move(squeezed));
        }
    }
    for (auto const& c : n.children) collect_squeezed(c.node(), out);
}

}  // namespace

std::vector<Window::SqueezedText> Window::squeezed_texts() const {
    std::vector<SqueezedText> out;
    settle(*m);
    if (m->root) collect_squeezed(m->root->node(), out);
    return out;
}

namespace {

void collect_shown(Node const& n, std::string_view near, std::vector<Window::ShownText>& out) {
    if (n.resolved().display == Display::None) return;
    if (n.has_id_path) near = n.key;
    if (n.kind == NodeKind::Text && !n.text.empty()) out.push_back({n.text, std::string(near)});
    for (auto const& c : n.children) collect_shown(c.node(), near, out);
}

}  // namespace

std::vector<Window::ShownText> Window::shown_texts() const {
    std::vector<ShownText> out;
    settle(*m);
    if (m->root) collect_shown(m->root->node(), {}, out);
    return out;
}

std::vector<Window::CutText> Window::cut_texts() const {
    std::vector<CutText> out;
    settle(*m);
    if (m->root) collect_cut(m->root->node(), out);
    return out;
}

// Stops at the first match: tests ask for one element of a large tree thousands of
// times, and the rest of the walk and the other matches' copies were most of each.
std::optional<ElementInfo> Window::find(std::string_view path) const {
    std::optional<ElementInfo> first;
    auto take = [&](Node const& n) {
        first = info_of(n, *m);
        return false;
    };
    settle(*m);
    bool not_found = !m->root || each_with_path(m->root->node(), path, take);
    if (not_found && m->tooltip) each_with_path(m->tooltip->node(), path, take);
    return first;
}

Node* Window::State::find_key(std::string_view key) const {
    for (Node* n : paint_order) {
        if (n->key == key) return n;
    }
    return nullptr;
}

void Painter::text_line(TextLine const& line, Point origin, Rgba color, bool underline) {
    GlyphRun run;
    run.color = color;
    for (Glyph glyph : line.glyphs) {
        glyph.position.x += origin.x;
        glyph.position.y += origin.y;
        run.glyphs.push_back(glyph);
    }
    if (underline && !line.glyphs.empty()) {
        float size = line.glyphs.front().size;
        run.underline_y = origin.y + line.baseline + std::max(1.0f, size / 10);
        run.underline_thickness = std::max(1.0f, size / 14);
    }
    m_list.primitives.emplace_back(std::move(run));
}

}  // namespace varneth::ui
