// Sections: lengths and boxes; measuring leaves; the flex algorithm (items, lines,
// flexible lengths, cross sizes, placement); absolutely positioned children; the
// entry points.
#include "ui/layout.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace varneth::ui::detail {

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kNoBaseline = std::numeric_limits<float>::quiet_NaN();
using Opt = std::optional<float>;

// ---- Lengths and boxes ----

// Asked some twenty thousand times a frame: inlined, as a call cost more than its switch.
[[gnu::always_inline]] inline Opt resolve(Length length, Opt base, float rem) {
    switch (length.unit) {
        case Length::Unit::Px: return length.value;
        case Length::Unit::Rem: return length.value * rem;
        case Length::Unit::Percent:
            if (base) return *base * length.value / 100;
            return std::nullopt;
        case Length::Unit::Auto: return std::nullopt;
    }
    return std::nullopt;
}

struct Box {
    float top = 0, right = 0, bottom = 0, left = 0;
    float horizontal() const { return left + right; }
    float vertical() const { return top + bottom; }
};

Box padding_border(Style const& s, Opt base_width, float rem) {
    auto side = [&](Length l) { return std::max(0.0f, resolve(l, base_width, rem).value_or(0)); };
    return {side(s.padding.top) + s.border_widths.top, side(s.padding.right) + s.border_widths.right,
            side(s.padding.bottom) + s.border_widths.bottom, side(s.padding.left) + s.border_widths.left};
}

struct Margins {
    Box box;
    bool auto_top = false, auto_right = false, auto_bottom = false, auto_left = false;
};

Margins margins_of(Style const& s, Opt base_width, float rem) {
    Margins m;
    m.box = {resolve(s.margin.top, base_width, rem).value_or(0), resolve(s.margin.right, base_width, rem).value_or(0),
             resolve(s.margin.bottom, base_width, rem).value_or(0), resolve(s.margin.left, base_width, rem).value_or(0)};
    m.auto_top = s.margin.top.is_auto();
    m.auto_right = s.margin.right.is_auto();
    m.auto_bottom = s.margin.bottom.is_auto();
    m.auto_left = s.margin.left.is_auto();
    return m;
}

float clamp_size(float value, float min, float max) { return std::max(min, std::min(value, max)); }

bool in_flow(Node const& n) {
    return n.style.display != Display::None && n.style.position != Position::Absolute &&
           n.kind != NodeKind::Overlay;
}

bool is_row(FlexDirection d) { return d == FlexDirection::Row || d == FlexDirection::RowReverse; }
bool is_reverse(FlexDirection d) { return d == FlexDirection::RowReverse || d == FlexDirection::ColumnReverse; }

struct Input {
    Opt known_width, known_height;
    float available_width = kInfinity, available_height = kInfinity;
    Opt base_width, base_height;
};

struct Output {
    Size size;
    float baseline = kNoBaseline;
};

Output compute(Node& n, Input in, bool perform, LayoutEnv& env);
LayoutKey key_for(Node const& n, Input const& in);

// ---- Measuring leaves ----

// Texts are laid out a few times per frame under different limits; most fit whatever
// the limit, so the unlimited layout is made once and reused wherever it fits.
// Layouts are shared, not copied: the node's chosen layout is one of them, and a
// layout's glyphs are many small allocations to copy every frame.
std::shared_ptr<TextLayout const> const& text_layout_for(Node& n, Opt max_width, LayoutEnv& env) {
    auto find = [&](Opt limit) -> std::shared_ptr<TextLayout const> const* {
        for (auto const& [key, layout] : n.text_layouts) {
            if (key == limit) return &layout;
        }
        return nullptr;
    };
    auto make = [&](Opt limit) -> std::shared_ptr<TextLayout const> const& {
        if (auto const* cached = find(limit)) return *cached;
        if (n.text_layouts.size() >= 4) n.text_layouts.erase(n.text_layouts.begin() + 1);
        n.text_layouts.emplace_back(limit, std::make_shared<TextLayout const>(env.text.layout(n.text, shaping_style(n), limit)));
        return n.text_layouts.back().second;
    };
    TextLayout const& natural = *make(std::nullopt);
    if (!max_width || (natural.size.width <= *max_width && !natural.truncated && natural.lines.size() <= 1)) {
        return *find(std::nullopt);
    }
    return make(max_width);
}

Opt text_limit(Node const& n, float available) {
    TextStyle const& t = n.text_style;
    bool limited = t.wrap || t.ellipsis || t.line_clamp.has_value();
    if (!limited || !std::isfinite(available)) return std::nullopt;
    return std::max(0.0f, available);
}

float min_content_width(Node& n, LayoutEnv& env);

// The narrowest the node's content can be without overflowing, its own width aside:
// the longest word of a text, the widest child of a column, the children of a row.
float content_min_width(Node& n, LayoutEnv& env) {
    if (n.min_content_width) return *n.min_content_width;
    Style const& s = n.style;
    Box pb = padding_border(s, std::nullopt, env.rem);
    float result = 0;
    if (n.kind == NodeKind::Text) {
        TextStyle const& style = n.text_style;
        float width = 0;
        if (style.wrap) {
            // Its longest word: a line narrower than that would cut the word between letters.
            auto const& narrowest = *text_layout_for(n, 0.0f, env);
            width = std::max(narrowest.size.width, narrowest.widest_word);
        } else if (!style.ellipsis) {
            width = text_layout_for(n, std::nullopt, env)->size.width;
        }
        result = width + pb.horizontal();
    } else if (n.kind == NodeKind::Container) {
        bool row = s.display == Display::Flex && is_row(s.direction) && s.wrap == FlexWrap::NoWrap;
        float total = 0;
        int count = 0;
        for (auto& child : n.children) {
            Node& c = child.node();
            if (!in_flow(c)) continue;
            Margins m = margins_of(c.style, std::nullopt, env.rem);
            bool clips = c.style.overflow_x != Overflow::Visible;
            auto min_w = resolve(c.style.min_width, std::nullopt, env.rem);
            float w = clips && !resolve(c.style.width, std::nullopt, env.rem) ? min_w.value_or(0)
                                                                             : min_content_width(c, env);
            w += m.box.horizontal();
            total = row ? total + w : std::max(total, w);
            ++count;
        }
        if (row && count > 1) total += s.column_gap * static_cast<float>(count - 1);
        result = total + pb.horizontal();
    }
    n.min_content_width = result;
    return result;
}

// What the node contributes to its parent's minimum: its width when set, else its
// content's minimum, within its own minimum and maximum.
float min_content_width(Node& n, LayoutEnv& env) {
    Style const& s = n.style;
    float result = 0;
    if (auto width = resolve(s.width, std::nullopt, env.rem)) {
        result = *width;
    } else {
        result = content_min_width(n, env);
    }
    float min = resolve(s.min_width, std::nullopt, env.rem).value_or(0);
    float max = resolve(s.max_width, std::nullopt, env.rem).value_or(kInfinity);
    return clamp_size(result, min, std::max(min, max));
}

