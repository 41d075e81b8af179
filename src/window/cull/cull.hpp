// The virtual lists of the window's pages under their own names: long lists (releases,
// installed mods and worlds, search results, Markdown blocks) build only the rows near
// the view inside the page's scroll container, the rest stand in as spacers. The
// layer's virtual list does the work; this module is where pages find it.
// Thread rule: the UI thread.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "ui/virtual_list.hpp"

namespace varneth::cull {

using ui::ListState;
using ui::record_heights;
using ui::reset_list;
using ui::row_slot_element;
using ui::RowSlot;

// The list element for one frame: the rows near the view of `scroll`'s container,
// `keep` rows wherever they are, `gap` px below each row.
ui::Element visible_rows(ListState const& list, ui::ScrollHandle const& scroll, std::size_t count,
                         std::vector<std::size_t> const& keep, std::function<ui::Element(std::size_t)> row, float gap);

}  // namespace varneth::cull
