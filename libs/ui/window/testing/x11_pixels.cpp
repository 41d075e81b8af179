/*
 * Reads one pixel of an X11 window back from the server after wiping the drawn frame off it.
 */
#include "ui/window/testing/x11_pixels.hpp"

#include <SDL_syswm.h>
#include <X11/Xutil.h>

namespace varneth::ui::window {

std::optional<std::uint32_t> x11_background_pixel(SDL_Window* window, int x, int y) {
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo needs the caller's version filled in first.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
    ::Display* display = info.info.x11.display;
    XClearWindow(display, info.info.x11.window);
    XSync(display, False);
    XImage* image = XGetImage(display, info.info.x11.window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return std::nullopt;
    // Keeps the low 24 bits, dropping any alpha above the colour.
    auto pixel = static_cast<std::uint32_t>(XGetPixel(image, 0, 0) & 0xffffff);
    XDestroyImage(image);
    return pixel;
}

}  // namespace varneth::ui::window
