// The everyday controls of both looks: the button of three kinds, the on/off toggle,
// the settings row, the small label and text in the type scale, and the page header.
// In the glass look they hand over to the glass components; in the blocks look they
// draw bevelled, opaque controls from the `Palette`. Builders keep no state; the
// caller attaches click handlers to the returned element, which carries the id.
// Thread rule: the UI thread, during a frame.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>
#include <string>
#include <string_view>

#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/palette/palette.hpp"
#include "window/kit/shell/shell.hpp"
#include "ui/element.hpp"

namespace varneth::widgets {

using glass_ui::ButtonKind;

using TypeToken = shell::TypeToken;
// The named token, or "ui" for a name the scale lacks.
TypeToken const& type_token(std::string_view name);
ui::Element type_text(TypeToken const& token);
inline ui::Element type_text(std::string_view name) { return type_text(type_token(name)); }
// `content` in the look's own type at `size` and `weight`: glass sets Geist, its line
// height and the ink at `alpha`; blocks keeps its parent's face and line height and takes
// the nearest of its three inks. The looks share no type scale.
ui::Element words(palette::Palette const& palette, std::string content, float size, ui::FontWeight weight, float alpha);

// The label is translated here. A Tab stop only while it hears a press, as the glass
// buttons are: a greyed one (no click, the arrow cursor) is none.
ui::Element button(std::string const& id, std::string_view label, ButtonKind kind, palette::Palette const& palette);
// The same for a label already in the window's language (one filled with a number, say),
// which a second translation could only turn into another text.
ui::Element translated_button(std::string const& id, std::string shown, ButtonKind kind, palette::Palette const& palette);
// A page's secondary action, its text already in the window's language: the glass look's
// soft button, 36 px high, or the blocks look's Secondary button.
ui::Element secondary_action(std::string const& id, std::string shown, palette::Palette const& palette);
// A Tab stop even without a click of its own, which often belongs to the row around it:
// a greyed toggle takes `no_tab_stop` from its caller.
ui::Element toggle(std::string const& id, bool on, palette::Palette const& palette);
ui::Element setting_row(std::string title, std::optional<std::string> description,
                        std::optional<ui::Element> trailing, palette::Palette const& palette);
// The same with a description element, which inherits the description's font and colour;
// a `foot` (a link about the setting) stands on a line of its own under the description,
// in the description's font, and after the trailing control in Tab order, as a reader
// meets them.
ui::Element setting_row(std::string title, ui::Element description, std::optional<ui::Element> trailing,
                        palette::Palette const& palette, std::optional<ui::Element> foot = std::nullopt);
// The same with a title element (a picture beside the title, a clickable title).
ui::Element setting_row(ui::Element title, ui::Element description, std::optional<ui::Element> trailing,
                        palette::Palette const& palette);
// The same with a picture or mark in front; in a glass settings list the glass row is
// rebuilt inside an outer row that gives the spacing, the mark rounded 8 px.
ui::Element setting_row(std::optional<ui::Element> leading, std::string title, std::optional<std::string> description,
                        std::optional<ui::Element> trailing, palette::Palette const& palette);
// The same with title and description elements.
ui::Element setting_row(std::optional<ui::Element> leading, ui::Element title, std::optional<ui::Element> description,
                        std::optional<ui::Element> trailing, palette::Palette const& palette);
// A settings row whose body holds choices: in a glass settings list the body wraps under
// the row; elsewhere it stands at the row's end.
ui::Element choice_list(std::optional<ui::Element> leading, std::string title, std::optional<std::string> description,
                        ui::Element body, palette::Palette const& palette);
// Per thread: while set, `choice_list` with a details element puts its trailing element
// on a line of its own under the row. A caller sets it around a list drawn narrow and
// puts the earlier value back.
bool& stacked_rows_flag();
// A settings row with a mark in front, the title and a details element beside it and the
// trailing element at its end (under the row while `stacked_rows_flag` is set, wrapping,
// 16 px in from both sides and 12 px above the row's end).
ui::Element choice_list(std::optional<ui::Element> leading, std::string title, ui::Element details, ui::Element trailing,
                        palette::Palette const& palette);
// The blocks button's hover layer: the fill fades in on the "quick" token while `id` is
// entered and out after it left; `overhang` widens it past both sides.
ui::Element blocks_button_body(std::string const& id, ui::Rgba fill, float radius, float overhang);
// The box of a settings row built by hand: in the blocks look the setting row's filled
// panel and padding, so its text never stands on the backdrop; in the glass look a
// plain box on the glass that already holds it.
ui::Element setting_card(palette::Palette const& palette);
ui::Element label(std::string text);
// A line of a running job's log: monospaced caption on one line, cut at the edge.
ui::Element log_tail_line(std::string line, palette::Palette const& palette);
// A section's heading inside a page, translated here: the glass section label (no
// icon), or the icon in the accent beside an 18 px title in the blocks look.
ui::Element section_heading(std::string_view title, std::string_view icon, palette::Palette const& palette);
// Title and subtitle are translated here.
ui::Element page_header(std::string_view title, std::string_view subtitle, palette::Palette const& palette);

}  // namespace varneth::widgets
