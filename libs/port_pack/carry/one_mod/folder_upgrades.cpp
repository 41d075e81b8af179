/*
 * Upgrades one file of a carried mod at a time, choosing the step by the file's root and folder.
 * `upgrade_carried_file` parses the bytes, changes the tree and writes it back into `bytes` only
 * where a step reports or shows a change. Along the way it collects names in `CarryIndexes`, such
 * as item models, tag references and blocks with loot. The block and item steps read these, so
 * they have to wait until the mod's files have passed through here.
 */
#include "port_pack/carry/one_mod/folder_upgrades.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "port_pack/carry/block_models.hpp"
#include "port_pack/carry/carried_files.hpp"
#include "port_pack/carry/conditions.hpp"
#include "port_pack/carry/loot_tables.hpp"
#include "port_pack/carry/namespaces.hpp"
#include "port_pack/carry/processors/spawners.hpp"
#include "port_pack/carry/recipes.hpp"
#include "port_pack/worldgen/convention_tags.hpp"

namespace varneth::port_pack::carry {

namespace {

void upgrade_recipe(std::string_view own_rest, std::string& bytes, Json& value, CarryIndexes& indexes, CarryReport& report) {
    // Collected before `rename_chain_ids`, so the set holds the tag names as the mod wrote them.
    collect_tag_refs(value, indexes.recipe_tag_refs);
    bool renamed = rename_chain_ids(value);
    if (value.is_object()) {
        auto type = value.value("type", Json());
        if (type.is_string() && type.get_ref<std::string const&>().size() >= 10 &&
            type.get_ref<std::string const&>().starts_with("minecraft:")) {
            remove_key(value, "neoforge:conditions");
        }
    }
    bool old_result = result_names_item(value);
    // The short circuit matters: a recipe whose result has the old form doesn't reach the
    // ingredient upgrade and is listed as kept, with at most its ids renamed.
    if (!old_result && upgrade_recipe_ingredients(value)) {
        report.recipes_upgraded += 1;
        bytes = pretty_json_bytes(value);
        return;
    }
    report.recipes_old_result += old_result;
    // Cuts the 7 characters of "recipe/": "recipe/ruby.json" is listed as "ruby.json".
    report.recipes_kept.emplace_back(own_rest.substr(7));
    if (renamed) {
        bytes = pretty_json_bytes(value);
    }
}

// The item model's name, and the other item models of the mod its overrides use.
void index_item_model(std::string_view name, Json const& model, CarryIndexes& indexes) {
    indexes.item_models.emplace(name);
    // `contains` goes first because `operator[]` on a const object requires the key to exist.
    auto const* overrides = model.is_object() && model.contains("overrides") ? &model["overrides"] : nullptr;
    if (!overrides || !overrides->is_array()) return;
    for (auto const& entry : *overrides) {
        auto target = entry.is_object() ? entry.value("model", Json()) : Json();
        if (!target.is_string()) continue;
        auto const& text = target.get_ref<std::string const&>();
        auto colon = text.find(':');
        if (colon == std::string::npos || std::string_view(text).substr(0, colon) != indexes.mod_id) continue;
        auto rest = std::string_view(text).substr(colon + 1);
        if (!rest.starts_with("item/") || rest.substr(5) == name) continue;
        // For `bow` of the mod `gems`, "gems:item/bow_pulling_0" adds "bow_pulling_0" under "bow".
        // Targets in other namespaces, targets outside "item/" and the model itself were passed
        // over above.
        indexes.model_overrides[std::string(name)].emplace(rest.substr(5));
    }
}

}  // namespace

Result<void> upgrade_carried_file(std::string_view path, std::string& bytes, std::span<std::string const> own_namespaces,
                                  WorldgenCarry& worldgen, CarryIndexes& indexes, CarryReport& report) {
    auto parts = split_pack_path(path);
    // Stands before the namespace check, since the tags to look at may lie under other namespaces,
    // `c` included.
    if (parts && parts->root == "data" && parts->rest.starts_with("tags/item/")) {
        if (auto tag = parse_json_lenient(bytes)) worldgen::collect_convention_refs(*tag, indexes.item_tag_refs);
    }
    if (!parts || std::find(own_namespaces.begin(), own_namespaces.end(), parts->name_space) == own_namespaces.end()) {
        return {};
    }
    bool is_mod_namespace = parts->name_space == indexes.mod_id;
    auto own_rest = parts->rest;
    bool data = parts->root == "data";
    bool json = path.ends_with(".json");
    if (data && (own_rest.starts_with("worldgen/") || own_rest.starts_with("structure/"))) {
        report.worldgen += 1;
    }
    // Only some steps need the parsed file; a name is indexed even when its file
    // doesn't parse.
    auto value = parse_json_lenient(bytes);
    if (!data) {
        bool item_model = is_mod_namespace && json && own_rest.starts_with("models/item/");
        if (!value) {
            // "models/item/" and "blockstates/" are both 12 long and ".json" is 5, so 17 comes
            // off: "models/item/ruby.json" has 21 characters, which leaves the 4 of "ruby".
            if (item_model) indexes.item_models.emplace(own_rest.substr(12, own_rest.size() - 17));
            return {};
        }
        if (json && (own_rest.starts_with("models/") || own_rest.starts_with("blockstates/"))) {
            if (upgrade_model(*value)) {
                bytes = pretty_json_bytes(*value);
            }
        }
        if (is_mod_namespace && json && own_rest.starts_with("blockstates/")) {
            // Moved only after the new text was made from it, so the index holds the upgraded
            // tree.
            indexes.blockstates[std::string(own_rest.substr(12, own_rest.size() - 17))] = std::move(*value);
        } else if (item_model) {
            index_item_model(own_rest.substr(12, own_rest.size() - 17), *value, indexes);
        }
        return {};
    }
    if (own_rest.starts_with("recipe/")) {
        if (value) upgrade_recipe(own_rest, bytes, *value, indexes, report);
        return {};
    }
    if (own_rest.starts_with("loot_table/")) {
        if (is_mod_namespace && json && own_rest.starts_with("loot_table/blocks/")) {
            // Noted before the parse check, so a table that doesn't parse still keeps a default
            // one from being added. "loot_table/blocks/" is 18 long, and with ".json" 23 comes
            // off.
            indexes.blocks_with_loot.emplace(own_rest.substr(18, own_rest.size() - 23));
        }
        if (!value) return {};
        // `upgrade_loot_table` reports nothing back, so this copy shows whether the table changed;
        // an unchanged one keeps its bytes.
        Json before = *value;
        upgrade_loot_table(*value);
        rename_chain_ids(*value);
        if (*value != before) {
            report.loot_tables_upgraded += 1;
            bytes = pretty_json_bytes(*value);
        }
        return {};
    }
    // The order counts: an unparsed file must not be dereferenced, and the worldgen step has its
    // turn before the ".json" check, so parsed files with other endings reach it too. A true
    // answer ends the work on the file.
    if (!value || TRY(carry_worldgen_entry(path, own_rest, *value, bytes, worldgen, report)) || !json) {
        return {};
    }
    if (own_rest.starts_with("trial_spawner/")) {
        if (upgrade_spawn_potentials(*value)) {
            bytes = pretty_json_bytes(*value);
        }
    } else if (own_rest.starts_with("damage_type/")) {
        auto notes = normalize_damage_type(*value);
        for (auto const& note : notes) {
            // One file can raise the count of several notes. No notes is taken as no change, and
            // the bytes stay.
            report.damage_types_defaulted[note] += 1;
        }
        if (!notes.empty()) {
            bytes = pretty_json_bytes(*value);
        }
    } else if (own_rest.starts_with("advancement/")) {
        if (upgrade_advancement(*value)) {
            report.advancements_upgraded += 1;
            bytes = pretty_json_bytes(*value);
        }
    } else if (own_rest.starts_with("predicate/")) {
        Json before = *value;
        upgrade_predicate_file(*value);
        rename_chain_ids(*value);
        if (*value != before) {
            report.predicates_upgraded += 1;
            bytes = pretty_json_bytes(*value);
        }
    }
    return {};
}

}  // namespace varneth::port_pack::carry
