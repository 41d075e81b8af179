/*
 * Builds the JSON pieces that translated processors are put together from. For vaults and trial
 * spawners it writes one rule per given block state, in the order of the states; each rule matches
 * a state, puts the same state back and changes only the block entity. For spawners it turns two
 * source formats into the same mob entry, an entity object with an optional weight. Values of the
 * wrong type in the source are replaced by a fallback or left out, and only a weighted element
 * without a usable entity id yields nothing.
 */
#include "port_pack/carry/processors/rule_builders.hpp"

#include <nlohmann/json.hpp>

#include <cmath>

namespace varneth::port_pack::carry {

namespace {

// JSON has no infinity or NaN, so such a weight becomes null.
Json weight_value(double weight) { return std::isfinite(weight) ? Json(weight) : Json(); }

// A missing key, a value that is not text and a source that is not an object all give the
// fallback.
std::string text_or(Json const& source, std::string_view key, std::string fallback) {
    auto found = source.is_object() ? source.find(key) : source.end();
    return found != source.end() && found->is_string() ? found->get<std::string>() : std::move(fallback);
}

Json keep_state_rule(std::string_view block, BlockProperties const& properties, std::vector<std::string> const& remove,
                     Json data) {
    Json state = Json::object();
    state["id"] = block;
    state["properties"] = Json::object();
    for (auto const& [name, value] : properties) {
        state["properties"][name] = value;
    }
    Json input = Json::object();
    input["predicate_type"] = "minecraft:blockstate_match";
    // Copied here and moved into output_state further down. The two must stay equal, or the rule
    // would change the block as well as its block entity.
    input["block_state"] = state;
    Json location = Json::object();
    location["predicate_type"] = "minecraft:always_true";
    Json modifier = Json::object();
    modifier["type"] = "varneth:edit";
    modifier["remove"] = remove;
    modifier["data"] = std::move(data);
    Json rule = Json::object();
    rule["input_predicate"] = std::move(input);
    rule["location_predicate"] = std::move(location);
    rule["output_state"] = std::move(state);
    rule["block_entity_modifier"] = std::move(modifier);
    return rule;
}

}  // namespace

std::vector<Json> vault_rules(std::string_view block, std::vector<BlockProperties> const& states,
                              std::vector<std::string> const& remove, Json const& source, std::string const& loot_table) {
    std::vector<Json> rules;
    for (auto const& properties : states) {
        auto ominous = properties.find("ominous");
        // A state without the property counts as not ominous.
        bool is_ominous = ominous != properties.end() && ominous->second == "true";
        Json config = Json::object();
        // Without its own ominous table, an ominous vault uses the plain one.
        config["loot_table"] = is_ominous ? text_or(source, "ominous_loot_table", loot_table) : loot_table;
        Json key_item = Json::object();
        key_item["id"] = is_ominous ? text_or(source, "ominous_key_item", "minecraft:ominous_trial_key")
                                    : text_or(source, "key_item", "minecraft:trial_key");
        key_item["count"] = 1;
        config["key_item"] = std::move(key_item);
        Json data = Json::object();
        data["config"] = std::move(config);
        rules.push_back(keep_state_rule(block, properties, remove, std::move(data)));
    }
    return rules;
}

std::vector<Json> trial_spawner_rules(std::string_view block, std::vector<BlockProperties> const& states,
                                      std::vector<std::string> const& remove, Json const& data) {
    std::vector<Json> rules;
    for (auto const& properties : states) {
        rules.push_back(keep_state_rule(block, properties, remove, data));
    }
    return rules;
}

std::optional<Json> spawner_entry_from_weighted(Json const& element) {
    if (!element.is_object()) {
        return std::nullopt;
    }
    auto entity_id = element.find("entity");
    if (entity_id == element.end() || !entity_id->is_string()) {
        return std::nullopt;
    }
    auto nbt = element.find("nbt");
    Json entity = nbt != element.end() && nbt->is_object() ? *nbt : Json::object();
    // Set after the nbt was copied, so the element's id replaces any id in there: "m:x" with an
    // nbt of {"id":"other","hp":1} gives {"id":"m:x","hp":1}.
    entity["id"] = *entity_id;
    Json entry = Json::object();
    entry["entity"] = std::move(entity);
    // A missing or non-numeric weight leaves the key out but keeps the entry.
    if (auto weight = element.find("weight"); weight != element.end() && weight->is_number()) {
        entry["weight"] = weight_value(weight->get<double>());
    }
    return entry;
}

Json spawner_entry_from_rs(std::string_view entity, double weight) {
    Json entry = Json::object();
    entry["entity"] = Json::object();
    entry["entity"]["id"] = entity;
    entry["weight"] = weight_value(weight);
    return entry;
}

}  // namespace varneth::port_pack::carry
