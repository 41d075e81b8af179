// Two hover styles of the window's chrome: the blocks home header's instance chooser,
// whose faint border grows three times as strong, and the glass rail's "Add instance"
// button, whose accent tint deepens. Each replaces the element's hover style.
// Thread rule: the UI thread, during a frame.
#pragma once

#include <cstdint>

#include "ui/element.hpp"

namespace varneth::widgets {

ui::Element hover_border_tripled(ui::Element element, std::uint32_t rgb, float alpha);
ui::Element hover_accent_fill(ui::Element element, std::uint32_t rgb);
// The hovered border's alpha byte: 3 × alpha × 255, rounded, at most 255.
std::uint8_t tripled_alpha(float alpha);

}  // namespace varneth::widgets
