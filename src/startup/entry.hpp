// The process entry. One executable plays several roles: the compiler wrapper of
// native-mod builds, the data-move child, the update installer, the command line (with
// the MCP server as one of its commands) and the window. The entry decides which, in a
// fixed order, before anything else is loaded, and turns each role's answer into the
// exit status; the steps after a role that ends the process never run.
// Thread rule: the main thread, once.
#pragma once

#include <chrono>

namespace varneth::startup {

int run_entry(int argc, char const* const* argv);

// The monotonic clock reading taken right after the data roots were opened; the same
// reading on every call. The window's first-frame time is measured from it.
std::chrono::steady_clock::time_point process_start_instant();

}  // namespace varneth::startup
