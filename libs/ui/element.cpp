#include "ui/element.hpp"

#include <fmt/core.h>

#include <cmath>
#include <vector>

#include "ui/element_node.hpp"

namespace varneth::ui {

using detail::Node;
using detail::NodeKind;

namespace detail {

namespace {

// Up to a few frames' worth of freed nodes per thread. Sanitised builds use malloc, so
// that a node used after its frame is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kKeptNodes = 0;
#else
constexpr std::size_t kKeptNodes = 16384;
#endif

// Set once the thread's store is gone: nodes freed later (a static element at exit)
// go straight back to malloc.
thread_local bool t_store_gone = false;

struct NodeStore {
    std::vector<void*> free;
    ~NodeStore() {
        t_store_gone = true;
        for (void* block : free) ::operator delete(block, sizeof(Node));
    }
};

NodeStore& node_store() {
    thread_local NodeStore store;
    return store;
}

}  // namespace

void* Node::operator new(std::size_t size) {
    if (t_store_gone) return ::operator new(size);
    auto& free = node_store().free;
    if (size == sizeof(Node) && !free.empty()) {
        void* block = free.back();
        free.pop_back();
        return block;
    }
    return ::operator new(size);
}

void Node::operator delete(void* pointer, std::size_t size) noexcept {
    if (!pointer) return;
    if (t_store_gone) {
        ::operator delete(pointer, size);
        return;
    }
    auto& free = node_store().free;
    if (size == sizeof(Node) && free.size() < kKeptNodes) {
        try {
            free.push_back(pointer);
            return;
        } catch (...) {
        }
    }
    ::operator delete(pointer, size);
}

}  // namespace detail

std::string ElementId::to_string() const {
    return number ? fmt::format("{}#{}", name, *number) : name;
}

// `new Node` rather than `make_unique`: every member starts from its own initialiser,
// and value-initialising would first zero the whole large node, on thousands of
// nodes a frame.
Element::Element() : m_node(new Node) {}
Element::Element(std::unique_ptr<Node> node) : m_node(std::move(node)) {}
Element::Element(Element&&) noexcept = default;
Element& Element::operator=(Element&&) noexcept = default;
Element::~Element() = default;

std::optional<ElementId> const& Element::element_id() const { return m_node->id; }

Element&& Element::id(ElementId id) {
    m_node->id = std::move(id);
    return std::move(*this);
}

namespace {

template <class T>
void set_edges(EdgeValues<T>& edges, unsigned mask, T value) {
    if (mask & kTop) edges.top = value;
    if (mask & kRight) edges.right = value;
    if (mask & kBottom) edges.bottom = value;
    if (mask & kLeft) edges.left = value;
}

void set_corners(Corners& corners, unsigned mask, float radius) {
    if (mask & kTopLeft) corners.top_left = radius;
    if (mask & kTopRight) corners.top_right = radius;
    if (mask & kBottomRight) corners.bottom_right = radius;
    if (mask & kBottomLeft) corners.bottom_left = radius;
}

}  // namespace

#define VARNETH_UI_DEFINE_EDGE(name, field, mask)              \
    Element&& Element::name(Length value) {                   \
        set_edges(m_node->style.field, mask, value);           \
        return std::move(*this);                               \
    }
VARNETH_UI_EDGE_SETTERS(VARNETH_UI_DEFINE_EDGE)
#undef VARNETH_UI_DEFINE_EDGE

#define VARNETH_UI_DEFINE_BORDER(name, mask)                   \
    Element&& Element::name(float width) {                     \
        set_edges(m_node->style.border_widths, mask, width);   \
        return std::move(*this);                               \
    }
VARNETH_UI_BORDER_SETTERS(VARNETH_UI_DEFINE_BORDER)
#undef VARNETH_UI_DEFINE_BORDER

#define VARNETH_UI_DEFINE_CORNER(name, mask)                   \
    Element&& Element::name(float radius) {                    \
        set_corners(m_node->style.corner_radii, mask, radius); \
        return std::move(*this);                               \
    }
VARNETH_UI_CORNER_SETTERS(VARNETH_UI_DEFINE_CORNER)
#undef VARNETH_UI_DEFINE_CORNER

#define VARNETH_UI_DEFINE_LENGTH(name, field)                  \
    Element&& Element::name(Length value) {                    \
        m_node->style.field = value;                           \
        return std::move(*this);                               \
    }
VARNETH_UI_LENGTH_SETTERS(VARNETH_UI_DEFINE_LENGTH)
#undef VARNETH_UI_DEFINE_LENGTH

#define VARNETH_UI_DEFINE_FLAG(name, field, value)             \
    Element&& Element::name() {                                \
        m_node->style.field = value;                           \
        return std::move(*this);                               \
    }
VARNETH_UI_FLAG_SETTERS(VARNETH_UI_DEFINE_FLAG)
#undef VARNETH_UI_DEFINE_FLAG

// Setters whose body is one statement on the style `s` or the node `n`.
#define VARNETH_UI_SETTER(signature, body) \
    Element&& Element::signature {         \
        [[maybe_unused]] Style& s = m_node->style; \
        [[maybe_unused]] Node& n = *m_node; \
        body;                              \
        return std::move(*this);           \
    }

VARNETH_UI_SETTER(flex_row(), (s.display = Display::Flex, s.direction = FlexDirection::Row))
VARNETH_UI_SETTER(flex_col(), (s.display = Display::Flex, s.direction = FlexDirection::Column))
VARNETH_UI_SETTER(flex_row_reverse(), (s.display = Display::Flex, s.direction = FlexDirection::RowReverse))
VARNETH_UI_SETTER(flex_col_reverse(), (s.display = Display::Flex, s.direction = FlexDirection::ColumnReverse))
VARNETH_UI_SETTER(grow(float factor), s.grow = factor)
VARNETH_UI_SETTER(shrink(float factor), s.shrink = factor)
VARNETH_UI_SETTER(flex_1(), (s.grow = 1, s.shrink = 1, s.basis = Length(0)))
VARNETH_UI_SETTER(gap(float both), (s.row_gap = both, s.column_gap = both))
VARNETH_UI_SETTER(gap_x(float between_columns), s.column_gap = between_columns)
VARNETH_UI_SETTER(gap_y(float between_rows), s.row_gap = between_rows)
VARNETH_UI_SETTER(size(Length both), (s.width = both, s.height = both))
VARNETH_UI_SETTER(size_full(), (s.width = pct(100), s.height = pct(100)))
VARNETH_UI_SETTER(w_full(), s.width = pct(100))
VARNETH_UI_SETTER(h_full(), s.height = pct(100))
VARNETH_UI_SETTER(aspect_ratio(float width_over_height), s.aspect_ratio = width_over_height)
VARNETH_UI_SETTER(overflow_hidden(), (s.overflow_x = Overflow::Hidden, s.overflow_y = Overflow::Hidden))
VARNETH_UI_SETTER(overflow_scroll(), (s.overflow_x = Overflow::Scroll, s.overflow_y = Overflow::Scroll))
VARNETH_UI_SETTER(bg(Background background), s.background = std::move(background))
VARNETH_UI_SETTER(border_color(Rgba color), s.border_color = color)
VARNETH_UI_SETTER(shadow(std::vector<BoxShadow> shadows), s.shadows = std::move(shadows))
VARNETH_UI_SETTER(opacity(float opacity), s.opacity = opacity)
VARNETH_UI_SETTER(backdrop_blur(float radius), s.backdrop_blur = radius)
VARNETH_UI_SETTER(cursor(Cursor cursor), s.cursor = cursor)
VARNETH_UI_SETTER(cursor_pointer(), s.cursor = Cursor::PointingHand)
VARNETH_UI_SETTER(text_color(Rgba color), s.text.color = color)
VARNETH_UI_SETTER(text_size(Length size), s.text.size = size)
VARNETH_UI_SETTER(line_height(LineHeight height), s.text.line_height = height)
VARNETH_UI_SETTER(font_family(std::string family), s.text.family = std::move(family))
VARNETH_UI_SETTER(font_weight(FontWeight weight), s.text.weight = weight)
VARNETH_UI_SETTER(italic(), s.text.italic = true)
VARNETH_UI_SETTER(letter_spacing(float em), s.text.letter_spacing = em)
VARNETH_UI_SETTER(text_left(), s.text.align = TextAlign::Left)
VARNETH_UI_SETTER(text_center(), s.text.align = TextAlign::Center)
VARNETH_UI_SETTER(text_right(), s.text.align = TextAlign::Right)
VARNETH_UI_SETTER(underline(), s.text.underline = true)
VARNETH_UI_SETTER(whitespace_nowrap(), s.text.wrap = false)
VARNETH_UI_SETTER(truncate(), (s.text.wrap = false, s.text.ellipsis = true, s.overflow_x = Overflow::Hidden,
                               s.overflow_y = Overflow::Hidden))
VARNETH_UI_SETTER(line_clamp(std::uint32_t lines), (s.text.line_clamp = lines, s.text.ellipsis = true,
                                                    s.overflow_x = Overflow::Hidden, s.overflow_y = Overflow::Hidden))
VARNETH_UI_SETTER(hover(StyleFn fn), n.hover.push_back(std::move(fn)))
VARNETH_UI_SETTER(group(std::string name), n.group = std::move(name))
VARNETH_UI_SETTER(group_hover(std::string group, StyleFn fn), (n.group_hover.push_back({std::move(group), std::move(fn)})))
VARNETH_UI_SETTER(active(StyleFn fn), n.active.push_back(std::move(fn)))
VARNETH_UI_SETTER(focus(StyleFn fn), n.focus.push_back(std::move(fn)))
VARNETH_UI_SETTER(focus_visible(StyleFn fn), n.focus_visible.push_back(std::move(fn)))
VARNETH_UI_SETTER(drag_over(StyleFn fn), n.drag_over.push_back(std::move(fn)))
VARNETH_UI_SETTER(style(StyleFn fn), fn(s))
VARNETH_UI_SETTER(object_fit(ObjectFit fit), n.fit = fit)
VARNETH_UI_SETTER(nearest_sampling(), n.nearest = true)
VARNETH_UI_SETTER(grayscale(), n.grayscale = true)
VARNETH_UI_SETTER(priority(int priority), n.priority = priority)
VARNETH_UI_SETTER(anchor(Corner corner), n.anchor = corner)
VARNETH_UI_SETTER(window_position(Point at), n.window_position = at)
// Room for a few children at the first: most containers hold two to four, and growing
// one by one reallocated each of them two or three times a frame.
VARNETH_UI_SETTER(child(Element child), (n.children.empty() ? n.children.reserve(4) : void(), n.children.push_back(std::move(child))))
VARNETH_UI_SETTER(children(std::vector<Element> children),
                  if (n.children.empty()) n.children = std::move(children);
                  else n.children.insert(n.children.end(), std::make_move_iterator(children.begin()),
                                         std::make_move_iterator(children.end())))
VARNETH_UI_SETTER(track_focus(FocusHandle handle), n.focus_handle = handle)
VARNETH_UI_SETTER(tab_index(int index), (n.tab_index = index, n.no_tab_stop = false))
VARNETH_UI_SETTER(no_tab_stop(), (n.tab_index.reset(), n.no_tab_stop = true))
VARNETH_UI_SETTER(inert(), (n.inert = true))
VARNETH_UI_SETTER(focus_trap(), n.focus_trap = true)
VARNETH_UI_SETTER(focus_first(), n.focus_first = true)
VARNETH_UI_SETTER(focus_on_arrival(), n.focus_on_arrival = true)
VARNETH_UI_SETTER(hover_under_siblings(), n.hover_under_siblings = true)
VARNETH_UI_SETTER(item(std::size_t item), n.item = item)
VARNETH_UI_SETTER(track_scroll(ScrollHandle handle), n.scroll_handle = std::move(handle))
VARNETH_UI_SETTER(wheel_line(float pixels), n.wheel_line = pixels)
VARNETH_UI_SETTER(repaint_with(RepaintHandle handle), n.repaint = std::move(handle))
VARNETH_UI_SETTER(scrollbar(Rgba thumb_color), n.scrollbar = thumb_color)
VARNETH_UI_SETTER(on_layout(std::function<void(Bounds, Window&)> probe), n.on_layout = std::move(probe))
VARNETH_UI_SETTER(on_children_layout(std::function<void(std::vector<Bounds> const&, Window&)> hook),
                  n.on_children_layout = std::move(hook))
VARNETH_UI_SETTER(tooltip(std::function<Element(Window&)> builder), n.tooltip = std::move(builder))
VARNETH_UI_SETTER(listen(detail::ListenerKind kind, DispatchPhase phase, std::optional<MouseButton> button,
                         detail::ErasedHandler handler),
                  (n.listeners.push_back({kind, phase, button, std::move(handler)})))
#undef VARNETH_UI_SETTER

Element&& Element::with_animation(ElementId id, Animation animation,
                                  std::function<Element(Element, float)> animator) {
    *this = animate(std::move(*this), std::move(id), std::move(animation), std::move(animator));
    return std::move(*this);
}

namespace {
Element make(NodeKind kind) {
    std::unique_ptr<Node> node(new Node);  // not zeroed first, as above
    node->kind = kind;
    return Element(std::move(node));
}
}  // namespace

Element div() { return make(NodeKind::Container); }

Element text(std::string text) {
    Element element = make(NodeKind::Text);
    element.node().text = std::move(text);
    return element;
}

Element styled_text(std::string text, std::vector<TextRun> runs) {
    Element element = make(NodeKind::Text);
    element.node().text = std::move(text);
    element.node().runs = std::move(runs);
    return element;
}

Element icon(std::string asset_name) {
    Element element = make(NodeKind::Icon);
    element.node().icon_name = std::move(asset_name);
    return element;
}

Element svg_icon(std::shared_ptr<std::string const> document) {
    Element element = make(NodeKind::Icon);
    element.node().svg = std::move(document);
    return element;
}

Element img(std::shared_ptr<ImageData const> image) {
    Element element = make(NodeKind::Image);
    element.node().image = std::move(image);
    return element;
}

Element overlay(Element content) {
    Element element = make(NodeKind::Overlay);
    element.node().style.position = Position::Absolute;
    element.node().children.push_back(std::move(content));
    return element;
}

Element modal(Element content) {
    Element element = overlay(std::move(content));
    element.node().modal = true;
    element.node().window_position = Point{0, 0};
    return element;
}

Element deferred_child(std::function<Element(Window&)> render) {
    Element element = make(NodeKind::Deferred);
    element.node().render = std::move(render);
    return element;
}

Element kept_child(std::uint64_t version, std::function<Element(Window&)> render) {
    Element element = make(NodeKind::Deferred);
    element.node().render = std::move(render);
    element.node().version = version;
    return element;
}

namespace {

// Placeholders waiting to be used again, on the thread that builds frames. The node
// store is reached first, so that it outlives them at the thread's end.
std::vector<Element>& spare_placeholders() {
    detail::node_store();
    thread_local std::vector<Element> spare;
    return spare;
}

}  // namespace

Element detail::kept_row(std::uint64_t version, std::size_t item, std::function<Element(Window&)> render) {
    auto& spare = spare_placeholders();
    if (spare.empty()) {
        Element element = kept_child(version, std::move(render));
        element.node().item = item;
        element.node().recyclable = true;
        return element;
    }
    // A recycled placeholder holds what it was made with and nothing else: taking a row
    // over reads it and leaves it as it was.
    Element element = std::move(spare.back());
    spare.pop_back();
    Node& n = element.node();
    n.render = std::move(render);
    n.version = version;
    n.item = item;
    return element;
}

void detail::recycle_placeholder(Element& placeholder) {
    // Enough for the rows of a few long lists in view at once.
    constexpr std::size_t kKeptPlaceholders = 4096;
    Node& n = placeholder.node();
    if (!n.recyclable || n.kind != NodeKind::Deferred) return;
    auto& spare = spare_placeholders();
    if (spare.size() >= kKeptPlaceholders) return;
    try {
        spare.push_back(std::move(placeholder));
    } catch (...) {
    }
}

Element animate(Element element, ElementId id, Animation animation,
                std::function<Element(Element, float)> animator) {
    Element wrapper = make(NodeKind::Animated);
    wrapper.node().animation = std::make_unique<detail::AnimationSlot>(
        detail::AnimationSlot{std::move(id), std::move(animation), std::move(animator), std::move(element)});
    return wrapper;
}

namespace detail {
Element make_canvas(ErasedPrepaint prepaint, ErasedPaint paint) {
    Element element = make(NodeKind::Canvas);
    element.node().prepaint = std::move(prepaint);
    element.node().paint = std::move(paint);
    return element;
}
}  // namespace detail

Rgba hsla(float hue, float saturation, float lightness, float alpha) {
    float h = std::fmod(hue, 360.0f) / 360.0f;
    if (h < 0) h += 1;
    auto channel = [&](float t) {
        float q = lightness < 0.5f ? lightness * (1 + saturation) : lightness + saturation - lightness * saturation;
        float p = 2 * lightness - q;
        if (t < 0) t += 1;
        if (t > 1) t -= 1;
        if (t < 1.0f / 6) return p + (q - p) * 6 * t;
        if (t < 0.5f) return q;
        if (t < 2.0f / 3) return p + (q - p) * (2.0f / 3 - t) * 6;
        return p;
    };
    if (saturation == 0) return {lightness, lightness, lightness, alpha};
    return {channel(h + 1.0f / 3), channel(h), channel(h - 1.0f / 3), alpha};
}

}  // namespace varneth::ui
