// Virtual lists: a column of rows inside an outer scrolling container that builds
// only the rows near the view. Every run of unbuilt rows becomes one spacer of their
// total height, so the container's scroll range stays right while the tree stays
// small. The build window reaches one container height above and one below what is
// visible (800 px stands in for a container never laid out); a list made with a
// smaller reach builds that share of a container height instead, for a small box of
// many short rows, where an extra row costs more than a late one.
// Heights are cached per row index, each the row's slot with the gap below it; an
// unmeasured row counts as the estimate (96 px unless given) plus the gap. After
// layout the list records its children's heights and asks for another frame only
// when a height moved by more than half a pixel or a spacer meets the build window,
// so a settled list costs nothing extra. A change of the container's width sends
// every row back to the estimate; rows added at the end are estimated, rows dropped
// from the end forgotten; `reset_list` forgets all when the indices change meaning.
// A list scrolled to within half a pixel of its end stays there while it settles.
// Rows that must be built wherever they are (an install in progress, an open menu) are
// named by index, so a frame asks nothing of the rows far from the view.
// A list whose owner says when its rows change (`rows_changed`) keeps each built row
// from frame to frame, laid out, until the next change: scrolling then builds only the
// rows that come into the build window. Its rows are held in runs of neighbouring
// indices, each kept whole while it holds the same rows, so that a frame passes the
// rows between the ends of the build window by a run at a time; a run adds nothing to
// the layout, and the rows stand and draw where they would without it.
//
//   ListState mods;                          // kept by the page
//   ScrollHandle page = ...;                 // the container the list lives in
//   div().track_scroll(page).overflow_y_scroll().child(
//       virtual_list(mods, page, rows.size(), {},
//                    [&rows](std::size_t i) { return mod_row(rows[i]); }, 8))
//
// Row builders run while the frame is built and must capture values; those of a list
// that keeps its rows run later, as the window expands the frame, like a deferred child.
// Thread rule: the UI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/element.hpp"
#include "ui/handles.hpp"

namespace varneth::ui {

inline constexpr float k_default_row_estimate = 96;
inline constexpr std::size_t k_rows_per_run = 8;

// The heights a list keeps by row. Read freely; set from outside only whole, by
// assignment, which is counted, so that the list knows its running sums are stale
// without comparing every height each frame. The list writes through `edit` and keeps
// its sums in step as it does.
class RowHeights {
public:
    using value_type = float;
    using const_iterator = std::vector<float>::const_iterator;
    using iterator = const_iterator;
    RowHeights& operator=(std::vector<float> values) {
        m_values = std::move(values);
        ++m_assigned;
        return *this;
    }
    std::size_t size() const { return m_values.size(); }
    bool empty() const { return m_values.empty(); }
    float operator[](std::size_t i) const { return m_values[i]; }
    const_iterator begin() const { return m_values.begin(); }
    const_iterator end() const { return m_values.end(); }
    friend bool operator==(RowHeights const& a, std::vector<float> const& b) { return a.m_values == b; }
    std::uint64_t assigned() const { return m_assigned; }
    std::vector<float>& edit() { return m_values; }

private:
    std::vector<float> m_values;
    std::uint64_t m_assigned = 0;
};

// One list's measurements; copies name the same list.
class ListState {
public:
    struct Cell {
        RowHeights heights;
        std::optional<float> estimate;
        float content_top = 0;      // window y of the first child at the last measurement
        float measured_offset = 0;  // the container's offset y then
        float measured_width = 0;   // the container's width then
        float reach = 1;            // container heights built above and below the view
        // Running sums of `heights` kept between frames, so that a frame finds its first
        // row by halving instead of walking every row: counts of 1/16 px in a Fenwick
        // tree, updated where the list writes a height. `assigned` is the count of
        // whole assignments of `heights` the sums were made after; heights assigned
        // from outside since show as another count, and the sums are made again.
        // Heights off that grid (or negative) are counted, and while any is there the
        // plan walks the rows as before, since only on the grid are float sums exact
        // in any order.
        struct Sums {
            std::uint64_t assigned = 0;
            std::vector<std::int64_t> tree;
            std::size_t off_grid = 0;
        } sums;
        // The version the rows are kept under; 0 while every row is built every frame.
        std::uint64_t rows_version = 0;
        // Kept rows are held in runs of neighbours, one run per block of
        // `k_rows_per_run` indices, so that a run of rows that stays as it was is taken
        // over, placed and passed by as one element. Each run of the last frame, by the
        // item it is keyed with: the rows it held and the version it was kept under.
        struct Run {
            std::size_t item = 0, first = 0, end = 0;
            std::uint64_t rows_version = 0, version = 0;
        };
        std::vector<Run> runs;
        // What `rows_from` last saw: held, so that its address means the same thing.
        std::shared_ptr<void const> rows_source;
        std::string rows_detail;
    };
    ListState();
    static ListState with_estimate(float height, float reach = 1);
    Cell& cell() const { return *m_cell; }
    // Says that what the rows show may have changed since they were built. From the
    // first call on, built rows are kept between frames and built again only after
    // the next call (or `reset_list`); rows made of anything else the builder reads,
    // such as the state of an install, need a call whenever it changes.
    void rows_changed() const;
    // For rows made only of `source` and what `detail` spells out exactly: calls
    // `rows_changed` when either differs from the last call.
    void rows_from(std::shared_ptr<void const> source, std::string detail) const;

private:
    std::shared_ptr<Cell> m_cell;
};

// One entry of a frame's plan: a built row, or a spacer for unbuilt rows.
struct RowSlot {
    enum class Kind : std::uint8_t { Row, Spacer };
    Kind kind = Kind::Row;
    std::size_t row = 0;
    float height = 0;
    bool operator==(RowSlot const&) const = default;
};

// Which rows a frame builds; `keep` rows (indices in any order) are built wherever
// they are.
std::vector<RowSlot> plan_rows(ListState const& list, ScrollHandle const& scroll, std::size_t count,
                               std::vector<std::size_t> const& keep, float gap);
// The element of one plan entry: a fixed spacer, or the row with the gap below it.
Element row_slot_element(RowSlot const& slot, float gap, std::function<Element(std::size_t)> const& row);
// Stores the laid-out heights; true when another frame is needed.
bool record_heights(ListState const& list, std::vector<RowSlot> const& slots, ScrollHandle const& scroll,
                    std::vector<Bounds> const& children);
void reset_list(ListState const& list);

// The list element: a flex column of the plan's elements that measures them after layout.
Element virtual_list(ListState list, ScrollHandle scroll, std::size_t count, std::vector<std::size_t> const& keep,
                     std::function<Element(std::size_t)> row, float gap);

}  // namespace varneth::ui
