// Small helpers the pages of both looks share: paths and sizes for people, the
// open-item toggle of menus and expandable rows, a menu that holds the keyboard, a
// trimmed copy and the launcher's small logo mark, and a text cut into its lines' blocks.
// Thread rule: any thread, except `keyboard_menu`, `logo_mark` and `text_line_blocks`
// (the UI thread, during a frame).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "window/kit/palette/palette.hpp"
#include "ui/element.hpp"

namespace varneth::widgets {

// The path with the home folder (`HOME`, else the password database's) written "~/",
// when the path lies under it by whole components; else the whole path, with invalid
// UTF-8 replaced.
std::string display_path(std::filesystem::path const& path);
// The path against the home folder given; for `display_path` and its tests.
std::string display_path_under(std::filesystem::path const& path, std::optional<std::filesystem::path> const& home);

// "{count} MB" in decimal megabytes, to the nearest whole one; "under 1 MB" below.
std::string megabytes(std::uint64_t bytes);

// The count in decimal with "," between groups of three digits, whatever the language:
// 1000 gives "1,000".
std::string group_digits(std::uint64_t count);

// The open id after a click: none when the clicked id was open, else the clicked id.
std::optional<std::string> toggle_open_id(std::optional<std::string> open, std::string const& clicked);

// An open menu holding the keyboard: Tab and Shift+Tab go round its controls, its first
// takes the focus and the focus goes back to its opener when it closes. Escape pressed
// inside it runs `close` (which closes it) and goes no further: the keys of a menu drawn
// as an overlay never reach the window's own.
ui::Element keyboard_menu(ui::Element menu, std::function<void()> close);

// The text without leading and trailing Unicode white space.
std::string trimmed(std::string text);

// The launcher's mark, `size` px square: two ink bars, two faded ones under them and
// the accent line across.
ui::Element logo_mark(float size, palette::Palette const& palette);

// One plain block per line of `text`, split at every line feed (a carriage return stays
// in its line; a final line feed gives a last, empty block), for the monospaced text
// views; the caller's container sets the font and colour.
std::vector<ui::Element> text_line_blocks(std::string_view text);

}  // namespace varneth::widgets
