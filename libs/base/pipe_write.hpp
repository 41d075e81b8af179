// Writing to a child's standard input without the launcher's life at stake.
// Thread rule: any thread; the signal mask of the calling thread is restored.
#pragma once

#include <string_view>

#include "base/result.hpp"

namespace varneth::base {

// Writes every byte to a pipe. SIGPIPE is held back on the calling thread meanwhile,
// so a program that exits without reading ends the write with EPIPE instead of ending
// the launcher. "{system error}" on failure.
Result<void> write_to_pipe(int fd, std::string_view bytes);

}  // namespace varneth::base
