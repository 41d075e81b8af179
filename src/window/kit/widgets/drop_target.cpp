/*
 * Adds to an element the style it takes while files are dragged over it, chosen by the look.
 */
#include "window/kit/widgets/drop_target.hpp"

namespace varneth::widgets {

ui::Element drop_target(ui::Element target, palette::Palette const& palette, std::optional<ui::Rgba> glass_tint,
                        std::optional<float> blocks_fill) {
    if (palette.glass) {
        if (!glass_tint) return target;
        return std::move(target).drag_over([tint = *glass_tint](ui::Style& s) { s.background = tint; });
    }
    // The border has its full width from the start and only changes colour, so the content does
    // not shift when a drag arrives.
    return std::move(target).border(2).border_color(ui::Rgba{}).drag_over(
        [accent = palette.accent_ink().rgba(), blocks_fill](ui::Style& s) {
            s.border_color = accent;
            if (blocks_fill) s.background = ui::Rgba{accent.r, accent.g, accent.b, *blocks_fill};
        });
}

}  // namespace varneth::widgets
