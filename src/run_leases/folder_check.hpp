// The check that a folder the launcher has just made may be published: creating or
// copying an instance, an install, a build. The folder is made canonical first, so a
// folder reached through a link is judged where it really lies.
// Thread rule: any thread.
#pragma once

#include <filesystem>

#include "base/result.hpp"

namespace varneth::run_leases {

// Passes when the folder can be made canonical. Failure: "{folder}: {error}".
// FIXME: inside the launcher's data folder, the run-lease records of the folder's
// runtime sub-folders are to be opened as well; that comes with the run-lease registry.
Result<void> storage_roots_report(std::filesystem::path const& folder);

}  // namespace varneth::run_leases
