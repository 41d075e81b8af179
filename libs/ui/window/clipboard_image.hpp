// Pictures on the desktop's clipboard. SDL2 carries only text, so a picture travels as
// PNG bytes through the desktop's own clipboard programs, found on PATH: wl-copy and
// wl-paste under Wayland (WAYLAND_DISPLAY set), else xclip (X11, XWayland).
// Guarantees: the bytes pass through a pipe, never a shell or a file; without any of
// those programs a call fails with a sentence naming what to install; what is pasted
// is returned only when it starts like a PNG file.
// Thread rule: any thread, but each call runs the program to its end and waits for it
// (pasting waits for the application that owns the clipboard to hand the picture
// over), so keep it off the UI thread's frame.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace varneth::ui::window {

// The refusal of a copy without any of the programs: a caller that meets it can word
// what to install in its own words.
inline constexpr std::string_view k_no_picture_copier =
    "Copying a picture needs wl-copy (Wayland) or xclip (X11), and neither is installed.";

// Puts the picture file `picture` on the clipboard as its media type `type` ("image/png",
// "image/jpeg"). The program keeps serving it in the background after this returns, as
// the desktop's clipboard requires.
Result<void> set_clipboard_image(std::string_view picture, std::string_view type = "image/png");

// The PNG picture on the clipboard; nothing when the clipboard holds no picture (or
// is empty, or the program cannot reach the display).
Result<std::optional<std::string>> clipboard_image();

}  // namespace varneth::ui::window
