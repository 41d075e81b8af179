// What every step of the worldgen upgrade shares: the report in which the steps count
// what they could not carry over exactly, the parsed path of a data file, and small
// rewrites of JSON values (block states, spawner entries, colours, ids) and the writer
// of upgraded files.
//
// Rewrites never refuse: a missing or ill-typed field falls back to a default or an
// unchanged copy, and what may not behave as before is counted in the report.
// Thread rule: pure functions over values the caller owns.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "port_pack/json_tree/json_tree.hpp"

namespace varneth::port_pack::worldgen {

using json_tree::Json;

// The tallies of one upgrade, each note's text to the number of times it was made.
// `caveats` holds the lossy or approximate rewrites; `kept_types` the "<kind> <type>"
// of what was kept in its old form because its type is not rewritten (and the
// features the game now writes as data). Callers list the keys as the pack's notes.
struct UpgradeReport {
    std::map<std::string, std::uint64_t, std::less<>> caveats;
    std::map<std::string, std::uint64_t, std::less<>> kept_types;
};

void note_caveat(UpgradeReport& report, std::string_view message);
void note_kept_type(UpgradeReport& report, std::string_view key);

// data/<namespace>/<kind>/<path>.json, where the kind is one folder or "worldgen/"
// and one folder.
struct PackPath {
    std::string namespace_name;
    std::string kind;
    std::string path;
};

std::optional<PackPath> parse_pack_path(std::string_view path);

// Old block states ({"Name", "Properties"}) anywhere in the value become the id alone,
// or {"id", "properties"} when they have properties. Running it twice changes nothing.
void upgrade_block_states(Json& value);

// "minCount"/"maxCount" become one "count": the value when both are equal (2 and 2.0
// are not), else a uniform range; one of them alone is dropped.
Json upgrade_spawner_entry(Json const& entry);

// An integer colour as "#rrggbb" of its low 24 bits; anything else copied.
Json hex_colour(Json const& value);

// Whether the value holds, at any depth, an object whose type names `name`.
bool contains_type(Json const& value, std::string_view name);

// The id with "minecraft:" in front when it has no ':'.
std::string qualify_id(std::string_view id);

// An id split at its first ':'; without one, the namespace "minecraft".
std::pair<std::string, std::string> split_id(std::string_view id);

// The bytes of an upgraded file: two-space indentation and a final line feed.
std::string to_pretty_json(Json const& value);

}  // namespace varneth::port_pack::worldgen
