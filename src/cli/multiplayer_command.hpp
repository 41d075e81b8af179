// The `multiplayer` command: the servers of an instance's Multiplayer list
// (`servers.dat`): list, add, remove. The server-list services do the work; the runner
// finds the instance, calls them and prints. `add` and `remove` print their sentence
// with `--json` too.
// Thread rule: the main thread.
#pragma once

#include "cli/command.hpp"
#include "cli/output.hpp"

namespace varneth::cli {

RunResult run_multiplayer_command(Command const& command, bool json);

}  // namespace varneth::cli
