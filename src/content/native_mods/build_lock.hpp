// The native build lock: `.build.lock` in the data folder's `native` folder, held
// exclusively by a native build and by every storage run, so the two never overlap in
// this process or in another. Taken without waiting.
// Thread rule: any thread; a lock has one owner.
#pragma once

#include <filesystem>

#include "base/files.hpp"
#include "game/leases/storage_error.hpp"

namespace varneth::native_mods {

struct NativeBuildLock {
    base::UniqueFd file;  // none on a read-only disk, where nothing can build
    std::filesystem::path native;  // the folder it guards
};

// `Busy` while another build or clean-up holds it; the `native` folder is checked
// without following a link and created when missing.
leases::StorageResult<NativeBuildLock> lock_native_build(std::filesystem::path const& launcher_home);

// A second handle of a held lock (the same lock, not a new one), so the storage run
// can hold the lock a build passes in.
leases::StorageResult<NativeBuildLock> duplicate_build_lock(NativeBuildLock const& lock);

}  // namespace varneth::native_mods
