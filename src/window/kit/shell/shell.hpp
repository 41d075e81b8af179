// The blocks look's shell controls and side-list pieces: the plate buttons; selectable
// controls that stand on a raised plate when selected and fade a hover plate in and out
// otherwise (a list row, a square icon button, a text tab, the always-raised account
// chip); and the side panel, its group captions and the two-line body of an entry.
// Each returns one container; the caller adds labels, icons and the click handler.
// Thread rule: the UI thread, while a frame renders.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/element.hpp"
#include "window/kit/palette/palette.hpp"

namespace varneth::shell {

// A step of a type scale: the glass look's and the blocks look's "night-" steps.
struct TypeToken {
    std::string_view name;
    bool fluid = false;
    float fluid_min = 0, fluid_max = 0;
    float size = 14;
    float line_height = 1.5f;
    float tracking = 0;
    std::uint16_t weight = 400;
    bool mono = false;
};

// The push buttons of the blocks look; a value above 2 reads as `Ghost`.
enum class ShellButtonKind : std::uint8_t { Primary = 0, Secondary = 1, Ghost = 2 };
// A pressable button: a row in "Bricolage Grotesque", children centred 10 px apart, the
// pointing hand, a hover layer that fades in and out on the quick timing, the focus
// rings after a Tab press and 0.85 opacity while pressed. `Primary` is 56 px high with
// 28 px at each side, 20 px bold text in the primary ink on a primary plate;
// `Secondary` is 34 px high with 16 px at each side, 14 px medium text in the control
// ink on the control fill inside a 1 px edge; `Ghost` is the same size in the quiet ink
// on nothing. The caller adds the children and the click handler; the button is a Tab
// stop only while it has one and the pointing hand, so a greyed button is none.
ui::Element button(std::string const& id, ShellButtonKind kind, palette::Palette const& palette);
// The shell's two focus rings as a style, for the window's tab stops that draw none of
// their own.
ui::StyleFn focus_rings(palette::Palette const& palette);
// A toolbar's button: a `Secondary` button holding the label in the interface language.
ui::Element toolbar_button(std::string const& id, std::string_view label, palette::Palette const& palette);
// Text shown as given in a relatively placed container, styled by its parents.
ui::Element owned_text(std::string text);

// The hover plate under a control: a plate of `steps` corner steps in half the control
// fill, fading in while the pointer is over `id` and out for 150 ms after it left. A
// first, absolutely placed child.
ui::Element plate_body(std::string const& id, std::uint32_t steps, palette::Palette const& palette);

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
// An empty container styled by a type token the blocks look's way: always its own face
// ("Bricolage Grotesque Display" from 56 px), the token's weight as it is, the line
// height rounded to a pixel, and the colour. Tracking and the monospaced mark are not
// used. The caller adds the text.
ui::Element text(TypeToken const& token, ui::Rgba colour);

}  // namespace varneth::shell
