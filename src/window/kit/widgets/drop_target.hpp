// A place files can be dropped on, showing the player where a drag will land.
// Thread rule: the UI thread, during a frame.
#pragma once

#include <optional>

#include "ui/element.hpp"
#include "window/kit/palette/palette.hpp"

namespace varneth::widgets {

// `target` lit while files are dragged over it. In the blocks look its 2 px border, clear
// until then, takes the accent, with `blocks_fill` of the accent's strength over it when
// given; in the glass look `glass_tint` fills it, and without one the drag shows nothing.
ui::Element drop_target(ui::Element target, palette::Palette const& palette, std::optional<ui::Rgba> glass_tint = std::nullopt,
                        std::optional<float> blocks_fill = std::nullopt);

}  // namespace varneth::widgets
