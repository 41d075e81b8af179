/*
 * Keeps one process-wide function pointer in an atomic, so installing a starter and calling it may
 * happen on different threads.
 */
#include "game/leases/cleanup_hook.hpp"

#include <atomic>

namespace varneth::leases {

namespace {
std::atomic<CleanupStarter> s_starter{nullptr};
}

void set_storage_cleanup_starter(CleanupStarter starter) { s_starter.store(starter); }

void start_storage_cleanup() {
    if (auto starter = s_starter.load()) {
        starter();
    }
}

}  // namespace varneth::leases