// ---- The flex algorithm ----

struct ItemMemoEntry;

struct Item {
    Node* node = nullptr;
    Margins margins;
    float margin_main_start = 0, margin_main_end = 0, margin_cross_start = 0, margin_cross_end = 0;
    bool auto_main_start = false, auto_main_end = false, auto_cross_start = false, auto_cross_end = false;
    float basis = 0, min_main = 0, max_main = kInfinity, hypothetical = 0, target = 0;
    float min_cross = 0, max_cross = kInfinity;
    float cross = 0;
    float baseline = kNoBaseline;
    Align align = Align::Stretch;
    bool frozen = false;
    float main_position = 0, cross_position = 0;
    ItemMemoEntry* memo = nullptr;  // where a kept item's work is recorded
    bool carried = false;  // the last frame's item for the same kept element, sized across
    // A carried item found where it was placed the last frame, to the bit: its element
    // is laid out and placed as it stands.
    bool settled = false;
    float outer_hypothetical() const { return hypothetical + margin_main_start + margin_main_end; }
    float outer_target() const { return target + margin_main_start + margin_main_end; }
    float outer_cross() const { return cross + margin_cross_start + margin_cross_end; }
};

// A kept element is the same element, with the same subtree, frame after frame: what
// its parent's flex pass works out for it as an item (margins, basis, limits, and the
// cross size for a main size) is the same again under the same inputs from the parent,
// so a long column of kept rows is laid out again without asking each row anew. The
// inputs are those the item's subtree can depend on (its marks, as in the measure
// cache's key); two sets are kept, as a parent is measured and then laid out.
struct ItemInputs {
    Opt inner_main, inner_cross;  // the main side only while percentages are used
    float main_room = 0, cross_room = 0;  // each only while the subtree uses it
    bool percent = false, main_room_used = false, cross_room_used = false, block = false;
    FlexDirection direction = FlexDirection::Row;
    Align container_align = Align::Auto;
    float rem = 0;
    bool operator==(ItemInputs const&) const = default;
};

struct ItemMemoEntry {
    ItemInputs inputs;
    Item item;
    bool has_cross = false;
    float cross_for_target = 0;  // the main size it was found for
    bool cross_single_line = false;
    float cross = 0, baseline = kNoBaseline;
};

struct ItemMemo {
    using Entry = ItemMemoEntry;
    Entry entries[2];
    int count = 0, next = 0;
    Entry* find(ItemInputs const& inputs) {
        for (int i = 0; i < count; ++i) {
            if (entries[i].inputs == inputs) return &entries[i];
        }
        return nullptr;
    }
    Entry& add(ItemInputs const& inputs, Item const& item) {
        Entry& entry = entries[next];
        next = (next + 1) % 2;
        count = std::min(count + 1, 2);
        entry = Entry{inputs, item};
        return entry;
    }
};

ItemMemo* item_memo_of(Node& c) {
    if (c.version == 0) return nullptr;  // only kept elements outlive their frame
    if (!c.item_memo) c.item_memo = std::make_shared<ItemMemo>();
    return static_cast<ItemMemo*>(c.item_memo.get());
}

struct Line {
    std::size_t first = 0, last = 0;  // items [first, last)
    float cross = 0;
    float cross_position = 0;
    float max_above_baseline = 0;
};

struct FlexResult {
    Size content;
    float baseline = kNoBaseline;
};

void resolve_flexible_lengths(std::vector<Item>& items, Line const& line, float main_size, float gap) {
    std::size_t count = line.last - line.first;
    float used = 0;
    for (std::size_t i = line.first; i < line.last; ++i) used += items[i].outer_hypothetical();
    used += gap * static_cast<float>(count > 0 ? count - 1 : 0);
    bool growing = used < main_size;
    for (std::size_t i = line.first; i < line.last; ++i) {
        Item& it = items[i];
        float factor = growing ? it.node->style.grow : it.node->style.shrink;
        it.target = it.hypothetical;
        it.frozen = factor == 0 || (growing && it.basis > it.hypothetical) || (!growing && it.basis < it.hypothetical);
    }
    for (int round = 0; round < 64; ++round) {
        float free = main_size - gap * static_cast<float>(count > 0 ? count - 1 : 0);
        float grow_sum = 0, shrink_sum = 0;
        bool any_unfrozen = false;
        for (std::size_t i = line.first; i < line.last; ++i) {
            Item& it = items[i];
            float margins = it.margin_main_start + it.margin_main_end;
            if (it.frozen) {
                free -= it.target + margins;
            } else {
                any_unfrozen = true;
                free -= it.basis + margins;
                grow_sum += it.node->style.grow;
                shrink_sum += it.node->style.shrink * it.basis;
            }
        }
        if (!any_unfrozen) break;
        if (growing && grow_sum < 1) free *= grow_sum;  // factors below 1 take only their share
        float violation = 0;
        for (std::size_t i = line.first; i < line.last; ++i) {
            Item& it = items[i];
            if (it.frozen) continue;
            float size = it.basis;
            if (growing && grow_sum > 0) {
                size = it.basis + free * it.node->style.grow / grow_sum;
            } else if (!growing && shrink_sum > 0) {
                size = it.basis + free * (it.node->style.shrink * it.basis) / shrink_sum;
            }
            float clamped = clamp_size(size, it.min_main, it.max_main);
            violation += clamped - size;
            it.target = clamped;
        }
        for (std::size_t i = line.first; i < line.last; ++i) {
            Item& it = items[i];
            if (it.frozen) continue;
            float size = it.target;
            bool at_min = size <= it.min_main && it.min_main > 0 && violation > 0;
            bool at_max = size >= it.max_main && violation < 0;
            if (violation == 0 || at_min || at_max) it.frozen = true;
        }
    }
}

// A vector lent by the thread for one flex pass and given back emptied with its room:
// a frame runs the pass thousands of times, each nested in its parent's, and asking
// malloc for two vectors each time was a good part of laying out.
template <class T>
class Scratch {
public:
    Scratch() {
        auto& spare = pool();
        if (!spare.empty()) {
            m_items = std::move(spare.back());
            spare.pop_back();
        }
    }
    ~Scratch() {
        if (m_items.capacity() == 0) return;  // its room went elsewhere, and comes back by `give_back`
        m_items.clear();
        try {
            pool().push_back(std::move(m_items));
        } catch (...) {
        }
    }
    Scratch(Scratch const&) = delete;
    Scratch& operator=(Scratch const&) = delete;
    std::vector<T>& get() { return m_items; }
    // Room taken out of a lent vector (moved out whole) comes back this way.
    static void give_back(std::vector<T>&& items) {
        items.clear();
        try {
            pool().push_back(std::move(items));
        } catch (...) {
        }
    }

private:
    static std::vector<std::vector<T>>& pool() {
        thread_local std::vector<std::vector<T>> spare;
        return spare;
    }
    std::vector<T> m_items;
};

