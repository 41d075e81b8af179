/*
 * Uses an eventfd as a one-way flag: setting it makes the descriptor readable, and waiting is a
 * poll on it.
 */
#include "base/stop_switch.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace varneth::base {

// Non-blocking, so the write in set() can't stall a signal handler.
StopSwitch::StopSwitch() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void StopSwitch::set() const noexcept {
    std::uint64_t one = 1;
    // The counter only grows; it is never read, so it stays ready.
    [[maybe_unused]] auto written = ::write(m_fd.get(), &one, sizeof one);
}

bool StopSwitch::is_set() const { return wait_for(std::chrono::milliseconds(0)); }

bool StopSwitch::wait_for(std::chrono::milliseconds limit) const {
    auto const deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{.fd = m_fd.get(), .events = POLLIN, .revents = 0};
        // Waits in slices of at most a second, which also keeps the value within int: 2500 ms
        // becomes about 1000, 1000 and 500.
        int got = ::poll(&ready, 1, static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 1000)));
        if (got > 0) {
            return true;
        }
        // An interrupted poll or a finished slice goes round again with the time left recomputed.
        if ((got < 0 && errno != EINTR) || left.count() <= 0) {
            return false;
        }
    }
}

}  // namespace varneth::base
