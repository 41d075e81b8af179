// What the carry did to one mod, written as `carry-report.json` in the mod's folder of
// the port: the coverage step judges the mod from it and the driver sums it up in one
// line. Keys keep the record's field order; maps are sorted by key; the four keys that
// only matter when set are left out otherwise.
// Thread rule: plain values and pure functions.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace varneth::port_pack::carry {

using CountMap = std::map<std::string, std::uint64_t>;

// The world-generation counts of a carry: what was mapped onto the game's types, and
// per name what was unsupported, lost, dropped, carried or translated.
struct WorldgenTypes {
    std::uint64_t mapped = 0;
    std::uint64_t block_states = 0;
    CountMap unsupported;
    CountMap rules_lost;
    CountMap processors_dropped;
    CountMap processors_carried;
    CountMap rule_tests_carried;
    CountMap added_to;
    CountMap modifiers_left;
    CountMap biome_modifiers_translated;
};

struct CarryReport {
    bool old_layout = false;
    std::uint64_t folders_renamed = 0;
    std::uint64_t copied = 0;
    std::vector<std::string> namespaces;
    std::vector<std::string> outside;
    std::map<std::string, std::string> unreadable;
    std::uint64_t recipes_upgraded = 0;
    std::uint64_t loot_tables_upgraded = 0;
    std::uint64_t advancements_upgraded = 0;
    CountMap damage_types_defaulted;
    std::uint64_t predicates_upgraded = 0;
    std::uint64_t loot_tables_added = 0;
    std::uint64_t worldgen = 0;
    std::vector<std::string> recipes_kept;
    std::uint64_t recipes_old_result = 0;
    std::vector<std::string> recipes_unregistered;
    std::vector<std::string> recipes_off;
    std::uint64_t item_definitions_added = 0;
    bool oracle = false;
    std::map<std::string, std::string> blocks;
    std::map<std::string, std::vector<std::string>> differences;
    std::map<std::string, std::string> blocks_unknown;
    std::uint64_t items = 0;
    std::uint64_t equipment = 0;
    std::map<std::string, std::string> items_unknown;
    std::uint64_t convention_tags = 0;
    WorldgenTypes worldgen_types;
    std::uint64_t convention_biome_tags = 0;
    std::uint64_t convention_item_tags = 0;
};

// The text of `carry-report.json`: pretty, two spaces a level, no line break at the end.
Result<std::string> write_carry_report(CarryReport const& report);

}  // namespace varneth::port_pack::carry
