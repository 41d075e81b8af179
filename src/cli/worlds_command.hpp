// The `worlds` command: an instance's single-player worlds (list, backup, copy, delete)
// and one world's data packs (list, add, remove). The world services do the work; the
// runner finds the instance and the world, calls them and prints. `delete` and the
// data-pack changes print their sentence with `--json` too.
// Thread rule: the main thread.
#pragma once

#include "cli/command.hpp"
#include "cli/output.hpp"

namespace varneth::cli {

RunResult run_worlds_command(Command const& command, bool json);

}  // namespace varneth::cli
