// The rainbow bar the accent colour's hue is picked from: 60 slices across the bar and,
// once a hue is chosen, a 3 px marker at it. The page that owns the bar builds the
// canvas, keeps its bounds for the pointer and turns the picked hue into the setting;
// this only paints.
// Thread rule: the UI thread, during a frame's paint (`slice_colour` anywhere).
#pragma once

#include <array>
#include <cstdint>

#include "ui/element.hpp"
#include "ui/painter.hpp"

namespace varneth::widgets::hue_strip {

struct HueStrip {
    bool marked = false;
    float hue = 0;  // degrees, 0 to 360
    ui::Rgba marker_colour{};
};

// The hue at saturation 0.62 and lightness 0.55, as 8-bit red, green and blue.
std::array<std::uint8_t, 3> slice_colour(float hue);
// Paints the slices and the marker into `bounds`.
void paint(HueStrip const& strip, ui::Bounds bounds, ui::Painter& painter);

}  // namespace varneth::widgets::hue_strip
