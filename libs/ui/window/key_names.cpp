/*
 * Maps SDL key codes and names to lower-case key names and to the text a key types, using plain
 * ASCII ranges and a small table.
 */
#include "ui/window/key_names.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "base/text.hpp"

namespace varneth::ui::window {

std::string key_name(int keycode, std::string_view sdl_name) {
    // Codes 33 to 126 are printable ASCII and name themselves. Space, 32, is left out so that it
    // gets SDL's name in lower case, "space".
    if (keycode > 32 && keycode < 127) return base::ascii_lower(std::string(1, static_cast<char>(keycode)));
    auto name = base::ascii_lower(sdl_name);
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> renamed = {{
        {"return", "enter"}, {"keypad enter", "enter"}, {"left shift", "shift"}, {"right shift", "shift"},
        {"left ctrl", "control"}, {"right ctrl", "control"}, {"left alt", "alt"}, {"right alt", "alt"},
        {"left gui", "platform"}, {"right gui", "platform"}, {"altgr", "alt"}, {"menu", "menu"},
    }};
    for (auto const& [from, to] : renamed) {
        // Left and right modifiers end up under one name; names not in the table pass through
        // lower-cased.
        if (name == from) return std::string(to);
    }
    return name;
}

std::optional<std::string> key_text(int keycode, bool shift) {
    if (keycode < 32 || keycode >= 127) return std::nullopt;
    char c = static_cast<char>(keycode);
    if (c >= 'a' && c <= 'z') return std::string(1, shift ? static_cast<char>(c - 'a' + 'A') : c);
    if (shift) return std::nullopt;
    return std::string(1, c);
}

}  // namespace varneth::ui::window
