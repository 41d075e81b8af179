// Shell completion scripts written from the command tree: commands, their options and
// the possible values of closed lists, with file names offered for paths. Hidden
// commands and options are left out. The scripts know the tree only as it was when
// they were written, so `completions` writes them anew from the running launcher.
// Thread rule: pure functions of the tree.
#pragma once

#include <string>

#include "cli/grammar.hpp"
#include "cli/values.hpp"

namespace varneth::cli {

std::string completion_script(CommandSpec const& root, Shell shell);

}  // namespace varneth::cli
