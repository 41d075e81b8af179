// The `modpack` command: the packs imported from Minecraft: Java Edition modpacks (in
// `ports`) and the packs installed from Varneth's registry (in `varneth-packs`), each
// played as a profile of its own, and removing an imported pack. Importing and porting
// a Java pack come with pack porting, which this build doesn't have yet.
// Thread rule: the main thread.
#pragma once

#include "cli/command.hpp"
#include "cli/output.hpp"

namespace varneth::cli {

// Runs every `modpack` subcommand.
RunResult run_modpack_command(Command const& command, bool json);

}  // namespace varneth::cli
