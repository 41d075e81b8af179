/*
 * Chooses the quiet card's ground by look; `corner` counts only in the glass look, where the fill
 * is 4% ink.
 */
#include "window/kit/blocks/quiet_card.hpp"

#include "window/kit/blocks/blocks.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"

namespace varneth::blocks {

ui::Element quiet_card(palette::Palette const& palette, float corner) {
    if (palette.glass) return ui::div().rounded(corner).bg(glass_ui::ink(0.04f));
    return panel(palette);
}

}  // namespace varneth::blocks
