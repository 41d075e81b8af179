// The publication gate of the launcher's data folder: work that puts new folders into
// it (installing a version, importing a build, a native build) holds the gate shared
// while it runs; removals and clean-ups take it exclusively. Either side is refused at
// once while the other holds it, so a clean-up never deletes a folder that is being
// published, and an install never publishes into a folder that is being removed.
//
// Guarantees: nothing waits. The records live in `run-leases` of the data folder
// (made when missing); the gate file is `publication`, and every open of the records
// also holds their `gate` file shared, which a whole-registry operation takes
// exclusively. The lock is released when the guard is dropped.
// Thread rule: one owner thread per guard; guards are independent of each other.
#pragma once

#include <filesystem>

#include "base/result.hpp"
#include "mod_package/holder/run_root.hpp"
#include "game/leases/storage_error.hpp"

namespace varneth::leases {

// The held lock on `publication`, with its open run records.
class PublicationGuard {
public:
    explicit PublicationGuard(mod_package::holder::Publication publication) : m_publication(std::move(publication)) {}

private:
    mod_package::holder::Publication m_publication;
};

// "A native build or cache cleanup is running. Try again when it finishes."
std::string busy_text();

// Opens the run records of the data folder `launcher_home` (creating them when
// missing); an unsupported file system names that folder.
StorageResult<mod_package::holder::RunRoot> open_lease_registry(std::filesystem::path const& launcher_home);

// Takes the gate of the data folder `launcher_home` shared. Failures: `busy_text` when
// a removal or clean-up holds it, and the other texts of `native_cache_error_text`.
Result<PublicationGuard> acquire_publication_gate(std::filesystem::path const& launcher_home);

// The exclusive side, for removals and clean-ups (and tests): the same failures.
Result<PublicationGuard> lock_publication_exclusive(std::filesystem::path const& launcher_home);

}  // namespace varneth::leases
