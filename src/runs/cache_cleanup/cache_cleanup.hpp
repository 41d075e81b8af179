// The cache clean-up: stale caches go once unused for seven days, and spare ones go,
// least recently used first, while everything together is over the cache limit, until
// it is back under 90 % of it. Nothing is removed that a running program could use, a
// build tool holds, or whose last use is unknown; what was kept is reported with why.
// Thread rule: a run holds the storage lock on its caller's thread; the background
// runs each take a thread of their own.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "runs/storage/storage_report.hpp"

namespace varneth::cache_cleanup {

enum class CandidateKind { Keep, Stale, Spare };

struct CacheCandidate {
    std::optional<std::chrono::system_clock::time_point> last_use;
    std::uint64_t size = 0;
    bool removable = false;
    CandidateKind kind = CandidateKind::Keep;
};

inline constexpr std::chrono::seconds k_stale_age{604'800};

// The positions of the candidates to remove: the seven-day pass, then, with a limit
// other than 0 GiB, spare ones oldest first while the total is over 90 % of it.
std::vector<std::size_t> select_cache_removals(std::vector<CacheCandidate> const& candidates,
                                               std::uint64_t limit_gib, std::chrono::system_clock::time_point now);

// What protects native build sources, tools and prebuilt games from removal.
struct ProtectedRevisions {
    std::vector<std::string> keys;
    bool native_mods_present = false;
    bool uncertain = false;
};

// Adds the game revisions that the home's native mods (archives and folders) build
// against; a package that fails its check makes the revisions uncertain.
void protect_home_packages(std::filesystem::path const& home, ProtectedRevisions& out);

// The kind of one item; nothing when it is no cache candidate at all.
std::optional<CandidateKind> classify_cache_entry(storage::StorageItem const& item,
                                                  ProtectedRevisions const& revisions, bool native_mods_allowed);

// One clean-up run on a held storage lock.
leases::StorageResult<storage::StorageReport> prune_caches(
    storage::StorageLock const& lock, std::chrono::system_clock::time_point now);

// After a native build, with the build lock it holds: marks the pinned toolchain's
// folders as used, then runs the clean-up.
leases::StorageResult<storage::StorageReport> mark_toolchain_used_and_prune(
    native_mods::NativeBuildLock const& build_lock);

// What every build runner does once a build ends, still holding its lock: the run of
// `mark_toolchain_used_and_prune`, its summary appended to the build log and each
// entry it kept as a build warning ("{why} ({bytes} bytes)"); a failed run is a build
// warning too, never the build's failure.
void prune_native_targets_after_build(native_mods::NativeBuildLock const& build_lock);

// "Freed {size} of old caches", when the run freed anything.
std::optional<std::string> cleanup_summary_text(storage::StorageReport const& report);

// The background bodies: lock and prune, unasked, so nothing shows what they freed; a
// failure is one line on standard error. `cleanup_after_delay` waits 60 seconds first
// (or until stopped).
void cleanup_now();
void cleanup_after_delay(std::stop_token stop);

// Starts `cleanup_now` on a thread of its own; a thread that cannot be started ends
// the process with "failed to spawn thread".
void start_cleanup_thread();
// Waits for every thread `start_cleanup_thread` started. The command line calls it
// before it returns, so no clean-up is cut off or outlives `main`.
void wait_for_cleanup_threads();

}  // namespace varneth::cache_cleanup
