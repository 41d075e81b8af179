// The `remove` command: deletes an installed version and moves the settings' version
// choice off it, through the same removal the window uses.
// Thread rule: the main thread only.
#pragma once

#include "cli/command.hpp"
#include "cli/output.hpp"

namespace varneth::cli {

// `remove TAG`: "Removed {tag}." with the tag as typed; the same line with `--json`.
RunResult run_remove(Command const& command, bool json);

}  // namespace varneth::cli
