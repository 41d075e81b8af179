// The small feedback pieces every page shares: the error box with its danger stripe,
// the quiet notice line, the note panel, the sign-in status line, the offline sentence and the progress bar, which glides to a
// known value or shuttles while the value is unknown.
// Thread rule: the UI thread, during a frame (`offline_notice` on any thread).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "window/kit/palette/palette.hpp"
#include "ui/element.hpp"

namespace varneth::widgets {

ui::Element info_box(std::string message, palette::Palette const& palette);
// A note that stands on the page rather than on a panel. The blocks page is the scenery
// itself, bright in places (a low sun or moon), so there the note lies on the look's
// panel fill; the glass look's pages keep their notes over frost and take it as it is.
ui::Element page_note(ui::Element note, palette::Palette const& palette);
// The text is shown as given; translating it is the caller's job.
ui::Element notice(std::string text, palette::Palette const& palette);
// A short note on the look's panel: one line of muted caption text, as given.
ui::Element note_panel(std::string text, palette::Palette const& palette);
// One line of "Geist" text at `size` px, 1.4 times as high, in `colour`: the note
// tooltips' lines and the build step pills' labels.
ui::Element note_line(std::string text, ui::Rgba colour, float size);
// The tooltip view of a native mod's notes: the lines one under another in 12 px text
// on a rounded block of `fill`.
struct NoteTooltip {
    std::vector<std::string> lines;
    ui::Rgba text;
    ui::Rgba fill;
    ui::Element render(ui::Window& window) const;
    ui::Element operator()(ui::Window& window) const { return render(window); }
};
// `note_tooltip` for a single text.
NoteTooltip note_tooltip_lines(std::vector<std::string> lines, ui::Rgba text, ui::Rgba fill);
NoteTooltip note_tooltip(std::string text, ui::Rgba colour, ui::Rgba fill);
// The selected account's sign-in state as the account worker last found it.
enum class SignInResult { Ready, NeedsRefresh, SignInAgain, CouldNotCheck, NeedsAttention };
// A running step's text (English, translated here) wins over any result; without
// either the line says the sign-in was not checked.
ui::Element sign_in_status_line(std::optional<std::string_view> step, std::optional<SignInResult> result,
                                palette::Palette const& palette);
// An error that starts with "No connection" becomes the one offline sentence.
std::string offline_notice(std::string const& error);
// The facts under a failure's sentence (the address asked, the transport's own words),
// as given in small muted text, for whoever reports the failure. Its id is "details".
ui::Element details_line(std::string text, palette::Palette const& palette);

// A known value glides from `from` to `to` (each 0.02 to 1); none is unknown.
struct Progress {
    float from = 0;
    float to = 0;
};
ui::Element progress_bar(std::optional<Progress> progress, palette::Palette const& palette);

}  // namespace varneth::widgets
