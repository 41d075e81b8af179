// The blocks look's shell controls and side-list pieces: selectable controls that stand
// on a raised plate when selected and fade a hover plate in and out otherwise (a list
// row, a square icon button, a text tab, the always-raised account chip), and the side
// panel, its group captions and the two-line body of an entry. Each returns one
// container; the caller adds labels, icons and the click handler.
// Thread rule: the UI thread, while a frame renders.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ui/element.hpp"
#include "window/palette/palette.hpp"

namespace varneth::shell {

// The hover plate under a control: the control fill fades in while the pointer is over
// `id` and out for 150 ms after it left. A first, absolutely placed child.
ui::Element plate_body(std::string const& id, palette::Palette const& palette);

// A 52 px list row (the side list's "side-instance-…" and "side-server-…").
ui::Element bar(std::string id, bool selected, palette::Palette const& palette);
// A square icon button `size` px wide holding the named icon at half its size.
ui::Element nav_button(std::string const& id, std::string const& icon, float size, bool selected,
                       palette::Palette const& palette);
// A 32 px text tab; the label is shown as given (callers translate it).
ui::Element tab(std::string id, std::string const& label, bool selected, palette::Palette const& palette);
// A 40 px chip that always stands on its plate, with the hover plate over it.
ui::Element chip(std::string const& id, palette::Palette const& palette);

// The side panel's background with its right border; the caller sizes and fills it.
ui::Element side_panel(palette::Palette const& palette);
// A caption row above a group; the text is shown as given.
ui::Element section_label(std::string text, palette::Palette const& palette);
// An entry's title over its status line (with a square dot when a colour is given),
// both cut with an ellipsis.
ui::Element side_entry(std::string title, std::string subtitle, std::optional<ui::Rgba> dot,
                       palette::Palette const& palette);

// Text in "Bricolage Grotesque" at the size, weight and line height given.
ui::Element text(std::string text, float size, ui::FontWeight weight, float line, ui::Rgba colour);

}  // namespace varneth::shell
