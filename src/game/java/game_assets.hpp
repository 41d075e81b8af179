// Lays out a version's assets the way the version expects before a launch: copies of
// the content-addressed objects under their plain names, in the game directory's
// "resources" folder or in the assets' virtual folder, as the asset index asks.
// Guarantees: names and the index id are path-checked, and an object is reached only by
// a hash of 40 hexadecimal digits; a first layout is made whole in a staging folder
// beside it and takes its name in one rename (a staging folder a crash left is removed
// by a later one), a copy added to a layout lands under its name only whole (temporary
// sibling and rename), and a file already under an object's name is kept as it is.
// Copies are 0644. An object the sound download never fetched is left out; nothing is
// downloaded.
// Thread rule: any thread; one call at a time per game data folder is enough, since
// every copy is a rename of a whole file.
#pragma once

#include <filesystem>
#include <nlohmann/json_fwd.hpp>

#include "base/result.hpp"

namespace varneth::java {

namespace fs = std::filesystem;

// The folder the game_assets placeholder names: <game directory>/resources for an
// index with "map_to_resources", <game>/assets/virtual/<index id> for a "virtual" one,
// else <game>/assets (also when the index file can't be read).
// "Unsafe path {quoted} in the version file", "{index file}: {error}",
// "{object file}: {error}".
Result<fs::path> prepare_game_assets(nlohmann::ordered_json const& document, fs::path const& game,
                                     fs::path const& game_directory);

}  // namespace varneth::java
