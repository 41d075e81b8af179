// A pack's profile made ready just before a Varneth game starts from it: the pack's own
// home and options for an installed pack, and the carried content mods, resource packs
// and new-world data packs of a port.
// Thread rule: the launch thread; calls block.
#pragma once

#include <filesystem>
#include <vector>

#include "base/result.hpp"
#include "game/leases/game_command.hpp"

namespace varneth::launch {

// Gives the command the pack's "home" (made when missing, "{path}: {error}"), copies
// Varneth's "options.txt" into it when it has none (a failed copy is ignored), and
// points the working folder and VARNETH_HOME at it.
Result<void> apply_pack_home(leases::GameCommand& command, std::filesystem::path const& pack);

// The "carry" folders under <profile>/mods/* that hold a varneth-mod.toml, sorted; empty
// when "mods" can't be listed.
std::vector<std::filesystem::path> carried_mod_folders(std::filesystem::path const& profile);

// Readies the command for the pack or port at `profile`: an installed pack (or any
// folder with a readable pack.json) plays from its home; a port plays from its home
// with its carried mods that load together ("--dev-mod" and the package, in order).
// A port without such mods needs a resource pack staged into its home (a staging
// failure is the answer) or data packs for new worlds, else it fails with "No content
// mods, data packs or resource packs are available: port the pack first."; beside mods
// its resource packs are staged when they can be. The command changes only on success.
Result<void> apply_instance_profile(leases::GameCommand& command, std::filesystem::path const& profile);

}  // namespace varneth::launch
