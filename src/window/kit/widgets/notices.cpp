/*
 * Builds small feedback elements anew on each call from the palette it is given and keeps nothing
 * between calls. Texts are drawn as given, except in the sign-in line and the offline sentence,
 * which go through the translator here. The progress bar also depends on the current glass look
 * and the motion mode, and its animations are tied to element ids, so the ids chosen here decide
 * when a movement starts over.
 */
#include "window/kit/widgets/notices.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "window/kit/blocks/blocks.hpp"
#include "window/scenery/colour/motion.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/glass_ui/look.hpp"
#include "services/i18n/i18n.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::widgets {

using ui::div;
using ui::Element;

namespace {

constexpr auto k_glide = std::chrono::milliseconds(240);
constexpr auto k_shuttle = std::chrono::milliseconds(1600);

// Takes a share of the parent from 0 to 1, while the Percent unit counts to 100: 0.35 becomes 35
// %.
ui::Length fraction(float f) { return ui::Length(ui::Length::Unit::Percent, f * 100); }

}  // namespace

Element info_box(std::string message, palette::Palette const& palette) {
    auto danger = palette.danger.rgba();
    // The 6 px left border reserves the stripe's room, and the absolute child at left -6 with the
    // same width paints over it, so the two widths must change together. The text cell has a
    // minimum width of 0 so that a long message can shrink and wrap instead of widening the row.
    return blocks::panel(palette).flex_row().gap(12).p(16).text_size(14).line_height(ui::line_px(21))
        .text_color(palette.ink().rgba()).border_l(6)
        .child(div().absolute().top(-2).bottom(-2).left(-6).w(6).bg(danger))
        .child(blocks::icon("info-box", 20, danger))
        .child(div().flex_1().min_w(0).child(ui::text(std::move(message))));
}

Element page_note(Element note, palette::Palette const& palette) {
    if (palette.glass) return note;
    return div().px(12).py(8).bg(palette.panel_fill().rgba()).child(std::move(note));
}

Element notice(std::string text, palette::Palette const& palette) {
    return div().flex_col().items_start().gap(16).pt(48).pb(48)
        .child(page_note(type_text("ui").text_color(palette.ink_muted().rgba()).child(ui::text(std::move(text))), palette));
}

Element note_panel(std::string text, palette::Palette const& palette) {
    return blocks::panel(palette).px(12).py(8).child(
        type_text("caption").relative().min_w(0).text_color(palette.ink_muted().rgba()).child(ui::text(std::move(text)).id("text")));
}

Element note_line(std::string text, ui::Rgba colour, float size) {
    return div().font_family("Geist").text_size(size).line_height(ui::line_factor(1.4f)).text_color(colour)
        .child(ui::text(std::move(text)).id("text"));
}

Element NoteTooltip::render(ui::Window&) const {
    auto block = div().id("note-tooltip").flex_col().p(8).rounded(8).bg(fill);
    // The index goes into each line's id, so two equal lines still have different ids. With no
    // lines the block is just its padding, 8 + 8 = 16 px high.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        block = std::move(block).child(note_line(lines[i], text, 12).id(ui::ElementId("line", i)));
    }
    return block;
}

NoteTooltip note_tooltip_lines(std::vector<std::string> lines, ui::Rgba text, ui::Rgba fill) {
    return NoteTooltip{std::move(lines), text, fill};
}

NoteTooltip note_tooltip(std::string text, ui::Rgba colour, ui::Rgba fill) {
    return note_tooltip_lines({std::move(text)}, colour, fill);
}

