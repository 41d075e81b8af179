/*
 * Turns a hue into a colour by HSL arithmetic and paints the bar from it, sixty slices first and
 * the marker last, on top of them.
 */
#include "window/kit/widgets/hue_strip.hpp"

#include <algorithm>
#include <cmath>

namespace varneth::widgets::hue_strip {

std::array<std::uint8_t, 3> slice_colour(float hue) {
    float h = std::fmod(hue, 360.0f);
    if (h < 0) h += 360;
    float sector = h / 60;
    // Chroma for saturation 0.62 and lightness 0.55: (1 - |2 * 0.55 - 1|) * 0.62 = 0.558. The
    // 0.271 added per channel below is 0.55 - 0.558 / 2, so both change together.
    constexpr float c = 0.558f;
    float x = (1 - std::fabs(std::fmod(sector, 2.0f) - 1)) * c;
    float r = 0, g = 0, b = 0;
    switch (static_cast<int>(sector)) {
        case 0: r = c, g = x; break;
        case 1: r = x, g = c; break;
        case 2: g = c, b = x; break;
        case 3: g = x, b = c; break;
        case 4: r = x, b = c; break;
        // Also takes sector 6, when a tiny negative hue rounds up to 360; x is 0 there, which
        // gives the colour of hue 0.
        default: r = c, b = x; break;
    }
    auto channel = [](float value) {
        return static_cast<std::uint8_t>(std::lround(std::clamp(value + 0.271f, 0.0f, 1.0f) * 255));
    };
    return {channel(r), channel(g), channel(b)};
}

void paint(HueStrip const& strip, ui::Bounds bounds, ui::Painter& painter) {
    float slice = bounds.size.width / 60;
    for (int i = 0; i < 60; ++i) {
        auto [r, g, b] = slice_colour(static_cast<float>(i * 6));
        ui::Quad quad;
        quad.bounds = {{bounds.origin.x + static_cast<float>(i) * slice, bounds.origin.y}, {slice, bounds.size.height}};
        quad.background = ui::Rgba{r / 255.0f, g / 255.0f, b / 255.0f, 1};
        painter.quad(std::move(quad));
    }
    if (!strip.marked) return;
    ui::Quad marker;
    // Centred on the hue, so at 0 or 360 half of its 3 px hangs outside the bounds.
    marker.bounds = {{bounds.origin.x + bounds.size.width * strip.hue / 360 - 1.5f, bounds.origin.y}, {3, bounds.size.height}};
    marker.background = strip.marker_colour;
    painter.quad(std::move(marker));
}

}  // namespace varneth::widgets::hue_strip
