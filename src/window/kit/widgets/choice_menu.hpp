// The pop-up menus hanging from a control, in both looks: a menu of choices (the
// frosted panel filled nearly opaque in the glass look, so its long list reads over
// whatever it covers; the bevelled panel in the blocks look) and its rows, the chosen
// one ticked in the glass look and banded in the blocks look; and the chrome's pop-up
// panel (frosted in the glass look, the flat panel edged 2 px in the blocks look) and
// its entries.
// The caller sets the width (`Metrics::choice_menu_width` for a menu of choices) and
// hangs the rows in it.
// Thread rule: the UI thread, during a frame.
#pragma once

#include <string>

#include "window/kit/palette/palette.hpp"
#include "ui/element.hpp"

namespace varneth::widgets {

// A menu of choices' panel, its rows the caller's children.
ui::Element choice_menu(palette::Palette const& palette);
// One choice of the menu, a Tab stop; the caller attaches its click.
ui::Element choice_menu_row(std::string const& id, std::string label, bool chosen, palette::Palette const& palette);
// A pop-up panel of the chrome (the account menu), its rows the caller's children.
ui::Element popup_panel(palette::Palette const& palette);
// An entry of a pop-up panel, a Tab stop lit under the pointer: `leading` (a face at the
// look's `menu_face_size`), the title over its subtitle, both cut at the edge, and on the
// chosen entry the glass tick or the blocks look's small square of the selection colour
// (id "account-chosen"). The caller attaches its click.
ui::Element menu_entry(std::string const& id, ui::Element leading, std::string title, std::string subtitle, bool chosen,
                       palette::Palette const& palette);

}  // namespace varneth::widgets
