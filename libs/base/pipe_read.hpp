// Taking what a non-blocking pipe has ready, for callers that poll a child's output
// while it runs. One call reads at most once and never waits.
// Thread rule: any thread; the caller owns the descriptor and the buffer.
#pragma once

#include <string>

#include "base/result.hpp"

namespace varneth::base {

// Appends what the pipe has ready (at most 16 KiB) to `buffer`. True when the pipe has
// ended (the writer closed it), false otherwise, also when nothing was ready.
// "{system error}" for a failed read; an interrupted read is tried again.
Result<bool> read_available(int fd, std::string& buffer);

}  // namespace varneth::base
