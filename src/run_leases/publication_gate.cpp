/*
 * Hands out the file locks under `run-leases` in the launcher's home that keep publishing and
 * exclusive work apart. Publishers share both locks and can run side by side; an exclusive holder
 * of "publication" shuts them out. A lock that is already taken gives the busy text, any other
 * failure an access error.
 */
#include "run_leases/publication_gate.hpp"

#include <fmt/core.h>

#include "base/files.hpp"

namespace varneth::run_leases {

namespace {

std::string io_text(std::string_view error) {
    return fmt::format("Could not access the native build cache: {}", error);
}

Result<base::FileLock> lock_record(std::filesystem::path const& launcher_home, std::string_view name,
                                   base::LockMode mode) {
    auto folder = launcher_home / "run-leases";
    if (auto made = base::create_folders(folder); !made) {
        return fail(io_text(made.error()));
    }
    auto lock = base::FileLock::open_locked(folder / name, mode);
    if (!lock) {
        if (lock.error().kind == base::LockFailure::WouldBlock) {
            return fail(busy_text());
        }
        return fail(io_text(lock.error().text));
    }
    return std::move(*lock);
}

}  // namespace

std::string busy_text() {
    return "A native build or cache cleanup is running. Try again when it finishes.";
}

// Takes "gate" before "publication"; other code that needs both should keep that order. If the
// second lock fails, the first is dropped on return and no guard is made.
Result<PublicationGuard> acquire_publication_gate(std::filesystem::path const& launcher_home) {
    auto gate = TRY(lock_record(launcher_home, "gate", base::LockMode::Shared));
    auto publication = TRY(lock_record(launcher_home, "publication", base::LockMode::Shared));
    return PublicationGuard(std::move(gate), std::move(publication));
}

Result<base::FileLock> lock_publication_exclusive(std::filesystem::path const& launcher_home) {
    return lock_record(launcher_home, "publication", base::LockMode::Exclusive);
}

}  // namespace varneth::run_leases
