// The runners of `mcp` and `agent-config`, which the command tree names: declared apart
// from the server's own headers so that the tree takes in nothing of the server.
// Thread rule: the main thread, one command per process.
#pragma once

#include "cli/runner.hpp"

namespace varneth::cli {

RunResult run_mcp(Command const& command, bool json);
RunResult run_agent_config(Command const& command, bool json);

}  // namespace varneth::cli
