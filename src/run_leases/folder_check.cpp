#include "run_leases/folder_check.hpp"

#include "base/files.hpp"

namespace varneth::run_leases {

Result<void> storage_roots_report(std::filesystem::path const& folder) {
    auto canonical = base::canonical_path(folder);
    if (!canonical) {
        return fail(base::path_error(folder, canonical.error()));
    }
    return {};
}

}  // namespace varneth::run_leases
