// The `modpack` command: the packs imported from Minecraft: Java Edition modpacks (in
// `ports`) and the packs installed from Varneth's registry (in `varneth-packs`), each
// played as a profile of its own, importing a Java pack into a port folder, porting
// what this computer can, and removing an imported pack.
// Thread rule: the main thread.
#pragma once

#include "cli/command.hpp"
#include "cli/output.hpp"

namespace varneth::cli {

// Runs every `modpack` subcommand.
RunResult run_modpack_command(Command const& command, bool json);

}  // namespace varneth::cli