// Lays the items out at their found sizes and places them.
void place_items(Node& n, std::vector<Item>& items, bool row, float main_size, float cross_size, Opt inner_width,
                 Opt inner_height, Point content_origin, LayoutEnv& env) {
    Opt final_width = row ? Opt(main_size) : Opt(cross_size);
    Opt final_height = row ? Opt(cross_size) : Opt(main_size);
    if (!inner_height) final_height = std::nullopt;  // percentages of an automatic height stay automatic
    if (!inner_width) final_width = std::nullopt;
    float extent_x = 0, extent_y = 0;
    for (Item& it : items) {
        if (it.settled) {
            float x = row ? it.main_position : it.cross_position;
            float y = row ? it.cross_position : it.main_position;
            extent_x = std::max(extent_x, x + (row ? it.target : it.cross) + it.margins.box.right);
            extent_y = std::max(extent_y, y + (row ? it.cross : it.target) + it.margins.box.bottom);
            continue;
        }
        Input in;
        in.base_width = final_width;
        in.base_height = final_height;
        in.known_width = row ? it.target : it.cross;
        in.known_height = row ? it.cross : it.target;
        in.available_width = *in.known_width;
        in.available_height = *in.known_height;
        // A kept row laid out under these constraints already is only placed, as
        // `compute` would find at its start.
        Node& c = *it.node;
        bool moved = false;
        if (!c.performed || c.style.display == Display::None || !(*c.performed == key_for(c, in))) {
            compute(c, in, true, env);
            moved = true;
        }
        float x = row ? it.main_position : it.cross_position;
        float y = row ? it.cross_position : it.main_position;
        Point position{content_origin.x + x, content_origin.y + y};
        moved = moved || !(c.position == position);
        c.position = position;
        // A run whose rows were laid out or placed anew is placed anew as a whole.
        if (moved && c.parent && c.parent->row_run && c.parent->plain) c.parent->plain->outside = false;
        extent_x = std::max(extent_x, x + *in.known_width + it.margins.box.right);
        extent_y = std::max(extent_y, y + *in.known_height + it.margins.box.bottom);
    }
    n.content_size = {content_origin.x + extent_x, content_origin.y + extent_y};
}

// A column of height unknown is measured first, then laid out at the height found.
// When none of its items can tell the two apart (none resolves a percentage or
// reads the room down, and none can shrink), the second pass finds exactly what the
// first did: the column's height is the sum of the items', nothing grows or shrinks
// and nothing is left to share, so each item keeps its size and place. Kept only for
// columns holding kept rows, and used once.
struct ColumnReplay {
    Opt inner_width;
    Point content_origin;
    float main_size = 0, cross_size = 0;
    FlexResult result;
    std::vector<Item> items;
    // Set by a stacked column: what it was measured under, for `StackMemo`.
    bool stacked = false;
    Opt measured_height{};
    float measured_room_across = 0, measured_room_down = 0;

    static bool fits(Node const& n, std::vector<Item> const& items, bool row, bool block, float main_gap,
                     float main_size) {
        if (row || block || n.style.wrap != FlexWrap::NoWrap) return false;
        bool kept = false;
        float used = 0;  // as the second pass adds it up
        for (Item const& it : items) {
            kept = kept || it.memo || it.carried;
            used += it.outer_hypothetical();
            // A carried item's element, the same as it was, fitted so the last frame.
            if (it.carried) continue;
            Node const& c = *it.node;
            if (c.uses_percent || c.uses_available_height) return false;
            if (!(c.style.shrink == 0 || it.basis < it.hypothetical)) return false;
        }
        used += main_gap * static_cast<float>(!items.empty() ? items.size() - 1 : 0);
        return kept && used == main_size;
    }
};

// A stacked column's items as measured, under the inputs of that measuring. Under the
// same inputs the next frame, a kept element still among its children (the same
// element: the last frame's tree lives until the new one is expanded, so no other
// element has its address) is the same item again, its size across included, and is
// taken from here in order instead of from its own memo.
struct StackMemo {
    Opt inner_width, inner_height;
    float available_width = 0, available_height = 0, rem = 0;
    std::vector<Item> items;
    Point content_origin;  // where the items were placed from
};

// A column whose items sit one under another at their own sizes (a list of kept rows):
// a single line, nothing that grows or shrinks, every item stretched across from the
// start. Its line, its flexible lengths and its alignment are then what the general
// pass would find, and `stack` lays it out with the general pass's own sums in their
// order, without working through them.
bool stacks(Style const& s, bool block, Align container_align, Opt inner_cross, std::vector<Item> const& items) {
    if (block || s.direction != FlexDirection::Column || s.wrap != FlexWrap::NoWrap || s.justify != Justify::Start ||
        container_align != Align::Stretch || !inner_cross || items.size() < 8) {
        return false;
    }
    bool kept = false;
    for (Item const& it : items) {
        if (it.align != Align::Stretch || it.auto_main_start || it.auto_main_end || it.auto_cross_start ||
            it.auto_cross_end) {
            return false;
        }
        kept = kept || it.memo || it.carried;
        // A carried item's element, the same with the same style, was stacked so the last frame.
        if (it.carried) continue;
        Style const& cs = it.node->style;
        if (!cs.width.is_auto() || cs.grow != 0 || cs.shrink != 0) return false;
    }
    return kept;
}

template <class CrossOf>
FlexResult stack(Node& n, std::vector<Item>& items, float main_gap, Opt inner_width, Opt inner_height, Opt inner_main,
                 float inner_cross, float available_width, float available_height, Point content_origin, bool perform,
                 LayoutEnv& env, CrossOf const& cross_of) {
    float main_size = 0;
    if (inner_main) {
        main_size = *inner_main;
    } else {
        float used = 0;
        for (Item const& it : items) used += it.outer_hypothetical();
        if (!items.empty()) used += main_gap * static_cast<float>(items.size() - 1);
        main_size = std::max(main_size, used);
    }
    // Nothing flexes, the one line spans the container and starts it, and no margin is
    // automatic: what the general pass adds up, item after item.
    float line_cross = inner_cross, line_position = 0;
    float position = 0, between = main_gap, auto_share = 0;
    for (Item& it : items) {
        it.target = it.hypothetical;
        if (!it.carried) {
            cross_of(it, true);
            it.cross = clamp_size(line_cross - it.margin_cross_start - it.margin_cross_end, it.min_cross, it.max_cross);
        }
        float main_was = it.main_position, cross_was = it.cross_position;
        position += it.margin_main_start + (it.auto_main_start ? auto_share : 0);
        it.main_position = position;
        position += it.target + it.margin_main_end + (it.auto_main_end ? auto_share : 0) + between;
        float offset = 0;
        it.cross_position = line_position + offset + it.margin_cross_start;
        // Carried at the sizes it was placed at, it stands where it stood when it comes to
        // the same place again.
        it.settled = it.carried && std::bit_cast<std::uint32_t>(main_was) == std::bit_cast<std::uint32_t>(it.main_position) &&
                     std::bit_cast<std::uint32_t>(cross_was) == std::bit_cast<std::uint32_t>(it.cross_position);
    }
    FlexResult result;
    result.content = Size{inner_cross, main_size};
    if (!items.empty() && !std::isnan(items.front().baseline)) {
        result.baseline = content_origin.y + items.front().main_position + items.front().baseline;
    }
    if (perform) {
        place_items(n, items, false, main_size, inner_cross, inner_width, inner_height, content_origin, env);
    } else if (ColumnReplay::fits(n, items, false, false, main_gap, main_size)) {
        auto replay = std::make_shared<ColumnReplay>(
            ColumnReplay{.inner_width = inner_width,
                         .content_origin = content_origin,
                         .main_size = main_size,
                         .cross_size = inner_cross,
                         .result = result,
                         .items = std::move(items)});
        replay->stacked = true;
        replay->measured_height = inner_height;
        replay->measured_room_across = available_width;
        replay->measured_room_down = available_height;
        n.column_replay = std::move(replay);
    }
    return result;
}

