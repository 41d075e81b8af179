// The glass look's soft, icon and ink buttons.
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/glass_ui/look.hpp"
#include "window/kit/glass_ui/transitions.hpp"

namespace varneth::glass_ui {

using ui::div;
using ui::Element;
using ui::FontWeight;
using ui::Rgba;

// The drawing takes its colour from the text colour, which is how a group hover can recolour it
// later. It doesn't shrink, so a long label beside it can't squash it.
Element icon(std::string const& name, float size, Rgba colour) {
    return ui::icon("icons/glass/" + name + ".svg").size(size).flex_shrink_0().text_color(colour);
}

// Two shadows are stacked: a tight one 1 px down that draws the edge, and a wide one 12 px down
// that lifts the element. The focus ring and the hover glow assign the whole shadow list, so on
// the same element they replace this pair while they show.
Element elevation(Element element) {
    return std::move(element).shadow({ui::BoxShadow{Rgba::hex(0x000000, 0.18f), {0, 1}, 2, 0, false},
                                      ui::BoxShadow{Rgba::hex(0x000000, 0.28f), {0, 12}, 32, 0, false}});
}

namespace {

// Two rings hugging the box: `outer` out to 4 px, `inner` over its first 1.5 px.
std::vector<ui::BoxShadow> rings(Rgba outer, Rgba inner) {
    // The inner ring comes second so that it lies over the outer one. What stays visible of the
    // outer ring is the band from 1.5 to 4 px, 2.5 px wide.
    return {ui::BoxShadow{outer, {}, 0.5f, 4, false}, ui::BoxShadow{inner, {}, 0.5f, 1.5f, false}};
}

}  // namespace

// The inner ring has the page's background colour, so it reads as a gap between the control and
// the accent ring. Both colours are copied into the function, which therefore doesn't need the
// palette to outlive it.
ui::StyleFn focus_ring_style(palette::Palette const& palette) {
    auto outer = palette.accent_text.rgba(), gap = palette.background.rgba();
    return [outer, gap](ui::Style& s) { s.shadows = rings(outer, gap); };
}

Element focus_ring(Element element, palette::Palette const& palette) {
    // Only after a Tab press: a click focuses the control without drawing the ring.
    return std::move(element).focus_visible(focus_ring_style(palette));
}

// For controls filled with the accent: the ring takes the text colour, because an accent ring
// would hardly stand out from the fill.
Element accent_fill_focus_ring(Element element, palette::Palette const& palette) {
    auto outer = palette.text.rgba(), gap = palette.background.rgba();
    return std::move(element).focus_visible([outer, gap](ui::Style& s) { s.shadows = rings(outer, gap); });
}

// Returns the element unchanged outside the glass look or with the glow effect off. Otherwise
// hovering draws a wide halo at 30% accent with a tighter edge of the soft accent over it.
Element hover_glow(Element element) {
    if (!look().look_glass || !look().effects.glow) return element;
    auto const& accent = look().look_accent;
    auto halo = Rgba::hex(accent.accent, 0.3f), edge = Rgba::hex(accent.soft, 0.55f);
    return std::move(element).hover([halo, edge](ui::Style& s) { s.shadows = rings(halo, edge); });
}

// The hover fill is the first child and is painted under the icon and the label, which are
// `relative` so that they stay above it. The fill and the hover report must get the same id, since
// the fill follows the state recorded under that id.
Element soft_button(std::string const& id, std::optional<std::string> icon, std::string label, float height,
                    palette::Palette const& palette) {
    auto pressed = ink(0.18f);
    auto outer = div().id(id).relative().flex_row().flex_grow_0().flex_shrink_0().items_center().justify_center().gap(8)
                     .px(14).h(height).rounded(10).bg(ink(0.08f)).border(1).border_color(ink(0.10f))
                     .active([pressed](ui::Style& s) { s.background = pressed; })
                     .cursor_pointer().font_family("Geist").text_size(14).font_weight(FontWeight::Medium)
                     .text_color(ink(1))
                     .child(hover_fill(id, k_quick, -1, 10, 0.06f));
    // The namespace is spelled out because the parameter `icon` hides the function of that name.
    if (icon) outer = std::move(outer).child(glass_ui::icon(*icon, 16, ink(1)).relative());
    outer = std::move(outer).child(div().relative().child(ui::text(std::move(label))));
    return reporting_hover(focus_ring(std::move(outer), palette), id);
}

// An active button has a fixed fill and border and takes no hover fill; an inactive one rests at
// 65% ink and gets its ground only under the pointer.
Element icon_button(std::string const& id, std::string const& icon, bool active, palette::Palette const& palette,
                    float size, float icon_size, float radius) {
    // Names the button as a hover group, so the icon brightens when the pointer is anywhere on the
    // button and not only over the drawing.
    std::string group = id + "-group";
    auto outer = div().id(id).group(group).relative().flex().flex_grow_0().flex_shrink_0().items_center().justify_center()
                     .w(size).h(size).rounded(radius).cursor_pointer();
    Rgba colour = ink(0.65f);
    if (active) {
        outer = std::move(outer).bg(ink(0.12f)).border(1).border_color(ink(0.30f));
        colour = ink(1);
    } else {
        outer = std::move(outer).child(hover_fill(id, k_quick, 0, radius, 0.08f));
    }
    auto full = ink(1);
    // The icon takes its name as id, so a test sees which one a button shows.
    outer = std::move(outer).child(glass_ui::icon(icon, icon_size, colour).id(icon).relative()
                                       .group_hover(group, [full](ui::Style& s) { s.text.color = full; }));
    return reporting_hover(focus_ring(std::move(outer), palette), id);
}

// Hover and press dim the whole button, label included, to 0.92 and 0.85. That needs no fill
// layer, so this button reports no hover. The accent comes from the palette passed in and not from
// the current look.
Element accent_button(std::string const& id, std::string label, palette::Palette const& palette, float height,
                      float radius) {
    auto const& accent = palette.accent_set;
    auto outer = div().id(id).flex().flex_grow_0().flex_shrink_0().items_center().justify_center().gap(8).px(16)
                     .h(height).rounded(radius).bg(Rgba::hex(accent.accent)).font_family("Geist").text_size(15)
                     .font_weight(FontWeight::Semibold).text_center().text_color(Rgba::hex(accent.on_accent))
                     .cursor_pointer()
                     .hover([](ui::Style& s) { s.opacity = 0.92f; })
                     .active([](ui::Style& s) { s.opacity = 0.85f; })
                     .child(ui::text(std::move(label)));
    return accent_fill_focus_ring(std::move(outer), palette);
}

}  // namespace varneth::glass_ui

