#include "game/leases/guarded_action.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "base/files.hpp"
#include "game/leases/safe_removal.hpp"
#include "mod_package/holder/guarded_removal.hpp"
#include "services/data_location/paths.hpp"

namespace varneth::leases {

namespace fs = std::filesystem;
namespace holder = mod_package::holder;

namespace {

NativeCacheError io_at(fs::path const& path, int error_number) {
    return error_with_path(path, NativeCacheError::io(base::system_error_text(error_number)));
}

// The record of the folder an item was found in, held shared; none when `held` is not
// a folder.
StorageResult<std::optional<holder::PathRecord>> hold_folder_record(fs::path const& held) {
    struct stat info;
    if (::stat(held.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return std::nullopt;
    }
    base::UniqueFd folder(::open(held.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
        return tl::unexpected(io_at(held, errno));
    }
    auto root = holder::open_run_root(data_location::launcher_home());
    if (!root) {
        return tl::unexpected(from_record_error(root.error()));
    }
    auto record = holder::open_path_record(*root, folder.get(), base::LockMode::Shared);
    if (!record) {
        return tl::unexpected(from_record_error(record.error()));
    }
    return std::optional<holder::PathRecord>(std::move(*record));
}

}  // namespace

StorageResult<void> guarded_item_operation(holder::RunRoot const& root, fs::path const& item, bool links_tolerated) {
    std::optional<NativeCacheError> refusal;
    auto check = [&](int dir, bool is_folder) -> Result<void> {
        auto verdict = leased_removal_verdict({.path = item, .allow_links_inside = links_tolerated}, dir, is_folder);
        if (!verdict) {
            refusal = verdict.error();
            return tl::unexpected(native_cache_error_text(verdict.error()));
        }
        return {};
    };
    auto removed = holder::remove_guarded(root, item, check);
    if (removed) {
        return {};
    }
    if (refusal) {
        return tl::unexpected(*refusal);
    }
    if (removed.error().record) {
        return tl::unexpected(from_record_error(*removed.error().record));
    }
    return tl::unexpected(NativeCacheError::io(removed.error().refusal));
}

StorageResult<void> guarded_data_folder_action(fs::path const& item, bool links_tolerated,
                                               std::optional<fs::path> const& held) {
    // Declared first, so it is let go only after the removal has returned.
    std::optional<holder::PathRecord> held_record;
    if (held) {
        held_record = TRY(hold_folder_record(*held));
    }
    auto home = data_location::launcher_home();
    auto found = holder::entry_metadata_no_follow(home, holder::EntryWanted::Folder);
    if (!found) {
        return tl::unexpected(error_with_path(home, from_record_error(found.error())));
    }
    if (!*found) {
        return tl::unexpected(io_at(home, ENOENT));
    }
    auto canonical = TRY(real_path(home));
    // The guarded removal walks to the item without following a link, so an item named
    // through a linked folder above the data folder is named from the canonical one.
    auto target = item;
    if (home != canonical && lies_inside(item, home)) {
        target = canonical / item.lexically_relative(home);
    }
    auto root = holder::open_run_root(canonical);
    if (!root) {
        return tl::unexpected(from_record_error(root.error()));
    }
    return guarded_item_operation(*root, target, links_tolerated);
}

}  // namespace varneth::leases
