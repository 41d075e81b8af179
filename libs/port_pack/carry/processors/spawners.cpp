/*
 * Writes the spawner processor from a source processor's settings, and moves old-style mob gear
 * into the newer equipment and drop_chances maps. The light rules are worked out by a separate
 * call whose result tells no rules, invalid rules and usable rules apart, so the caller can decide
 * before building the processor. The gear upgrades change the JSON they are given in place and
 * return whether an old list was moved. The version for spawn potentials applies the single-entity
 * upgrade to each entity it finds.
 */
#include "port_pack/carry/processors/spawners.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <string_view>

namespace varneth::port_pack::carry {

namespace {

using namespace std::string_view_literals;

constexpr double k_default_drop_chance = 0.085;

// A number written as an integer that fits a signed 64-bit value.
bool is_signed_integer(Json const& value) {
    // The parser stores non-negative integers as unsigned, so those need the upper bound:
    // 9223372036854775807 passes and 9223372036854775808 doesn't. A value written as 1.0 is a
    // floating-point number and is refused.
    return value.is_number_integer() &&
           (!value.is_number_unsigned() || value.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX));
}

std::optional<Json> light_limit(Json const& level) {
    Json limit = Json::object();
    // A single level stands for a range of just that level: 7 gives a minimum and a maximum of 7.
    if (is_signed_integer(level)) {
        limit["min_inclusive"] = level;
        limit["max_inclusive"] = level;
        return limit;
    }
    if (!level.is_object()) {
        return std::nullopt;
    }
    auto min = level.find("min_inclusive");
    auto max = level.find("max_inclusive");
    // Both ends are required; a missing one is not filled in.
    if (min == level.end() || max == level.end() || !is_signed_integer(*min) || !is_signed_integer(*max)) {
        return std::nullopt;
    }
    limit["min_inclusive"] = *min;
    limit["max_inclusive"] = *max;
    return limit;
}

// Moves one old gear list into its new map, slot by slot; true when the key held a list.
template <std::size_t N>
bool move_gear(Json& entity, std::string_view from, std::string_view to, std::array<std::string_view, N> const& slots,
               bool chances) {
    // The old key leaves the entity whatever it holds, but only a list goes on to be moved.
    auto taken = take_key(entity, from);
    if (!taken || !taken->is_array()) {
        return false;
    }
    // Entries past the last slot are ignored, and a short list fills only the slots it reaches.
    for (std::size_t i = 0; i < std::min(N, taken->size()); ++i) {
        auto& value = (*taken)[i];
        // Compared with a tolerance because 0.085 stored as a 32-bit float and widened again is
        // slightly off, so an exact test would keep default chances.
        bool keep = chances ? value.is_number() && std::abs(value.get<double>() - k_default_drop_chance) > 1e-6
                            : value.is_object() && value.contains("id");
        if (!keep) {
            continue;
        }
        // Created only once there is something to put in, so a list of empty items leaves no empty
        // map. A map that is already there keeps its other slots.
        if (!entity.contains(to)) {
            entity[std::string(to)] = Json::object();
        }
        entity[std::string(to)][std::string(slots[i])] = std::move(value);
    }
    return true;
}

}  // namespace

Json build_spawner_processor(Json const& source, std::vector<Json> mobs, std::optional<Json> rules) {
    Json processor = Json::object();
    processor["processor_type"] = "varneth:spawner_mobs";
    processor["mobs"] = Json(std::move(mobs));
    for (auto key : {"delay"sv, "min_spawn_delay"sv, "max_spawn_delay"sv, "spawn_count"sv, "max_nearby_entities"sv,
                     "required_player_range"sv, "spawn_range"sv}) {
        // Settings of another type, such as 2.5 or "4", are left out of the result instead of
        // being rounded or converted.
        if (auto found = source.find(key); found != source.end() && is_signed_integer(*found)) {
            processor[std::string(key)] = *found;
        }
    }
    if (rules) {
        processor["custom_spawn_rules"] = std::move(*rules);
    }
    if (auto replacement = source.find("spawner_replacement_block"); replacement != source.end()) {
        processor["replacement"] = *replacement;
    }
    return processor;
}

SpawnRules spawn_light_rules(Json const& source) {
    auto block = source.find("valid_block_light_level");
    auto sky = source.find("valid_sky_light_level");
    if (block == source.end() && sky == source.end()) {
        return NoSpawnRules{};
    }
    Json rules = Json::object();
    if (block != source.end()) {
        auto limit = light_limit(*block);
        if (!limit) {
            // One bad level voids the answer even when the other is good, so a caller never gets
            // half of the rules.
            return InvalidSpawnRules{};
        }
        rules["block_light_limit"] = std::move(*limit);
    }
    if (sky != source.end()) {
        auto limit = light_limit(*sky);
        if (!limit) {
            return InvalidSpawnRules{};
        }
        rules["sky_light_limit"] = std::move(*limit);
    }
    return rules;
}

bool upgrade_mob_equipment(Json& entity) {
    if (!entity.is_object()) {
        return false;
    }
    // Old lists beside a new map that is not an object: the entity is left as it is
    // rather than losing either.
    for (auto key : {"equipment"sv, "drop_chances"sv}) {
        if (auto found = entity.find(key); found != entity.end() && !found->is_object()) {
            return false;
        }
    }
    // The position in the old list picks the name, so the order matters: index 0 is the feet and
    // index 3 the head.
    static constexpr std::array k_armour{"feet"sv, "legs"sv, "chest"sv, "head"sv};
    static constexpr std::array k_hands{"mainhand"sv, "offhand"sv};
    bool changed = move_gear(entity, "ArmorItems", "equipment", k_armour, false);
    // The call stands before "|| changed" on purpose: the other way round, an earlier true would
    // skip it and leave this list unmoved.
    changed = move_gear(entity, "ArmorDropChances", "drop_chances", k_armour, true) || changed;
    changed = move_gear(entity, "HandItems", "equipment", k_hands, false) || changed;
    changed = move_gear(entity, "HandDropChances", "drop_chances", k_hands, true) || changed;
    return changed;
}

bool upgrade_spawn_potentials(Json& configuration) {
    if (!configuration.is_object()) {
        return false;
    }
    auto potentials = configuration.find("spawn_potentials");
    if (potentials == configuration.end() || !potentials->is_array()) {
        return false;
    }
    bool changed = false;
    for (auto& potential : *potentials) {
        if (!potential.is_object()) {
            continue;
        }
        auto data = potential.find("data");
        // The check for "entity" comes first because operator[] on a missing key would add a null
        // one.
        if (data == potential.end() || !data->is_object() || !data->contains("entity")) {
            continue;
        }
        changed = upgrade_mob_equipment((*data)["entity"]) || changed;
    }
    return changed;
}

}  // namespace varneth::port_pack::carry
