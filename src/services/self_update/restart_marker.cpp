#include "services/self_update/restart_marker.hpp"

#include <atomic>
#include <cstdlib>

namespace varneth::self_update {

namespace {
std::atomic<bool> s_restarted{false};
}

void clear_restart_marker() {
    if (std::getenv(k_restart_marker_variable) != nullptr) {
        s_restarted.store(true);
        ::unsetenv(k_restart_marker_variable);
    }
}

bool was_restarted() {
    return s_restarted.load();
}

}  // namespace varneth::self_update
