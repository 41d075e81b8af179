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

constexpr float kUnmeasured = std::numeric_limits<float>::quiet_NaN();

float height_of(detail::VirtualListMeasures const& m, std::size_t row) {
    float h = row < m.heights.size() ? m.heights[row] : kUnmeasured;
    return std::isnan(h) ? m.estimate : h;
}

}  // namespace

VirtualListState::VirtualListState(float estimated_row_height)
    : m_measures(std::make_shared<detail::VirtualListMeasures>()) {
    m_measures->estimate = estimated_row_height;
}

void VirtualListState::reset_measurements() {
    std::fill(m_measures->heights.begin(), m_measures->heights.end(), kUnmeasured);
}

std::optional<float> VirtualListState::measured_height(std::size_t row) const {
    if (row >= m_measures->heights.size() || std::isnan(m_measures->heights[row])) return std::nullopt;
    return m_measures->heights[row];
}

float VirtualListState::row_top(std::size_t row) const {
    float top = 0;
    for (std::size_t i = 0; i < row; ++i) top += height_of(*m_measures, i);
    return top;
}

Element virtual_list(VirtualListState state, std::size_t row_count,
                     std::function<Element(std::size_t, Window&)> row) {
    ScrollHandle scroll = state.scroll();
    auto rows = deferred_child([state, row_count, row = std::move(row)](Window& window) {
        detail::VirtualListMeasures& m = state.measures();
        m.heights.resize(row_count, kUnmeasured);
        detail::ScrollState& scroll_state = state.scroll().state();
        // The container's height from the last frame; before its first layout, the
        // window's, so that the first frame builds enough rows to fill any container.
        float view = scroll_state.bounds.size.height > 0 ? scroll_state.bounds.size.height : window.viewport().height;
        float total = state.row_top(row_count);
        float top = -detail::offset_at(scroll_state, window.now()).y;
        if (m.reveal) {
            std::size_t r = std::min(*m.reveal, row_count == 0 ? 0 : row_count - 1);
            m.reveal.reset();
            float row_top = state.row_top(r);
            float row_bottom = row_top + height_of(m, r);
            if (row_top < top) top = row_top;
            else if (row_bottom > top + view) top = row_bottom - view;
            state.scroll().set_offset({scroll_state.offset.x, -top});
        }
        top = std::clamp(top, 0.0f, std::max(0.0f, total - view));

        std::size_t first = 0;
        float y = 0;
        while (first < row_count && y + height_of(m, first) <= top) y += height_of(m, first++);
        float first_top = y;
        std::size_t end = first;
        while (end < row_count && y < top + view) y += height_of(m, end++);
        m.first = first;
        m.end = end;

        std::vector<Element> children;
        children.reserve(end - first + 2);
        children.push_back(div().h(first_top).flex_shrink_0());
        for (std::size_t i = first; i < end; ++i) children.push_back(row(i, window).flex_shrink_0());
        children.push_back(div().h(total - y).flex_shrink_0());
        return div().flex_col().flex_shrink_0().children(std::move(children))
            .on_children_layout([state, first, end](std::vector<Bounds> const& bounds, Window& w) {
                detail::VirtualListMeasures& measures = state.measures();
                bool changed = false;
                for (std::size_t i = first; i < end && i - first + 1 < bounds.size(); ++i) {
                    if (i >= measures.heights.size()) break;
                    float h = bounds[i - first + 1].size.height;
                    if (!(measures.heights[i] == h)) {
                        measures.heights[i] = h;
                        changed = true;
                    }
                }
                if (changed) w.refresh();
            });
    });
    return div().flex_col().overflow_y_scroll().track_scroll(std::move(scroll)).child(std::move(rows));
}

}  // namespace varneth::ui
