// The `update` command: looks for a Varneth release newer than every installed version
// and a launcher release newer than this launcher, and installs them, or with
// `--check` only reports them. The update check, the install and the launcher's
// download and replacement are the releases service's; this runner chooses what to
// call and prints it.
// Thread rule: the main thread only.
#pragma once

#include "cli/command.hpp"
#include "cli/output.hpp"

namespace varneth::cli {

// `update [--check]`.
RunResult run_update(Command const& command, bool json);

}  // namespace varneth::cli