FlexResult flex(Node& n, Opt inner_width, Opt inner_height, float available_width, float available_height,
                Point content_origin, bool perform, LayoutEnv& env) {
    if (perform && n.column_replay) {
        auto replay = std::static_pointer_cast<ColumnReplay>(std::move(n.column_replay));
        if (replay->inner_width == inner_width && inner_height && *inner_height == replay->main_size &&
            replay->content_origin == content_origin) {
            place_items(n, replay->items, false, replay->main_size, replay->cross_size, inner_width, inner_height,
                        replay->content_origin, env);
            if (auto old = std::static_pointer_cast<StackMemo>(std::move(n.kept_stack)); old && old.use_count() == 1) {
                Scratch<Item>::give_back(std::move(old->items));
            }
            if (replay.use_count() == 1) {
                if (replay->stacked) {
                    n.kept_stack = std::make_shared<StackMemo>(
                        StackMemo{replay->inner_width, replay->measured_height, replay->measured_room_across,
                                  replay->measured_room_down, env.rem, std::move(replay->items),
                                  replay->content_origin});
                } else {
                    Scratch<Item>::give_back(std::move(replay->items));
                }
            }
            return replay->result;
        }
    }
    // Items placed otherwise than from the measuring they were carried into leave the
    // last frame's no longer where the elements stand.
    if (perform && n.kept_stack) {
        if (auto old = std::static_pointer_cast<StackMemo>(std::move(n.kept_stack)); old.use_count() == 1) {
            Scratch<Item>::give_back(std::move(old->items));
        }
    }
    Style const& s = n.style;
    bool block = s.display != Display::Flex;
    FlexDirection direction = block ? FlexDirection::Column : s.direction;
    bool row = is_row(direction);
    float main_gap = block ? 0 : (row ? s.column_gap : s.row_gap);
    float cross_gap = block ? 0 : (row ? s.row_gap : s.column_gap);
    Opt inner_main = row ? inner_width : inner_height;
    Opt inner_cross = row ? inner_height : inner_width;
    float available_main = row ? available_width : available_height;
    float available_cross = row ? available_height : available_width;
    Align container_align = s.align_items == Align::Auto ? Align::Stretch : s.align_items;

    Scratch<Item> item_scratch;
    std::vector<Item>& items = item_scratch.get();
    items.reserve(n.children.size());
    ItemInputs shared;  // the inputs every item gets; each takes what it uses
    shared.inner_cross = inner_cross;
    shared.block = block;
    shared.direction = direction;
    shared.container_align = container_align;
    shared.rem = env.rem;
    // The last frame's items of this column, when it is measured as it was then.
    StackMemo const* carry = nullptr;
    if (!perform && n.kept_stack) {
        auto const* last = static_cast<StackMemo const*>(n.kept_stack.get());
        if (last->inner_width == inner_width && last->inner_height == inner_height &&
            last->available_width == available_width && last->available_height == available_height &&
            last->rem == env.rem && last->content_origin == content_origin) {
            carry = last;
        }
    }
    std::size_t carried = 0;  // where the next kept element is looked for in `carry`
    auto add_item = [&](Node& c) {
        // A kept element among the last frame's items is the same element, in the flow as
        // it was then.
        if (carry && c.version != 0) {
            // Rows leave the top a few at a time: the next few, else (for the first) all.
            auto const& last = carry->items;
            std::size_t end = carried == 0 ? last.size() : std::min(last.size(), carried + 4);
            std::size_t k = carried;
            while (k < end && last[k].node != &c) ++k;
            if (k < end) {
                items.push_back(last[k]);
                items.back().memo = nullptr;
                items.back().carried = true;
                items.back().settled = false;
                carried = k + 1;
                return;
            }
        }
        if (!in_flow(c)) return;
        ItemMemo* memo = item_memo_of(c);
        ItemInputs inputs = shared;
        if (memo) {
            inputs.percent = c.uses_percent;
            inputs.main_room_used = row ? c.uses_available_width : c.uses_available_height;
            inputs.cross_room_used = row ? c.uses_available_height : c.uses_available_width;
            if (inputs.percent) inputs.inner_main = inner_main;
            if (inputs.main_room_used) inputs.main_room = inner_main ? *inner_main : available_main;
            if (inputs.cross_room_used) inputs.cross_room = inner_cross ? *inner_cross : available_cross;
        }
        if (ItemMemoEntry* entry = memo ? memo->find(inputs) : nullptr) {
            items.push_back(entry->item);
            items.back().node = &c;
            items.back().memo = entry;
            return;
        }
        Item it;
        it.node = &c;
        Style const& cs = c.style;
        it.margins = margins_of(cs, inner_width, env.rem);
        Box const& mb = it.margins.box;
        it.margin_main_start = row ? mb.left : mb.top;
        it.margin_main_end = row ? mb.right : mb.bottom;
        it.margin_cross_start = row ? mb.top : mb.left;
        it.margin_cross_end = row ? mb.bottom : mb.right;
        it.auto_main_start = row ? it.margins.auto_left : it.margins.auto_top;
        it.auto_main_end = row ? it.margins.auto_right : it.margins.auto_bottom;
        it.auto_cross_start = row ? it.margins.auto_top : it.margins.auto_left;
        it.auto_cross_end = row ? it.margins.auto_bottom : it.margins.auto_right;
        it.align = block ? Align::Stretch : (cs.align_self == Align::Auto ? container_align : cs.align_self);
        Length cross_length = row ? cs.height : cs.width;
        Opt cross_base = row ? inner_height : inner_width;
        bool stretches = it.align == Align::Stretch && cross_length.is_auto() && !it.auto_cross_start &&
                         !it.auto_cross_end;
        Opt min_cross = resolve(row ? cs.min_height : cs.min_width, cross_base, env.rem);
        Opt max_cross = resolve(row ? cs.max_height : cs.max_width, cross_base, env.rem);
        it.min_cross = min_cross.value_or(0);
        it.max_cross = std::max(it.min_cross, max_cross.value_or(kInfinity));
        float cross_margins = it.margin_cross_start + it.margin_cross_end;

        // What the item is measured with while its main size is unknown.
        Input measure;
        measure.base_width = inner_width;
        measure.base_height = inner_height;
        Opt stretched_cross;
        if (stretches && inner_cross) stretched_cross = clamp_size(*inner_cross - cross_margins, it.min_cross, it.max_cross);
        float main_margins = it.margin_main_start + it.margin_main_end;
        float main_room = (inner_main ? *inner_main : available_main) - main_margins;
        float cross_room = (inner_cross ? *inner_cross : available_cross) - cross_margins;
        if (row) {
            measure.known_height = stretched_cross;
            measure.available_width = main_room;
            measure.available_height = cross_room;
        } else {
            measure.known_width = stretched_cross;
            measure.available_width = cross_room;
            measure.available_height = main_room;
        }

        Opt basis = block ? std::nullopt : resolve(cs.basis, inner_main, env.rem);
        if (!basis) basis = resolve(row ? cs.width : cs.height, inner_main, env.rem);
        if (!basis && cs.aspect_ratio && stretched_cross) {
            basis = row ? *stretched_cross * *cs.aspect_ratio : *stretched_cross / *cs.aspect_ratio;
        }
        Opt content_main;
        auto measured_main = [&]() {
            if (!content_main) {
                Output out = compute(c, measure, false, env);
                content_main = row ? out.size.width : out.size.height;
            }
            return *content_main;
        };
        if (!basis) basis = measured_main();
        it.basis = *basis;

        Opt min_main = resolve(row ? cs.min_width : cs.min_height, inner_main, env.rem);
        if (!min_main) {
            Overflow overflow = row ? cs.overflow_x : cs.overflow_y;
            if (overflow != Overflow::Visible || block) {
                min_main = 0.0f;
            } else {
                Opt specified = resolve(row ? cs.width : cs.height, inner_main, env.rem);
                float content = row ? content_min_width(c, env) : measured_main();
                min_main = specified ? std::min(*specified, content) : content;
                Opt max = resolve(row ? cs.max_width : cs.max_height, inner_main, env.rem);
                if (max) min_main = std::min(*min_main, *max);
            }
        }
        it.min_main = *min_main;
        it.max_main = std::max(it.min_main, resolve(row ? cs.max_width : cs.max_height, inner_main, env.rem).value_or(kInfinity));
        it.hypothetical = clamp_size(it.basis, it.min_main, it.max_main);
        if (memo) it.memo = &memo->add(inputs, it);
        items.push_back(std::move(it));
    };
    for (auto& child : n.children) {
        Node& c = child.node();
        if (c.row_run) {
            // A run's rows are this column's own items.
            for (auto& row : c.children) add_item(row.node());
        } else {
            add_item(c);
        }
    }

    // An item's size across at its main size: the memo's while it was found for this
    // main size, else measured (and noted in the memo).
    auto cross_of = [&](Item& it, bool single_line) {
        if (ItemMemoEntry* memo = it.memo) {
            if (memo->has_cross && memo->cross_for_target == it.target && memo->cross_single_line == single_line) {
                it.cross = memo->cross;
                it.baseline = memo->baseline;
                return;
            }
        }
        Node& c = *it.node;
        Input in;
        in.base_width = inner_width;
        in.base_height = inner_height;
        float cross_margins = it.margin_cross_start + it.margin_cross_end;
        bool stretches = it.align == Align::Stretch && (row ? c.style.height : c.style.width).is_auto() &&
                         !it.auto_cross_start && !it.auto_cross_end;
        Opt known_cross;
        if (stretches && inner_cross && single_line) {
            known_cross = clamp_size(*inner_cross - cross_margins, it.min_cross, it.max_cross);
        }
        float cross_room = (inner_cross ? *inner_cross : available_cross) - cross_margins;
        if (row) {
            in.known_width = it.target;
            in.known_height = known_cross;
            in.available_width = it.target;
            in.available_height = cross_room;
        } else {
            in.known_height = it.target;
            in.known_width = known_cross;
            in.available_height = it.target;
            in.available_width = cross_room;
        }
        Output out = compute(c, in, false, env);
        it.cross = row ? out.size.height : out.size.width;
        it.baseline = out.baseline;
        if (ItemMemoEntry* memo = it.memo) {
            memo->has_cross = true;
            memo->cross_for_target = it.target;
            memo->cross_single_line = single_line;
            memo->cross = it.cross;
            memo->baseline = it.baseline;
        }
    };
    if (stacks(s, block, container_align, inner_cross, items)) {
        return stack(n, items, main_gap, inner_width, inner_height, inner_main, *inner_cross, available_width,
                     available_height, content_origin, perform, env, cross_of);
    }

    // Lines.
    Scratch<Line> line_scratch;
    std::vector<Line>& lines = line_scratch.get();
    float line_limit = inner_main ? *inner_main : available_main;
    if (!block && s.wrap == FlexWrap::Wrap) {
        Line line;
        float used = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            float outer = items[i].outer_hypothetical();
            if (i > line.first && used + main_gap + outer > line_limit + 0.001f) {
                line.last = i;
                lines.push_back(line);
                line = Line{i, i};
                used = outer;
            } else {
                used += (i > line.first ? main_gap : 0) + outer;
            }
        }
        line.last = items.size();
        lines.push_back(line);
    } else {
        lines.push_back(Line{0, items.size()});
    }

    // The container's main size and each item's main size.
    float main_size = 0;
    if (inner_main) {
        main_size = *inner_main;
    } else {
        for (Line const& line : lines) {
            float used = 0;
            for (std::size_t i = line.first; i < line.last; ++i) used += items[i].outer_hypothetical();
            if (line.last > line.first) used += main_gap * static_cast<float>(line.last - line.first - 1);
            main_size = std::max(main_size, used);
        }
    }
    for (Line const& line : lines) {
        if (inner_main && !block) {
            resolve_flexible_lengths(items, line, main_size, main_gap);
        } else {
            for (std::size_t i = line.first; i < line.last; ++i) items[i].target = items[i].hypothetical;
        }
    }

    // Cross sizes.
    bool single_line = lines.size() == 1;
    for (Item& it : items) cross_of(it, single_line);

    float total_cross = 0;
    for (Line& line : lines) {
        float max_outer = 0, max_above = 0, max_below = 0;
        for (std::size_t i = line.first; i < line.last; ++i) {
            Item& it = items[i];
            if (it.align == Align::Baseline && row) {
                float base = std::isnan(it.baseline) ? it.cross : it.baseline;
                max_above = std::max(max_above, base + it.margin_cross_start);
                max_below = std::max(max_below, it.cross - base + it.margin_cross_end);
            } else {
                max_outer = std::max(max_outer, it.outer_cross());
            }
        }
        line.max_above_baseline = max_above;
        line.cross = std::max(max_outer, max_above + max_below);
        total_cross += line.cross;
    }
    if (!lines.empty()) total_cross += cross_gap * static_cast<float>(lines.size() - 1);
    if (lines.size() == 1 && inner_cross) {
        lines[0].cross = *inner_cross;
        total_cross = *inner_cross;
    }
    float cross_size = inner_cross ? *inner_cross : total_cross;

    // Lines within the container (align-content).
    float cross_offset = 0, line_extra_gap = 0;
    if (lines.size() > 1 && inner_cross) {
        float free = *inner_cross - total_cross;
        switch (s.align_content) {
            case Align::Auto:
            case Align::Stretch:
                if (free > 0) {
                    for (Line& line : lines) line.cross += free / static_cast<float>(lines.size());
                }
                break;
            case Align::Center: cross_offset = free / 2; break;
            case Align::End: cross_offset = free; break;
            default: break;
        }
    }
    {
        float position = cross_offset;
        for (Line& line : lines) {
            line.cross_position = position;
            position += line.cross + cross_gap + line_extra_gap;
        }
    }

    // Stretching and placement.
    for (Line const& line : lines) {
        std::size_t count = line.last - line.first;
        for (std::size_t i = line.first; i < line.last; ++i) {
            Item& it = items[i];
            bool stretches = it.align == Align::Stretch && (row ? it.node->style.height : it.node->style.width).is_auto() &&
                             !it.auto_cross_start && !it.auto_cross_end;
            if (stretches) {
                it.cross = clamp_size(line.cross - it.margin_cross_start - it.margin_cross_end, it.min_cross, it.max_cross);
            }
        }
        float used = 0;
        int auto_margins = 0;
        for (std::size_t i = line.first; i < line.last; ++i) {
            used += items[i].outer_target();
            auto_margins += items[i].auto_main_start + items[i].auto_main_end;
        }
        if (count > 0) used += main_gap * static_cast<float>(count - 1);
        float free = main_size - used;
        float position = 0, between = main_gap, auto_share = 0;
        if (auto_margins > 0 && free > 0) {
            auto_share = free / static_cast<float>(auto_margins);
        } else {
            switch (s.justify) {
                case Justify::Start: break;
                case Justify::Center: position = free / 2; break;
                case Justify::End: position = free; break;
                case Justify::SpaceBetween:
                    if (count > 1 && free > 0) between += free / static_cast<float>(count - 1);
                    break;
                case Justify::SpaceAround:
                    if (free > 0) {
                        position = free / static_cast<float>(count) / 2;
                        between += free / static_cast<float>(count);
                    }
                    break;
                case Justify::SpaceEvenly:
                    if (free > 0) {
                        position = free / static_cast<float>(count + 1);
                        between += free / static_cast<float>(count + 1);
                    }
                    break;
            }
        }
        for (std::size_t i = line.first; i < line.last; ++i) {
            Item& it = items[i];
            position += it.margin_main_start + (it.auto_main_start ? auto_share : 0);
            it.main_position = position;
            position += it.target + it.margin_main_end + (it.auto_main_end ? auto_share : 0) + between;

            float cross_free = line.cross - it.outer_cross();
            float offset = 0;
            if (it.auto_cross_start && it.auto_cross_end) {
                offset = std::max(0.0f, cross_free) / 2;
            } else if (it.auto_cross_start) {
                offset = std::max(0.0f, cross_free);
            } else if (!it.auto_cross_end) {
                switch (it.align) {
                    case Align::Center: offset = cross_free / 2; break;
                    case Align::End: offset = cross_free; break;
                    case Align::Baseline:
                        if (row) {
                            float base = std::isnan(it.baseline) ? it.cross : it.baseline;
                            offset = line.max_above_baseline - base - it.margin_cross_start;
                        }
                        break;
                    default: break;
                }
            }
            it.cross_position = line.cross_position + offset + it.margin_cross_start;
        }
    }

    if (is_reverse(direction)) {
        for (Item& it : items) it.main_position = main_size - it.main_position - it.target;
    }

    FlexResult result;
    result.content = row ? Size{main_size, cross_size} : Size{cross_size, main_size};
    if (!items.empty()) {
        Item const& first = items.front();
        if (!std::isnan(first.baseline)) {
            float item_top = row ? first.cross_position : first.main_position;
            result.baseline = content_origin.y + item_top + first.baseline;
        }
    }

    if (perform) {
        place_items(n, items, row, main_size, cross_size, inner_width, inner_height, content_origin, env);
    } else if (ColumnReplay::fits(n, items, row, block, main_gap, main_size)) {
        n.column_replay = std::make_shared<ColumnReplay>(
            ColumnReplay{.inner_width = inner_width,
                         .content_origin = content_origin,
                         .main_size = main_size,
                         .cross_size = cross_size,
                         .result = result,
                         .items = items});
    }
    return result;
}

