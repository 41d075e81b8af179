// Boxes of settings built by hand, in both looks: a setting titled over its content
// (a glass field row, or the blocks look's filled card with the title in its type),
// and a card among cards to pick from (bare on the glass, lit faintly under the pointer
// unless picked; filled like the blocks page's panels, 4 px in from its sides).
// Thread rule: the UI thread, during a frame.
#pragma once

#include <string>

#include "window/kit/palette/palette.hpp"
#include "ui/element.hpp"

namespace varneth::widgets {

// `title` (already in the window's language) over `content`: the glass field row in a
// glass settings list, else the setting card.
ui::Element titled_setting(std::string title, ui::Element content, palette::Palette const& palette);
// The box of a card the player picks from; the caller lays it out and outlines it.
ui::Element pick_card(palette::Palette const& palette, bool picked);

}  // namespace varneth::widgets
