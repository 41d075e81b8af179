/*
 * Tries a shared lock on the game folders present in a target under the launcher's home, and
 * passes a refusal on as a storage error or, through the second function, as the user's text.
 */
#include "game/leases/folder_check.hpp"

#include "base/files.hpp"
#include "services/data_location/paths.hpp"
#include "game/leases/launch_leases.hpp"
#include "game/leases/publication_gate.hpp"

namespace varneth::leases {

namespace fs = std::filesystem;

StorageResult<void> probe_game_folders(fs::path const& target) {
    // Resolved before the inside test, so a missing target fails even when it lies outside the
    // data folder.
    auto canonical = TRY(real_path(target));
    auto home = data_location::launcher_home();
    auto root = TRY(open_lease_registry(home));
    auto canonical_home = TRY(real_path(home));
    if (!lies_inside(canonical, canonical_home)) {
        return {};
    }
    // Existence is settled for the whole list before the first lock, so a folder that can't be
    // examined fails the check with no lock taken.
    std::vector<fs::path> present;
    for (auto relative : k_probed_game_folders) {
        auto folder = canonical / relative;
        std::error_code error;
        bool exists = fs::exists(folder, error);
        if (error) {
            return tl::unexpected(error_with_path(folder, NativeCacheError::io(error.message())));
        }
        if (exists) {
            present.push_back(folder);
        }
    }
    for (auto const& folder : present) {
        // Taken and let go at once: only an exclusive holder stops the check.
        TRY(lease_folder(root, folder));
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

}  // namespace varneth::leases
