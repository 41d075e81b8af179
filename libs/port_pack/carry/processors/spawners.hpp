// Spawners of carried structures: the game's one spawner processor built from a
// structure mod's own, a spawner definition's light limits as custom spawn rules, and
// the mob gear of trial-spawner potentials moved from the old entity lists into the
// `equipment` and `drop_chances` maps. In place on parsed trees; nothing fails.
// Thread rule: pure functions.
#pragma once

#include <optional>
#include <variant>
#include <vector>

#include "port_pack/carry/carried_files.hpp"

namespace varneth::port_pack::carry {

// A "varneth:spawner_mobs" processor with the mobs, the source's integer settings, the
// spawn rules when given and the source's replacement block.
Json build_spawner_processor(Json const& source, std::vector<Json> mobs, std::optional<Json> rules);

struct NoSpawnRules {};
struct InvalidSpawnRules {};
using SpawnRules = std::variant<NoSpawnRules, InvalidSpawnRules, Json>;

// The source's block and sky light levels as limits; a malformed level is invalid,
// which leaves the caller's processor as it was.
SpawnRules spawn_light_rules(Json const& source);

// Every potential's entity gear upgraded; true when the file changed.
bool upgrade_spawn_potentials(Json& configuration);
bool upgrade_mob_equipment(Json& entity);

}  // namespace varneth::port_pack::carry
