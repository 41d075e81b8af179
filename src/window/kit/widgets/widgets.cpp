/*
 * Assembles controls for two looks, with two different sources deciding which look applies.
 * Buttons, the toggle, `words` and the page header branch on `palette.glass`, while settings rows,
 * cards, `label` and section headings read the shared `glass_ui::look()`, so that state has to be
 * filled in for the frame before they are called. The row overloads turn strings into text
 * elements and funnel into `setting_row_with`, except where a leading mark meets the glass list,
 * which is assembled separately. Hover takes a detour: the button's event handler records it under
 * the button's id, and the fill layer built with the same id fades from that. Elements are moved
 * through each step, so an element passed in can be placed only once.
 */
#include "window/kit/widgets/widgets.hpp"

#include <array>
#include <cmath>

#include "window/kit/blocks/blocks.hpp"
#include "window/kit/glass_ui/look.hpp"
#include "services/i18n/i18n.hpp"
#include "window/kit/widgets/hover.hpp"

namespace varneth::widgets {

using ui::div;
using ui::Element;
using ui::FontWeight;

namespace {

// Position matters here: `type_token` falls back to index 3, so "ui" has to stay the fourth entry
// when tokens are added or reordered.
constexpr std::array<TypeToken, 11> k_tokens{{
    {"micro", false, 0, 0, 11, 1.5f, 0.04f, 400, true},
    {"caption", false, 0, 0, 12, 1.5f, 0, 400, false},
    {"label", false, 0, 0, 13, 1.5f, 0, 400, false},
    {"ui", false, 0, 0, 14, 1.5f, 0, 400, false},
    {"heading", true, 20, 24, 20, 1.3f, -0.01f, 500, false},
    {"title", true, 32, 48, 28, 1.05f, -0.02f, 500, false},
    {"display", true, 34, 64, 44, 1.05f, -0.025f, 500, false},
    {"night-caption", false, 0, 0, 12, 1.4f, 0, 400, false},
    {"night-ui", false, 0, 0, 14, 1.45f, -0.005f, 500, false},
    {"night-title", false, 0, 0, 20, 1.25f, -0.01f, 700, false},
    {"night-display", true, 40, 72, 56, 1.0f, -0.035f, 700, false},
}};

// The clamp keeps the factor within 0 to 1 before it becomes an alpha.
ui::Rgba scaled(palette::Colour colour, float factor) { return colour.with_alpha(std::clamp(factor, 0.0f, 1.0f)); }

}  // namespace

// Compares names exactly, case included, in table order. The result refers to the constant table
// and stays valid for the whole run; a caller that wants a variant copies the token first.
TypeToken const& type_token(std::string_view name) {
    for (auto const& token : k_tokens) {
        if (token.name == name) return token;
    }
    // An unknown name is no error: the text simply appears at 14 px, so a misspelt token shows up
    // only on screen.
    return k_tokens[3];
}

// Line height is the size times the token's factor, rounded to whole pixels with halves going up:
// "micro" gives 11 * 1.5 = 16.5, hence 17, and "night-ui" gives 14 * 1.45 = 20.3, hence 20.
Element type_text(TypeToken const& token) {
    auto out = div().text_size(token.size).line_height(ui::line_px(std::round(token.size * token.line_height)));
    // The mono flag is tested before the size, so it wins over the 20 px rule. A token that meets
    // neither leaves the family unset and takes its parent's.
    if (token.mono) {
        out = std::move(out).font_family("Geist Mono");
    } else if (token.size >= 20) {
        out = std::move(out).font_family("Bricolage Grotesque");
    }
    // Everything from 500 up becomes Medium, so "night-title" with its 700 is no bolder here than
    // "heading" with 500. Below 500 the weight stays unset.
    if (token.weight >= 500) out = std::move(out).font_weight(FontWeight::Medium);
    return out;
}

// The layer is absolute and pinned to all four edges, so it follows the button's size without
// taking part in its layout. A positive `overhang` turns into negative side insets, which push it
// outwards.
Element blocks_button_body(std::string const& id, ui::Rgba fill, float radius, float overhang) {
    auto body = div().absolute().top(0).bottom(0).left(-overhang).right(-overhang).rounded(radius);
    return glass_ui::hover_transition(id, glass_ui::k_quick, std::move(body), [fill](Element e, float p) {
        // Works on a copy so that every step scales the full fill rather than the last result: a
        // fill of alpha 0.35 at progress 0.5 is drawn at 0.175.
        auto c = fill;
        c.a *= p;
        return std::move(e).bg(c);
    });
}

// Translation happens here and nowhere further down, so `translated_button` can take finished text
// without translating it twice.
Element button(std::string const& id, std::string_view label, ButtonKind kind, palette::Palette const& palette) {
    return translated_button(id, std::string(i18n::tr(label)), kind, palette);
}

Element translated_button(std::string const& id, std::string shown, ButtonKind kind, palette::Palette const& palette) {
    if (palette.glass) return glass_ui::button(id, std::move(shown), kind, palette);
    // Primary and Secondary tint with a faint light colour over their own fill. A kind that is
    // neither gets the palette's control colour at its own alpha, since it has no fill underneath
    // to tint.
    ui::Rgba hover_fill = kind == ButtonKind::Primary     ? scaled(palette.accent_label, 0.1f)
                          : kind == ButtonKind::Secondary ? scaled(palette.panel_bevel_light, 0.35f)
                                                          : palette.control.rgba();
    // `relative` makes this box the frame for the absolute hover layer and for the one pixel shift
    // while pressed. The handler captures `id` by value because it runs after this function has
    // returned.
    auto outer = div().id(id).relative().flex_row().flex_grow_0().flex_shrink_0().items_center().justify_center()
                     .h(34).px(14).font_family("Bricolage Grotesque").text_size(15).font_weight(FontWeight::Medium)
                     .cursor_pointer()
                     .on_hover([id](ui::HoverEvent const& e, ui::EventContext& cx) { record_hover(id, e.hovered, cx.window()); })
                     .active([](ui::Style& s) {
                         // While pressed the button dims slightly and sinks by one pixel; the
                         // shift is an inset, so neighbours in the row keep their places.
                         s.opacity = 0.85f;
                         s.inset.top = ui::Length(1.0f);
                     });
    // The hover layer is the first child, ahead of the bevel and the label, so that the fade stays
    // behind the text. It uses the button's own id, the one `record_hover` receives above.
    outer = std::move(outer).child(blocks_button_body(id, hover_fill, 0, 0));
    if (kind == ButtonKind::Primary || kind == ButtonKind::Secondary) {
        bool primary = kind == ButtonKind::Primary;
        // Both bevelled kinds share one path and differ only in colours, so a change to the border
        // or the bevel reaches Primary and Secondary together.
        auto [light, dark] = blocks::bevel(primary ? palette.accent_bevel_light.rgba() : palette.bevel_light.rgba(),
                                           primary ? palette.accent_bevel_shadow.rgba() : palette.bevel_shadow.rgba(), 4);
        outer = std::move(outer).border(2).border_color(palette.border.rgba())
                    .bg(primary ? palette.accent.rgba() : palette.control_raised.rgba())
                    .text_color(primary ? palette.accent_label.rgba() : palette.text.rgba())
                    .child(std::move(light)).child(std::move(dark));
    } else {
        // Without border or background, this kind shows hover in its text too, going from the
        // muted to the full text colour. The colour is copied out so that the callback doesn't
        // hold on to `palette`.
        auto hovered = palette.text.rgba();
        outer = std::move(outer).text_color(palette.text_muted.rgba())
                    .hover([hovered](ui::Style& s) { s.text.color = hovered; });
    }
    // Two pixels of bottom padding in a centred box raise the label by one pixel on the bevelled
    // kinds; Ghost text stays in the exact centre.
    outer = std::move(outer).child(div().relative().flex_row().items_center().gap(8)
                                       .pb(kind == ButtonKind::Ghost ? 0 : 2).child(ui::text(std::move(shown))));
    // The ring goes on last, around the finished element. Primary needs a different one because a
    // ring in the accent colour would blend into its accent fill.
    if (kind == ButtonKind::Primary) return glass_ui::accent_fill_focus_ring(std::move(outer), palette);
    return glass_ui::focus_ring(std::move(outer), palette);
}

Element words(palette::Palette const& palette, std::string content, float size, FontWeight weight, float alpha) {
    auto shown = ui::text(std::move(content)).id("text");
    if (palette.glass) return glass_ui::text(size, weight, alpha).child(std::move(shown));
    // In this look `alpha` only selects an ink and is never applied as transparency: 0.9 and up
    // gives the full ink, 0.6 up to 0.9 the soft one, anything lower the muted one. A value of 0.7
    // is therefore soft.
    auto colour = alpha >= 0.9f ? palette.ink() : alpha >= 0.6f ? palette.ink_soft() : palette.ink_muted();
    return div().text_size(size).font_weight(weight).text_color(colour.rgba()).child(std::move(shown));
}

Element secondary_action(std::string const& id, std::string shown, palette::Palette const& palette) {
    if (palette.glass) return glass_ui::soft_button(id, std::nullopt, std::move(shown), 36, palette);
    return translated_button(id, std::move(shown), ButtonKind::Secondary, palette);
}

Element toggle(std::string const& id, bool on, palette::Palette const& palette) {
    if (palette.glass) {
        // The glass colours come from the shared look, not from the `palette` argument, so
        // `look_accent` has to be set before a toggle is built.
        auto const& accent = glass_ui::look().look_accent;
        return glass_ui::switch_(id, on, accent.accent, accent.on_accent);
    }
    ui::Animation slide{std::chrono::milliseconds(240), ui::Repeat::Once, ui::ease_out_quint};
    // The knob's size and travel fit the track: 44 by 24 less a 2 px border on each side leaves 40
    // by 20. A 16 px knob then has 2 px above and below, and at left 22 it ends at 38, again 2 px
    // from the edge.
    auto knob = div().absolute().top(2).w(16).h(16).bg(on ? palette.accent_label.rgba() : palette.text_muted.rgba())
                    .child(div().absolute().left(0).right(0).bottom(0).h(2)
                               .bg(on ? palette.accent_bevel_shadow.rgba() : palette.bevel_shadow.rgba()));
    return div().id(id).relative().flex_grow_0().flex_shrink_0().w(44).h(24).border(2)
        .border_color(palette.border.rgba()).bg(on ? palette.accent.rgba() : palette.well.rgba()).cursor_pointer()
        .child(ui::animate(std::move(knob), ui::ElementId(id + "-knob", on ? 1 : 0), slide, [on](Element e, float t) {
            return std::move(e).left(on ? 2 + 20 * t : 22 - 20 * t);
        }));
}

namespace {

// The common end of the row overloads. `leading` is drawn only in the panel form below; callers
// with a mark in a glass list must build that row themselves, as `setting_row` and `choice_list`
// do.
Element setting_row_with(Element title, std::optional<Element> description, std::optional<Element> trailing,
                         palette::Palette const& palette, std::optional<Element> leading = std::nullopt,
                         std::optional<Element> foot = std::nullopt) {
    if (glass_ui::look().settings_rows) {
        return glass_ui::described_row(std::move(title), std::move(description), std::move(trailing), std::move(foot));
    }
    // The title column is never narrower than its longest word: a trailing control too
    // wide to sit beside that wraps onto a line of its own below.
    auto column = div().flex_col().flex_1().gap(2).child(
        blocks::text(16, FontWeight::Medium).text_color(palette.text.rgba()).child(std::move(title)));
    // Font and colour sit on the wrapper, so a description made of several elements inherits them.
    // With no description the wrapper isn't built, and the column's 2 px gap doesn't appear.
    if (description) {
        column = std::move(column).child(type_text("caption").text_color(palette.text_muted.rgba()).child(std::move(*description)));
    }
    // Wrapping is what lets a wide trailing control or the foot move to another line; the 64 px is
    // a minimum, so the panel grows with them.
    auto row = blocks::panel(palette).flex_row().flex_wrap().items_center().gap(16).min_h(64).mb(8).py(12).px(16);
    if (leading) row = std::move(row).child(std::move(*leading));
    row = std::move(row).child(std::move(column));
    if (trailing) row = std::move(row).child(std::move(*trailing));
    // A line of its own, 2 px under the description as the column's own gap.
    if (foot) {
        // Full width without shrinking forces the line break. The row's gap would leave 16 px
        // above the foot, and the margin of -14 takes that down to 2.
        row = std::move(row).child(type_text("caption").w_full().flex_shrink_0().mt(-14).text_color(palette.text_muted.rgba())
                                       .child(std::move(*foot)));
    }
    return row;
}

}  // namespace

Element setting_row(std::optional<Element> leading, std::string title, std::optional<std::string> description,
                    std::optional<Element> trailing, palette::Palette const& palette) {
    std::optional<Element> line;
    // `line` stays empty when there is no description, which keeps the row from reserving a
    // caption line for an empty string.
    if (description) line = ui::text(std::move(*description));
    return setting_row(std::move(leading), ui::text(std::move(title)), std::move(line), std::move(trailing), palette);
}

Element setting_row(std::optional<Element> leading, Element title, std::optional<Element> description,
                    std::optional<Element> trailing, palette::Palette const& palette) {
    // The panel form can take the mark directly, so only the glass list needs the nested rows
    // below.
    if (!glass_ui::look().settings_rows) {
        return setting_row_with(std::move(title), std::move(description), std::move(trailing), palette, std::move(leading));
    }
    // The glass row gives up its own spacing and glass so the outer row's 12/16 px hold.
    auto inner = glass_ui::described_row(std::move(title), std::move(description), std::move(trailing))
                     .p(0).border(0).bg(ui::Rgba{0, 0, 0, 0}).flex_1();
    auto out = div().flex_row().items_center().gap(14).py(12).px(16);
    // The mark is clipped to its rounded corners, so a square picture doesn't poke out of them.
    // Without a mark the text starts right at the 16 px padding.
    if (leading) out = std::move(out).child(std::move(*leading).rounded(8).overflow_hidden());
    return std::move(out).child(std::move(inner));
}

Element choice_list(std::optional<Element> leading, std::string title, std::optional<std::string> description, Element body,
                    palette::Palette const& palette) {
    if (glass_ui::look().settings_rows) {
        // The row is built without a trailing element because the body follows as a second child.
        // `min_w(0)` lets the column become narrower than its content, which the wrapping body
        // depends on.
        return div().flex_col().min_w(0)
            .child(setting_row(std::move(leading), std::move(title), std::move(description), std::nullopt, palette))
            .child(std::move(body).flex_wrap().px(16).pb(12));
    }
    return setting_row(std::move(leading), std::move(title), std::move(description), std::move(body), palette);
}

bool& stacked_rows_flag() {
    // Starts out false on each thread and is handed out by reference, so a value left set changes
    // all later lists on that thread until someone restores it.
    thread_local bool stacked = false;
    return stacked;
}

Element choice_list(std::optional<Element> leading, std::string title, Element details, Element trailing,
                    palette::Palette const& palette) {
    // Read once, so that the two places that depend on it agree. `trailing` is then moved exactly
    // once: into `end` when not stacked, or into the line below the row when stacked.
    bool stacked = stacked_rows_flag();
    std::optional<Element> end;
    if (!stacked) end = std::move(trailing);
    Element row;
    if (glass_ui::look().settings_rows && leading) {
        // As the glass row with a mark above: the outer row gives the spacing.
        auto inner = glass_ui::described_row(ui::text(std::move(title)), std::move(details), std::move(end))
                         .p(0).border(0).bg(ui::Rgba{0, 0, 0, 0}).flex_1();
        row = div().flex_row().items_center().gap(14).py(12).px(16).child(std::move(*leading).rounded(8).overflow_hidden())
                  .child(std::move(inner));
    } else {
        // Reached in the panel form, or in a glass list without a mark. In the second case
        // `leading` is empty, so `setting_row_with` loses nothing by ignoring it there.
        row = setting_row_with(ui::text(std::move(title)), std::move(details), std::move(end), palette, std::move(leading));
    }
    if (!stacked) return row;
    return div().flex_col().min_w(0).child(std::move(row)).child(div().flex_row().flex_wrap().px(16).pb(12).child(std::move(trailing)));
}

Element setting_row(std::string title, std::optional<std::string> description, std::optional<Element> trailing,
                    palette::Palette const& palette) {
    std::optional<Element> line;
    if (description) line = ui::text(std::move(*description));
    return setting_row_with(ui::text(std::move(title)), std::move(line), std::move(trailing), palette);
}

Element setting_row(std::string title, Element description, std::optional<Element> trailing, palette::Palette const& palette,
                    std::optional<Element> foot) {
    // The explicit empty value fills the `leading` position, which comes before `foot` in the
    // parameter list.
    return setting_row_with(ui::text(std::move(title)), std::move(description), std::move(trailing), palette, std::nullopt,
                            std::move(foot));
}

Element setting_row(Element title, Element description, std::optional<Element> trailing, palette::Palette const& palette) {
    return setting_row_with(std::move(title), std::move(description), std::move(trailing), palette);
}

Element setting_card(palette::Palette const& palette) {
    if (glass_ui::look().settings_rows) return div();
    // Margin and padding repeat those of `setting_row_with`, so hand-built cards line up with
    // ordinary rows. Change them in both places.
    return blocks::panel(palette).mb(8).py(12).px(16);
}

Element label(std::string text) {
    // No palette is passed in, so the look has to come from the shared state. The glass line
    // height is 13 * 1.5 = 19.5 without rounding, where `type_text` would give 20; the other
    // branch sets no colour and inherits it.
    if (glass_ui::look().look_glass) {
        return glass_ui::text(13, FontWeight::Medium, 0.7f).line_height(ui::line_px(19.5f)).child(ui::text(std::move(text)));
    }
    return type_text("micro").child(ui::text(blocks::upper_case(text)));
}

Element log_tail_line(std::string line, palette::Palette const& palette) {
    // "caption" sets no family of its own, so the monospaced face is added here. Without
    // `whitespace_nowrap` a long line would wrap and change the height of the log.
    return type_text("caption").font_family("Geist Mono").text_color(palette.text_secondary.rgba()).whitespace_nowrap()
        .overflow_hidden().child(ui::text(std::move(line)));
}

Element section_heading(std::string_view title, std::string_view icon, palette::Palette const& palette) {
    // Translated ahead of the branch so both looks show the same text; `icon` has no effect in the
    // glass branch.
    std::string shown(i18n::tr(title));
    // The look is this frame's, published by the render root from the same palette.
    if (glass_ui::look().look_glass) return glass_ui::section_label(std::move(shown)).pl(16).pr(16).pt(12);
    return div().flex_row().items_center().gap(10)
        .child(blocks::icon(std::string(icon), 20, palette.accent_ink().rgba()))
        .child(blocks::text(18, FontWeight::Semibold).text_color(palette.ink().rgba()).child(ui::text(std::move(shown))));
}

Element page_header(std::string_view title, std::string_view subtitle, palette::Palette const& palette) {
    // Both texts are looked up before the look is chosen. In the blocks branch the subtitle is
    // held to 520 px so that long ones break into readable lines.
    std::string shown_title(i18n::tr(title)), shown_subtitle(i18n::tr(subtitle));
    if (palette.glass) return glass_ui::page_header(std::move(shown_title), std::move(shown_subtitle));
    return div().flex_col().gap(10)
        .child(blocks::text(36, FontWeight::Semibold).text_color(palette.ink().rgba()).child(ui::text(std::move(shown_title))))
        .child(type_text("ui").max_w(520).text_color(palette.ink_muted().rgba()).child(ui::text(std::move(shown_subtitle))));
}

}  // namespace varneth::widgets
