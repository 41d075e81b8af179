/*
 * Rewrites one biome or one carver as a JSON tree: old members are taken out of a working copy and
 * their replacements are put in, while the input stays as it was. Both upgrades hand block states
 * to the shared converter and note in the caller's report some of the settings that have no
 * counterpart. The biome path stops early when attributes is not an object, because spawns,
 * probability and effects all need that object to write into. swap_remove fills the gap with the
 * last member, so the order of removals shapes the member order of the result.
 */
#include "port_pack/worldgen/registries.hpp"

#include <cmath>
#include <utility>
#include <vector>

namespace varneth::port_pack::worldgen {

using json_tree::member;
using json_tree::same_json;
using json_tree::swap_remove;

namespace {

constexpr std::string_view k_attributes_caveat = "biome: attributes is not an object";
constexpr std::string_view k_liquid_caveat = "biome: liquid carvers (26.3 carves air only)";
constexpr std::string_view k_lava_caveat = "carver: lava_level (26.3 takes it from the aquifer)";
constexpr std::string_view k_replaceable_caveat = "carver: replaceable (26.3 carves any stone)";

using Attributes = std::vector<std::pair<std::string, Json>>;

// Empties effects of what has become an attribute and returns the new pairs instead of writing
// them, so that the caller can decide what happens when a name is already taken.
Attributes attributes_from_effects(Json& effects) {
    Attributes made;
    for (auto [key, attribute] : {std::pair{"sky_color", "minecraft:visual/sky_color"},
                                  std::pair{"fog_color", "minecraft:visual/fog_color"},
                                  std::pair{"water_fog_color", "minecraft:visual/water_fog_color"}}) {
        if (auto removed = swap_remove(effects, key)) made.emplace_back(attribute, hex_colour(*removed));
    }
    // The removal comes before the type check, so music that is not an object leaves effects too
    // but makes no attribute.
    if (auto music = swap_remove(effects, "music"); music && music->is_object()) {
        swap_remove(*music, "replace_current_music");
        made.emplace_back("minecraft:audio/background_music", Json::object({{"default", std::move(*music)}}));
    }
    Json sounds = Json::object();
    for (auto [key, name] : {std::pair{"mood_sound", "mood"}, std::pair{"ambient_sound", "loop"},
                             std::pair{"additions_sound", "additions"}}) {
        if (auto removed = swap_remove(effects, key)) sounds[name] = std::move(*removed);
    }
    // Up to three old sounds share one attribute; with none of them present it is left out rather
    // than written empty.
    if (!sounds.empty()) made.emplace_back("minecraft:audio/ambient_sounds", std::move(sounds));
    if (auto particle = swap_remove(effects, "particle")) {
        Json entry = Json::object();
        // A particle without options or probability gets null for that member.
        entry["particle"] = json_tree::field_or_null(*particle, "options");
        entry["probability"] = json_tree::field_or_null(*particle, "probability");
        made.emplace_back("minecraft:visual/ambient_particles",
                          Json::object({{"modifier", "append"}, {"argument", Json::array({std::move(entry)})}}));
    }
    // These colours stay in effects under their old keys and only change form, for example 4159204
    // to "#3f76e4".
    for (auto key : {"water_color", "grass_color", "foliage_color", "dry_foliage_color"}) {
        if (auto* colour = member(effects, key)) *colour = hex_colour(*colour);
    }
    return made;
}

// Either default is accepted for any carver type. same_json is stricter than ==, which takes 8 and
// 8.0 as equal: an above_bottom of 8.0 does not pass as the default.
bool is_lava_default(Json const& value) {
    return same_json(value, Json::object({{"above_bottom", 8}})) || same_json(value, Json::object({{"above_bottom", 10}}));
}

bool is_replaceable_default(Json const& value) {
    return value == "#minecraft:overworld_carver_replaceables" || value == "#minecraft:nether_carver_replaceables";
}

Json count_of_cave(std::int64_t max) {
    return Json::object({{"type", "minecraft:very_biased_to_bottom"}, {"min_inclusive", 0}, {"max_inclusive", max}});
}

Json thickness_of_cave(double max, double plateau) {
    return Json::object({{"type", "minecraft:trapezoid"}, {"min", 0.0}, {"max", max}, {"plateau", plateau}});
}

}  // namespace

// Keeps every category key: a value that is not an array, such as null, becomes an empty list.
Json upgrade_spawner_categories(Json const& spawners) {
    Json out = Json::object();
    for (auto it = spawners.begin(); it != spawners.end(); ++it) {
        Json entries = Json::array();
        if (it.value().is_array()) {
            for (auto const& entry : it.value()) entries.push_back(upgrade_spawner_entry(entry));
        }
        out[it.key()] = std::move(entries);
    }
    return out;
}

Json upgrade_biome(Json const& biome, UpgradeReport& report) {
    Json out = biome;
    upgrade_block_states(out);
    if (!out.is_object()) return out;
    // All three are removed before attributes is checked, so none of them remains at the old place
    // on any later path. Spawn costs without a spawners object are dropped.
    auto spawners = swap_remove(out, "spawners");
    auto spawn_costs = swap_remove(out, "spawn_costs");
    auto probability = swap_remove(out, "creature_spawn_probability");
    if (!out.contains("attributes")) out["attributes"] = Json::object();
    if (!out["attributes"].is_object()) {
        note_caveat(report, k_attributes_caveat);
        return out;
    }
    if (spawners && spawners->is_object()) {
        Json argument = Json::object();
        argument["spawn_costs"] = spawn_costs ? std::move(*spawn_costs) : Json::object();
        argument["spawns_by_category"] = upgrade_spawner_categories(*spawners);
        out["attributes"]["minecraft:gameplay/natural_mob_spawns"] =
            Json::object({{"modifier", "overlay"}, {"argument", std::move(argument)}});
    }
    if (probability && probability->is_number()) {
        // Compared as float because the double 0.1 and 0.1f widened to double differ. 0.1 in the
        // file thus counts as the default and is left out, while 0.07 is written with its original
        // value.
        auto single = static_cast<float>(probability->get<double>());
        if (single != 0.1f) out["attributes"]["minecraft:gameplay/creature_world_gen_spawn_probability"] = *probability;
    }
    if (auto* carvers = member(out, "carvers"); carvers && carvers->is_object()) {
        for (auto it = carvers->begin(); it != carvers->end(); ++it) {
            // One non-empty list outside "air" is enough; the break keeps the caveat to one per
            // biome.
            if (it.key() != "air" && it.value().is_array() && !it.value().empty()) {
                note_caveat(report, k_liquid_caveat);
                break;
            }
        }
        // Copied out first, because the assignment below replaces the object that holds it.
        // Carvers that are already a list never get here and stay as they are.
        Json air = carvers->contains("air") ? (*carvers)["air"] : Json::array();
        *carvers = std::move(air);
    }
    if (auto* effects = member(out, "effects"); effects && effects->is_object()) {
        auto made = attributes_from_effects(*effects);
        auto& attributes = out["attributes"];
        // An attribute the biome already has wins over the one made from effects.
        for (auto& [key, value] : made) json_tree::set_if_absent(attributes, key, std::move(value));
    }
    return out;
}

// Without a type or a config object the carver comes back unchanged, which also covers one that is
// already flat. Otherwise the result is built anew from config, so other members beside config are
// not carried over.
Json upgrade_carver(Json const& carver, UpgradeReport& report) {
    auto type = json_tree::plain_type(carver);
    if (!type) return carver;
    auto const* config = member(carver, "config");
    if (!config || !config->is_object()) return carver;
    Json working = *config;
    swap_remove(working, "debug_settings");
    auto lava_level = swap_remove(working, "lava_level");
    auto replaceable = swap_remove(working, "replaceable");
    if (lava_level && !is_lava_default(*lava_level)) note_caveat(report, k_lava_caveat);
    if (replaceable && !is_replaceable_default(*replaceable)) note_caveat(report, k_replaceable_caveat);
    auto y_scale = swap_remove(working, "yScale");

    Json out = Json::object();
    std::string name(*type);
    if (name == "cave" || name == "nether_cave") {
        bool nether = name == "nether_cave";
        out["type"] = "minecraft:cave";
        out["count"] = count_of_cave(nether ? 9 : 14);
        out["thickness"] = nether ? thickness_of_cave(6.0, 2.0) : thickness_of_cave(3.0, 1.0);
        if (nether) {
            out["start_vertical_radius_multiplier"] = 5.0;
        } else {
            out["weird_thickness_bias"] = true;
        }
        // yScale was taken out of the config above and returns under a name that depends on the
        // type: here for caves, inside shape for canyons. A canyon without a shape object, or an
        // unknown type, loses it.
        if (y_scale) out["room_vertical_radius_multiplier"] = std::move(*y_scale);
    } else if (name == "canyon") {
        out["type"] = "minecraft:canyon";
        if (auto* shape = member(working, "shape"); shape && shape->is_object() && y_scale) {
            (*shape)["y_scale"] = std::move(*y_scale);
        }
    } else {
        note_kept_type(report, "carver " + name);
        out["type"] = carver["type"];
    }
    // The remaining config members go in last, so one that shares a name with a member set above
    // replaces it.
    for (auto it = working.begin(); it != working.end(); ++it) out[it.key()] = std::move(it.value());
    upgrade_block_states(out);
    return out;
}

}  // namespace varneth::port_pack::worldgen
