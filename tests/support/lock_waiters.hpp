// How many flock(2) waiters the kernel lists for a file in /proc/locks. Tests that
// prove "the second one waited" release their lock only once the waiters are seen
// blocked, instead of guessing with a sleep.
#pragma once

#include <filesystem>
#include <functional>

#include "base/process.hpp"

namespace varneth::testing {

int lock_waiters(std::filesystem::path const& file);

// Waits until a waiter for `file` is listed (true), or until `child` ends first
// (false: it never waited), so that a test never hangs on a child that is gone.
bool child_waits_for(std::filesystem::path const& file, base::Child& child);

// Stops `child` (SIGSTOP) and asks `caught`; lets it run a moment more and asks again
// until `caught` holds, leaving it stopped (true), or until it ends first (false).
bool stop_when(base::Child& child, std::function<bool()> const& caught);

}  // namespace varneth::testing