namespace varneth::glass_ui {

namespace {

// One line that is cut short when space runs out. The colour passed in replaces the full ink that
// `text` sets first.
Element row_label(std::string label, Rgba colour) {
    return text(14, FontWeight::Normal, 1).relative().overflow_hidden().truncate().text_color(colour)
        .child(ui::text(std::move(label)));
}

}  // namespace

// `danger` recolours the label, the icon and the hover fill together. In a normal item the icon
// rests at 60% ink, weaker than its label.
Element menu_item(std::string const& id, std::string const& icon, std::string label, bool danger, palette::Palette const& palette) {
    auto label_colour = danger ? danger_ink() : ink(1);
    auto icon_colour = danger ? danger_ink() : ink(0.6f);
    // 31 of 255 is an alpha of about 0.12, the same red that an invalid input frame is filled
    // with.
    auto fill = danger ? Rgba::hex(0xFF6B6B, 31.0f / 255) : ink(0.07f);
    auto row = div().id(id).relative().flex_row().items_center().gap(12).px(12).h(40).w_full().rounded(10).cursor_pointer()
                   .child(hover_fill_tinted(id, k_quick, fill, 10))
                   .child(glass_ui::icon(icon, 17, icon_colour).relative())
                   .child(row_label(std::move(label), label_colour).min_w(0));
    return reporting_hover(focus_ring(std::move(row), palette), id);
}

// The row spreads its children apart, so the tick lands at the right end while a label without one
// stays at the left.
Element choice_row(std::string const& id, std::string label, bool chosen, palette::Palette const& palette) {
    auto row = div().id(id).relative().flex_row().items_center().justify_between().gap(12).px(12).h(36).w_full().rounded(10)
                   .cursor_pointer()
                   .child(hover_fill_soft(id, k_quick, 10))
                   .child(row_label(std::move(label), ink(1)));
    if (chosen) row = std::move(row).child(icon("tick-02", 17, Rgba::hex(look().look_accent.soft)).relative());
    return reporting_hover(focus_ring(std::move(row), palette), id);
}

}  // namespace varneth::glass_ui

namespace varneth::glass_ui {

// The group hover brightens the icon from 80% to full ink for a pointer anywhere on the tile. The
// press fill sits on the tile's own background, separate from the hover layer.
Element tile_button(std::string const& id, std::string const& icon, palette::Palette const& palette) {
    std::string group = id + "-group";
    auto pressed = ink(0.18f), full = ink(1);
    // The hover back hears the pointer itself, so the tile reports no hover.
    auto tile = div().id(id).group(group).relative().flex().flex_grow_0().flex_shrink_0().items_center().justify_center()
                    .w(56).h(56).rounded(14).bg(ink(0.08f)).border(1).border_color(ink(0.10f))
                    .active([pressed](ui::Style& s) { s.background = pressed; })
                    .cursor_pointer()
                    .child(hover_back(-1, 14, 0.05f))
                    .child(glass_ui::icon(icon, 21, ink(0.8f)).relative()
                               .group_hover(group, [full](ui::Style& s) { s.text.color = full; }));
    return focus_ring(std::move(tile), palette);
}

// `colour` counts only for the `Given` kind. Success, warning and busy have fixed tones, darker in
// the light look to keep contrast, and the remaining kinds keep the 35% ink set at the start.
Element status_dot(StatusKind kind, std::uint32_t colour) {
    bool light = look().look_light;
    Rgba fill = ink(0.35f);
    switch (kind) {
        case StatusKind::Success: fill = Rgba::hex(light ? 0x15803D : 0x4ADE80); break;
        case StatusKind::Warning:
        case StatusKind::Busy: fill = Rgba::hex(light ? 0xB45309 : 0xF2C46B); break;
        case StatusKind::Given: fill = Rgba::hex(colour); break;
        default: break;
    }
    return div().w(7).h(7).rounded(9999).flex_grow_0().flex_shrink_0().bg(fill);
}

Element name_with_status(std::string title, ItemStatus status) {
    // The kind arrives as a plain number, so anything above 4 is cut to 4 before the cast.
    auto kind = static_cast<StatusKind>(std::min<std::uint32_t>(status.kind, 4));
    // A zero basis and a zero minimum width let the column take just the space its neighbours
    // leave, so the title and the status text truncate instead of widening the row.
    return div().relative().flex_col().flex_1().basis(ui::pct(0)).min_w(0)
        .child(text(std::move(title), 14, FontWeight::Semibold, 1).line_height(ui::line_px(21)).truncate())
        .child(div().flex_row().items_center().gap(6).min_w(0)
                   .child(status_dot(kind, status.colour))
                   .child(text(std::move(status.text), 12.5f, FontWeight::Normal, 0.65f).line_height(ui::line_px(18.75f))
                              .truncate()));
}

}  // namespace varneth::glass_ui
