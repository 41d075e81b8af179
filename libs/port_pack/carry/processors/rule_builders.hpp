// Per-entry builders of the processors a structure mod's own processors become: one
// `minecraft:rule` rule per block state of a vault or trial spawner, keeping the block
// and replacing its block entity's configuration, and the mob entries of the game's
// spawner processor.
// Thread rule: pure functions.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "port_pack/carry/carried_files.hpp"

namespace varneth::port_pack::carry {

using BlockProperties = std::map<std::string, std::string>;

// Also known as `vault_rule`, one state at a time. The ominous states hand out the
// ominous loot and key; the others the source's own or the game's trial key.
std::vector<Json> vault_rules(std::string_view block, std::vector<BlockProperties> const& states,
                              std::vector<std::string> const& remove, Json const& source, std::string const& loot_table);
// Also known as `trial_spawner_rule`; `data` is the same for every state.
std::vector<Json> trial_spawner_rules(std::string_view block, std::vector<BlockProperties> const& states,
                                      std::vector<std::string> const& remove, Json const& data);

// Also known as `weighted_entity_to_mob`. None when the element names no entity, which
// keeps the whole processor out of the carry.
std::optional<Json> spawner_entry_from_weighted(Json const& element);
// Also known as `spawner_mob_entry`.
Json spawner_entry_from_rs(std::string_view entity, double weight);

}  // namespace varneth::port_pack::carry
