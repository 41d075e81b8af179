// Blockstates, models and the game block a carried block borrows its behaviour from:
// the current model layout, the old chain ids renamed, the properties a blockstate
// uses and their values, the template table, and which items are armour for which
// slot, read from the carried item tags. Nothing here fails.
// Thread rule: pure functions and reads on the calling thread.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "port_pack/carry/carried_files.hpp"

namespace varneth::port_pack::carry {

// Every string "minecraft:chain" becomes "minecraft:iron_chain"; keys untouched.
bool rename_chain_ids(Json& value);

// Model and blockstate files in the current layout: the farmland template, string
// numbers and booleans of variants, the old chain models.
bool upgrade_model(Json& value);

std::set<std::string> blockstate_properties(Json const& blockstate);
std::set<std::string> blockstate_property_values(Json const& blockstate, std::string_view property);

// Whether north, east, south or west takes "true" or "false": a wall's connections
// then are plain booleans, which only a vine has.
bool has_boolean_direction(Json const& blockstate);

// The game block whose property names fit best, a name ending like the template
// breaking ties; none when some property fits no template.
std::optional<std::string> template_for_properties(std::string_view block_name, std::set<std::string> const& properties);
// Also known as `match_block_template`.
std::optional<std::string> template_block(std::string_view block_name, Json const& blockstate);

// Appends the item ids of `data/{ns}/tags/item/{path}.json` under the folder, nested
// tags followed eight levels deep. Each tag is read once a call, so a tag that
// includes itself (or another that includes it) ends at once: the armour slots keyed
// by item id gain nothing from the repeats.
void collect_item_tag(std::filesystem::path const& folder, std::string_view tag, int depth, std::vector<std::string>& items);

// Item id to "head", "chest", "legs" or "feet" from the armour tags; the first tag wins.
std::map<std::string, std::string> armour_slots(std::filesystem::path const& folder);

}  // namespace varneth::port_pack::carry
