#include "window/cull/cull.hpp"

namespace varneth::cull {

ui::Element visible_rows(ListState const& list, ui::ScrollHandle const& scroll, std::size_t count,
                         std::function<bool(std::size_t)> keep, std::function<ui::Element(std::size_t)> row, float gap) {
    return ui::virtual_list(list, scroll, count, std::move(keep), std::move(row), gap);
}

}  // namespace varneth::cull
