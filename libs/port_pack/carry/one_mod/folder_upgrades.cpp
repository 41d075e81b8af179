#include "port_pack/carry/one_mod/folder_upgrades.hpp"

#include <algorithm>

#include "port_pack/carry/block_models.hpp"
#include "port_pack/carry/carried_files.hpp"
#include "port_pack/carry/conditions.hpp"
#include "port_pack/carry/loot_tables.hpp"
#include "port_pack/carry/namespaces.hpp"
#include "port_pack/carry/processors/spawners.hpp"
#include "port_pack/carry/recipes.hpp"

namespace varneth::port_pack::carry {

namespace {

void upgrade_recipe(std::string_view own_rest, std::string& bytes, Json& value, CarryReport& report) {
    bool renamed = rename_chain_ids(value);
    if (value.is_object()) {
        auto type = value.value("type", Json());
        if (type.is_string() && type.get_ref<std::string const&>().size() >= 10 &&
            type.get_ref<std::string const&>().starts_with("minecraft:")) {
            remove_key(value, "neoforge:conditions");
        }
    }
    bool old_result = result_names_item(value);
    if (!old_result && upgrade_recipe_ingredients(value)) {
        report.recipes_upgraded += 1;
        bytes = pretty_json_bytes(value);
        return;
    }
    report.recipes_old_result += old_result;
    report.recipes_kept.emplace_back(own_rest.substr(7));
    if (renamed) {
        bytes = pretty_json_bytes(value);
    }
}

}  // namespace

Result<void> upgrade_carried_file(std::string_view path, std::string& bytes, std::span<std::string const> own_namespaces,
                                  WorldgenCarry& worldgen, CarryReport& report) {
    auto parts = split_pack_path(path);
    if (!parts || std::find(own_namespaces.begin(), own_namespaces.end(), parts->name_space) == own_namespaces.end()) {
        return {};
    }
    auto own_rest = parts->rest;
    bool data = parts->root == "data";
    bool json = path.ends_with(".json");
    if (data && (own_rest.starts_with("worldgen/") || own_rest.starts_with("structure/"))) {
        report.worldgen += 1;
    }
    auto value = parse_json_lenient(bytes);
    if (!value) {
        return {};
    }
    if (!data && json && (own_rest.starts_with("models/") || own_rest.starts_with("blockstates/"))) {
        if (upgrade_model(*value)) {
            bytes = pretty_json_bytes(*value);
        }
        return {};
    }
    if (!data) {
        return {};
    }
    if (own_rest.starts_with("recipe/")) {
        upgrade_recipe(own_rest, bytes, *value, report);
    } else if (TRY(carry_worldgen_entry(path, own_rest, *value, bytes, worldgen, report))) {
        return {};
    } else if (!json) {
        return {};
    } else if (own_rest.starts_with("trial_spawner/")) {
        if (upgrade_spawn_potentials(*value)) {
            bytes = pretty_json_bytes(*value);
        }
    } else if (own_rest.starts_with("damage_type/")) {
        auto notes = normalize_damage_type(*value);
        for (auto const& note : notes) {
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
    } else if (own_rest.starts_with("loot_table/") || own_rest.starts_with("predicate/")) {
        Json before = *value;
        bool loot = own_rest.starts_with("loot_table/");
        if (loot) {
            upgrade_loot_table(*value);
        } else {
            upgrade_predicate_file(*value);
        }
        rename_chain_ids(*value);
        if (*value != before) {
            (loot ? report.loot_tables_upgraded : report.predicates_upgraded) += 1;
            bytes = pretty_json_bytes(*value);
        }
    }
    return {};
}

}  // namespace varneth::port_pack::carry
