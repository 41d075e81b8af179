/*
 * Opens the run records and locks their publication file, turning failures of the record layer
 * into this module's errors and texts. Both public lock functions share one path and differ only
 * in the lock mode. The registry is opened first because the publication is opened on it, and the
 * resulting lock moves into the returned guard.
 */
#include "game/leases/publication_gate.hpp"

namespace varneth::leases {

namespace {

Result<PublicationGuard> lock_publication(std::filesystem::path const& launcher_home, base::LockMode mode) {
    auto root = open_lease_registry(launcher_home);
    if (!root) {
        return fail(native_cache_error_text(root.error()));
    }
    auto publication = mod_package::holder::open_publication(*root, mode);
    if (!publication) {
        // The publication file's own failure names no folder.
        return fail(native_cache_error_text(from_record_error(publication.error())));
    }
    return PublicationGuard(std::move(*publication));
}

}  // namespace

std::string busy_text() {
    return native_cache_error_text(NativeCacheError::busy());
}

StorageResult<mod_package::holder::RunRoot> open_lease_registry(std::filesystem::path const& launcher_home) {
    auto root = mod_package::holder::open_run_root(launcher_home);
    if (!root) {
        auto error = from_record_error(root.error());
        // The record error is converted without being given the folder, so the path is filled in
        // here, where it is known.
        if (error.kind == NativeCacheError::Kind::UnsupportedFileSystem) {
            error.path = launcher_home;
        }
        return tl::unexpected(std::move(error));
    }
    return std::move(*root);
}

Result<PublicationGuard> acquire_publication_gate(std::filesystem::path const& launcher_home) {
    return lock_publication(launcher_home, base::LockMode::Shared);
}

Result<PublicationGuard> lock_publication_exclusive(std::filesystem::path const& launcher_home) {
    return lock_publication(launcher_home, base::LockMode::Exclusive);
}

}  // namespace varneth::leases
