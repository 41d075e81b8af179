// Source staging: a fresh copy of the pinned game source is staged once for a native
// mod project. The marker is made first, before any other work, so a copy is staged
// even when its staging fails half-way and must then be replaced by a fresh copy. The
// phases run in order (loops, functions, internals, replace), each reporting its time,
// and the four lists are written as they are known: `loops.json`, `internals.json`,
// `points.json`, and `functions.json` last, once the replace pass has said which
// functions got a slot.
// Thread rule: the caller's thread, which parses the source's files on a few threads of
// its own first; nothing is locked, the marker is the only guard.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "mod_api_gen/internals/records.hpp"
#include "mod_api_gen/loops/published_loops.hpp"
#include "mod_api_gen/replace.hpp"

namespace varneth::mod_api_gen {

inline constexpr std::string_view k_staged_marker = ".varneth-source-staged";
inline constexpr std::string_view k_staged_marker_text = "Source staging started. Use a fresh copy to stage again.\n";

// What a staged copy leaves for the steps after it: the internals as written (the
// foreign layouts' entries last), the trait declarations staging made reachable, and the
// replace pass's summary.
struct StagedSource {
    std::vector<InternalEntry> internals;
    std::set<std::string> staged_exports;
    ReplacementSummary replacement;
};

// The function path texts of the loops' generic methods: the functions a published loop
// runs, which keep their generics and need no replacement slot.
std::set<std::string> loop_target_texts(std::vector<PublishedLoop> const& loops);

// Stages the copy at `root`, writing `loops.json` and `functions.json` beside
// `points_json`, `internals_json` and the points file, with `commit` as their build.
// `index_all_internals` marks every collected internal deprecated. `progress` gets one
// "stage_phase={phase} seconds={s.sss}" line per phase, and the replace pass's lines.
Result<StagedSource> stage_game_source(std::filesystem::path const& root, std::filesystem::path const& points_json,
                                       std::filesystem::path const& internals_json, bool index_all_internals,
                                       std::string const& commit, LineSink const& progress);

}  // namespace varneth::mod_api_gen
