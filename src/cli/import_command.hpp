// The `instance import` subcommand: a file taken as dropping it on the window takes it,
// routed by what it is. The file is classified and the instance it goes into found
// before anything is written; a data pack is refused without a change, since it
// belongs in a world.
// Thread rule: the main thread.
#pragma once

#include "cli/command.hpp"
#include "cli/output.hpp"

namespace varneth::cli {

RunResult run_import(Command const& command, bool json);

}  // namespace varneth::cli
