// The `rust` command: the launcher's own Rust toolchain that native mods compile with.
// `status` (also `rust` alone) tells whether it is installed and whether this computer
// can link the game; `install` downloads the pinned archives once, checked against
// their pins, printing the percentage on standard output; `remove` deletes the
// toolchain, its Cargo home and its temporary folder.
// Thread rule: the main thread.
#pragma once

#include "cli/command.hpp"
#include "cli/output.hpp"

namespace varneth::cli {

// Runs "rust status", "rust install" or "rust remove".
RunResult run_rust_command(Command const& command, bool json);

}  // namespace varneth::cli
