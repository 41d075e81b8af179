// `mods add-github` and `mods update-github`: native mods taken straight from a
// repository on the code host into a Varneth home, each shown with the source to read
// and the warning that no registry reviewed it, and installed only with the permission
// to run native code.
// Thread rule: the main thread.
#pragma once

#include <filesystem>

#include "cli/command.hpp"
#include "cli/output.hpp"

namespace varneth::cli {

RunResult mods_add_github(Command const& command, std::filesystem::path const& home, bool java_target);
RunResult mods_update_github(Command const& command, std::filesystem::path const& home, bool java_target);

}  // namespace varneth::cli
