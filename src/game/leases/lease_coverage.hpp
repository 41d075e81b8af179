// How far the run leases can be trusted for a path of the launcher data folder. Game
// and server programs that carry the runtime holder register a lease for every folder
// they use; older programs register nothing, so a folder they could use must be kept.
// Nothing on disk is changed here, and nothing is cached between calls but what the
// caller keeps in a `ProgramMarks` of its own.
// Thread rule: any thread.
#pragma once

#include <filesystem>
#include <map>

#include "game/leases/storage_error.hpp"

namespace varneth::leases {

enum class LeaseCoverage {
    Unknown,        // missing, outside the data folder, or some program that could use it is older
    LegacyProgram,  // inside one version or server build whose own program is older
    Covered,        // every program that could use it registers leases
    NativeTarget,   // inside the native build outputs, `native/target`
};

// What programs were found to carry the marker, by canonical path, for one pass over
// many paths (a storage report asks about the same few programs for every item, and
// each is read whole). Keep one only while the programs cannot change meanwhile.
struct ProgramMarks {
    std::map<std::filesystem::path, bool> known;
};

// Fails only for a step that failed for another reason than a missing file.
StorageResult<LeaseCoverage> lease_coverage(std::filesystem::path const& path, ProgramMarks* marks = nullptr);

// True when `path` itself is a regular file (a link to one is not) whose canonical form
// lies inside `root` and whose bytes hold the runtime holder's marker; a missing path
// holds none. A program reached through a link could be swapped for an older one at
// any time, so it never vouches for the leases.
StorageResult<bool> holds_runtime_marker(std::filesystem::path const& path, std::filesystem::path const& root,
                                         ProgramMarks* marks = nullptr);

}  // namespace varneth::leases
