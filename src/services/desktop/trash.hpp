// Moving files and folders to the trash, where the user can still get them back. Every
// removal of user data (instances, worlds, packs, shortcuts) goes through
// `move_to_trash`; nothing the user made is deleted outright.
//
// With `VARNETH_LAUNCHER_TRASH` set (not empty) that folder stands in for the trash and
// the path is moved into it under its own name, or "<name> 2", "<name> 3", ... when the
// name is taken. Otherwise the path goes to the desktop's home trash as the
// freedesktop.org Trash specification lays it out (`Trash/files` and `Trash/info` in the
// user's data folder), with an information file naming where it came from. A path on
// another volume goes to that volume's own trash: `$top/.Trash/$uid` when `$top/.Trash`
// is a real folder with the sticky bit, else `$top/.Trash-$uid`; either must be a real
// folder owned by us and closed to others (0700), never a link planted at the name.
// The information file is written first, whole, and the item moves after it, so a kill
// between the two leaves the item where it was and an information file that names
// nothing, never an item in the Trash that can't be put back; any later trashing
// sweeps such a file of this launcher's (another program's once it is ten minutes
// old). A failed move leaves the path where it was. Links are moved as links, never
// followed.
// Thread rule: any thread; no lock is held.
#pragma once

#include <filesystem>

#include "base/result.hpp"

namespace varneth::desktop {

// Where a moved item went: its path in the trash, and its information file (none in
// the stand-in folder).
struct Trashed {
    std::filesystem::path item;
    std::filesystem::path info;
};

// Where the item went, or the failure's text ("Nothing to move", "{path}: {error}",
// the system's message of a failed rename).
Result<Trashed> move_to_trash(std::filesystem::path const& path);

// Puts an item just moved to the trash back at `path`, for a caller whose next step
// failed: its information file goes first, so a kill part-way leaves the item in the
// Trash. "{path}: {error}" when the item can't go back (something took its place).
Result<void> take_back_from_trash(Trashed const& trashed, std::filesystem::path const& path);

// Moves the path into `folder` (created when missing) under its own file name, or the
// first of "<name> 2", "<name> 3", ... that does not exist. Returns the new path.
Result<std::filesystem::path> move_into_folder(std::filesystem::path const& path,
                                               std::filesystem::path const& folder);

}  // namespace varneth::desktop