// ---- Absolutely positioned children ----

void layout_absolute_children(Node& n, LayoutEnv& env) {
    Style const& s = n.style;
    Box pb = padding_border(s, std::nullopt, env.rem);
    Point origin{s.border_widths.left, s.border_widths.top};
    float cb_width = std::max(0.0f, n.size.width - s.border_widths.left - s.border_widths.right);
    float cb_height = std::max(0.0f, n.size.height - s.border_widths.top - s.border_widths.bottom);
    for (auto& child : n.children) {
        Node& c = child.node();
        if (c.style.display == Display::None || in_flow(c)) continue;
        Style const& cs = c.style;
        Margins m = margins_of(cs, cb_width, env.rem);
        Opt left = resolve(cs.inset.left, cb_width, env.rem);
        Opt right = resolve(cs.inset.right, cb_width, env.rem);
        Opt top = resolve(cs.inset.top, cb_height, env.rem);
        Opt bottom = resolve(cs.inset.bottom, cb_height, env.rem);
        if (c.kind == NodeKind::Overlay) {
            c.size = {};
            c.position = {left ? origin.x + *left : right ? origin.x + cb_width - *right : pb.left,
                          top ? origin.y + *top : bottom ? origin.y + cb_height - *bottom : pb.top};
            continue;
        }
        Opt width = resolve(cs.width, cb_width, env.rem);
        if (!width && left && right) width = cb_width - *left - *right - m.box.horizontal();
        Opt height = resolve(cs.height, cb_height, env.rem);
        if (!height && top && bottom) height = cb_height - *top - *bottom - m.box.vertical();
        if (width) {
            float min = resolve(cs.min_width, cb_width, env.rem).value_or(0);
            width = clamp_size(*width, min, std::max(min, resolve(cs.max_width, cb_width, env.rem).value_or(kInfinity)));
        }
        if (height) {
            float min = resolve(cs.min_height, cb_height, env.rem).value_or(0);
            height = clamp_size(*height, min, std::max(min, resolve(cs.max_height, cb_height, env.rem).value_or(kInfinity)));
        }
        Input in;
        in.known_width = width;
        in.known_height = height;
        in.available_width = cb_width - left.value_or(0) - right.value_or(0) - m.box.horizontal();
        in.available_height = cb_height - top.value_or(0) - bottom.value_or(0) - m.box.vertical();
        in.base_width = cb_width;
        in.base_height = cb_height;
        Output out = compute(c, in, true, env);
        float x = left ? origin.x + *left + m.box.left
                : right ? origin.x + cb_width - *right - m.box.right - out.size.width
                        : pb.left + m.box.left;
        float y = top ? origin.y + *top + m.box.top
                : bottom ? origin.y + cb_height - *bottom - m.box.bottom - out.size.height
                         : pb.top + m.box.top;
        c.position = {x, y};
    }
}

