// The `versions` and `install` commands: the release list of Varneth's repository (or
// the versions installed here), and installing one release by tag or "latest". They
// choose what to call and print it; the releases service does the fetching, checking
// and unpacking.
// Thread rule: the main thread only.
#pragma once

#include "cli/command.hpp"
#include "cli/output.hpp"

namespace varneth::cli {

// `versions [--installed]`.
RunResult run_versions(Command const& command, bool json);

// `install TAG`.
RunResult run_install(Command const& command, bool json);

}  // namespace varneth::cli
