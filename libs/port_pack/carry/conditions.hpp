// The rewrites of what tests rather than provides content: loot conditions wherever
// they stand (loot tables, predicate files, advancement criteria), entity predicates
// as maps of namespaced sub-predicates, the bare entity predicates and condition lists
// criteria allow, damage types whose kinds the game doesn't know, and the search for
// another mod's components that keeps an advancement out. In place; nothing fails.
// Thread rule: pure functions.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "port_pack/carry/carried_files.hpp"

namespace varneth::port_pack::carry {

// `{"type": "minecraft:all_of", "terms": terms}`.
Json all_of(Json terms);

void upgrade_condition(Json& value);
// A predicate file: a list of conditions becomes one.
void upgrade_predicate_file(Json& value);
// A criterion's sub-condition (`player`, `entity` ...): a bare entity predicate is
// wrapped into an entity-properties condition.
void upgrade_entity_condition(Json& value);
void upgrade_entity_predicate(Json& value);

// Kinds the game doesn't know become "default" and "hurt"; one note "{key} {old}" for
// each value replaced, `death_message_type` first.
std::vector<std::string> normalize_damage_type(Json& value);

// The first component or sub-predicate id of a namespace other than `minecraft`.
std::optional<std::string> first_foreign_component(Json const& value);

}  // namespace varneth::port_pack::carry
