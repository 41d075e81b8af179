/*
 * Moves the restart marker from the environment into a process-wide flag, so `was_restarted` can
 * still answer once the variable is gone.
 */
#include "game/self_update/restart_marker.hpp"

#include <atomic>
#include <cstdlib>

#include "base/env.hpp"

namespace varneth::self_update {

namespace {
std::atomic<bool> s_restarted{false};
}

void clear_restart_marker() {
    if (base::env_raw(k_restart_marker_variable)) {
        s_restarted.store(true);
        base::unset_env(k_restart_marker_variable);
    }
}

bool was_restarted() {
    return s_restarted.load();
}

}  // namespace varneth::self_update
