// The colour the desktop shows in a window before anything is drawn in it.
// Thread rule: the thread that opens the window.
#pragma once

#include <SDL.h>

#include "ui/display_list.hpp"

namespace varneth::ui::window {

// Sets the background the X server paints in the window, `colour`, so a window not yet
// mapped shows it from the moment it maps, before its GL context and first frame exist,
// and where it grows before the next frame is drawn. Only X11 windows have one; for
// others it does nothing.
void set_window_background(SDL_Window* window, Rgba colour);

}  // namespace varneth::ui::window
