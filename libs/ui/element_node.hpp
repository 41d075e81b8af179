// The inside of an element: what the builder calls fill in, and what the window works
// out for it while laying out and painting one frame. Only the element layer's own
// sources include this header.
// Thread rule: the UI thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/element.hpp"

namespace varneth::ui::detail {

enum class NodeKind : std::uint8_t { Container, Text, Icon, Image, Canvas, Overlay, Deferred, Animated };

struct Listener {
    ListenerKind kind;
    DispatchPhase phase;
    std::optional<MouseButton> button;
    ErasedHandler handler;
};

struct GroupVariant {
    std::string group;
    StyleFn fn;
};

struct AnimationSlot {
    ElementId id;
    Animation animation;
    std::function<Element(Element, float)> animator;
    std::optional<Element> element;
};

// The constraints a node is laid out under, reduced to what its subtree's size can
// depend on: -1 stands for a side that is not known, -2 for one the subtree ignores.
struct LayoutKey {
    float known_width, known_height, available_width, available_height, base_width, base_height;
    bool operator==(LayoutKey const&) const = default;
};

// Cached results of measuring one node under one set of constraints.
struct MeasureEntry {
    LayoutKey key;
    Size size;
    float baseline;
};

struct Node;

// What the passes keep of a plain kept subtree: one whose elements are all boxes,
// texts, pictures or icons shown as laid out, in no state, with no tab stop, shadow,
// fading, clipping, scrolling or offset of their own. Such a subtree is placed by its
// layout alone, and it draws nothing while the extent its elements may draw in lies
// outside what the clips leave visible.
struct KeptPlain {
    std::vector<Node*> order;  // its elements as hit-testing and painting visit them
    bool ordered = false;
    // The edges of the union of its elements' paint extents, at the last placing.
    float left = 0, top = 0, right = 0, bottom = 0;
    bool placed = false;
    // Its elements with ids, before their children, each with the index of the nearest
    // one above it (-1 for none), listed once.
    std::vector<std::pair<Node*, int>> ids;
    bool ids_listed = false;
    // At the last placing of all its elements: whether the extent lay wholly outside the
    // clip (every element clipped out) and, if so, the extent's edges from its own box's
    // origin and the layout it was placed under; and whether any element could take the
    // focus.
    // While that layout holds and the extent, moved with the box, stays clear of the clip
    // by more than rounding can reach, its elements stay as they are and the placing is
    // owed (`owed_origin` and `owed_clip` are what it would be placed with), paid when
    // the tree is queried.
    float from_left = 0, from_top = 0, from_right = 0, from_bottom = 0;
    bool outside = false;
    bool focusable = false;
    std::optional<LayoutKey> placed_under;
    Size placed_size{};
    bool owed = false;
    Point owed_origin{};
    Bounds owed_clip{};
};

struct Node {
    // A page builds thousands of nodes every frame and drops the last frame's; freed
    // nodes are kept per thread for the next ones instead of going back to malloc.
    static void* operator new(std::size_t size);
    static void operator delete(void* pointer, std::size_t size) noexcept;

    NodeKind kind = NodeKind::Container;
    std::optional<ElementId> id;
    Style style;
    std::vector<StyleFn> hover, active, focus, focus_visible, drag_over;
    std::vector<GroupVariant> group_hover;
    std::optional<std::string> group;
    std::vector<Element> children;

    // Content of the leaf kinds.
    std::string text;
    std::vector<TextRun> runs;
    std::string icon_name;
    std::shared_ptr<std::string const> svg;
    std::shared_ptr<ImageData const> image;
    ObjectFit fit = ObjectFit::Fill;
    bool nearest = false;
    bool grayscale = false;
    ErasedPrepaint prepaint;
    ErasedPaint paint;
    std::function<Element(Window&)> render;  // Deferred
    // A `kept_child`'s version, on its placeholder and on what it built; `reusable` when
    // what it built holds nothing that has to be made again each frame.
    std::uint64_t version = 0;
    bool reusable = false;
    // Of what a `kept_child` built: whether anything in it has a style for a pointer,
    // focus or drag state, and whether anything has a hook that runs after layout.
    // Without them, a subtree taken over is as the last frame's passes left it, and the
    // passes that would only write the same values again pass it by.
    bool kept_varies = true;
    bool kept_hooks = true;
    std::unique_ptr<KeptPlain> plain;  // on what a `kept_child` built, when it is plain
    // A virtual list's placeholder for a kept row, given nothing but its builder, version
    // and row: once a row is taken over in its place it is used again the next frame.
    bool recyclable = false;
    // A virtual list's run of kept rows: its rows are laid out as the items of its
    // parent, their positions relative to the parent's box, so that they stand to the
    // bit where they would stand without it. The run sits at the parent's origin with
    // no size, draws nothing and is not under the pointer; its parent's hook after
    // layout hears of its rows in its place.
    bool row_run = false;
    std::unique_ptr<AnimationSlot> animation;

