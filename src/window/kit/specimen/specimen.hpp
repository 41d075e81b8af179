// The motion specimen: one sheet with the moving parts of the glass look side by
// side (two lifting cards, the three buttons, a chosen and an unchosen page tab and a
// segmented chooser whose pill slides), shown instead of the launcher when the window
// was started with VARNETH_LAUNCHER_PAGE=specimen. The sheet is always dark glass with
// the default accent; only the chooser's choice is kept, process-wide.
// Thread rule: the UI thread (the choice is guarded by its own mutex).
#pragma once

#include <cstdint>
#include <string>

#include "window/kit/palette/palette.hpp"
#include "ui/element.hpp"

namespace varneth::ui {
class Window;
}

namespace varneth::specimen {

// Whether VARNETH_LAUNCHER_PAGE is exactly "specimen"; read once per process.
bool specimen_switch();
// The sheet; forces the dark glass look with the default accent for this frame.
ui::Element motion_specimen(palette::Palette const& palette);
// Stores the chooser's choice and asks for a redraw.
void select_segment(std::uint8_t value, ui::Window& window);
std::uint8_t selected_segment();
// A lift card (which reports the pointer itself) with its outline, a 1 px press and the
// lift on hover.
ui::Element card_outline(std::string const& id, ui::Element card);

}  // namespace varneth::specimen
