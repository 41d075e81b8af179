/*
 * Rewrites a parsed loot table in place by walking the tree from the top. `upgrade_loot_table`
 * calls itself on list elements and child values, and turns an object's old keys into new ones
 * before going deeper. Number providers have a smaller recursion of their own, between
 * `upgrade_number_provider` and `upgrade_provider_at`. Nothing is reported back, so a caller that
 * wants to know whether anything changed has to compare the tree with a copy.
 */
#include "port_pack/carry/loot_tables.hpp"

#include <nlohmann/json.hpp>

#include "port_pack/carry/conditions.hpp"

namespace varneth::port_pack::carry {

namespace {

// An absent key stays absent. Uniform and binomial providers come back through here for their own
// bounds, which is how ranges inside ranges are reached.
void upgrade_provider_at(Json& object, std::string_view key) {
    if (auto found = object.find(key); found != object.end()) {
        upgrade_number_provider(*found);
    }
}

void upgrade_provider_of_each(Json& object, std::string_view list, std::string_view key) {
    auto found = object.find(list);
    if (found == object.end() || !found->is_array()) {
        return;
    }
    for (auto& element : *found) {
        if (element.is_object()) {
            upgrade_provider_at(element, key);
        }
    }
}

// The number providers a function kind holds, upgraded where present.
void upgrade_function_numbers(Json& function) {
    auto type = function.find("type");
    if (type == function.end() || !type->is_string()) {
        return;
    }
    auto kind = std::string(without_minecraft(type->get_ref<std::string const&>()));
    if (kind == "set_count" || kind == "enchanted_count_increase") {
        upgrade_provider_at(function, "count");
    } else if (kind == "set_damage") {
        upgrade_provider_at(function, "damage");
    } else if (kind == "limit_count") {
        // The limit is a pair of bounds and no provider itself: passed whole to
        // `upgrade_number_provider`, it would be stamped "minecraft:uniform". A plain number as
        // limit stays as it is.
        if (auto limit = function.find("limit"); limit != function.end() && limit->is_object()) {
            upgrade_provider_at(*limit, "min");
            upgrade_provider_at(*limit, "max");
        }
    } else if (kind == "set_attributes") {
        upgrade_provider_of_each(function, "modifiers", "amount");
    } else if (kind == "set_stew_effect") {
        upgrade_provider_of_each(function, "effects", "duration");
    } else if (kind == "set_enchantments") {
        if (auto enchantments = function.find("enchantments"); enchantments != function.end() && enchantments->is_object()) {
            for (auto& level : *enchantments) {
                upgrade_number_provider(level);
            }
        }
    } else if (kind == "enchant_with_levels") {
        upgrade_provider_at(function, "levels");
    } else if (kind == "set_ominous_bottle_amplifier") {
        upgrade_provider_at(function, "amplifier");
    }
}

}  // namespace

void rename_key_to_type(Json& value, std::string_view key) {
    if (!value.is_object() || value.contains("type")) {
        return;
    }
    if (auto removed = take_key(value, key)) {
        value["type"] = std::move(*removed);
    }
}

void upgrade_number_provider(Json& value) {
    if (!value.is_object()) {
        return;
    }
    // {"min": 1, "max": 3} gains the type "minecraft:uniform" and then falls into the uniform
    // branch below, so its bounds are visited in the same call.
    if (!value.contains("type") && value.contains("min") && value.contains("max")) {
        value["type"] = "minecraft:uniform";
    }
    auto type = value.find("type");
    if (type == value.end() || !type->is_string()) {
        return;
    }
    auto kind = without_minecraft(type->get_ref<std::string const&>());
    if (kind == "binomial") {
        upgrade_provider_at(value, "n");
        upgrade_provider_at(value, "p");
    } else if (kind == "uniform") {
        upgrade_provider_at(value, "min");
        upgrade_provider_at(value, "max");
    }
}

void upgrade_loot_table(Json& value) {
    if (value.is_array()) {
        for (auto& element : value) {
            upgrade_loot_table(element);
        }
        return;
    }
    if (!value.is_object()) {
        return;
    }
    // The null default makes a missing key compare unequal instead of throwing.
    if (value.value("type", Json()) == "minecraft:loot_table" && value.value("value", Json()) == "minecraft:empty") {
        remove_key(value, "value");
        value["type"] = "minecraft:empty";
    }
    if (auto pools = value.find("pools"); pools != value.end() && pools->is_array()) {
        for (auto& pool : *pools) {
            if (pool.is_object()) {
                upgrade_provider_at(pool, "rolls");
                upgrade_provider_at(pool, "bonus_rolls");
            }
        }
    }
    if (auto conditions = take_key(value, "conditions"); conditions && conditions->is_array()) {
        for (auto& condition : *conditions) {
            upgrade_condition(condition);
        }
        // One condition stands alone; two or more, and also an empty list, are wrapped by
        // `all_of`.
        value["condition"] = conditions->size() == 1 ? std::move((*conditions)[0]) : all_of(std::move(*conditions));
    }
    if (auto functions = take_key(value, "functions"); functions && functions->is_array()) {
        for (auto& function : *functions) {
            // The kind has to sit under `type` first, because `upgrade_function_numbers` looks
            // only there. The recursive call below then handles the function's own conditions and
            // nested functions.
            rename_key_to_type(function, "function");
            if (function.is_object()) {
                upgrade_function_numbers(function);
            }
            upgrade_loot_table(function);
        }
        value["modifier"] = std::move(*functions);
    }
    for (auto it = value.begin(); it != value.end(); ++it) {
        // Both keys follow their own rules and were dealt with above; one that the file already
        // had is passed over too. The loop changes child values but adds or removes no key of
        // `value`, so the iterator stays valid.
        if (it.key() != "modifier" && it.key() != "condition") {
            upgrade_loot_table(it.value());
        }
    }
}

}  // namespace varneth::port_pack::carry
