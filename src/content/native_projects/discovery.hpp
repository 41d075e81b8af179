// Discovering a native mod project: a complete copy of the game source at the revision
// the project is pinned to, with the generator's indexes (points.json, internals.json)
// written into it, where the internals sync looks at the mod's code beside the game.
// Copies live in native/internals-sync/{revision}/game and are reused while their
// ".discovery-ready" marker stands. A project whose rows change the game's code gets
// its own copy, {revision}/modules/{project}/module-game, with the pinned
// varneth-mixins tool's changes applied, made again on every call. A copy is only
// replaced once its successor is complete. Everything happens under the native build lock, which the caller gets with
// the folder and releases by dropping it.
// Thread rule: the calling thread, which holds the build lock throughout.
#pragma once

#include <filesystem>
#include <utility>

#include "base/result.hpp"
#include "content/native_mods/build_lock.hpp"
#include "content/native_projects/game_source.hpp"

namespace varneth::native_projects {

struct DiscoveredProject {
    std::filesystem::path game;
    native_mods::NativeBuildLock lock;
};

// The prepared copy of the game for the project in `folder`. Refused before any lock or
// file while native mods aren't allowed.
Result<DiscoveredProject> discover_native_project(std::filesystem::path const& folder,
                                                  GameSourcePlace const& place = GameSourcePlace::standard());

// Copies the discovered copy's internals.json and points.json into `output`, a new
// folder made here (its parent must exist; an existing folder is refused), and gives it.
Result<std::filesystem::path> export_native_catalog(std::filesystem::path const& game,
                                                    std::filesystem::path const& output);

// "E_INTERNAL_SOURCE_UNAVAILABLE: internals sync needs the source for {revision}. It is
// not cached and could not be downloaded: {error}".
std::string source_unavailable_text(std::string_view revision, std::string_view error);

}  // namespace varneth::native_projects
