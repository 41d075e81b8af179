// The module lists that the game's build writes into its output folder, produced from
// the game source tree: one `#[path = "..."] mod name;` line per module file, the path
// canonical and absolute.
// Thread rule: plain functions; reads the file system on the caller's thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace varneth::game_discovery {

// The game modules of the areas (folders holding a ".game-area" file) of `folder`, as
// declarations with their `cfg` conditions and visibility from the module files'
// "// game-module-cfg: ", "// game-module-visibility: " and "// game-module-name: "
// lines, sorted by module name. Files and folders named in `root_names` may stand
// beside the areas.
Result<std::vector<std::string>> discover_game_modules(std::filesystem::path const& folder,
                                                       std::vector<std::string> const& root_names);
// The lines of discover_game_modules as one text.
Result<std::string> game_module_list_text(std::filesystem::path const& folder,
                                          std::vector<std::string> const& root_names);

// The game host modules "draw" and "services" of "{root}/crates/varneth-client/src/game/host".
Result<std::string> game_host_module_lines(std::filesystem::path const& root);

// The ".rs" files of "{root}/crates/varneth-client/src/game/native_hooks" but
// "fire.rs", sorted by their whole paths.
Result<std::vector<std::filesystem::path>> native_hook_files(std::filesystem::path const& root);
// The native hook modules of "{root}/crates/varneth-client/src/game/native_hooks":
// every ".rs" file but "fire.rs", "shared.rs" and "mod.rs", in path order.
Result<std::string> native_hook_module_lines(std::filesystem::path const& root);

// The LAN action modules of `folder`, one per area name in the given order; the
// shared and mod files get no line but may hold no `impl Game` methods of their own
// ("{path}: put Game methods in an action area").
Result<std::string> lan_action_module_lines(std::filesystem::path const& folder,
                                                std::vector<std::string> const& areas);

}  // namespace varneth::game_discovery
