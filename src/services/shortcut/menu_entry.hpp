// The launcher's own place in the desktop's applications menu: a desktop entry for the
// launcher, a hidden one for the game client and the application icon at eight sizes
// plus a scalable one, all under the user's data folder. Files are written only when
// their bytes differ, each whole through a "varneth-tmp" sibling and a rename.
// The program path goes into `Exec=` quoted and escaped for both layers of the format
// (`desktop_exec_quote`: the Exec quoting, the string escapes, "%%"), and into
// `TryExec=` with the string escapes, so no path can add arguments, field codes or
// lines; a path holding any other control character than a line break is refused.
// Thread rule: any thread; no lock is held.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace varneth::shortcut {

namespace fs = std::filesystem;

// The icon sizes of the menu, in the order they are written.
inline constexpr std::array<std::string_view, 9> k_menu_icon_sizes = {
    "16x16", "24x24", "32x32", "48x48", "64x64", "128x128", "256x256", "512x512", "scalable"};

struct MenuFile {
    fs::path path;
    std::string bytes;
};

// The files of the menu entry under `data_folder`, in the order they are written.
// "The program path {path} holds a control character." for a path that cannot be
// written into an entry.
Result<std::vector<MenuFile>> launcher_menu_files(fs::path const& data_folder, fs::path const& program);

// The program an entry's text starts: `TryExec` when given, else the first argument of
// `Exec`, both with their escapes undone; nothing when there is none.
std::optional<std::string> menu_entry_program(std::string_view entry_text);

// Whether the launcher entry under `data_folder` should be written again: missing, or
// its program gone (a path that no longer exists, a bare name on no folder of
// `path_value`, or no `path_value` at all). Any other read failure: not stale.
bool menu_entry_is_stale(fs::path const& data_folder, std::optional<std::string> const& path_value);

// Writes the files that differ; whether any did. "{path}: {error}" on the first failure.
Result<bool> write_menu_files(fs::path const& data_folder, fs::path const& program);

// Removes every file of the plan that exists; folders stay. "{path}: {error}".
Result<void> remove_menu_files(fs::path const& data_folder);

// The menu entry for the running executable; whether any file changed.
// "No home folder to put the menu entry in." without a data folder.
Result<bool> install_menu_entry(fs::path const& executable);

// As `install_menu_entry`, but only when `menu_entry_is_stale` with the PATH in force.
Result<bool> refresh_menu_entry(fs::path const& executable);

// Removes the menu entry and its icons. "No home folder." without a data folder.
Result<void> remove_menu_entry();

namespace detail {
// The built-in icon of a size label of `k_menu_icon_sizes`: PNG bytes, or the SVG for
// "scalable"; empty for another label.
std::string_view menu_icon(std::string_view label);
}  // namespace detail

}  // namespace varneth::shortcut
