// Virtual lists: a scrolling column that builds only the rows in view. Rows are
// measured lazily: a row counts as the estimated height until it has been built and
// laid out once, and from then on as its measured height. When a measurement differs
// from what was assumed, the window is asked for another frame, so the rows in view
// settle one frame later. The measure state lives in a `VirtualListState` the page
// keeps between frames; `reset_measurements` forgets every row (after the width or the
// rows' content changed).
//
//   VirtualListState mods(32);
//   virtual_list(mods, rows.size(), [&rows](std::size_t i, Window&) {
//       return div().id(ElementId("mod", i)).child(text(rows[i].name));
//   }).id("mods").h(400).scrollbar(palette.thumb)
//
// The returned element is the scrolling container (a flex column that scrolls down,
// tracking `state.scroll()`); builder setters on it style the container. Row builders
// run while the frame is built, and must capture values, not references into the
// frame.
// Thread rule: the UI thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "ui/element.hpp"
#include "ui/handles.hpp"

namespace varneth::ui {

namespace detail {
struct VirtualListMeasures {
    float estimate = 24;
    std::vector<float> heights;  // NaN until measured
    std::size_t first = 0, end = 0;  // the rows built in the last frame
    std::optional<std::size_t> reveal;
};
}  // namespace detail

// A small shared value; copies name the same list.
class VirtualListState {
public:
    explicit VirtualListState(float estimated_row_height = 24);
    ScrollHandle scroll() const { return m_scroll; }  // a copy names the same scroll state
    float estimated_row_height() const { return m_measures->estimate; }
    // Forgets every measured height: each row counts as the estimate again.
    void reset_measurements();
    std::optional<float> measured_height(std::size_t row) const;
    // The top of a row within the list's content, from what is measured and estimated.
    float row_top(std::size_t row) const;
    // The rows built in the last frame: [first, end).
    std::pair<std::size_t, std::size_t> built_rows() const { return {m_measures->first, m_measures->end}; }
    // Brings a row into view at the next frame.
    void scroll_to_row(std::size_t row) { m_measures->reveal = row; }
    detail::VirtualListMeasures& measures() const { return *m_measures; }

private:
    ScrollHandle m_scroll;
    std::shared_ptr<detail::VirtualListMeasures> m_measures;
};

Element virtual_list(VirtualListState state, std::size_t row_count,
                     std::function<Element(std::size_t, Window&)> row);

}  // namespace varneth::ui
