// A dialog's card over the page, the element its caller lays out: the glass look's
// dialog panel at the look's dialog corner, or the blocks look's bevelled panel.
// Thread rule: the UI thread, during a frame.
#pragma once

#include "window/kit/palette/palette.hpp"
#include "ui/element.hpp"

namespace varneth::blocks {

ui::Element dialog_card(palette::Palette const& palette);

}  // namespace varneth::blocks
