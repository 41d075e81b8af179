// How far the run leases can be trusted for a path of the launcher data folder. Game
// and server programs that carry the runtime holder register a lease for every folder
// they use; older programs register nothing, so a folder they could use must be kept.
// Nothing on disk is changed here, and nothing is cached between calls.
// Thread rule: any thread.
#pragma once

#include <filesystem>

#include "game/leases/storage_error.hpp"

namespace varneth::leases {

enum class LeaseCoverage {
    Unknown,        // missing, outside the data folder, or some program that could use it is older
    LegacyProgram,  // inside one version or server build whose own program is older
    Covered,        // every program that could use it registers leases
    NativeTarget,   // inside the native build outputs, `native/target`
};

// Fails only for a step that failed for another reason than a missing file.
StorageResult<LeaseCoverage> lease_coverage(std::filesystem::path const& path);

// True when `program` is a regular file inside the canonical data folder `home` whose
// bytes hold the runtime holder's marker; a missing program does not carry it.
StorageResult<bool> carries_runtime_holder(std::filesystem::path const& program,
                                                       std::filesystem::path const& home);

}  // namespace varneth::leases