// ---- One node ----

float key_of(Opt a) { return a ? *a : -1; }

bool is_percent(Length l) { return l.unit == Length::Unit::Percent; }

// What the subtree's sizes depend on besides the node's known sizes, from the node's
// own style and its children's marks. Percentages resolve against the box the node is
// laid out in only for the node's own lengths: its children's resolve against the
// node's own inner box, which its known sizes and its style fix, so a subtree whose
// top resolves no percentage of its own lays out the same whatever its containing
// box, however deep the percentages below it. A basis, margins and insets are
// resolved by the parent, so they mark the node for its parent's records but leave
// its own layout alone. A subtree without limited texts or rows that wrap ignores the
// room it is offered across, and one without wrapping columns the room it is offered
// down. Each widens what the measure cache shares.
void mark_dependencies(Node& n) {
    Style const& s = n.style;
    bool width_base = is_percent(s.width) || is_percent(s.min_width) || is_percent(s.max_width);
    for (Length l : {s.padding.top, s.padding.right, s.padding.bottom, s.padding.left}) {
        width_base = width_base || is_percent(l);  // padding resolves against the width on every side
    }
    bool height_base = is_percent(s.height) || is_percent(s.min_height) || is_percent(s.max_height);
    bool uses = width_base || height_base || is_percent(s.basis);
    for (Length l : {s.margin.top, s.margin.right, s.margin.bottom, s.margin.left, s.inset.top, s.inset.right,
                     s.inset.bottom, s.inset.left}) {
        uses = uses || is_percent(l);
    }
    bool wraps = s.display == Display::Flex && s.wrap == FlexWrap::Wrap;
    TextStyle const& t = n.text_style;
    bool width = (wraps && is_row(s.direction)) ||
                 (n.kind == NodeKind::Text && (t.wrap || t.ellipsis || t.line_clamp.has_value()));
    bool height = wraps && !is_row(s.direction);
    for (auto& child : n.children) {
        Node const& c = child.node();
        width = width || c.uses_available_width;
        height = height || c.uses_available_height;
    }
    n.uses_percent = uses;
    n.uses_base_width = width_base;
    n.uses_base_height = height_base;
    n.uses_available_width = width;
    n.uses_available_height = height;
}

