// The panel of a list that opens under a row of another list (a world's data packs),
// and its place under that row.
// Thread rule: the UI thread, during a frame.
#pragma once

#include "ui/element.hpp"
#include "window/kit/palette/palette.hpp"

namespace varneth::blocks {

// The element the caller fills with the nested list: bare in the glass look; in the
// blocks look the bevelled panel, so its rows stand on a fill of their own and never on
// the backdrop.
ui::Element nested_panel(palette::Palette const& palette);
// The filled panel hung under its row, `indent` px in from the row's edge, and in the
// blocks look with a little room under it before the next row.
ui::Element hang_under(palette::Palette const& palette, ui::Element filled, float indent);

}  // namespace varneth::blocks
