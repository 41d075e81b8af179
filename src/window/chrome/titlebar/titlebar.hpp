// The window's own frame when the desktop leaves it to the launcher: the 32 px title
// bar (logo, "Varneth Launcher", the drag area and the minimize, maximize and close
// buttons) and the resize areas along the left, right and bottom edges and the four
// corners. Both give nothing when the desktop draws the frame; the resize areas also
// give nothing while the window is maximized. The top edge has no resize area: the
// drag area takes it.
// Thread rule: the UI thread, during a frame; handlers reach the window through the
// window operations, which outlive every frame.
#pragma once

#include <optional>

#include "window/kit/palette/palette.hpp"
#include "ui/element.hpp"
#include "ui/window_ops.hpp"

namespace varneth::titlebar {

std::optional<ui::Element> title_bar(palette::Palette const& palette, ui::WindowOps& window);
std::optional<ui::Element> resize_areas(ui::WindowOps& window);

}  // namespace varneth::titlebar
