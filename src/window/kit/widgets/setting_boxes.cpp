/*
 * Builds the frames for a titled setting and a pickable card in either look; the content comes
 * from the caller.
 */
#include "window/kit/widgets/setting_boxes.hpp"

#include "window/kit/blocks/blocks.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/glass_ui/look.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::widgets {

using ui::div;
using ui::Element;

Element titled_setting(std::string title, Element content, palette::Palette const& palette) {
    // This choice follows the current look's own switch and not `palette.glass`, which `pick_card`
    // uses.
    if (glass_ui::look().settings_rows) return glass_ui::field_row(std::move(title), std::nullopt, std::move(content));
    return setting_card(palette).flex_col().gap(8)
        .child(blocks::text(16, ui::FontWeight::Medium).text_color(palette.text.rgba()).child(ui::text(std::move(title))))
        .child(std::move(content));
}

Element pick_card(palette::Palette const& palette, bool picked) {
    if (!palette.glass) return div().px(4).bg(palette.panel_fill().rgba());
    // A picked glass card gets neither fill nor hover here; the blocks card ignores `picked`
    // altogether.
    if (picked) return div();
    return div().hover([](ui::Style& s) { s.background = glass_ui::ink(0.06f); });
}

}  // namespace varneth::widgets
