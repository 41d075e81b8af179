// The `packs` command: an instance's resource and shader packs (list, add, on, off,
// remove). The pack services do the work; the runner finds the instance and the pack,
// calls them and prints. `on`, `off` and `remove` print their sentence with `--json` too.
// Thread rule: the main thread.
#pragma once

#include "cli/command.hpp"
#include "cli/output.hpp"

namespace varneth::cli {

RunResult run_packs_command(Command const& command, bool json);

}  // namespace varneth::cli
