/*
 * Builds the nested list's panel and its place under the row; the glass look adds no wrapper, so
 * its indent goes on the filled element itself.
 */
#include "window/kit/blocks/nested_list.hpp"

#include "window/kit/blocks/blocks.hpp"

namespace varneth::blocks {

ui::Element nested_panel(palette::Palette const& palette) {
    if (palette.glass) return ui::div();
    return panel(palette).py(8).px(12);
}

// In the blocks look a wrapper carries the indent, because padding on the panel itself would move
// its content and leave its edge in place.
ui::Element hang_under(palette::Palette const& palette, ui::Element filled, float indent) {
    if (palette.glass) return std::move(filled).pl(indent);
    return ui::div().flex_col().w_full().pl(indent).pb(6).child(std::move(filled));
}

}  // namespace varneth::blocks