// Every style field the flex layout reads; a field added to the layout must be added
// here too, or a changed value could be laid out with the last frame's boxes.
bool same_box_inputs(Style const& a, Style const& b) {
    return a.display == b.display && a.direction == b.direction && a.wrap == b.wrap && a.grow == b.grow &&
           a.shrink == b.shrink && a.basis == b.basis && a.row_gap == b.row_gap && a.column_gap == b.column_gap &&
           a.align_items == b.align_items && a.align_self == b.align_self && a.align_content == b.align_content &&
           a.justify == b.justify && a.width == b.width && a.height == b.height && a.min_width == b.min_width &&
           a.min_height == b.min_height && a.max_width == b.max_width && a.max_height == b.max_height &&
           a.aspect_ratio == b.aspect_ratio && a.padding == b.padding && a.margin == b.margin &&
           a.position == b.position && a.inset == b.inset && a.overflow_x == b.overflow_x &&
           a.overflow_y == b.overflow_y && a.border_widths == b.border_widths;
}

bool same_shaping_inputs(Node const& a, Node const& b) {
    if (a.text != b.text || !(a.text_style == b.text_style) || a.letter_spacing != b.letter_spacing) return false;
    auto font_run = [](TextRun const& run) { return run.weight || run.italic; };
    auto a_run = a.runs.begin(), b_run = b.runs.begin();
    while (true) {
        while (a_run != a.runs.end() && !font_run(*a_run)) ++a_run;
        while (b_run != b.runs.end() && !font_run(*b_run)) ++b_run;
        if (a_run == a.runs.end() || b_run == b.runs.end()) return a_run == a.runs.end() && b_run == b.runs.end();
        if (a_run->start != b_run->start || a_run->end != b_run->end || a_run->weight != b_run->weight ||
            a_run->italic != b_run->italic) {
            return false;
        }
        ++a_run;
        ++b_run;
    }
}

Size intrinsic_size(Node const& n) {
    if (!n.image) return {};
    return {static_cast<float>(n.image->width), static_cast<float>(n.image->height)};
}

LayoutKey key_for(Node const& n, Input const& in) {
    return {key_of(in.known_width),
            key_of(in.known_height),
            n.uses_available_width ? in.available_width : -2,
            n.uses_available_height ? in.available_height : -2,
            n.uses_base_width ? key_of(in.base_width) : -2,
            n.uses_base_height ? key_of(in.base_height) : -2};
}

