// The storage report: the inventory measured under the storage lock, its bytes per
// category, and optionally the clean-up of one category or of all, with what was kept
// and why. The window and the command line run the same operation.
// Thread rule: a worker thread or the command line's thread; the lock excludes other
// storage runs and native builds, in this process and others.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "content/native_mods/build_lock.hpp"
#include "runs/storage/walk.hpp"

namespace varneth::storage {

struct KeptEntry {
    std::string reason;
    std::uint64_t bytes = 0;
    // The entry that stayed, so a log can say which one it was.
    std::filesystem::path path{};
};

struct StorageRow {
    StorageCategory category;
    std::uint64_t bytes = 0;
    std::uint64_t freed_bytes = 0;
    std::uint64_t remaining_bytes = 0;
    std::vector<KeptEntry> kept;
};

struct StorageReport {
    std::vector<StorageRow> rows;  // always five, in category order
    std::uint64_t total_bytes = 0;
    std::uint64_t remaining_bytes = 0;
};

// Held from `open_storage_lock` until dropped.
struct StorageLock {
    std::filesystem::path path;  // the canonical launcher data folder
    native_mods::NativeBuildLock build_lock;
    StorageRoot root;
};

// What a run clears: nothing, one category, or all.
struct CleanupRequest {
    std::optional<StorageCategory> category{};
    bool all = false;
};

leases::StorageResult<StorageLock> open_storage_lock();

// Fails while a build tool holds `.cargo-lock` in the native target folders.
leases::StorageResult<void> check_build_tool_locks(std::filesystem::path const& native);

leases::StorageResult<StorageReport> storage_inventory(StorageLock const& lock, CleanupRequest request,
                                                           VersionQuestions const& versions = default_version_questions());

struct MeasuredClear {
    std::vector<StorageRow> rows;
    std::uint64_t total_bytes = 0;
    std::uint64_t remaining_bytes = 0;
    std::vector<Measurement> measurements;
};

leases::StorageResult<MeasuredClear> measure_and_clear(std::filesystem::path const& root_path,
                                                           std::vector<StorageItem> const& items,
                                                           CleanupRequest request);

// Five empty rows in category order.
std::vector<StorageRow> empty_rows();

// The report as JSON, keys in their fixed order.
nlohmann::ordered_json storage_report_json(StorageReport const& report);

}  // namespace varneth::storage
