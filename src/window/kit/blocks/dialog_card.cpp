/*
 * Picks the dialog's card by look; only the glass branch passes a corner, since the blocks panel
 * is square.
 */
#include "window/kit/blocks/dialog_card.hpp"

#include "window/kit/blocks/blocks.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"

namespace varneth::blocks {

ui::Element dialog_card(palette::Palette const& palette) {
    if (palette.glass) return glass_ui::dialog_panel(palette.metrics().dialog_radius);
    return panel(palette);
}

}  // namespace varneth::blocks
