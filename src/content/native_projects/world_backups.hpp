// Before a build goes on without mods, the instance's worlds saved with those mods are
// backed up into its `backups` folder, or the build stops and names them so the
// player can decide: opening such a world without its mods removes their blocks.
// Thread rule: the build's worker thread; writes archives and the build log.
#pragma once

#include <filesystem>
#include <map>
#include <span>
#include <string>

#include "base/result.hpp"
#include "content/native_mods/build_progress.hpp"
#include "content/native_mods/left_out.hpp"
#include "content/native_projects/build_error.hpp"

namespace varneth::native_projects {

// Nothing happens when no world of `game_folder` records one of the mods. Otherwise,
// with `back_up`, each concerned world is zipped in turn (the first failure stops
// with "Backing up {world} failed, so nothing was switched off or updated: {error}")
// and logged; without it, `WorldsNeedBackup` names the worlds and the mods. `build` is
// the label of the game build and `made_for` the build each mod was made for, by id,
// for the wording: a mod left out for being made for a newer build says which build to
// update the instance to.
Result<void, NativeBuildError> back_up_worlds_before_switch_off(std::filesystem::path const& game_folder,
                                                                std::span<native_mods::LeftOut const> left_out,
                                                                std::string const& build,
                                                                std::map<std::string, std::string> const& made_for,
                                                                bool back_up,
                                                                native_mods::NativeBuildProgressSink const& progress);

}  // namespace varneth::native_projects
