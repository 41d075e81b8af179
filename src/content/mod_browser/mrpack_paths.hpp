// Where a file of a Modrinth pack's overrides, or of a shared instance archive, may be
// written inside an instance's home: only plain relative names (no root, ".", "..",
// backslash or drive prefix), never the installed-content list `mod-browser.json`, and
// unless every path is allowed only the game folder's own files and folders.
// Thread rule: pure functions.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace varneth::mod_browser {

enum class AnyPath { No, Yes };

// The files at a game folder's root that an import may bring.
bool is_game_folder_file(std::string_view name);

// The path in `home` for an override entry (its "overrides/" prefix already removed),
// or nothing when the entry may not be written.
std::optional<std::filesystem::path> override_destination(std::filesystem::path const& home, std::string_view entry,
                                                           AnyPath any_path);

}  // namespace varneth::mod_browser
