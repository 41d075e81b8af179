// Inside the window: SDL's key codes and names turned into the element layer's
// lower-case key names ("a", "enter", "escape", "tab", "left", "space", "shift").
// Thread rule: pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace varneth::ui::window {

// `keycode` is SDL's key code, `sdl_name` its SDL_GetKeyName; empty for unknown keys.
std::string key_name(int keycode, std::string_view sdl_name);
// What a printable key types: the character, upper-case for letters with Shift;
// nothing for other keys, and for non-letters with Shift (the layout decides those,
// and the text input event that follows carries them).
std::optional<std::string> key_text(int keycode, bool shift);

}  // namespace varneth::ui::window
