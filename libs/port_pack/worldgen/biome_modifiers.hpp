// Biome modifiers of other mods' own types, which only their Java code reads, rewritten
// into NeoForge's standard kinds and biome selectors; and the small builders of those
// modifiers and selectors. Values in, values out: nothing here reads or writes files.
// Thread rule: pure functions, any thread.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "port_pack/json_tree/json_tree.hpp"

namespace varneth::port_pack::worldgen {

using json_tree::Json;
using NoteTally = std::map<std::string, std::uint64_t>;

// {"type":"neoforge:add_features","biomes","features","step"}; `features` copied.
Json add_features_modifier(Json biomes, Json const& features, std::string_view step);
// {"type":"neoforge:add_spawns","biomes","spawners"}; `spawners` copied.
Json add_spawns_modifier(Json biomes, Json const& spawners);
// {"type":"neoforge:not","value"} (also named `not_holder_set`).
Json not_selector(Json value);
// The lone element itself, else {"type","values"} (also named `holder_set`).
Json combine_selectors(std::string_view type, std::vector<Json> values);
// {"type":"varneth:climate","temperature":{"min","max"}}, each bound only when given;
// a bound that is not finite is written as null (also named `climate_holder_set`).
Json climate_selector(std::optional<double> minimum, std::optional<double> maximum);
// The modifier's "neoforge:conditions", then "forge:conditions", copied onto `target`
// (also named `copy_load_conditions`).
void copy_conditions(Json const& source, Json& target);
// An array's elements, or the value alone (also named `value_as_list`).
std::vector<Json> as_list(Json const& value);

struct NotANumber {};
// Absent, not a number, or the number as a double (also named `number_field`).
using OptionalNumber = std::variant<std::monostate, NotANumber, double>;
OptionalNumber optional_number(Json const* value);

// One more "{type}: boolConfig" in `tally` when the modifier has a "boolConfig" (also
// named `note_bool_config`).
void count_bool_config_note(Json const& modifier, NoteTally& tally, std::string_view type);

// The "aquaculture:fish_spawn" modifier as "neoforge:add_spawns" modifiers; nothing
// when it lacks a member it needs (also named `translate_fish_spawn`).
std::optional<std::vector<Json>> fish_spawn_modifiers(Json const& modifier);

struct ConvertedModifier {
    std::string type;
    // The modifiers after the first, which took the input's place.
    std::vector<Json> further;
};
// The modifier rewritten in place into the first standard one, or nothing and the
// input untouched (also named `translate_biome_modifier`).
std::optional<ConvertedModifier> convert_mod_biome_modifier(Json& modifier, NoteTally& tally);

}  // namespace varneth::port_pack::worldgen
