// The `screenshots` command: the pictures the game took in an instance, listed newest
// first, and one moved to the trash. The screenshot services do the work; `delete`
// prints its sentence with `--json` too.
// Thread rule: the main thread.
#pragma once

#include "cli/command.hpp"
#include "cli/output.hpp"

namespace varneth::cli {

RunResult run_screenshots_command(Command const& command, bool json);

}  // namespace varneth::cli
