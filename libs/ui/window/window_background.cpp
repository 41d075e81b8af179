// Kept apart from the rest of the window: Xlib's headers, which SDL's window-system
// header brings, define macros (None, Status, Bool) that other code's names would meet.
#include "ui/window/window_background.hpp"

#include <SDL_syswm.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "base/system_library.hpp"

namespace varneth::ui::window {

namespace {

// Xlib is loaded with SDL, which links it; it is bound here by its soname rather than
// linked again.
struct Xlib {
    decltype(&XGetWindowAttributes) get_window_attributes = nullptr;
    decltype(&XSetWindowBackground) set_window_background = nullptr;
};

Result<Xlib> load_xlib() {
    auto library = TRY(base::SystemLibrary::open("libX11.so.6", "the window's background"));
    Xlib xlib;
    if (!library.bind("XGetWindowAttributes", xlib.get_window_attributes) ||
        !library.bind("XSetWindowBackground", xlib.set_window_background)) {
        return library.failure();
    }
    return xlib;
}

// A channel's level in the bits of `mask`, as a GL clear of the same colour stores it.
unsigned long channel(float level, unsigned long mask) {
    if (mask == 0) return 0;
    auto const bits = std::popcount(mask);
    auto const full = bits >= 64 ? ~0ul : (1ul << bits) - 1;
    auto const value = static_cast<unsigned long>(std::lround(std::clamp(level, 0.0f, 1.0f) * static_cast<float>(full)));
    return (value << std::countr_zero(mask)) & mask;
}

}  // namespace

void set_window_background(SDL_Window* window, Rgba colour) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
    static Result<Xlib> const xlib = load_xlib();
    if (!xlib) return;
    XWindowAttributes attributes{};
    if (xlib->get_window_attributes(info.info.x11.display, info.info.x11.window, &attributes) == 0 ||
        attributes.visual == nullptr || attributes.visual->c_class != TrueColor || attributes.depth <= 0 ||
        attributes.depth > 32) {
        return;
    }
    Visual const& visual = *attributes.visual;
    auto pixel = channel(colour.r, visual.red_mask) | channel(colour.g, visual.green_mask) |
                 channel(colour.b, visual.blue_mask);
    // A visual deeper than its colours (32 bits) holds alpha in the rest: opaque, or a
    // compositor would show what lies behind the window.
    auto const depth_bits = attributes.depth == 32 ? 0xfffffffful : (1ul << attributes.depth) - 1;
    pixel |= depth_bits & ~(visual.red_mask | visual.green_mask | visual.blue_mask);
    xlib->set_window_background(info.info.x11.display, info.info.x11.window, pixel);
}

}  // namespace varneth::ui::window
