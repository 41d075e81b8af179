// Sections: wheel glides; virtual lists.
#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <span>

#include "ui/animation.hpp"
#include "ui/element_node.hpp"
#include "ui/virtual_list.hpp"
#include "ui/window.hpp"

namespace varneth::ui {

// ---- Wheel glides ----

Point detail::offset_at(ScrollState const& state, TimePoint now, bool* moving) {
    if (moving) *moving = false;
    if (!state.glide) return state.offset;
    ScrollGlide const& glide = *state.glide;
    float t = 1;
    if (state.wheel_glide > Duration::zero()) {
        t = std::chrono::duration<float>(now - glide.start) / std::chrono::duration<float>(state.wheel_glide);
        t = std::clamp(t, 0.0f, 1.0f);
    }
    if (moving) *moving = t < 1;
    float eased = ease_out_quint(t);
    return {glide.from.x + (glide.to.x - glide.from.x) * eased, glide.from.y + (glide.to.y - glide.from.y) * eased};
}

// ---- Virtual lists ----

namespace {

using Sums = ListState::Cell::Sums;

// Heights are summed in sixteenths of a pixel. Below 2^20 px every such sum is a
// float exactly, so sums taken in any order equal the row-by-row walk's.
constexpr float k_steps_per_px = 16;
constexpr float k_exact_px = 1 << 20;

bool on_grid(float height) {
    float steps = height * k_steps_per_px;
    return height >= 0 && height < k_exact_px && steps == std::floor(steps);
}

std::int64_t steps_of(float height) { return on_grid(height) ? static_cast<std::int64_t>(height * k_steps_per_px) : 0; }

std::size_t low_bit(std::size_t k) { return k & (~k + 1); }

// The steps of rows 0 to n - 1.
std::int64_t steps_before(Sums const& sums, std::size_t n) {
    std::int64_t total = 0;
    for (std::size_t k = n; k > 0; k -= low_bit(k)) total += sums.tree[k - 1];
    return total;
}

void rebuild(Sums& sums, RowHeights const& heights) {
    sums.assigned = heights.assigned();
    sums.off_grid = 0;
    sums.tree.assign(heights.size(), 0);
    for (std::size_t i = 0; i < heights.size(); ++i) {
        if (!on_grid(heights[i])) ++sums.off_grid;
        sums.tree[i] += steps_of(heights[i]);
        std::size_t up = i + 1 + low_bit(i + 1);
        if (up <= heights.size()) sums.tree[up - 1] += sums.tree[i];
    }
}

void append(Sums& sums, float height) {
    std::size_t n = sums.tree.size();  // the new row's index
    std::int64_t covered = steps_before(sums, n) - steps_before(sums, n + 1 - low_bit(n + 1));
    sums.tree.push_back(covered + steps_of(height));
    if (!on_grid(height)) ++sums.off_grid;
}

// Row `i`, summed as `old`, is now `height`.
void set_height(Sums& sums, std::size_t i, float old, float height) {
    // Most rows measure as they did: the same bits leave the sums and counts as they are.
    if (std::bit_cast<std::uint32_t>(old) == std::bit_cast<std::uint32_t>(height)) return;
    std::int64_t delta = steps_of(height) - steps_of(old);
    sums.off_grid += on_grid(height) ? 0 : 1;
    sums.off_grid -= on_grid(old) ? 0 : 1;
    if (delta == 0) return;
    for (std::size_t k = i + 1; k <= sums.tree.size(); k += low_bit(k)) sums.tree[k - 1] += delta;
}

// Whether the sums are those of the heights: the list's own writes keep them so, and
// only an assignment from outside, or a count the sums were not made for, leaves them.
bool in_step(Sums const& sums, RowHeights const& heights) {
    return sums.assigned == heights.assigned() && sums.tree.size() == heights.size();
}

// Brings the cache and its sums to this frame: every row back to the estimate after a
// change of width, rows added at the end estimated, rows dropped forgotten.
void update_cache(ListState::Cell& list, std::size_t count, float width, float fill) {
    Sums& sums = list.sums;
    std::vector<float>& heights = list.heights.edit();
    if (!(list.measured_width == width)) {
        std::fill(heights.begin(), heights.end(), fill);
        heights.resize(count, fill);
        rebuild(sums, list.heights);
        return;
    }
    if (!in_step(sums, list.heights)) rebuild(sums, list.heights);
    std::size_t had = heights.size();
    if (count < had) {
        for (std::size_t i = count; i < had; ++i) sums.off_grid -= on_grid(heights[i]) ? 0 : 1;
        heights.resize(count);
        sums.tree.resize(count);
    } else if (count - had > had) {
        heights.resize(count, fill);
        rebuild(sums, list.heights);
    } else {
        heights.resize(count, fill);
        for (std::size_t i = had; i < count; ++i) append(sums, fill);
    }
}

// The plan row by row, as the build window's rule is written; used while a height or
// the starting place is off the grid of exact sums.
std::vector<RowSlot> walk(ListState::Cell const& list, std::size_t count, std::span<std::size_t const> keep,
                          float top, float window_top, float window_bottom) {
    std::vector<RowSlot> slots;
    auto kept = keep.begin();
    for (std::size_t i = 0; i < count; ++i) {
        float bottom = top + list.heights[i];
        bool keep_this = kept != keep.end() && *kept == i;
        if (keep_this) ++kept;
        if ((bottom >= window_top && top <= window_bottom) || keep_this) {
            slots.push_back(RowSlot{RowSlot::Kind::Row, i, 0});
        } else if (!slots.empty() && slots.back().kind == RowSlot::Kind::Spacer) {
            slots.back().height += list.heights[i];
        } else {
            slots.push_back(RowSlot{RowSlot::Kind::Spacer, 0, list.heights[i]});
        }
        top = bottom;
    }
    return slots;
}

// Plans the rows of one frame over the cache, as the list's state says.
// `keep` rises strictly.
std::vector<RowSlot> plan(ListState::Cell& list, std::size_t count, ScrollHandle const& scroll,
                          std::span<std::size_t const> keep, float gap) {
    Bounds bounds = scroll.bounds();
    float offset = scroll.offset().y;
    float fill = list.estimate.value_or(k_default_row_estimate) + gap;
    update_cache(list, count, bounds.size.width, fill);
    float room = bounds.size.height > 0 ? bounds.size.height : 800;
    float window_top = bounds.origin.y - room * list.reach;
    float window_bottom = bounds.origin.y + room + room * list.reach;
    float top = offset + list.content_top - list.measured_offset;

    Sums const& sums = list.sums;
    std::int64_t total = steps_before(sums, count);
    float top_steps = top * k_steps_per_px;
    bool exact = sums.off_grid == 0 && top_steps == std::floor(top_steps) &&
                 std::abs(top) + static_cast<float>(total) / k_steps_per_px < k_exact_px;
    if (!exact) return walk(list, count, keep, top, window_top, window_bottom);

    // On the grid each row's top is `top` plus the sum before it, exactly as the walk
    // adds it up; tops only grow, so the rows in the window are one run found by halving.
    auto top_of = [&](std::size_t i) { return top + static_cast<float>(steps_before(sums, i)) / k_steps_per_px; };
    auto first_where = [&](auto holds) {
        std::size_t low = 0, high = count;
        while (low < high) {
            std::size_t mid = low + (high - low) / 2;
            if (holds(mid)) {
                high = mid;
            } else {
                low = mid + 1;
            }
        }
        return low;
    };
    std::size_t first = first_where([&](std::size_t i) { return top_of(i + 1) >= window_top; });
    std::size_t end = first_where([&](std::size_t i) { return top_of(i) > window_bottom; });
    if (end < first) end = first;

    std::vector<RowSlot> slots;
    // The rows in the window, each kept row outside it with a spacer, and a spacer each end.
    slots.reserve(end - first + 2 * keep.size() + 2);
    auto spacer = [&](std::size_t from, std::size_t to) {
        if (from >= to) return;
        auto steps = steps_before(sums, to) - steps_before(sums, from);
        slots.push_back(RowSlot{RowSlot::Kind::Spacer, 0, static_cast<float>(steps) / k_steps_per_px});
    };
    // Rows outside the window: spacers, split around the rows kept wherever they are.
    auto outside = [&](std::size_t from, std::size_t to) {
        std::size_t run = from;
        for (auto kept = std::lower_bound(keep.begin(), keep.end(), from); kept != keep.end() && *kept < to; ++kept) {
            std::size_t i = *kept;
            spacer(run, i);
            slots.push_back(RowSlot{RowSlot::Kind::Row, i, 0});
            run = i + 1;
        }
        spacer(run, to);
    };
    outside(0, first);
    for (std::size_t i = first; i < end; ++i) slots.push_back(RowSlot{RowSlot::Kind::Row, i, 0});
    outside(end, count);
    return slots;
}

}  // namespace

ListState::ListState() : m_cell(std::make_shared<Cell>()) {}

namespace {

// Versions are unique in the process, so that no other list's rows (or runs of rows)
// pass for these.
std::uint64_t next_version() {
    static std::uint64_t s_last = 0;
    return ++s_last;
}

}  // namespace

void ListState::rows_changed() const { m_cell->rows_version = next_version(); }

void ListState::rows_from(std::shared_ptr<void const> source, std::string detail) const {
    Cell& cell = *m_cell;
    if (cell.rows_version != 0 && cell.rows_source == source && cell.rows_detail == detail) return;
    cell.rows_source = std::move(source);
    cell.rows_detail = std::move(detail);
    rows_changed();
}

ListState ListState::with_estimate(float height, float reach) {
    ListState state;
    state.m_cell->estimate = height;
    state.m_cell->reach = reach;
    return state;
}

void reset_list(ListState const& list) {
    auto& cell = list.cell();
    std::vector<float>().swap(cell.heights.edit());
    cell.sums = {};
    cell.sums.assigned = cell.heights.assigned();
    if (cell.rows_version != 0) list.rows_changed();
    cell.content_top = 0;
    cell.measured_offset = 0;
    cell.measured_width = 0;
}

bool record_heights(ListState const& list, std::vector<RowSlot> const& slots, ScrollHandle const& scroll,
                    std::vector<Bounds> const& children) {
    auto& cell = list.cell();
    Bounds bounds = scroll.bounds();
    float offset = scroll.offset().y;
    float window_top = bounds.origin.y - bounds.size.height * cell.reach;
    float window_bottom = bounds.origin.y + bounds.size.height * (1 + cell.reach);
    bool changed = false;
    std::size_t n = std::min(slots.size(), children.size());
    for (std::size_t k = 0; k < n; ++k) {
        Bounds const& child = children[k];
        if (slots[k].kind == RowSlot::Kind::Spacer) {
            float bottom = child.origin.y + child.size.height;
            if (bottom >= window_top && child.origin.y <= window_bottom) changed = true;
            continue;
        }
        std::size_t i = slots[k].row;
        if (i >= cell.heights.size()) continue;
        float old = cell.heights[i];
        bool summed = in_step(cell.sums, cell.heights);
        cell.heights.edit()[i] = child.size.height;
        if (summed) set_height(cell.sums, i, old, child.size.height);
        if (std::abs(old - child.size.height) > 0.5f) changed = true;
    }
    cell.content_top = children.empty() ? bounds.origin.y : children.front().origin.y;
    cell.measured_offset = offset;
    cell.measured_width = bounds.size.width;
    return changed;
}

namespace {

// Keyed by its row, so a row that only moves keeps its layout as the plan shifts.
Element row_wrapper(std::size_t row, float gap) {
    auto wrapper = div().flex_col().flex_grow_0().flex_shrink_0().item(row);
    if (gap > 0) wrapper = std::move(wrapper).pb(gap);
    return wrapper;
}

}  // namespace

Element row_slot_element(RowSlot const& slot, float gap, std::function<Element(std::size_t)> const& row) {
    if (slot.kind == RowSlot::Kind::Spacer) return div().h(slot.height).flex_grow_0().flex_shrink_0();
    return row_wrapper(slot.row, gap).child(row(slot.row));
}

std::vector<RowSlot> plan_rows(ListState const& list, ScrollHandle const& scroll, std::size_t count,
                               std::vector<std::size_t> const& keep, float gap) {
    auto& cell = list.cell();
    // A view within half a pixel of its end stays there while heights settle, unless
    // the rows changed in number since the last frame.
    Point most = scroll.max_offset();
    if (most.y > 0 && scroll.offset().y <= 0.5f - most.y && cell.heights.size() == count) {
        ScrollHandle(scroll).scroll_to_bottom();
    }
    if (std::adjacent_find(keep.begin(), keep.end(), std::greater_equal<>()) == keep.end()) {
        return plan(cell, count, scroll, keep, gap);
    }
    std::vector<std::size_t> rising = keep;
    std::sort(rising.begin(), rising.end());
    rising.erase(std::unique(rising.begin(), rising.end()), rising.end());
    return plan(cell, count, scroll, rising, gap);
}

Element virtual_list(ListState list, ScrollHandle scroll, std::size_t count, std::vector<std::size_t> const& keep,
                     std::function<Element(std::size_t)> row, float gap) {
    auto slots = plan_rows(list, scroll, count, keep, gap);
    std::vector<Element> children;  // given whole, so the column's list grows once
    children.reserve(slots.size());
    std::shared_ptr<void const> builder;
    auto& cell = list.cell();
    if (std::uint64_t version = cell.rows_version) {
        // Each row, wrapper and all, is the last frame's while the rows are unchanged:
        // only rows new to the build window are built. Neighbouring rows of one block
        // of indices are held in a run, itself kept while it holds the same rows, so
        // that the rows between the ends of the build window are taken over, placed
        // and passed by a run at a time. The builder lives as long as the list
        // element, past the frame's expansion where the rows are built.
        using Run = ListState::Cell::Run;
        struct Rows {
            std::function<Element(std::size_t)> row;
            float gap;
            std::uint64_t version;
            std::vector<Run> runs;
        };
        auto shared = std::make_shared<Rows>(Rows{std::move(row), gap, version, {}});
        std::vector<Run>& runs = shared->runs;
        // Small enough for the functions to hold without an allocation of their own.
        auto const* rows = shared.get();
        auto last = cell.runs.begin();
        for (std::size_t k = 0; k < slots.size();) {
            RowSlot const& slot = slots[k];
            if (slot.kind == RowSlot::Kind::Spacer) {
                children.push_back(row_slot_element(slot, gap, {}));
                ++k;
                continue;
            }
            std::size_t block = slot.row / k_rows_per_run;
            // A block split by rows left out (rows built wherever they are, far from the
            // others) has a run for each part, each keyed apart; most have one run, keyed
            // by its block alone whatever rows leave or join it.
            std::size_t item = block * k_rows_per_run;
            if (!runs.empty() && runs.back().item / k_rows_per_run == block) item = runs.back().item + 1;
            Run run{item, slot.row, slot.row + 1, version, 0};
            for (++k; k < slots.size() && slots[k].kind == RowSlot::Kind::Row && slots[k].row == run.end &&
                      slots[k].row / k_rows_per_run == block;
                 ++k) {
                ++run.end;
            }
            // Runs come keyed in rising order, as they did the last frame.
            while (last != cell.runs.end() && last->item < run.item) ++last;
            bool same = last != cell.runs.end() && last->item == run.item && last->first == run.first &&
                        last->end == run.end && last->rows_version == version;
            run.version = same ? last->version : next_version();
            runs.push_back(run);
            children.push_back(detail::kept_row(run.version, run.item, [rows, r = runs.size() - 1](Window&) {
                Run const& run = rows->runs[r];
                std::vector<Element> held;
                held.reserve(run.end - run.first);
                for (std::size_t i = run.first; i < run.end; ++i) {
                    held.push_back(detail::kept_row(rows->version, i, [rows, i](Window&) {
                        return row_wrapper(i, rows->gap).child(rows->row(i));
                    }));
                }
                // Its rows are laid out, placed and told of as the list's own: the run
                // has no box of its own and is not under the pointer.
                Element out = div().flex_col().item(run.item).pointer_transparent().children(std::move(held));
                out.node().row_run = true;
                return out;
            }));
        }
        cell.runs = runs;
        builder = std::move(shared);
    } else {
        cell.runs.clear();
        for (auto const& slot : slots) children.push_back(row_slot_element(slot, gap, row));
    }
    return div().flex_col().children(std::move(children)).on_children_layout(
        [list = std::move(list), scroll = std::move(scroll), slots = std::move(slots), builder = std::move(builder)](
            std::vector<Bounds> const& children, Window& window) {
            if (record_heights(list, slots, scroll, children)) window.refresh();
        });
}

}  // namespace varneth::ui
