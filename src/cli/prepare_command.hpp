// `prepare`: readies one installed version's prepared resources from the player's own
// Minecraft files (or Mojang's download), copies the game's sounds into it and checks
// that the version is prepared at the end. Progress of the preparation goes to
// standard error, the sound copy's lines to standard output; a version's own program
// runs in the foreground of the terminal.
// Thread rule: the main thread.
#pragma once

#include "cli/command.hpp"
#include "cli/output.hpp"

namespace varneth::cli {

RunResult run_prepare(Command const& command, bool json);

}  // namespace varneth::cli
