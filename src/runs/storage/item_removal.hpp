// Removing one storage item and reading its last use. An item is removed only through
// its root's handle, one component at a time without following a link, after the
// checks that keep what a game, an instance or a native build still needs: a version an
// instance plays, storage an older game could use without leases, native build outputs.
// Thread rule: the caller's thread, while it holds the storage lock.
#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "runs/storage/walk.hpp"

namespace varneth::storage {

// Removed (also when there was nothing to remove), or the refusal. `Busy`,
// `LeaseUnknown`, `OutputsUnproven` and `VersionInUse` mean the item is kept.
leases::StorageResult<void> remove_storage_item(StorageItem const& item);

// True for the refusals that keep an item rather than fail a clean-up.
bool is_kept_reason(leases::NativeCacheError const& error);

// Measures again every item that is, holds or lies in item `index`.
leases::StorageResult<void> remeasure_overlapping(std::vector<StorageItem> const& items,
                                                      std::vector<Measurement>& measurements, std::size_t index);

// The modification time of the item's `.last-used` mark, created now when missing;
// nothing for an item without root handle or that is gone.
leases::StorageResult<std::optional<std::chrono::system_clock::time_point>> last_used_time(
    StorageItem const& item);

}  // namespace varneth::storage
