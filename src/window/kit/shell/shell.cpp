/*
 * Builds the blocks look's buttons, selectable controls and side-list pieces out of palette
 * colours. A selectable control first picks its back plate, solid when selected and fading with
 * the pointer otherwise. That plate becomes the first child of a focusable container, the control
 * adds its own layout and content, and reporting_hover wraps the result last. The hover layer and
 * the wrapper are given the same id as the control. Nothing is stored here between calls; a
 * control's selected state comes from the caller.
 */
#include "window/kit/shell/shell.hpp"

#include <algorithm>
#include <cmath>

#include "services/i18n/i18n.hpp"
#include "window/kit/blocks/blocks.hpp"
#include "window/kit/glass_ui/transitions.hpp"
#include "window/kit/plate/plate.hpp"

namespace varneth::shell {

using ui::div;
using ui::Element;

namespace {

// An opacity as the nearest of the 256 alpha steps a colour holds, held to 0..1.
float alpha_step(float alpha) { return std::clamp(std::round(alpha * 255.0f), 0.0f, 255.0f) / 255.0f; }

// A palette colour at its opacity taken to the nearest alpha step.
ui::Rgba stepped(palette::Colour colour, float scale = 1) { return ui::Rgba::hex(colour.rgb, alpha_step(colour.alpha * scale)); }

// The painted plate as a first child over the whole control, so it never changes the
// layout and lies under every later child.
Element backing(Element plate, std::string_view id) {
    return std::move(plate).id(ui::ElementId(id)).absolute().top(0).left(0).size_full();
}

// The plate a selected control stands on: the control fill inside an edge half again
// as strong as the palette's.
Element selected_plate(std::uint32_t steps, palette::Palette const& palette) {
    // An edge of opacity 0.4 becomes 0.6, or 153 of 255 steps; from about two thirds upwards the
    // clamp in alpha_step makes it fully opaque.
    auto border = plate::Border{stepped(palette.edge(), 1.5f), 1};
    return backing(plate::plate(steps, stepped(palette.control_fill()), border, 0), "selected-plate");
}

}  // namespace

ui::StyleFn focus_rings(palette::Palette const& palette) {
    // Both colours are copied into the returned function, so it can be called after the palette is
    // gone.
    auto outer = palette.accent_ink().rgba(), gap = palette.surface.rgba();
    return [outer, gap](ui::Style& s) {
        // This assigns the whole list, so shadows already set on the style are replaced, not added
        // to. The smaller one, in the surface colour, parts the accent ring from the control.
        s.shadows = {ui::BoxShadow{outer, {}, 0.5f, 4, false}, ui::BoxShadow{gap, {}, 0.5f, 1.5f, false}};
    };
}

namespace {

// The shell's two focus rings, drawn after a Tab press.
Element with_focus_rings(Element control, palette::Palette const& palette) {
    return std::move(control).focus_visible(focus_rings(palette));
}

// The container every selectable control starts from: its plate first, so it never
// changes the layout and lies under every later child; the shell's focus rings after
// a Tab press.
Element selectable(std::string const& id, Element back, palette::Palette const& palette) {
    // The container is relative so that the absolutely placed plate fills this control and not
    // some ancestor.
    return with_focus_rings(div().id(id).relative().cursor_pointer().tab_index(0).child(std::move(back)), palette);
}

// A selected control gets no hover layer at all, so the pointer does not change its plate; the id
// matters only for the unselected one.
Element selected_or_hover(std::string const& id, std::uint32_t steps, bool selected, palette::Palette const& palette) {
    return selected ? selected_plate(steps, palette) : plate_body(id, steps, palette);
}

ui::Rgba ink(bool selected, palette::Palette const& palette) {
    return (selected ? palette.control_ink() : palette.quiet_ink()).rgba();
}

}  // namespace

Element button(std::string const& id, ShellButtonKind kind, palette::Palette const& palette) {
    // The enum can hold any byte. A value such as 7 would match no case below and leave the hover
    // layer a default element without a style, so it is turned into Ghost first.
    if (static_cast<std::uint8_t>(kind) > 2) kind = ShellButtonKind::Ghost;
    auto control = div().id(id).relative().flex_row().flex_grow_0().flex_shrink_0().items_center().justify_center()
                       .gap(10).font_family("Bricolage Grotesque").text_size(14).font_weight(ui::FontWeight::Medium)
                       .px(16).cursor_pointer().active([](ui::Style& s) { s.opacity = 0.85f; });
    Element hover;
    switch (kind) {
        case ShellButtonKind::Primary: {
            // Set after the shared values to override them: 28 px of side padding replaces 16, and
            // 20 px bold replaces 14 px medium. The plate is added here, ahead of the hover layer
            // and the caller's children, so both lie above it.
            control = std::move(control).h(56).px(28).text_size(20).font_weight(ui::FontWeight::Bold)
                          .text_color(palette.primary_ink().rgba())
                          .child(plate::plate(1, ui::Rgba::hex(palette.primary_fill().rgb, 1.0f), std::nullopt, 0)
                                     .absolute().top(0).left(0).size_full());
            // The layer is the ink at 31 of 255 steps, about 12%, and the fade scales the opacity
            // of the whole layer: halfway through it shows at about 6%.
            auto face = ui::Rgba::hex(palette.primary_ink().rgb, 31.0f / 255.0f);
            hover = glass_ui::hover_transition(id, glass_ui::k_quick,
                                               plate::plate(1, face, std::nullopt, 0).absolute().top(0).left(0).size_full(),
                                               [](Element e, float t) { return std::move(e).opacity(t); });
            break;
        }
        case ShellButtonKind::Secondary: {
            control = std::move(control).h(34).rounded(0).bg(palette.control_fill().rgba()).border(1)
                          .border_color(palette.edge().rgba()).text_color(palette.control_ink().rgba());
            // Copied out because the lambda is handed to the transition and should not refer to
            // the palette. Here the fade recolours the background instead: at t 0.5 the alpha is
            // 0.03, taken to 8 of 255 steps.
            auto ink = palette.control_ink().rgb;
            hover = glass_ui::hover_transition(id, glass_ui::k_quick, div().absolute().top(0).left(0).size_full().rounded(0),
                                               [ink](Element e, float t) { return std::move(e).bg(ui::Rgba::hex(ink, alpha_step(0.06f * t))); });
            break;
        }
        case ShellButtonKind::Ghost: {
            control = std::move(control).h(34).rounded(0).text_color(palette.quiet_ink().rgba());
            // At rest the alpha is 0, so a Ghost button shows only its label. A fill of opacity
            // 0.4 ends the fade at 0.2, half of what the Secondary button has at rest.
            auto fill = palette.control_fill();
            hover = glass_ui::hover_transition(id, glass_ui::k_quick, div().absolute().top(0).left(0).size_full().rounded(0),
                                               [fill](Element e, float t) {
                                                   return std::move(e).bg(ui::Rgba::hex(fill.rgb, alpha_step(fill.alpha * 0.5f * t)));
                                               });
            break;
        }
    }
    // The hover layer goes in before the caller adds a label or icon, so it tints the button's
    // face and lies under its content.
    return glass_ui::reporting_hover(with_focus_rings(std::move(control).child(std::move(hover)), palette), id);
}

Element toolbar_button(std::string const& id, std::string_view label, palette::Palette const& palette) {
    return button(id, ShellButtonKind::Secondary, palette).child(owned_text(std::string(i18n::tr(label))));
}

Element owned_text(std::string text) { return div().relative().child(ui::text(std::move(text))); }

// With a control fill of opacity 0.4 the face is fixed at 0.2 and shows as 0.1 halfway through the
// fade. It has no border, unlike the selected plate.
Element plate_body(std::string const& id, std::uint32_t steps, palette::Palette const& palette) {
    // Half the control fill, so a hovered row reads lighter than a selected one; the
    // layer's opacity carries the fade, the plate's own colour stays fixed.
    auto face = plate::plate(steps, stepped(palette.control_fill(), 0.5f), std::nullopt, 0).absolute().top(0).left(0).size_full();
    return glass_ui::hover_transition(id, glass_ui::k_quick, std::move(face),
                                      [](Element e, float t) { return std::move(e).opacity(t); });
}

// The line height is in pixels here and is used as given, whereas the token version below takes a
// factor of the size.
Element text(std::string text, float size, ui::FontWeight weight, float line, ui::Rgba colour) {
    return div().font_family("Bricolage Grotesque").text_size(size).font_weight(weight).line_height(ui::line_px(line))
        .text_color(colour).child(ui::text(std::move(text)));
}

// A 15 px token with a factor of 1.5 gives 22.5, rounded to a 23 px line. The weight number is
// cast straight to the font weight, with no check against named values.
Element text(TypeToken const& token, ui::Rgba colour) {
    bool display = token.size >= 56;  // false for a size that is not a number
    return div().font_family(display ? "Bricolage Grotesque Display" : "Bricolage Grotesque")
        .font_weight(static_cast<ui::FontWeight>(token.weight)).text_size(token.size)
        .line_height(ui::line_px(std::round(token.size * token.line_height))).text_color(colour);
}

// The id is used three times, for the plate, the container and the hover report, so it is not
// moved from. Rows ask for two corner steps where the smaller controls ask for one.
Element bar(std::string id, bool selected, palette::Palette const& palette) {
    auto back = selected_or_hover(id, 2, selected, palette);
    auto control = selectable(id, std::move(back), palette).flex_row().items_center().gap(12).h(52).px(8);
    return glass_ui::reporting_hover(std::move(control), id);
}

// Growing and shrinking are off, so the button stays square in a crowded row. The icon size is
// rounded to a whole pixel: a 35 px button gets 18, not 17.5.
Element nav_button(std::string const& id, std::string const& icon, float size, bool selected,
                   palette::Palette const& palette) {
    auto control = selectable(id, selected_or_hover(id, 1, selected, palette), palette)
                       .flex().flex_grow_0().flex_shrink_0().items_center().justify_center().w(size).h(size)
                       .child(div().id("icon").relative().child(blocks::icon(icon, std::round(size * 0.5f), ink(selected, palette))));
    return glass_ui::reporting_hover(std::move(control), id);
}

Element tab(std::string id, std::string const& label, bool selected, palette::Palette const& palette) {
    auto back = selected_or_hover(id, 1, selected, palette);
    auto control = selectable(id, std::move(back), palette).flex_row().items_center().h(32).px(14)
                       .child(text(label, 14, ui::FontWeight::Medium, 20, ink(selected, palette)).id("label").relative());
    return glass_ui::reporting_hover(std::move(control), id);
}

// The order of children matters: selectable puts the raised plate in first and the hover plate
// follows, so the fade shows on top of it. A minimum width of 0 lets a narrow row shrink the chip
// below the width of its content.
Element chip(std::string const& id, palette::Palette const& palette) {
    auto raised = backing(plate::plate(1, stepped(palette.panel_fill()), plate::Border{stepped(palette.edge()), 1}, 0), "chip-plate");
    auto control = selectable(id, std::move(raised), palette).child(plate_body(id, 1, palette))
                       .flex_row().min_w(0).items_center().gap(10).h(40).pl(6).pr(12);
    return glass_ui::reporting_hover(std::move(control), id);
}

Element side_panel(palette::Palette const& palette) {
    return div().bg(palette.panel_fill().rgba()).border_r(1).border_color(palette.edge().rgba());
}

// With the caption alone the row is left-aligned; a second child added by the caller is pushed to
// the right end.
Element section_label(std::string text_shown, palette::Palette const& palette) {
    return div().flex_row().h(32).px(8).mt(8).items_center().justify_between()
        .child(text(std::move(text_shown), 12, ui::FontWeight::Semibold, 17, palette.caption_ink().rgba()));
}

Element side_entry(std::string title, std::string subtitle, std::optional<ui::Rgba> dot, palette::Palette const& palette) {
    auto line = div().flex_row().gap(6).items_center().min_w(0);
    // Without a colour no child is added, so the subtitle starts at the left edge with no gap
    // before it. The dot neither grows nor shrinks, which keeps it 6 px square beside a long
    // subtitle.
    if (dot) line = std::move(line).child(div().w(6).h(6).flex_grow_0().flex_shrink_0().bg(*dot));
    line = std::move(line).child(text(std::move(subtitle), 12, ui::FontWeight::Normal, 17, palette.caption_ink().rgba()).truncate());
    // A flex item is by default no narrower than its content; the minimum width of 0, here and on
    // the status line, lets long text be cut instead of widening the panel.
    return div().relative().flex_col().flex_1().min_w(0)
        .child(text(std::move(title), 14, ui::FontWeight::Semibold, 20, palette.control_ink().rgba()).truncate())
        .child(std::move(line));
}

}  // namespace varneth::shell
