// The `mods` command: the mod browser from the terminal. It searches a source, installs
// a project with what it needs (checksums checked), lists, updates, switches on and off
// and removes what the browser installed in an instance, the selected one unless
// `--instance` names another; a Minecraft: Java Edition instance takes content as it
// is, Varneth's data folder (and a Varneth instance) takes packs Varneth loads.
// Text on standard output, download progress on standard error when it is a terminal.
// Thread rule: the main thread.
#pragma once

#include "cli/command.hpp"
#include "cli/output.hpp"

namespace varneth::cli {

// Runs every `mods` subcommand.
RunResult run_mods_command(Command const& command, bool json);

}  // namespace varneth::cli