Output compute(Node& n, Input in, bool perform, LayoutEnv& env) {
    if (n.style.display == Display::None) {
        if (perform) n.size = {};
        return {};
    }
    // A known side makes the room on that side irrelevant; dropping it from the key
    // lets the many measurements of one item share their results.
    if (in.known_width) in.available_width = *in.known_width;
    if (in.known_height) in.available_height = *in.known_height;
    LayoutKey key = key_for(n, in);
    if (perform) {
        if (n.performed && *n.performed == key) return {n.size, n.baseline};
    } else {
        for (MeasureEntry const& e : n.measures) {
            if (e.key == key) return {e.size, e.baseline};
        }
    }
    Style const& s = n.style;
    Box pb = padding_border(s, in.base_width, env.rem);
    float min_w = resolve(s.min_width, in.base_width, env.rem).value_or(0);
    float max_w = std::max(min_w, resolve(s.max_width, in.base_width, env.rem).value_or(kInfinity));
    float min_h = resolve(s.min_height, in.base_height, env.rem).value_or(0);
    float max_h = std::max(min_h, resolve(s.max_height, in.base_height, env.rem).value_or(kInfinity));
    Opt width = in.known_width;
    Opt height = in.known_height;
    if (!width) {
        width = resolve(s.width, in.base_width, env.rem);
        if (width) width = clamp_size(*width, min_w, max_w);
    }
    if (!height) {
        height = resolve(s.height, in.base_height, env.rem);
        if (height) height = clamp_size(*height, min_h, max_h);
    }
    if (s.aspect_ratio && *s.aspect_ratio > 0) {
        if (width && !height) height = clamp_size(*width / *s.aspect_ratio, min_h, max_h);
        if (height && !width) width = clamp_size(*height * *s.aspect_ratio, min_w, max_w);
    }
    if (width) width = std::max(*width, pb.horizontal());
    if (height) height = std::max(*height, pb.vertical());

    auto inner = [](Opt outer, float edges) -> Opt {
        if (!outer) return std::nullopt;
        return std::max(0.0f, *outer - edges);
    };
    float available_inner_width = (width ? *width : in.available_width) - pb.horizontal();
    float available_inner_height = (height ? *height : in.available_height) - pb.vertical();
    Point content_origin{pb.left, pb.top};
    Output out;

    auto finish = [&](Size content) {
        float w = width ? *width : clamp_size(content.width + pb.horizontal(), min_w, max_w);
        float h = height ? *height : clamp_size(content.height + pb.vertical(), min_h, max_h);
        return Size{std::max(w, pb.horizontal()), std::max(h, pb.vertical())};
    };

    switch (n.kind) {
        case NodeKind::Text: {
            Opt limit = text_limit(n, width ? *inner(width, pb.horizontal()) : available_inner_width);
            auto const& layout = text_layout_for(n, limit, env);
            out.size = finish(layout->size);
            if (!layout->lines.empty()) out.baseline = pb.top + layout->lines.front().baseline;
            if (perform) n.text_layout = layout;
            break;
        }
        case NodeKind::Image: {
            Size intrinsic = intrinsic_size(n);
            if (width && !height && intrinsic.width > 0) {
                intrinsic = {*width - pb.horizontal(), (*width - pb.horizontal()) * intrinsic.height / intrinsic.width};
            } else if (height && !width && intrinsic.height > 0) {
                intrinsic = {(*height - pb.vertical()) * intrinsic.width / intrinsic.height, *height - pb.vertical()};
            }
            out.size = finish(intrinsic);
            break;
        }
        case NodeKind::Icon:
        case NodeKind::Canvas:
        case NodeKind::Overlay:
            out.size = finish({});
            break;
        case NodeKind::Container:
        case NodeKind::Deferred:
        case NodeKind::Animated: {
            if (!width) {
                FlexResult measured = flex(n, std::nullopt, inner(height, pb.vertical()), available_inner_width,
                                           available_inner_height, content_origin, false, env);
                width = clamp_size(measured.content.width + pb.horizontal(), min_w, max_w);
                width = std::max(*width, pb.horizontal());
            }
            Opt inner_width = inner(width, pb.horizontal());
            bool height_known = height.has_value();
            FlexResult result = flex(n, inner_width, inner(height, pb.vertical()), *inner_width,
                                     available_inner_height, content_origin, perform && height_known, env);
            out.size = finish(result.content);
            out.baseline = result.baseline;
            if (!height_known) {
                height = out.size.height;
                if (perform) {
                    bool changed = std::abs(out.size.height - (result.content.height + pb.vertical())) > 0.001f;
                    result = flex(n, inner_width, changed ? inner(height, pb.vertical()) : std::nullopt, *inner_width,
                                  available_inner_height, content_origin, true, env);
                    out.baseline = result.baseline;
                }
            }
            break;
        }
    }

    if (perform) {
        n.size = out.size;
        n.baseline = out.baseline;
        if (n.kind == NodeKind::Container) {
            n.content_size.width += pb.right;
            n.content_size.height += pb.bottom;
        } else {
            n.content_size = out.size;
        }
        layout_absolute_children(n, env);
        n.performed = key;
    } else {
        // At most eight entries once the up to three below are in, the newest kept: the
        // list is searched whole on every measure and carried on to the next frame, so
        // it must not grow with the frames.
        constexpr std::size_t kKeptMeasures = 8 - 3;
        if (n.measures.size() > kKeptMeasures) {
            n.measures.erase(n.measures.begin(), n.measures.end() - kKeptMeasures);
        }
        if (n.measures.empty()) n.measures.reserve(8);  // its most, at once
        n.measures.push_back({key, out.size, out.baseline});
        // Asking again with the size just found as the known size gives the same answer.
        if (!in.known_width || !in.known_height) {
            n.measures.push_back({{out.size.width, out.size.height, n.uses_available_width ? out.size.width : -2,
                                   n.uses_available_height ? out.size.height : -2, key.base_width, key.base_height},
                                  out.size, out.baseline});
        }
        // So does asking with the width just found and the height still open: a
        // container whose width is unknown works it out first and then goes on as if it
        // had been given. An aspect ratio would turn the given width into a height.
        if (!in.known_width && !in.known_height && n.kind == NodeKind::Container && !s.aspect_ratio) {
            n.measures.push_back({{out.size.width, -1, n.uses_available_width ? out.size.width : -2,
                                   key.available_height, key.base_width, key.base_height},
                                  out.size, out.baseline});
        }
    }
    return out;
}

}  // namespace

TextStyle shaping_style(Node const& node) {
    TextStyle style = node.text_style;
    style.letter_spacing = node.letter_spacing;
    for (TextRun const& run : node.runs) {
        if (run.weight || run.italic) {
            style.font_runs.push_back({run.start, run.end, run.weight.value_or(style.weight),
                                       run.italic.value_or(style.italic)});
        }
    }
    return style;
}

bool prepare_layout(Node& node, Node* previous, bool children_unchanged) {
    mark_dependencies(node);
    if (!previous || previous->kind != node.kind || !same_box_inputs(node.style, previous->style)) return false;
    node.kept_stack = std::move(previous->kept_stack);
    if (node.kind == NodeKind::Text) {
        if (!same_shaping_inputs(node, *previous)) return false;
        node.text_layouts = std::move(previous->text_layouts);
    }
    if (node.kind == NodeKind::Image && !(intrinsic_size(node) == intrinsic_size(*previous))) return false;
    if (!children_unchanged) return false;
    node.measures = std::move(previous->measures);
    node.min_content_width = previous->min_content_width;
    node.performed = previous->performed;
    node.position = previous->position;
    node.size = previous->size;
    node.baseline = previous->baseline;
    node.content_size = previous->content_size;
    node.text_layout = std::move(previous->text_layout);
    return true;
}

void layout_root(Node& root, Size size, LayoutEnv& env) {
    // The root fills the window unless it sets a size of its own.
    Input in;
    if (root.style.width.is_auto()) in.known_width = size.width;
    if (root.style.height.is_auto()) in.known_height = size.height;
    in.available_width = size.width;
    in.available_height = size.height;
    in.base_width = size.width;
    in.base_height = size.height;
    compute(root, in, true, env);
    root.position = {};
}

void layout_fit(Node& node, Size available, LayoutEnv& env) {
    Input in;
    in.available_width = available.width;
    in.available_height = available.height;
    in.base_width = available.width;
    in.base_height = available.height;
    compute(node, in, true, env);
}

}  // namespace varneth::ui::detail