    // Overlays.
    int priority = 0;
    Corner anchor = Corner::TopLeft;
    std::optional<Point> window_position;
    bool modal = false;

    // Interaction.
    std::vector<Listener> listeners;
    std::optional<FocusHandle> focus_handle;
    std::optional<int> tab_index;
    bool no_tab_stop = false;  // not even as a control that looks clickable
    bool inert = false;  // neither the pointer nor Tab reaches it or anything inside it
    bool focus_trap = false;
    bool focus_first = false;
    bool focus_on_arrival = false;
    bool hover_under_siblings = false;
    std::optional<std::size_t> item;  // keys an element without an id by what it shows
    std::optional<ScrollHandle> scroll_handle;
    std::optional<float> wheel_line;  // pixels per wheel line, else the nearest set above, else the window's
    std::optional<RepaintHandle> repaint;
    std::optional<Rgba> scrollbar;  // the thumb's colour
    std::function<void(Bounds, Window&)> on_layout;
    std::function<void(std::vector<Bounds> const&, Window&)> on_children_layout;
    std::function<Element(Window&)> tooltip;

    // Worked out for the frame.
    Node* parent = nullptr;
    std::string key;          // the id path, or the parent's key and the child index
    bool has_id_path = false; // whether `key` is an id path
    TextStyle text_style;     // inherited, resolved
    Rgba text_color{};
    LineHeight line_height{};  // inherited as given, so a factor follows the size
    float letter_spacing = 0;
    std::unique_ptr<Style> varied;  // the style after state variants, when one applies
    std::vector<MeasureEntry> measures;
    // The constraints of the boxes below (`size`, `position` of the children and on
    // down), when they are known to be worked out for this frame: laid out this frame,
    // or taken over from the same element in the last frame with nothing under it
    // changed. Laying out again under the same key is then free.
    std::optional<LayoutKey> performed;
    // Whether the node's own lengths include percentages: any (a basis, margins and
    // insets too, which its parent resolves), and those its own layout resolves
    // against the width and the height of the box it is laid out in.
    bool uses_percent = true;
    bool uses_base_width = true;
    bool uses_base_height = true;
    bool uses_available_width = true;   // whether its size can depend on the room offered across
    bool uses_available_height = true;  // and down
    std::optional<float> min_content_width;
    // What the parent's flex pass last worked out for a kept element as one of its
    // items (the layout's own record), valid while the element is the one taken over.
    std::shared_ptr<void> item_memo;
    // A column of kept rows, measured: what the layout found, for laying it out at
    // that size without working its items out again.
    std::shared_ptr<void> column_replay;
    // Such a column's items as its last measuring found them, with what it was measured
    // under: handed on to the same column the next frame, for the rows it still holds.
    std::shared_ptr<void> kept_stack;
    Point position{};         // border box, relative to the parent's border box
    Size size{};
    float baseline = 0;       // from the border box's top; NaN without text
    Size content_size{};      // extent of the children, for scrolling
    std::shared_ptr<TextLayout const> text_layout;  // one of `text_layouts`; none before layout
    std::vector<std::pair<std::optional<float>, std::shared_ptr<TextLayout const>>> text_layouts;  // by width limit, this frame
    Bounds bounds{};          // window coordinates, after offsets and scrolling
    Bounds clip{};            // the visible part of the window for hit-testing
    bool clipped_out = false;
    // The scrollbar thumbs across (0) and down (1), empty when that axis does not
    // scroll, and how far each can travel along its track.
    Bounds thumbs[2]{};
    float thumb_travel[2]{};
    std::shared_ptr<void> canvas_state;
    bool hovered = false;
    bool in_overlay = false;

    // The style to paint and hit-test with: after state variants.
    Style const& resolved() const { return varied ? *varied : style; }
};

}  // namespace varneth::ui::detail
