// Source staging: a fresh copy of the pinned game source is staged once for a native
// mod project, and a marker in the copy makes a second staging of it fail. Staging
// needs the function list and the internals index of the game build, which come with
// the generator's second part; until then a fresh copy is refused before anything is
// written.
// Thread rule: the caller's thread.
#pragma once

#include <filesystem>
#include <string>

#include "base/result.hpp"

namespace varneth::mod_api_gen {

inline constexpr std::string_view k_staged_marker = ".varneth-source-staged";

// Stages the copy at `root`, writing `loops.json` and `functions.json` beside
// `points_json`, `internals_json` and the points file, with `commit` as their build.
Result<void> stage_game_source(std::filesystem::path const& root, std::filesystem::path const& points_json,
                               std::filesystem::path const& internals_json, bool index_all_internals,
                               std::string const& commit);

}  // namespace varneth::mod_api_gen
