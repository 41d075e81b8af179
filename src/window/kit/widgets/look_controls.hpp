// Controls and rows a page builds once for both looks, each drawing its look's own
// frame: the quiet action under a list, the toolbar's menu button and the choices of its
// menu, the search box, the header that shows or hides what follows it, and a list's
// row. A page asks for the piece and adds what is its own (a click, a field); the soft
// pill, the bevel, the border or the panel is the piece's.
// Thread rule: the UI thread, during a frame.
#pragma once

#include <optional>
#include <string>

#include "window/kit/palette/palette.hpp"
#include "ui/element.hpp"

namespace varneth::widgets {

// A quiet action, its text already in the window's language: the glass look's soft
// button, 36 px high, or the blocks look's Ghost button.
ui::Element quiet_action(std::string const& id, std::string shown, palette::Palette const& palette);

// The glass look's toolbar pill, 44 px high: ink at 7 %, 11 % while `active`, the hover
// fill under the pointer and "Geist" at 14 px; the caller adds its content.
ui::Element toolbar_pill(std::string const& id, bool active, palette::Palette const& palette);

// The button that opens a menu under it: its label and an arrow pointing down. Glass:
// the toolbar pill, its arrow turned while the menu is `open`; blocks: the raised
// bevelled control. A Tab stop; the caller adds the click.
ui::Element menu_button(std::string const& id, std::string label, bool open, palette::Palette const& palette);

// One choice of a menu, its label already translated, marked when `chosen`: the glass
// look's picker row with its tick, or the blocks look's 30 px row with a small square
// of the selection colour.
ui::Element menu_choice(std::string const& id, std::string label, bool chosen, palette::Palette const& palette);

// `row` (the caller's, with its id and handlers) drawn as a search box with its
// magnifier first: glass, a soft pill over the whole slot, brighter while `focused`;
// blocks, a 320 px well whose border lights in the accent while `focused`.
ui::Element search_box(ui::Element row, bool focused, palette::Palette const& palette);

// `row` (the caller's header, with its id and click) given its label, already translated,
// and an arrow that turns while `open`: glass, Geist 14 px at 70 % ink with the glass
// arrow; blocks, the "ui" type in the text colour with the muted chevron.
ui::Element disclosure(ui::Element row, std::string shown, bool open, palette::Palette const& palette);

// A row of a list, its title over its description with a trailing control beside them:
// glass, the glass list row lit by its hover back; blocks, the settings row on its
// bevelled panel.
ui::Element list_row(std::string title, std::optional<std::string> description, std::optional<ui::Element> trailing,
                     palette::Palette const& palette);

}  // namespace varneth::widgets
