// How many flock(2) waiters the kernel lists for a file in /proc/locks. Tests that
// prove "the second one waited" release their lock only once the waiters are seen
// blocked, instead of guessing with a sleep.
#pragma once

#include <filesystem>

namespace varneth::testing {

int lock_waiters(std::filesystem::path const& file);

}  // namespace varneth::testing
