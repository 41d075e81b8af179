/*
 * Checks a game folder by opening, in shared mode, the record of each probed sub-folder that
 * exists in it. A folder outside the launcher's home passes without any record being opened.
 * `storage_roots_report` runs the check and turns its typed error into text.
 */
#include "run_leases/folder_check.hpp"

#include "base/files.hpp"
#include "data_location/paths.hpp"
#include "run_leases/publication_gate.hpp"

namespace varneth::run_leases {

namespace fs = std::filesystem;

namespace {

// Compares whole path components, so /data/home-old is not inside /data/home, while a folder
// counts as inside itself. Both paths must be canonical, or a link or ".." would give a wrong
// answer.
bool inside(fs::path const& path, fs::path const& folder) {
    auto [end, _] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end();
}

NativeCacheError io_error(fs::path const& path, int error_number) {
    return error_with_path(path, NativeCacheError::io(base::system_error_text(error_number)));
}

}  // namespace

StorageResult<void> probe_game_folders(fs::path const& target) {
    auto canonical = base::canonical_path(target);
    if (!canonical) {
        return tl::unexpected(io_error(target, canonical.error()));
    }
    auto home = data_location::launcher_home();
    // Opened before the inside test, so a registry failure is reported for folders outside the
    // home too.
    auto root = TRY(open_lease_registry(home));
    auto canonical_home = base::canonical_path(home);
    if (!canonical_home) {
        return tl::unexpected(io_error(home, canonical_home.error()));
    }
    if (!inside(*canonical, *canonical_home)) {
        return {};
    }
    std::vector<fs::path> present;
    for (auto relative : k_probed_game_folders) {
        auto folder = *canonical / relative;
        std::error_code error;
        // A missing folder gives false without an error and is skipped; an error means its state
        // could not be found out.
        bool exists = fs::exists(folder, error);
        if (error) {
            return tl::unexpected(error_with_path(folder, NativeCacheError::io(error.message())));
        }
        if (exists) {
            present.push_back(folder);
        }
    }
    for (auto const& folder : present) {
        auto handle = mod_package::open_dir_handle(folder);
        if (!handle) {
            return tl::unexpected(error_with_path(folder, from_record_error(handle.error())));
        }
        auto record = mod_package::open_path_record(root, handle->get(), base::LockMode::Shared);
        if (!record) {
            return tl::unexpected(error_with_path(folder, from_record_error(record.error())));
        }
    }
    return {};
}

Result<void> storage_roots_report(fs::path const& folder) {
    auto probed = probe_game_folders(folder);
    if (!probed) {
        return fail(native_cache_error_text(probed.error()));
    }
    return {};
}

}  // namespace varneth::run_leases
