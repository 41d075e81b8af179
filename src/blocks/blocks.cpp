/*
 * Builds styled elements from plain values and the palette, holding no state between calls. The
 * bevel strips are shared by the panel and the plate, which add them as children.
 */
#include "blocks/blocks.hpp"

#include <cmath>

#include "glass/glass.hpp"

namespace varneth::blocks {

using ui::div;
using ui::Element;

Element text(float size, ui::FontWeight weight) {
    // Size 16 gives 19.2, so a line height of 19; size 14 gives 16.8, so 17.
    return div().font_family("Bricolage Grotesque").text_size(size).font_weight(weight)
        .line_height(ui::line_px(std::round(1.2f * size)));
}

Element icon(std::string const& name, float size, ui::Rgba colour) {
    // Neither growing nor shrinking keeps the icon square in a crowded row.
    return ui::icon("icons/" + name + ".svg").w(size).h(size).flex_grow_0().flex_shrink_0().text_color(colour);
}

std::pair<Element, Element> bevel(ui::Rgba highlight, ui::Rgba shade, float depth) {
    return {div().absolute().top(0).left(0).right(0).h(2).bg(highlight),
            div().absolute().left(0).right(0).bottom(0).h(depth).bg(shade)};
}

Element panel(palette::Palette const& palette) {
    if (palette.glass) return scenery::glass::panel(16);
    auto [light, dark] = bevel(palette.panel_bevel_light.rgba(), palette.bevel_shadow.rgba(), 2);
    return div().relative().bg(palette.panel.rgba()).border(2).border_color(palette.border.rgba())
        .child(std::move(light)).child(std::move(dark));
}

Element plate(ui::Rgba fill, ui::Rgba edge, float bevel_depth, float raise) {
    auto highlight = ui::Rgba{1, 1, 1, 0.12f};
    auto shade = ui::Rgba{0, 0, 0, 0.25f};
    auto [light, dark] = bevel(highlight, shade, bevel_depth);
    // A positive `raise` shifts the plate upwards; being relative, it keeps its original place in
    // the layout.
    return div().relative().top(-raise).bg(fill).border(2).border_color(edge).child(std::move(light)).child(std::move(dark));
}

}  // namespace varneth::blocks