Element sign_in_status_line(std::optional<std::string_view> step, std::optional<SignInResult> result,
                            palette::Palette const& palette) {
    struct Shown {
        char const* icon;
        palette::Colour colour;
        std::string_view text;
    };
    // The unchecked state is the starting value; a step replaces it, and a result counts only
    // without a step. English keys are carried along and translated once, at the end, so a step's
    // text must be a translation key too.
    Shown shown{"info-box", palette.ink_muted(), i18n::tr_key("Sign-in not checked")};
    if (step) {
        shown = {"clock", palette.ink_muted(), *step};
    } else if (result) {
        switch (*result) {
            case SignInResult::Ready: shown = {"check", palette.success, i18n::tr_key("Ready for online play")}; break;
            case SignInResult::NeedsRefresh: shown = {"reload", palette.warning, i18n::tr_key("Needs refresh")}; break;
            case SignInResult::SignInAgain: shown = {"user", palette.danger, i18n::tr_key("Sign in again")}; break;
            case SignInResult::CouldNotCheck: shown = {"reload", palette.warning, i18n::tr_key("Could not check sign-in")}; break;
            case SignInResult::NeedsAttention: shown = {"info-box", palette.danger, i18n::tr_key("Minecraft account needs attention")}; break;
        }
    }
    auto colour = shown.colour.rgba();
    return div().flex_row().items_center().gap(6).text_color(colour)
        .child(blocks::icon(shown.icon, 14, colour))
        .child(ui::text(std::string(i18n::tr(shown.text))).id("label"));
}

std::string offline_notice(std::string const& error) {
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // case-sensitive prefix test: "No connection: x" is replaced, "no connection: x" is returned
    // unchanged.
    if (error.rfind("No connection", 0) == 0) {
        return std::string(i18n::tr("Varneth couldn't reach the internet. Check your connection, then try again."));
    }
    return error;
}

Element details_line(std::string text, palette::Palette const& palette) {
    return type_text("micro").id("details").min_w(0).text_color(palette.ink_muted().rgba()).child(ui::text(std::move(text)));
}

Element progress_bar(std::optional<Progress> progress, palette::Palette const& palette) {
    // Relative, so the fill's offsets and percentages are measured on the track; the hidden
    // overflow cuts off the part of the shuttle that is outside it.
    auto track = div().relative().flex_1().overflow_hidden();
    auto fill = div().absolute().top(0).bottom(0);
    if (palette.glass) {
        track = std::move(track).h(4).rounded(9999).bg(glass_ui::ink(0.12f));
        fill = std::move(fill).rounded(9999).bg(ui::Rgba::hex(glass_ui::look().look_accent.accent));
    } else {
        auto control = palette.control_fill();
        // Rounds the alpha to a whole step of 1/255: 0.5 gives 127.5, rounded to 128, so about
        // 0.502.
        track = std::move(track).h(6).bg(ui::Rgba::hex(control.rgb, std::round(control.alpha * 255) / 255));
        fill = std::move(fill).bg(ui::Rgba::hex(palette.primary_fill().rgb));
    }
    if (progress) {
        // Keeps both ends in 0.02 to 1, so a bar at zero still shows a sliver and 1.7 fills the
        // track exactly. The argument order also turns a NaN into 0.02.
        float from = std::min(1.0f, std::max(0.02f, progress->from));
        float to = std::min(1.0f, std::max(0.02f, progress->to));
        // The glide runs whatever the motion setting: it shows real progress.
        ui::Animation glide{k_glide, ui::Repeat::Once, ui::ease_out_quint};
        // The id is the target in thousandths, 0.5 giving 500. A new target thus starts a new
        // glide, while drawing the same target again continues or keeps the one it has, even if
        // `from` has changed.
        auto id = ui::ElementId("bar", static_cast<std::uint64_t>(std::floor(1000 * to)));
        return std::move(track).child(ui::animate(std::move(fill).left(0), id, glide, [from, to](Element e, float t) {
            // Linear between the ends on the eased time: from 0.5 to 1, a `t` of 0.5 gives a width
            // of 75 %.
            return std::move(e).w(fraction(from + (to - from) * t));
        }));
    }
    // Without motion an unknown value is a still block from 35 % to 65 %, the middle of the track,
    // and no animation is created that would keep the window drawing.
    if (scenery::motion_mode() == 0) return std::move(track).child(std::move(fill).left(fraction(0.35f)).w(fraction(0.3f)));
    ui::Animation shuttle{k_shuttle, ui::Repeat::Forever, ui::ease_in_out_quad};
    return std::move(track).child(ui::animate(std::move(fill).w(fraction(0.3f)), "shuttle", shuttle, [](Element e, float t) {
        // Runs from -30 %, just outside the left edge for a block 30 % wide, to 100 %, just
        // outside the right one. The block is hidden at both ends, so the jump back on repeat is
        // not seen.
        return std::move(e).left(fraction(1.3f * t - 0.3f));
    }));
}

}  // namespace varneth::widgets
