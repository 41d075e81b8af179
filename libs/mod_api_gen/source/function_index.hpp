// Building the function index of a staged game source: every function of the game
// crate, and every function another crate marks `#[varneth_mod_api_macros::replaceable]`,
// either listed with its place and digests or refused with why; every crate folder of
// the workspace listed with its library name and the digests of the module files read.
// After the replace pass, the functions the game build gave no slot are settled into
// the refused part.
// Thread rule: plain functions; files are read on the caller's thread.
#pragma once

#include <filesystem>
#include <set>
#include <string>

#include "base/result.hpp"
#include "mod_api_gen/source/function_lists.hpp"

namespace varneth::mod_api_gen {

// `loop_functions`: the path texts of the published loops' functions; their generics are
// no reason to refuse them. The first failure ends the run and nothing is returned but it.
Result<FunctionList> build_function_index(std::filesystem::path const& root,
                                          std::set<std::string> const& loop_functions);

// Moves every listed function that has no slot and is no loop function into the refused
// part: "the game build gives it no replacement slot".
void demote_slotless_functions(FunctionList& list, std::set<std::string> const& slot_paths,
                               std::set<std::string> const& loop_functions);

}  // namespace varneth::mod_api_gen
