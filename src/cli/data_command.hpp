// The `data` command (opt-in data collection: status, allow, deny, show, delete, send,
// bug, benchmark) and `bug-report` (a bug report written to a file, nothing sent).
// Thread rule: the main thread only.
#pragma once

#include "cli/command.hpp"
#include "cli/output.hpp"

namespace varneth::cli {

RunResult run_data_command(Command const& command, bool json);
RunResult run_bug_report(Command const& command, bool json);

}  // namespace varneth::cli
