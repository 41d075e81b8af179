#include "window/kit/widgets/choice_menu.hpp"

#include "window/kit/blocks/blocks.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::widgets {

using ui::div;
using ui::Element;

Element choice_menu(palette::Palette const& palette) {
    auto menu = blocks::panel(palette);
    if (!palette.glass) return menu;
    return std::move(menu).bg(palette.dark ? ui::Rgba::hex(0x16112B, 0.94f) : ui::Rgba{1, 1, 1, 0.94f});
}

Element menu_choice(std::string const& id, std::string label, bool chosen, palette::Palette const& palette) {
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

}  // namespace varneth::widgets
