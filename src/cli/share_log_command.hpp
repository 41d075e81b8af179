// `share-log` (an instance's latest.log uploaded to the paste service with the player's
// names and the home folder hidden) and `unshare-log` (that paste deleted again).
// Thread rule: the main thread only.
#pragma once

#include "cli/command.hpp"
#include "cli/output.hpp"

namespace varneth::cli {

RunResult run_share_log(Command const& command, bool json);
RunResult run_unshare_log(Command const& command, bool json);

}  // namespace varneth::cli
