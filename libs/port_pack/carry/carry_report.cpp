/*
 * Turns a filled carry report into the text of its JSON file. The top-level function builds one
 * ordered tree key by key, lets small helpers turn the maps into objects, and hands the tree to
 * the shared pretty printer. Since the tree keeps insertion order, the order of the statements is
 * the order of the keys in the file. Nothing is kept between calls, and the report is only read.
 */
#include "port_pack/carry/carry_report.hpp"

#include <nlohmann/json.hpp>

#include "port_pack/carry/carried_files.hpp"

namespace varneth::port_pack::carry {

namespace {

// New keys go to the end of the ordered object, so the sorted order of the map carries over to the
// file. An empty map gives `{}`, not a missing key.
Json count_map_json(CountMap const& counts) {
    Json object = Json::object();
    for (auto const& [name, count] : counts) {
        object[name] = count;
    }
    return object;
}

Json worldgen_types_json(WorldgenTypes const& types) {
    Json object = Json::object();
    object["mapped"] = types.mapped;
    object["block_states"] = types.block_states;
    object["unsupported"] = count_map_json(types.unsupported);
    object["rules_lost"] = count_map_json(types.rules_lost);
    object["processors_dropped"] = count_map_json(types.processors_dropped);
    object["processors_carried"] = count_map_json(types.processors_carried);
    object["rule_tests_carried"] = count_map_json(types.rule_tests_carried);
    object["added_to"] = count_map_json(types.added_to);
    object["modifiers_left"] = count_map_json(types.modifiers_left);
    object["biome_modifiers_translated"] = count_map_json(types.biome_modifiers_translated);
    return object;
}

// A template because it serves both maps from text to text and the `differences` map from text to
// a list of texts; the JSON library converts either value.
template <typename Map>
Json text_map_json(Map const& map) {
    Json object = Json::object();
    for (auto const& [key, value] : map) {
        object[key] = value;
    }
    return object;
}

}  // namespace

// Moving a statement here moves its key in the file, which the tests compare by order. No path in
// this function returns an error.
Result<std::string> write_carry_report(CarryReport const& report) {
    Json file = Json::object();
    // Left out when false, unlike `oracle` further down, which is written either way.
    if (report.old_layout) {
        file["old_layout"] = true;
    }
    if (report.folders_renamed != 0) {
        file["folders_renamed"] = report.folders_renamed;
    }
    file["copied"] = report.copied;
    file["namespaces"] = report.namespaces;
    file["outside"] = report.outside;
    file["unreadable"] = text_map_json(report.unreadable);
    file["recipes_upgraded"] = report.recipes_upgraded;
    file["loot_tables_upgraded"] = report.loot_tables_upgraded;
    file["advancements_upgraded"] = report.advancements_upgraded;
    // Tested for emptiness first, since the helper would otherwise put an empty object into the
    // file.
    if (!report.damage_types_defaulted.empty()) {
        file["damage_types_defaulted"] = count_map_json(report.damage_types_defaulted);
    }
    file["predicates_upgraded"] = report.predicates_upgraded;
    file["loot_tables_added"] = report.loot_tables_added;
    file["worldgen"] = report.worldgen;
    file["recipes_kept"] = report.recipes_kept;
    if (report.recipes_old_result != 0) {
        file["recipes_old_result"] = report.recipes_old_result;
    }
    file["recipes_unregistered"] = report.recipes_unregistered;
    file["recipes_off"] = report.recipes_off;
    file["item_definitions_added"] = report.item_definitions_added;
    file["oracle"] = report.oracle;
    file["blocks"] = text_map_json(report.blocks);
    file["differences"] = text_map_json(report.differences);
    file["blocks_unknown"] = text_map_json(report.blocks_unknown);
    file["items"] = report.items;
    file["equipment"] = report.equipment;
    file["items_unknown"] = text_map_json(report.items_unknown);
    file["convention_tags"] = report.convention_tags;
    file["worldgen_types"] = worldgen_types_json(report.worldgen_types);
    file["convention_biome_tags"] = report.convention_biome_tags;
    file["convention_item_tags"] = report.convention_item_tags;
    return pretty_json_bytes(file);
}

}  // namespace varneth::port_pack::carry
