// Convention tags ("#c:…") that a carried mod's files name, and the defined tags those
// names reach through the tags' own definitions, so a package holds every one it uses.
// Thread rule: pure functions, any thread.
#pragma once

#include <map>
#include <set>
#include <string>

#include "port_pack/json_tree/json_tree.hpp"

namespace varneth::port_pack::worldgen {

using json_tree::Json;
// Tag name (no namespace) -> the tag file's JSON.
using ConventionTagTable = std::map<std::string, Json>;

// The text after "#c:" of every string anywhere in `value` (also named
// `convention_tag_refs`).
void collect_convention_refs(Json const& value, std::set<std::string>& names);
// The names among `start` that `table` defines, and every defined name their
// definitions reach; none without a table.
std::set<std::string> convention_tag_closure(std::set<std::string> const& start, ConventionTagTable const* table);

}  // namespace varneth::port_pack::worldgen
