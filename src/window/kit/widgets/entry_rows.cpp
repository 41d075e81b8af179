/*
 * Builds list rows and their small marks for whichever look the palette names. Most functions pick
 * a ready-made piece of that look, while `person_row` and `refusable_setting_row` lay out their
 * own columns. Texts and controls are moved into the returned element, and nothing is kept between
 * calls.
 */
#include "window/kit/widgets/entry_rows.hpp"

#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::widgets {

using ui::div;
using ui::Element;
using ui::FontWeight;

Element group_heading(std::string shown, palette::Palette const& palette) {
    if (palette.glass) return glass_ui::section_label(std::move(shown));
    return type_text("heading").text_color(palette.ink().rgba()).child(ui::text(std::move(shown)));
}

// Children are added in reading order: face, texts, controls. An absent face or note adds no
// child, so it leaves no empty gap or line. The text column takes the remaining width and may
// shrink, which lets the title be cut while the controls stay in view.
Element person_row(palette::Palette const& palette, ui::ElementId id, std::string title, std::optional<std::string> note,
                   Element controls, std::optional<Element> face) {
    auto text = div().flex_col().flex_1().min_w(0)
                    .child(type_text("ui").truncate().text_color(palette.ink().rgba()).child(ui::text(std::move(title))));
    if (note) text = std::move(text).child(type_text("caption").text_color(palette.ink_muted().rgba()).child(ui::text(std::move(*note))));
    auto row = div().id(id).flex_row().items_center().gap(12).py(10).w_full();
    if (face) row = std::move(row).child(std::move(*face));
    return std::move(row).child(std::move(text)).child(std::move(controls));
}

// The id ends up on the outermost element in both looks, so a control inside is found by the same
// path, as in "backup#0/restore".
Element record_row(palette::Palette const& palette, ui::ElementId id, std::string title, std::string note, Element controls) {
    if (palette.glass) return person_row(palette, id, std::move(title), std::move(note), std::move(controls));
    return setting_row(std::move(title), std::move(note), std::move(controls), palette).id(id);
}

Element entry_row(std::string title, std::string second, Element trailing, palette::Palette const& palette) {
    if (palette.glass) return glass_ui::row(std::move(title), std::move(second), std::move(trailing));
    return setting_row(std::move(title), std::move(second), std::move(trailing), palette);
}

// The refusal is a third line under the description, with the id "setting-error" in both looks, so
// a page or a test can find it without knowing the look. Without a refusal that element does not
// exist at all.
Element refusable_setting_row(std::string title, std::string description, std::optional<std::string> refusal, Element control,
                              palette::Palette const& palette) {
    if (palette.glass) {
        auto texts = div().flex_col().gap(4).flex_1().min_w(0)
                         .child(glass_ui::text(std::move(title), 15, FontWeight::Semibold, 1).line_height(ui::line_px(21)))
                         .child(glass_ui::hint(std::move(description)).text_color(glass_ui::ink(0.6f)));
        if (refusal) {
            texts = std::move(texts).child(glass_ui::hint(std::move(*refusal)).text_color(ui::Rgba::hex(0xFF8A8A, 1)).id("setting-error"));
        }
        // The control's box refuses to shrink, so a long description wraps or narrows first and
        // the control keeps its size.
        return div().flex_row().items_center().gap(40).py(16).w_full()
            .child(std::move(texts))
            .child(div().flex_row().items_center().gap(8).flex_shrink_0().child(std::move(control)));
    }
    auto caption = [](std::string text, ui::Rgba colour) {
        return type_text("caption").text_color(colour).child(ui::text(std::move(text)));
    };
    auto texts = div().flex_col().gap(2).flex_1().min_w(0)
                     .child(type_text("ui").text_color(palette.ink().rgba()).child(ui::text(std::move(title))))
                     .child(caption(std::move(description), palette.ink_muted().rgba()));
    if (refusal) texts = std::move(texts).child(caption(std::move(*refusal), palette.danger.rgba()).id("setting-error"));
    return div().flex_row().items_center().gap(16).w_full().min_h(64).py(12).border_b(1).border_color(palette.border.rgba())
        .child(std::move(texts))
        .child(std::move(control));
}

Element step_button(std::string const& id, bool more, palette::Palette const& palette) {
    if (palette.glass) return glass_ui::icon_button(id, more ? "plus-sign" : "minus-sign", false, palette, 36, 16, 10);
    // U+2212 is the true minus sign, not the hyphen on the keyboard.
    return widgets::button(id, more ? "+" : "\u2212", ButtonKind::Secondary, palette).w(36);
}

Element console_well(palette::Palette const& palette) {
    auto well = div().rounded(palette.metrics().card_radius);
    // Over the glass panel the console is a dark pane whatever the theme.
    if (palette.glass) return std::move(well).bg(ui::Rgba{0, 0, 0, 0.25f});
    return std::move(well).bg(palette.well.rgba());
}

// Members are filled in the order of `ConsoleInks`: the text first, then what was sent.
ConsoleInks console_inks(palette::Palette const& palette) {
    if (palette.glass) return {glass_ui::ink(0.75f), ui::Rgba::hex(palette.accent_set.soft)};
    return {palette.ink().rgba(), palette.accent_ink().rgba()};
}

// Picks one colour per state. A paused server (kind 2, no crash) keeps the starting warning colour
// in the glass look but is success in the blocks look. A running one that crashed once (kind 0,
// crashes 1) is success in glass and accent in blocks.
Element server_dot(ServerDot const& state, palette::Palette const& palette) {
    auto const& metrics = palette.metrics();
    // The glass branch has no case for the kinds other than 0 and 4, so those keep this colour.
    ui::Rgba colour = palette.warning.rgba();
    bool running = state.kind == 0 || state.kind == 2;
    if (!palette.glass) {
        // The crash count matters only while the server runs: a stopped one is muted however often
        // it crashed. What remains, such as starting, takes the accent.
        colour = running && state.crashes == 0 ? palette.success.rgba()
                 : state.kind == 4             ? palette.ink_muted().rgba()
                                               : palette.accent.rgba();
    } else if (state.kind == 0) {
        colour = palette.success.rgba();
    } else if (state.kind == 4) {
        colour = glass_ui::ink(0.35f);
    }
    return div().w(metrics.state_dot_size).h(metrics.state_dot_size).flex_shrink_0().rounded(metrics.state_dot_radius).bg(colour);
}

}  // namespace varneth::widgets
