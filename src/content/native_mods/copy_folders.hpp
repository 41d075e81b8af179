// Copying folders for native builds and their neighbours: a destination made to hold
// exactly a source's files, rewriting only the files whose bytes differ, each copy a
// copy-on-write clone where the file system offers one. A link or special file in the
// source stops the copy: what is copied must be what was read.
// Thread rule: any thread; callers copy into a staging folder they rename afterwards.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace varneth::native_mods {

// The paths of the folder's entries in listing order; "{folder}: {why}" when it can't
// be listed to its end.
Result<std::vector<std::filesystem::path>> folder_entries(std::filesystem::path const& folder);

// Every regular file below the folder as ("/"-joined relative path, full path), sorted
// by the relative path. "{path} is a link: copy the file instead." or "{path}:
// unsupported file type" for anything else.
Result<std::vector<std::pair<std::string, std::filesystem::path>>> sorted_folder_files(
    std::filesystem::path const& folder);

// A copy-on-write clone of the file where possible, else a byte copy; the copy takes
// the source's permission bits.
Result<void> clone_or_copy_file(std::filesystem::path const& from, std::filesystem::path const& to);

// Makes `destination` hold exactly the source's files: a differing or missing file is
// copied and its time set to now, a file the source lacks is removed (its folder stays).
Result<void> mirror_folder(std::filesystem::path const& source, std::filesystem::path const& destination);

}  // namespace varneth::native_mods
