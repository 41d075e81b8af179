// The rows and small pieces of a page's lists whose looks differ by a frame, a font, an
// icon or a mark: a group's heading, a person's or a record's line, an entry with its
// control, a setting with its refusal, a stepper's step, the console's well and a hosted
// server's dot. The page builds one of each; the look draws its own.
// Thread rule: the UI thread, during a frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "window/kit/palette/palette.hpp"
#include "ui/element.hpp"

namespace varneth::widgets {

// A heading over a group of rows, already translated.
ui::Element group_heading(std::string shown, palette::Palette const& palette);

// A line of a list with no frame of its own in either look: an optional face, the title
// over an optional note (both as given), then the controls.
ui::Element person_row(palette::Palette const& palette, ui::ElementId id, std::string title, std::optional<std::string> note,
                       ui::Element controls, std::optional<ui::Element> face = std::nullopt);
// A record of a list (a backup): that bare line in the glass look, a setting row on its
// panel in the blocks look.
ui::Element record_row(palette::Palette const& palette, ui::ElementId id, std::string title, std::string note,
                       ui::Element controls);
// An entry of a list with its trailing control (an invitation): the glass row lit by its
// hover, or the blocks setting row on its panel.
ui::Element entry_row(std::string title, std::string second, ui::Element trailing, palette::Palette const& palette);
// A setting and its control: the title over the description and, when what was typed was
// refused, the refusal under them (the description stays, since it says what the field
// takes). Texts as given; the blocks row is ruled below.
ui::Element refusable_setting_row(std::string title, std::string description, std::optional<std::string> refusal,
                                  ui::Element control, palette::Palette const& palette);
// One step of a whole-number stepper, 36 px wide: the glass look's square with the minus
// or plus icon, the blocks look's Secondary button with the sign. The caller adds the click.
ui::Element step_button(std::string const& id, bool more, palette::Palette const& palette);

// The well a console's lines are drawn in, and the inks of its lines: the text, and what
// the player sent.
ui::Element console_well(palette::Palette const& palette);
struct ConsoleInks {
    ui::Rgba text;
    ui::Rgba sent;
};
ConsoleInks console_inks(palette::Palette const& palette);

// How a hosted server stands, for its dot: its state's kind (0 running, 1 starting or
// stopping, 2 running but paused, 4 stopped) and how often it came back from a crash.
struct ServerDot {
    std::uint32_t kind = 4;
    std::uint64_t crashes = 0;
};
// The dot at the look's size and corner: the glass dot tells a paused server apart, the
// blocks dot one that came back from a crash, in the colour a focused field's border has.
ui::Element server_dot(ServerDot const& state, palette::Palette const& palette);

}  // namespace varneth::widgets
