// The blocks look's small pieces: its text container, icons, the bevel, the panel
// (the glass panel in the glass look), the blocks shell's text over the type scale,
// and the bevelled plate. Stateless builders over the `Palette`.
// Thread rule: the UI thread, during a frame.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "palette/palette.hpp"
#include "ui/element.hpp"

namespace varneth::blocks {

// "Bricolage Grotesque" at the size and weight, line height round(1.2 × size).
ui::Element text(float size, ui::FontWeight weight);
// "icons/{name}.svg" at size × size in the colour.
ui::Element icon(std::string const& name, float size, ui::Rgba colour);
// The light top edge (2 px) and the dark bottom edge (`depth` px) of a relative parent.
std::pair<ui::Element, ui::Element> bevel(ui::Rgba highlight, ui::Rgba shade, float depth);
ui::Element panel(palette::Palette const& palette);
// A bevelled plate of the blocks shell: fill, edge, bevel depth, raised by `raise` px.
ui::Element plate(ui::Rgba fill, ui::Rgba edge, float bevel_depth, float raise);

}  // namespace varneth::blocks
