// A quiet card asking the player something inside a page.
// Thread rule: the UI thread, during a frame.
#pragma once

#include "ui/element.hpp"
#include "window/kit/palette/palette.hpp"

namespace varneth::blocks {

// The element its caller lays out and fills: in the glass look a band fainter than a
// card's, rounded by `corner`; in the blocks look the bevelled panel.
ui::Element quiet_card(palette::Palette const& palette, float corner);

}  // namespace varneth::blocks
