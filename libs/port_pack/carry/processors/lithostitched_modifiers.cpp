/*
 * Turns one lithostitched modifier into a kind and a JSON object, or returns none and counts the
 * reason. Load conditions are judged first, then the type picks a path: biome features go through
 * biome_modifier, pool elements and list processors through addition. Each refusal adds one to
 * modifiers_left just before returning none, so a modifier left behind is counted once. The input
 * is only read; what goes into the result is copied.
 */
#include "port_pack/carry/processors/lithostitched_modifiers.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "port_pack/json_tree/json_tree.hpp"

namespace varneth::port_pack::carry {

namespace {

using json_tree::member;

// A string or an array is taken as it stands, and a holder set is unwrapped to its "set". Other
// objects give none, which biome_modifier counts under "target".
std::optional<Json> biomes_of(Json const& modifier) {
    auto const* biomes = member(modifier, "biomes");
    if (!biomes) return std::nullopt;
    if (biomes->is_string() || biomes->is_array()) return *biomes;
    auto const* type = member(*biomes, "type");
    if (type && *type == "lithostitched:holder_set") {
        if (auto const* set = member(*biomes, "set")) return *set;
    }
    return std::nullopt;
}

std::optional<std::pair<std::string, Json>> biome_modifier(Json const& modifier, std::string const& suffix, WorldgenTypes& counters) {
    if (auto const* predicate = member(modifier, "predicate")) {
        auto const* type = member(*predicate, "type");
        // A predicate whose type ends in ":config" doesn't stop the translation, and it isn't
        // copied to the result. Other text types refuse the modifier, since the result would apply
        // without their test.
        if (type && type->is_string() && !type->get_ref<std::string const&>().ends_with(":config")) {
            counters.modifiers_left["predicate"] += 1;
            return std::nullopt;
        }
    }
    auto biomes = biomes_of(modifier);
    auto const* features = member(modifier, "features");
    auto const* step = member(modifier, "step");
    bool adds = suffix == "add_features";
    // Only adding needs a step; a removal without one goes through. JSON null counts as missing
    // for both features and step.
    if (!biomes || !features || features->is_null() || (adds && (!step || step->is_null()))) {
        counters.modifiers_left["target"] += 1;
        return std::nullopt;
    }
    Json out = Json::object({{"type", "neoforge:" + suffix}, {"biomes", std::move(*biomes)}, {"features", *features}});
    // The key differs by direction: "step" for adding, "steps" for removing, so a removal with
    // step "s" gets "steps":"s".
    if (step && !step->is_null()) out[adds ? "step" : "steps"] = *step;
    return std::pair{std::string("biome_modifier"), std::move(out)};
}

// Targets are all or nothing: one tag or non-string in the array leaves `targets` empty and
// refuses the whole modifier.
std::optional<std::pair<std::string, Json>> addition(Json const& modifier, std::string kind, std::string_view target_key,
                                                     std::string_view item_key, WorldgenTypes& counters) {
    std::vector<std::string> targets;
    auto const* target = member(modifier, target_key);
    auto readable = [](Json const& value) { return value.is_string() && !value.get_ref<std::string const&>().starts_with('#'); };
    if (target && readable(*target)) {
        targets.push_back(target->get<std::string>());
    } else if (target && target->is_array() && std::ranges::all_of(*target, readable)) {
        for (auto const& item : *target) targets.push_back(item.get<std::string>());
    }
    auto const* items = member(modifier, item_key);
    // This also catches an empty target array, which passes all_of but adds no name.
    if (targets.empty() || !items || !items->is_array()) {
        counters.modifiers_left["target"] += 1;
        return std::nullopt;
    }
    // Each target gets the full item count: one processor for "a:x" and "a:y" adds 1 to both.
    // Counting waits until nothing can refuse the modifier any more.
    for (auto const& name : targets) counters.added_to[name] += items->size();
    Json out = Json::object({{"varneth:add_to", targets}, {std::string(item_key), *items}});
    // A fractional priority such as 1.5 is left out, and the addition still comes over.
    if (auto const* priority = member(modifier, "priority"); priority && priority->is_number_integer()) {
        if (auto number = json_tree::as_i64(*priority)) out["varneth:priority"] = *number;
    }
    return std::pair{std::move(kind), std::move(out)};
}

}  // namespace

std::optional<std::pair<std::string, Json>> translate_worldgen_modifier(Json const& modifier, CarriedNamespace const& carried,
                                                                        WorldgenTypes& counters) {
    if (auto const* conditions = member(modifier, "neoforge:conditions"); conditions && conditions->is_array()) {
        for (auto const& condition : *conditions) {
            // All conditions must hold. The first that fails ends the work, so several failing
            // ones still count as one.
            if (!condition_holds(condition, carried)) {
                counters.modifiers_left["conditions"] += 1;
                return std::nullopt;
            }
        }
    }
    auto const* type_value = member(modifier, "type");
    std::string type = type_value && type_value->is_string() ? type_value->get<std::string>() : "no type";
    if (type == "lithostitched:add_features" || type == "lithostitched:remove_features") {
        // "lithostitched:" is 14 characters long, so the suffix is "add_features" or
        // "remove_features", which biome_modifier puts behind "neoforge:".
        return biome_modifier(modifier, type.substr(14), counters);
    }
    if (type == "lithostitched:add_template_pool_elements") {
        return addition(modifier, "template_pool", "template_pools", "elements", counters);
    }
    if (type == "lithostitched:add_processor_list_processors") {
        return addition(modifier, "processor_list", "processor_lists", "processors", counters);
    }
    counters.modifiers_left[type] += 1;
    return std::nullopt;
}

}  // namespace varneth::port_pack::carry
