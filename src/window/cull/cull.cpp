/*
 * Hands the pages' list calls on unchanged to the UI layer's virtual list, which does the actual
 * building.
 */
#include "window/cull/cull.hpp"

namespace varneth::cull {

ui::Element visible_rows(ListState const& list, ui::ScrollHandle const& scroll, std::size_t count,
                         std::vector<std::size_t> const& keep, std::function<ui::Element(std::size_t)> row, float gap) {
    return ui::virtual_list(list, scroll, count, keep, std::move(row), gap);
}

}  // namespace varneth::cull
