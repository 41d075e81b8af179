// The graphics interface a game home asks for, in its `varneth-graphics.txt`: the
// rewrite of the `graphicsApi` value that keeps every other byte of the file, and the
// switch to another interface after a renderer failure, which never overrides a choice
// the player made (an explicit `graphicsApi`, or a backend in Minecraft's `options.txt`).
// The file is replaced through a temporary sibling, so a crash never loses the
// player's other graphics settings.
// Thread rule: any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace varneth::launch {

// Every `graphicsApi` line gets the new value; all else, line ends included, is kept.
std::string rewrite_graphics_api(std::string_view text, std::string_view value);

// Writes `graphicsApi:{api}` into the home's file unless the player chose otherwise;
// whether it changed. "{path}: {error}" on failure.
Result<bool> set_home_graphics_api(std::filesystem::path const& home, std::string_view api);

// The failed game's home first (its refusal or failure ends it), then the default home
// when it is another folder (its failure only printed). A switch to "dx12" is recorded
// in each folder it changed, with the build that crashed, for the notice that asks
// whether to keep it.
Result<bool> switch_to_graphics_api(std::filesystem::path const& failed_home, std::filesystem::path const& game_home,
                                    std::string_view api, std::string_view build);

}  // namespace varneth::launch
