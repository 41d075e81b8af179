// The guarded removal of one storage item of the data folder, with the run records it
// needs prepared: the lease registry of the data folder in its canonical form, and the
// record of the folder the item was found in held shared meanwhile, so that folder
// can't be removed from under the item while it goes.
// Thread rule: any thread; nothing waits.
#pragma once

#include <filesystem>
#include <optional>

#include "game/leases/storage_error.hpp"
#include "mod_package/holder/run_root.hpp"

namespace varneth::leases {

// Removes the item through the registry `root` (of the canonical data folder): its
// folder's record and the registry's publication taken exclusively, then the removal
// verdict asked, nothing removed unless it allows. `links_tolerated` lets links lie
// inside the item (they go with it, never followed).
StorageResult<void> guarded_item_operation(mod_package::holder::RunRoot const& root, std::filesystem::path const& item,
                                           bool links_tolerated);

// `guarded_item_operation` on an item of the data folder. When `held` names a folder
// (links followed), its record is held shared until the removal returns; anything else
// there is passed over. The data folder must be a folder, not a link; an item named
// through a linked folder above it is rebased onto its canonical form first.
StorageResult<void> guarded_data_folder_action(std::filesystem::path const& item, bool links_tolerated,
                                               std::optional<std::filesystem::path> const& held);

}  // namespace varneth::leases
