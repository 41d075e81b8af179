// Taking what a non-blocking pipe has ready, for callers that poll a child's output
// while it runs (one call reads at most once and never waits), and reading a blocking
// stream line by line to its end, for threads that relay a child's output.
// Thread rule: any thread; the caller owns the descriptor and the buffer.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace varneth::base {

// Appends what the pipe has ready (at most 16 KiB) to `buffer`. True when the pipe has
// ended (the writer closed it), false otherwise, also when nothing was ready.
// "{system error}" for a failed read; an interrupted read is tried again.
Result<bool> read_available(int fd, std::string& buffer);

// Calls `line` with every line of the stream (without its line feed), through a buffer
// of 8192 bytes, until the stream ends; a last line without a line feed is passed too.
// Stops at the first failure of `line`, or of a read ("{system error}"). An interrupted
// read is tried again. Only one line is ever held whole, so a long stream costs no more.
Result<void> read_lines(int fd, std::function<Result<void>(std::string_view line)> const& line);

// As `read_lines`, for a relay that has nothing to do with a failed read: it stops there.
void read_lines_to_end(int fd, std::function<void(std::string_view line)> const& line);

}  // namespace varneth::base
