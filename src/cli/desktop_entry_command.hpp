// The `desktop-entry` command: puts the launcher into the desktop's applications menu,
// or takes it out with `--remove`, and remembers the choice in the `desktop_entry`
// setting. It prints one English sentence; `--json` does not change it.
// Thread rule: the main thread only.
#pragma once

#include "cli/command.hpp"
#include "cli/output.hpp"

namespace varneth::cli {

// `desktop-entry [--remove]`. The setting is saved first and stays saved when writing
// or removing the files fails afterwards.
RunResult run_desktop_entry(Command const& command, bool json);

}  // namespace varneth::cli
