/*
 * Replaces an element's hover style with one built from a given colour; the element's resting
 * style is left as it was.
 */
#include "window/kit/widgets/chrome_hover.hpp"

#include <algorithm>
#include <cmath>

#include "ui/element_node.hpp"

namespace varneth::widgets {

// 0.12 gives 91.8, so 92; 0.4 gives 306, held to 255. The clamp must come before the cast, since
// converting an out-of-range float to a byte is undefined.
std::uint8_t tripled_alpha(float alpha) {
    return static_cast<std::uint8_t>(std::clamp(std::round(3 * alpha * 255), 0.0f, 255.0f));
}

ui::Element hover_border_tripled(ui::Element element, std::uint32_t rgb, float alpha) {
    auto border = ui::Rgba::hex(rgb, tripled_alpha(alpha) / 255.0f);
    // Without this the earlier hover style would still apply beside the new one.
    element.node().hover.clear();
    return std::move(element).hover([border](ui::Style& s) { s.border_color = border; });
}

ui::Element hover_accent_fill(ui::Element element, std::uint32_t rgb) {
    auto fill = ui::Rgba::hex(rgb, 0.16f), border = ui::Rgba::hex(rgb, 0.8f);
    element.node().hover.clear();
    return std::move(element).hover([fill, border](ui::Style& s) {
        s.background = fill;
        s.border_color = border;
    });
}

}  // namespace varneth::widgets
