/*
 * Builds the controls whose shape differs between the two looks, so that callers need not branch
 * themselves. Apart from the toolbar pill, which has glass styling only, each public builder tests
 * the palette's glass flag and either hands over to a glass component or styles an element for the
 * other look. Nothing is kept between calls: open, chosen, active and focused come in as
 * arguments, and the caller builds again when they change. Click handlers are not attached here.
 */
#include "window/kit/widgets/look_controls.hpp"

#include <utility>

#include "window/kit/blocks/blocks.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::widgets {

using ui::div;
using ui::Element;
using ui::FontWeight;

namespace {

// The glass look's arrow under a label, half a turn round while what it opens is open.
Element glass_arrow(bool open) {
    auto arrow = ui::icon("icons/glass/arrow-down-01.svg").size(16).flex_shrink_0().text_color(glass_ui::ink(0.6f));
    return open ? std::move(arrow).rotate_180() : std::move(arrow);
}

}  // namespace

// The glass button gets a fixed height argument of 36 and no value for its optional one; the other
// look uses the ghost kind of button.
Element quiet_action(std::string const& id, std::string shown, palette::Palette const& palette) {
    if (palette.glass) return glass_ui::soft_button(id, std::nullopt, std::move(shown), 36, palette);
    return translated_button(id, std::move(shown), ButtonKind::Ghost, palette);
}

// Active only raises the ink strength of the fill from 0.07 to 0.11. No tab index is set, so a
// caller that wants keyboard focus adds it, as the menu button does.
Element toolbar_pill(std::string const& id, bool active, palette::Palette const& palette) {
    // The hover callback below copies the fill colour instead of referring to the palette, so it
    // can outlive this call.
    return div().id(id).flex_row().items_center().gap(8).h(44).px(14).rounded(12).flex_shrink_0()
        .bg(glass_ui::ink(active ? 0.11f : 0.07f))
        .hover([fill = palette.hover_fill().rgba()](ui::Style& s) { s.background = fill; })
        .cursor_pointer().font_family("Geist").text_size(14).text_color(glass_ui::ink(1));
}

Element menu_button(std::string const& id, std::string label, bool open, palette::Palette const& palette) {
    if (palette.glass) return toolbar_pill(id, open, palette).tab_index(0).child(ui::text(std::move(label))).child(glass_arrow(open));
    // The bevel comes as two elements, a light and a dark one, added ahead of the label and the
    // arrow.
    auto [light, dark] = blocks::bevel(palette.bevel_light.rgba(), palette.bevel_shadow.rgba(), 4);
    return div().id(id).relative().flex_row().items_center().gap(10).h(40).px(14).border(2)
        .border_color(palette.border.rgba()).bg(palette.control_raised.rgba())
        .cursor_pointer().tab_index(0).font_family("Bricolage Grotesque").text_size(15).font_weight(FontWeight::Medium)
        .child(std::move(light)).child(std::move(dark))
        .child(div().relative().child(ui::text(std::move(label))))
        .child(blocks::icon("chevron-down", 16, palette.ink().rgba()).relative());
}

Element menu_choice(std::string const& id, std::string label, bool chosen, palette::Palette const& palette) {
    if (palette.glass) return glass_ui::choice_row(id, std::move(label), chosen, palette);
    // The label may truncate while the chosen mark refuses to shrink, so a long label can't
    // squeeze out the 6 px square.
    auto item = div().id(id).flex_row().items_center().justify_between().gap(8).h(30).px(10).cursor_pointer().tab_index(0)
                    .hover([fill = palette.hover_fill().rgba()](ui::Style& s) { s.background = fill; })
                    .child(type_text("label").text_color(palette.ink().rgba()).truncate().child(ui::text(std::move(label))));
    if (chosen) item = std::move(item).child(div().id("chosen").flex_shrink_0().w(6).h(6).bg(palette.primary_fill().rgba()));
    // The ring wraps the finished item, after the optional mark has been added.
    return glass_ui::focus_ring(std::move(item), palette);
}

// Takes a row the caller has started and returns it styled, with the search icon appended after
// any children it already has. Focus shows as a stronger fill in glass and as an accent border in
// the other look.
Element search_box(Element row, bool focused, palette::Palette const& palette) {
    if (palette.glass) {
        return std::move(row).w_full().h(44).px(14).rounded(12).bg(glass_ui::ink(focused ? 0.11f : 0.07f))
            .font_family("Geist").text_size(14)
            .child(ui::icon("icons/glass/search-01.svg").size(17).flex_shrink_0().text_color(glass_ui::ink(0.55f)));
    }
    return std::move(row).w(320).h(40).px(12).border(2)
        .border_color(focused ? palette.accent.rgba() : palette.border.rgba()).bg(palette.well.rgba())
        .text_size(14).child(blocks::icon("search", 18, palette.ink().rgba()));
}

// Appends the text and then the arrow to the caller's row, which keeps its own id and handlers.
// The arrow points down when closed and is turned 180 degrees when open.
Element disclosure(Element row, std::string shown, bool open, palette::Palette const& palette) {
    if (palette.glass) {
        return std::move(row).child(glass_ui::text(std::move(shown), 14, FontWeight::Medium, 0.7f)).child(glass_arrow(open));
    }
    auto arrow = blocks::icon("chevron-down", 16, palette.text_muted.rgba());
    return std::move(row)
        .child(type_text("ui").text_color(palette.text.rgba()).child(ui::text(std::move(shown))))
        .child(open ? std::move(arrow).rotate_180() : std::move(arrow));
}

// Only one branch runs, so each argument is moved from once. The glass row takes no palette.
Element list_row(std::string title, std::optional<std::string> description, std::optional<Element> trailing,
                 palette::Palette const& palette) {
    if (palette.glass) return glass_ui::row(std::move(title), std::move(description), std::move(trailing));
    return setting_row(std::move(title), std::move(description), std::move(trailing), palette);
}

}  // namespace varneth::widgets
