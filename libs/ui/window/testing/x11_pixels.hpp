// For tests: what an X11 window shows where nothing is drawn in it, its background as
// the X server paints it. Apart from the tests themselves: Xlib's headers define macros
// (None, Status, Bool) that their names would meet.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>

namespace varneth::ui::window {

// The colour (0xrrggbb) at `x`, `y` of `window` once the X server has painted the
// window's background over all of it; none for a window not on X11.
std::optional<std::uint32_t> x11_background_pixel(SDL_Window* window, int x, int y);

}  // namespace varneth::ui::window
