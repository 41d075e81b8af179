// The glass panels of the glass look and the per-thread glass state that the render
// root feeds every frame (light or dark, the accent set and its frost, flat or not).
// No scene publishes a blurred backdrop yet, so every panel is drawn with its flat
// fill: the frost tint in the dark look, white in the light look.
// Thread rule: the UI thread; the state is per thread.
#pragma once

#include <cstdint>
#include <optional>

#include "window/scenery/colour/colour.hpp"
#include "ui/element.hpp"

namespace varneth::scenery::glass {

// A rounded block with a 1 px border and the glass layer behind its children.
ui::Element panel(float radius);
// The same with the denser fill of inset panels (toasts, the render root's plates).
ui::Element inset_panel(float radius);
// The absolute, full-size glass layer with that corner radius.
ui::Element backdrop_layer(float radius, bool heavy = false);

ui::Rgba flat_fill(bool heavy = false);
ui::Rgba border_colour();
// While panels are drawn flat: the frost tint, opaque; otherwise nothing.
std::optional<ui::Rgba> solid_fill();

void set_light(bool light);
void set_theme_mode(AccentSet const& accent_set);
void set_flat(bool flat, std::optional<std::uint32_t> flat_border = std::nullopt);
bool is_flat();
bool is_light();
AccentSet const& accent_set();
// Counts every change of the state: panels cached by it are drawn again.
std::uint32_t generation();

}  // namespace varneth::scenery::glass
