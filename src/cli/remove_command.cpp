// The `remove` command: deletes an installed version and moves the settings' version
// choice off it, through the same removal the window uses.
// Thread rule: the main thread only.
#include "cli/args.hpp"
#include "cli/runners.hpp"
#include "cli/command.hpp"
#include "cli/output.hpp"

#include <fmt/core.h>

#include <cstdio>

#include "game/install/version_pruning.hpp"

namespace varneth::cli {

RunResult run_remove(Command const& command, bool) {
    auto const& tag = command[remove_args::tag];
    TRY(install::remove_version_and_reselect(tag));
    // The line is the whole answer, so it stays text with `--json` too.
    fmt::print("Removed {}.\n", tag);
    std::fflush(stdout);
    return 0u;
}

}  // namespace varneth::cli
