// Rules every user-chosen data path meets: the data roots, the location file and the
// target of a data move. Pure functions over the file system: they read metadata and
// resolve links, and create nothing. Texts are English and not translated; callers may
// wrap them in a translated sentence.
// Thread rule: any thread.
#pragma once

#include <filesystem>

#include "base/result.hpp"
#include "services/data_location/roots.hpp"

namespace varneth::data_location {

namespace fs = std::filesystem;

// Component-wise: /data/game starts with /data; /data/gamer does not start with
// /data/game. Equal paths start with each other.
bool path_starts_with(fs::path const& path, fs::path const& prefix);

// True when either path starts with the other.
bool paths_overlap(fs::path const& a, fs::path const& b);

// For paths that may not exist yet (the location file): the path with every existing
// ancestor made canonical and the missing tail appended as typed.
Result<fs::path> resolve_absolute_path(fs::path const& path);

// For data roots and move targets: every link above the last component resolved; the
// last component itself may not be a link.
Result<fs::path> resolve_root_path(fs::path const& path);

// The three roots resolved, each a folder where it exists, apart from each other except
// that the build root may equal or lie inside the launcher root.
Result<Roots> validate_roots(Roots const& roots);

// True when the folder holds nothing but a regular `.relocation.lock`, folders whose
// names begin with `.relocation-staging` and the temporary of an unfinished marker
// (`.relocation-unfinished.*.tmp`), which an earlier or concurrent move leaves.
// The error is the system's text.
Result<bool> is_empty_move_target(fs::path const& folder);

// The same, with a failure worded "{folder}: {error}".
Result<bool> check_move_target_empty(fs::path const& folder);

// Checks a move target against the source roots and the location file, and answers the
// resolved target. The move's own target lock comes after this.
Result<fs::path> check_move_destination(fs::path const& target, Roots const& roots,
                                        fs::path const& location_file);

}  // namespace varneth::data_location
