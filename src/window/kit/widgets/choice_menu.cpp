/*
 * Builds the pop-up panels and their rows as plain elements, branching on `palette.glass` in each
 * function. The glass branch leans on the shared glass pieces, while the blocks branch mostly sets
 * its own fills and type styles. Nothing is kept between calls, so a row shows a new choice when
 * the caller builds it again with another `chosen`.
 */
#include "window/kit/widgets/choice_menu.hpp"

#include "window/kit/blocks/blocks.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::widgets {

using ui::div;
using ui::Element;

// In the glass look the later `bg` replaces the panel's own fill: at 0.94 about 6 % of what lies
// behind still shows. The blocks panel is returned unchanged.
Element choice_menu(palette::Palette const& palette) {
    auto menu = blocks::panel(palette);
    if (!palette.glass) return menu;
    return std::move(menu).bg(palette.dark ? ui::Rgba::hex(0x16112B, 0.94f) : ui::Rgba{1, 1, 1, 0.94f});
}

// The id goes on the row itself in the blocks look and is handed to the glass row, so the caller
// finds it by the same id in both.
Element choice_menu_row(std::string const& id, std::string label, bool chosen, palette::Palette const& palette) {
    if (palette.glass) return glass_ui::choice_row(id, std::move(label), chosen, palette);
    return glass_ui::focus_ring(div().id(id).flex_row().items_center().h(30).px(10).cursor_pointer().tab_index(0)
                                    .bg(chosen ? palette.hover.rgba() : ui::Rgba{}).text_color(palette.ink().rgba())
                                    .child(type_text("label").child(ui::text(std::move(label)))),
                                palette);
}

Element popup_panel(palette::Palette const& palette) {
    // The glass form is the frosted panel at the look's panel corner.
    if (palette.glass) return blocks::panel(palette);
    return div().bg(palette.panel_fill().rgba()).border(2).border_color(palette.edge().rgba());
}

Element menu_entry(std::string const& id, Element leading, std::string title, std::string subtitle, bool chosen,
                   palette::Palette const& palette) {
    // The part common to both looks; each branch below adds its own height, gap and hover.
    auto row = div().id(id).flex_row().items_center().cursor_pointer().tab_index(0).px(10);
    if (palette.glass) {
        // The text column takes the width left over, and `min_w(0)` lets it become narrower than
        // its text. Without that a long title would push the tick out instead of being cut.
        row = std::move(row).gap(12).h(48).rounded(10).hover([](ui::Style& s) { s.background = glass_ui::ink(0.07f); })
                  .child(std::move(leading))
                  .child(div().flex_col().flex_1().min_w(0)
                             .child(glass_ui::text(std::move(title), 14, ui::FontWeight::Medium, 1).truncate())
                             .child(glass_ui::text(std::move(subtitle), 12, ui::FontWeight::Normal, 0.5f)));
        if (chosen) {
            row = std::move(row).child(ui::icon("icons/glass/tick-02.svg").w(16).h(16)
                                           .text_color(ui::Rgba::hex(palette.accent_set.accent, 1)));
        }
        return glass_ui::focus_ring(std::move(row), palette);
    }
    // The hover function runs after this call has returned, so it holds a copy of the colour and
    // not the palette reference.
    auto hover = palette.hover_fill().rgba();
    row = std::move(row).justify_between().gap(8).h(46).hover([hover](ui::Style& s) { s.background = hover; })
              .child(std::move(leading))
              .child(div().flex_col().flex_1().min_w(0)
                         .child(type_text("label").text_color(palette.ink().rgba()).truncate().child(ui::text(std::move(title))))
                         .child(type_text("caption").text_color(palette.ink_muted().rgba()).truncate()
                                    .child(ui::text(std::move(subtitle)))));
    // Refusing to shrink keeps the square 6 px wide beside a long title.
    if (chosen) row = std::move(row).child(div().id("account-chosen").flex_shrink_0().w(6).h(6).bg(palette.primary_fill().rgba()));
    return row;
}

}  // namespace varneth::widgets
