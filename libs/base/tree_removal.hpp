// Removing a folder tree through directory handles without ever following a link: each
// step works relative to an open folder, so a link inside the tree (or a folder swapped
// for a link while the removal runs) is deleted as a link and never leads the removal
// outside the tree.
// Guarantees: an entry that is already gone is not a failure; a failure part-way is
// "Could not remove {path}: {error}" and leaves what was not reached yet.
// Thread rule: any thread; the caller owns the descriptors it passes.
#pragma once

#include <filesystem>
#include <string>

#include "base/files.hpp"
#include "base/result.hpp"

namespace varneth::base {

// Opens the folder `name` of the open folder `parent` (or a path, with `AT_FDCWD`)
// without following a final link; an invalid handle with `errno` set on failure.
UniqueFd open_folder_no_follow(int parent, char const* name);

// Removes the entry `name` of the open folder `parent`: a link or file is unlinked, a
// folder is opened without following links, emptied and removed. `shown` is the
// entry's path for failure texts.
Result<void> remove_tree_at(int parent, std::string const& name, std::filesystem::path const& shown);

}  // namespace varneth::base
