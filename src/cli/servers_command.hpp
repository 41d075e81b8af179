// The `servers` command: the dedicated servers the launcher hosts (the same as the
// window's Servers page). It lists them with their state, creates one, sets the shared
// server programs up, runs any command of the server program on one in the foreground,
// and takes one off the list.
// Thread rule: the main thread only.
#pragma once

#include "cli/command.hpp"
#include "cli/output.hpp"

namespace varneth::cli {

RunResult run_servers(Command const& command, bool json);

}  // namespace varneth::cli
