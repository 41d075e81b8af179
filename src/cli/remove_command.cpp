#include "cli/remove_command.hpp"

#include <fmt/core.h>

#include <cstdio>

#include "game/install/version_pruning.hpp"

namespace varneth::cli {

RunResult run_remove(Command const& command, bool) {
    auto const& tag = command.required_text("tag");
    TRY(install::remove_version_and_reselect(tag));
    // The line is the whole answer, so it stays text with `--json` too.
    fmt::print("Removed {}.\n", tag);
    std::fflush(stdout);
    return 0u;
}

}  // namespace varneth::cli
