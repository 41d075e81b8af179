// The pinned game source as files: a crate's whole module tree, and reading one of its
// files without ever leaving the source root. The smaller pieces the passes share live
// beside their first users: `locate_game_crate` and `crate_lib_name` (crate_paths.hpp),
// `game_module_file` (replace.hpp), `erased_type_text` (the
// comparison text of a type) and `unraw_ident_text` (walkers.hpp).
// Thread rule: plain functions; files are read on the caller's thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "mod_source/modules.hpp"

namespace varneth::mod_api_gen {

// The module records of the crate's whole tree, walked from its library file with
// cfg-gated modules left out; the crate's and the walk's failures unchanged.
Result<std::vector<mod_source::WalkedModule>> crate_module_tree(std::filesystem::path const& root,
                                                                std::string_view crate_name);

// The bytes of `relative` (a path inside `root`, '/'-separated) read beneath the root:
// no component may climb out or lead out through a link ("it leads out of the game's
// source"). Other failures are the system's text alone ("No such file or directory");
// the caller names the file.
Result<std::string> read_beneath(std::filesystem::path const& root, std::string_view relative);

// The same for a full path below the root (`..` inside it resolved by its text first).
Result<std::string> read_path_beneath(std::filesystem::path const& root, std::filesystem::path const& path);

// Whether the path ends with the suffix, compared component by component from the last:
// `src/world.rs` ends `<root>/crates/varneth-client/src/world.rs`, `rld.rs` does not.
bool path_ends_with(std::filesystem::path const& path, std::filesystem::path const& suffix);

// Whether a listed file path is non-empty and made of plain names only: no root, no
// `.` or `..` component, no empty component but the ones `a//b` or `a/./b` would give.
bool is_plain_source_path(std::string_view path);

}  // namespace varneth::mod_api_gen
