// The seam through which removals of versions and instances start a storage clean-up
// in the background without depending on the clean-up itself: start-up installs the
// starter, the removals call `start_storage_cleanup`.
// Thread rule: any thread.
#pragma once

namespace varneth::leases {

using CleanupStarter = void (*)();

void set_storage_cleanup_starter(CleanupStarter starter);

// Runs the installed starter; nothing when none is installed (tests, tools).
void start_storage_cleanup();

}  // namespace varneth::leases
