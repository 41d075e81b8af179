// Sections: wheel glides; virtual lists.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "ui/animation.hpp"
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

// Plans the rows of one frame over the cache, as the list's state says.
std::vector<RowSlot> plan(ListState::Cell& list, std::size_t count, ScrollHandle const& scroll,
                          std::function<bool(std::size_t)> const& keep, float gap) {
    Bounds bounds = scroll.bounds();
    float offset = scroll.offset().y;
    float fill = list.estimate.value_or(k_default_row_estimate) + gap;
    if (!(list.measured_width == bounds.size.width)) std::fill(list.heights.begin(), list.heights.end(), fill);
    list.heights.resize(count, fill);
    std::vector<RowSlot> slots;
    float room = bounds.size.height > 0 ? bounds.size.height : 800;
    float window_top = bounds.origin.y - room * list.reach;
    float window_bottom = bounds.origin.y + room + room * list.reach;
    float top = offset + list.content_top - list.measured_offset;
    bool any_kept = static_cast<bool>(keep);
    for (std::size_t i = 0; i < count; ++i) {
        float bottom = top + list.heights[i];
        if ((bottom >= window_top && top <= window_bottom) || (any_kept && keep(i))) {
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

}  // namespace

ListState::ListState() : m_cell(std::make_shared<Cell>()) {}

ListState ListState::with_estimate(float height, float reach) {
    ListState state;
    state.m_cell->estimate = height;
    state.m_cell->reach = reach;
    return state;
}

void reset_list(ListState const& list) {
    auto& cell = list.cell();
    std::vector<float>().swap(cell.heights);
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
        cell.heights[i] = child.size.height;
        if (std::abs(old - child.size.height) > 0.5f) changed = true;
    }
    cell.content_top = children.empty() ? bounds.origin.y : children.front().origin.y;
    cell.measured_offset = offset;
    cell.measured_width = bounds.size.width;
    return changed;
}

Element row_slot_element(RowSlot const& slot, float gap, std::function<Element(std::size_t)> const& row) {
    if (slot.kind == RowSlot::Kind::Spacer) return div().h(slot.height).flex_grow_0().flex_shrink_0();
    // Keyed by its row, so a row that only moves keeps its layout as the plan shifts.
    auto wrapper = div().flex_col().flex_grow_0().flex_shrink_0().item(slot.row);
    if (gap > 0) wrapper = std::move(wrapper).pb(gap);
    return std::move(wrapper).child(row(slot.row));
}

std::vector<RowSlot> plan_rows(ListState const& list, ScrollHandle const& scroll, std::size_t count,
                               std::function<bool(std::size_t)> const& keep, float gap) {
    auto& cell = list.cell();
    // A view within half a pixel of its end stays there while heights settle, unless
    // the rows changed in number since the last frame.
    Point most = scroll.max_offset();
    if (most.y > 0 && scroll.offset().y <= 0.5f - most.y && cell.heights.size() == count) {
        ScrollHandle(scroll).scroll_to_bottom();
    }
    return plan(cell, count, scroll, keep, gap);
}

Element virtual_list(ListState list, ScrollHandle scroll, std::size_t count, std::function<bool(std::size_t)> keep,
                     std::function<Element(std::size_t)> row, float gap) {
    auto slots = plan_rows(list, scroll, count, keep, gap);
    auto out = div().flex_col();
    for (auto const& slot : slots) out = std::move(out).child(row_slot_element(slot, gap, row));
    return std::move(out).on_children_layout(
        [list = std::move(list), scroll = std::move(scroll), slots = std::move(slots)](std::vector<Bounds> const& children,
                                                                                       Window& window) {
            if (record_heights(list, slots, scroll, children)) window.refresh();
        });
}

}  // namespace varneth::ui
