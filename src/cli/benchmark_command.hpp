// The `benchmark` command: measures the launcher's window starts and writes a
// benchmark report; prints its path (`report` in JSON).
// Thread rule: the main thread only.
#pragma once

#include "cli/command.hpp"
#include "cli/output.hpp"

namespace varneth::cli {

RunResult run_benchmark_command(Command const& command, bool json);

}  // namespace varneth::cli
