/*
 * Turns an environment variable into a process-wide flag and unsets it, so child processes started
 * later do not inherit it.
 */
#include "backend/restart_marker.hpp"

#include <atomic>
#include <cstdlib>

namespace varneth::backend {

namespace {
std::atomic<bool> s_restarted{false};
}

void clear_restart_marker() {
    if (std::getenv("VARNETH_LAUNCHER_MIN_RESTARTED") != nullptr) {
        s_restarted.store(true);
        ::unsetenv("VARNETH_LAUNCHER_MIN_RESTARTED");
    }
}

bool was_restarted() {
    return s_restarted.load();
}

}  // namespace varneth::backend
