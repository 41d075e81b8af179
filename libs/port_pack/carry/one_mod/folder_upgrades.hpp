// The upgrade each carried file passes before it is written, chosen by the folder it
// lies in under one of the mod's own namespaces: recipes, loot tables, predicates,
// advancements, damage types, trial spawners, models, blockstates and world generation
// brought to the game's layout and counted in the report. A file that needs no change
// keeps its bytes; only writing the extra files a biome modifier becomes can fail.
// Thread rule: pure, on the calling thread.
#pragma once

#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "port_pack/carry/carry_report.hpp"
#include "port_pack/carry/one_mod/worldgen_entries.hpp"

namespace varneth::port_pack::carry {

// What the later stages of the carry need from the entries, gathered as they pass.
struct CarryIndexes {
    std::string mod_id;
    // Names after "#c:" in item tag files of any namespace.
    std::set<std::string> item_tag_refs{};
    // The tags recipes name, "ns:path".
    std::set<std::string> recipe_tag_refs{};
    // Block names with a loot table of the mod's own.
    std::set<std::string> blocks_with_loot{};
    // Block name -> its (upgraded) blockstate.
    std::map<std::string, Json> blockstates{};
    std::set<std::string> item_models{};
    // Item name -> the other item models its model's overrides point to.
    std::map<std::string, std::set<std::string>> model_overrides{};
};

Result<void> upgrade_carried_file(std::string_view path, std::string& bytes, std::span<std::string const> own_namespaces,
                                  WorldgenCarry& worldgen, CarryIndexes& indexes, CarryReport& report);

}  // namespace varneth::port_pack::carry
