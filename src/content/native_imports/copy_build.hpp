// Copies of game builds: a version folder's game files into a new version (leaving out
// what belongs to its own program and native build), and a finished build into a
// folder the user names, which appears whole or not at all and is never merged into
// what is there. Files are copy-on-write clones where the file system offers them;
// links are copied as links, so a copy never reaches outside its source through one.
// Thread rule: any thread; a copy into a user's folder stages beside it under a name
// carrying the process id, so copies of two processes never meet.
#pragma once

#include <filesystem>

#include "base/result.hpp"

namespace varneth::native_imports {

// The source's tree into `destination` (made with its parents); what was copied before
// a failure stays.
Result<void> copy_folder_tree(std::filesystem::path const& source, std::filesystem::path const& destination);

// The version folder's entries into `destination`, except "Varneth.app",
// "native-mods.json", "native-data", "varneth-native-mods", "varneth-client" and
// ".installed", and "varneth-engine" and ".local" when asked. "Could not copy {entry}:
// {error}".
Result<void> copy_build_folder(std::filesystem::path const& source, std::filesystem::path const& destination,
                               bool skip_engine, bool skip_local);

// The build folder's tree as the new folder `destination`. "{path} is not a folder to
// build into.", "{path} already exists. Move it away, or build into another folder.",
// "Could not copy the build: {error}".
Result<void> copy_build_into(std::filesystem::path const& build, std::filesystem::path const& destination);

}  // namespace varneth::native_imports
