// Folder operations of the dedicated-server code: copying a folder tree, swapping a
// symbolic link in one rename, so a reader of the link sees the old target or the new
// one, never none, and the two questions the data-folder move asks of the links the
// server programs' folder holds.
// Thread rule: any thread; no shared state.
#pragma once

#include <filesystem>
#include <string>

#include "base/result.hpp"

namespace varneth::hosted_servers {

// Creates `to` with its missing ancestors and copies the regular files and folders
// below `from` into it, recursively. Symbolic links and special files are skipped, so
// a copy never reaches outside `from`. The first failure ends it: "{path}: {error}".
Result<void> copy_tree(std::filesystem::path const& from, std::filesystem::path const& to);

// Makes `link` a symbolic link to `target`: a staging link named like `link` with the
// extension `switching` is removed, created and renamed over `link`. Failures are the
// system's text.
Result<void> switch_symlink(std::filesystem::path const& link, std::filesystem::path const& target);

// Whether the path itself is a symbolic link; any error counts as no.
bool is_symlink_path(std::filesystem::path const& path);

// Whether the path itself is a folder, a link to one not counting; any error counts as no.
bool is_dir_no_follow(std::filesystem::path const& path);

// Clears what a failed set-up step left behind: removes `folder` with everything in it
// (a link is removed itself, never what it points to), ignoring whether that works,
// and gives back `error`, the failure the caller reports.
std::string remove_leftover_folder(std::filesystem::path const& folder, std::string error);

}  // namespace varneth::hosted_servers
