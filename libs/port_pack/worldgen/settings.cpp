/*
 * Turns noise settings into the new layout and applies the same step to settings written inline in
 * dimensions and world presets. The density context carries the shared state: the cell size is set
 * from the noise section before any router field is upgraded, and functions and material rules
 * that need an id are collected in its maps while the settings refer to them by that id. The
 * pack's biomes must be in the context beforehand, because pruning the surface rule reads them.
 * Settings that already have a material_rule pass through unchanged, so a second run does no harm.
 */
#include "port_pack/worldgen/settings.hpp"

#include <fmt/core.h>

#include <array>
#include <utility>

namespace varneth::port_pack::worldgen {

using json_tree::field_or_null;
using json_tree::member;
using json_tree::plain_type;
using json_tree::swap_remove;

namespace {

constexpr std::string_view k_pruned_caveat = "surface rule: biomes nothing defines";

// Climate parameters of spawn targets, and the router fields that hold them.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> k_climate_parameters{{
    {"temperature", "temperature"},
    {"humidity", "vegetation"},
    {"continentalness", "continents"},
    {"erosion", "erosion"},
    {"weirdness", "ridges"},
}};

// Writes type first and then the members in the order given. Elements of an initializer list are
// const, so the values are copied here even when the caller moved them in.
Json function(std::string_view type, std::initializer_list<std::pair<char const*, Json>> members) {
    Json out = Json::object();
    out["type"] = "minecraft:" + std::string(type);
    for (auto const& [key, value] : members) out[key] = value;
    return out;
}

// Order matters for "sub", which is used as left minus right.
Json two(std::string_view type, Json left, Json right) {
    return function(type, {{"left", std::move(left)}, {"right", std::move(right)}});
}

// The range is half open: low belongs to it and high does not.
Json choose(Json input, double low, double high, Json inside, Json outside) {
    return function("range_choice", {{"input", std::move(input)},
                                     {"min_inclusive", low},
                                     {"max_exclusive", high},
                                     {"when_in_range", std::move(inside)},
                                     {"when_out_of_range", std::move(outside)}});
}

Json clamp(Json input, double low, double high) {
    return function("clamp", {{"input", std::move(input)}, {"min", low}, {"max", high}});
}

// For example, "minecraft:inline" and "erosion" give "minecraft:inline/upgraded/erosion". The
// settings id in the path keeps the functions of different settings apart.
std::string made_id(std::string const& id, std::string_view field) {
    auto [namespace_name, path] = split_id(id);
    return namespace_name + ":" + path + "/upgraded/" + std::string(field);
}

Json upgrade_router_field(Json const& router, DensityContext const& context, UpgradeReport& report,
                          std::string_view field) {
    auto const* value = member(router, field);
    // A router without the field gets the constant 0.0.
    return upgrade_density_function(context, value ? *value : Json(0.0), report);
}

// Returns a string in either case: a value that is already a reference is passed on, anything else
// is stored in the context under a made id. Callers can therefore use the result in several places
// without copying the whole function tree.
Json extract_density_function(DensityContext& context, std::string const& id, std::string_view field, Json value) {
    if (value.is_string()) return value;
    auto made = made_id(id, field);
    context.extracted_functions[made] = std::move(value);
    return made;
}

bool is_zero(Json const* value) { return value && value->is_number() && value->get<double>() == 0.0; }

// One rebuilt point per point of the list: the climate members the table names, under
// the names it gives them; a depth or offset that is a number other than 0 is noted,
// since the rebuilt point has neither.
Json upgrade_spawn_target_points(Json const& points, UpgradeReport& report,
                                 std::span<std::pair<std::string_view, Json> const> climate) {
    Json out = Json::array();
    for (auto const& point : points) {
        Json rebuilt = Json::object();
        if (point.is_object()) {
            for (auto name : {"depth", "offset"}) {
                auto const* value = member(point, name);
                if (value && value->is_number() && !is_zero(value)) {
                    note_caveat(report, fmt::format("noise settings: spawn target {} other than 0", name));
                }
            }
            for (auto const& [parameter, id] : climate) {
                auto const* value = member(point, parameter);
                // The key becomes the function's id, so "temperature" turns into something like
                // "minecraft:inline/upgraded/temperature" with its value unchanged.
                if (id.is_string() && value) rebuilt[id.get<std::string>()] = *value;
            }
        }
        // A point that is not an object still adds an empty one, which keeps the number of points
        // the same.
        out.push_back(std::move(rebuilt));
    }
    return out;
}

Json aquifers(Json const& router, DensityContext const& context, UpgradeReport& report, Json const& erosion,
              Json const& depth, Json const& surface_level) {
    Json out = Json::object();
    out["barrier"] = upgrade_router_field(router, context, report, "barrier");
    // This is min(-0.225 - erosion, max(depth - 0.9, 0)), above 0 only where erosion is below
    // -0.225 and depth above 0.9. Erosion -0.5 with depth 1.0 gives min(0.275, 0.1) = 0.1; erosion
    // 0 gives -0.225 at depths up to 0.9 and beyond.
    out["exclusion"] = two("min", two("sub", -0.225, erosion), two("max", two("sub", depth, 0.9), 0.0));
    out["fluid_level_floodedness"] = upgrade_router_field(router, context, report, "fluid_level_floodedness");
    out["fluid_level_spread"] = upgrade_router_field(router, context, report, "fluid_level_spread");
    out["lava"] = upgrade_router_field(router, context, report, "lava");
    out["surface_level"] = surface_level;
    return out;
}

// A biome_is that is a single string does not match, so pruning leaves it alone.
bool is_biome_condition(Json const& value) {
    auto type = plain_type(value);
    auto const* list = member(value, "biome_is");
    return type && *type == "biome" && list && list->is_array();
}

}  // namespace

// Builds the rule for one ore from functions shared by all veins. Density is 0.7 where the height,
// ridge and toggle tests all pass and -1 elsewhere.
Json ore_vein_rule(VeinKind const& kind, Json const& vein_toggle, Json const& vein_ridged, Json const& vein_gap) {
    Json const y = "minecraft:y";
    Json toggle = kind.negated ? function("negate", {{"input", vein_toggle}}) : vein_toggle;
    auto min_y = static_cast<double>(kind.min_y);
    auto max_y = static_cast<double>(kind.max_y);
    // Weakens the vein near its top and bottom: -0.2 at the limits, rising by 0.01 per block to 0
    // from 20 blocks inside. For copper, 0 to 50, y = 5 gives 5 * 0.01 - 0.2 = -0.15, so the
    // toggle must reach 0.55 there instead of 0.4.
    Json edge = two("add",
                    two("mul", clamp(two("min", two("sub", max_y, y), two("sub", y, min_y)), 0.0, 20.0), 0.01), -0.2);
    Json density = choose(
        y, min_y, static_cast<double>(static_cast<std::int64_t>(kind.max_y) + 1),
        choose(vein_ridged, -1000000.0, 0.0,
               choose(two("add", two("sub", std::move(toggle), 0.4), std::move(edge)), 0.0, 1000000.0, 0.7, -1.0),
               -1.0),
        -1.0);
    // Takes the toggle without the negation, as abs makes the sign irrelevant. The result lies
    // between 0.1 and 0.3; a toggle of -0.5 gives 0.2.
    Json richness = two("add", clamp(function("abs", {{"input", vein_toggle}}), 0.4, 0.6), -0.3);
    Json rule = Json::object();
    rule["type"] = "minecraft:ore_vein";
    rule["ore_block"] = "minecraft:" + kind.ore;
    rule["raw_ore_block"] = "minecraft:" + kind.raw_ore_block;
    rule["filler_block"] = "minecraft:" + kind.filler;
    rule["raw_ore_chance"] = 0.02;
    rule["density"] = std::move(density);
    rule["richness"] = std::move(richness);
    rule["filler_gap"] = two("sub", -0.3, vein_gap);
    return rule;
}

// Edits the rule tree in place and returns whether a biome was removed anywhere in it. A condition
// whose list runs empty stays in the tree with an empty list.
bool prune_surface_biomes(Json& value, std::set<std::string> const& defined_biomes) {
    bool changed = false;
    if (value.is_array()) {
        // The recursive call stands left of ||, so it runs for each element even after a change
        // was found. The other order would skip the rest.
        for (auto& element : value) changed = prune_surface_biomes(element, defined_biomes) || changed;
        return changed;
    }
    if (!value.is_object()) return false;
    if (is_biome_condition(value)) {
        auto& list = value["biome_is"];
        Json kept = Json::array();
        for (auto& entry : list) {
            if (entry.is_string()) {
                auto id = qualify_id(entry.get_ref<std::string const&>());
                // Ids in the minecraft namespace are kept even if the pack does not define them.
                // Entries that are not strings are kept as well.
                if (!id.starts_with("minecraft:") && !defined_biomes.contains(id)) continue;
            }
            kept.push_back(std::move(entry));
        }
        // Must be worked out before the assignment replaces the list it is compared with.
        changed = kept.size() < list.size();
        list = std::move(kept);
    }
    for (auto& field : value) changed = prune_surface_biomes(field, defined_biomes) || changed;
    return changed;
}

// Builds a new object rather than editing the old one, so members not named here are not carried
// over. The steps depend on each other: climate functions first, then aquifers and veins that
// refer to them or to further extracted functions, and the router is completed last.
Json upgrade_noise_settings(DensityContext& context, std::string const& id, Json const& settings,
                            UpgradeReport& report) {
    if (!settings.is_object() || settings.contains("material_rule")) return settings;
    Json router = field_or_null(settings, "noise_router");
    Json noise = field_or_null(settings, "noise");
    // Read before size_horizontal and size_vertical are removed from noise below. The context is
    // overwritten for each settings object, so upgrades that share one context must run one after
    // another.
    auto cell = cell_of_noise(noise);
    context.cell_xz = cell.first;
    context.cell_y = cell.second;

    Json new_router = Json::object();
    for (auto field : {"temperature", "vegetation", "continents", "erosion", "depth", "ridges"}) {
        new_router[field] =
            extract_density_function(context, id, field, upgrade_router_field(router, context, report, field));
    }
    // Kept inline instead of extracted, because it is wrapped in a sum with the beardifier before
    // it goes into the router.
    Json final_density = upgrade_router_field(router, context, report, "final_density");
    Json surface_level = extract_density_function(
        context, id, "preliminary_surface_level",
        upgrade_router_field(router, context, report, "preliminary_surface_level"));

    Json out = Json::object();
    if (noise.is_object()) {
        swap_remove(noise, "size_horizontal");
        swap_remove(noise, "size_vertical");
    }
    out["noise"] = std::move(noise);
    for (auto key : {"default_block", "default_fluid"}) {
        Json block = field_or_null(settings, key);
        upgrade_block_states(block);
        out[key] = std::move(block);
    }
    auto const* aquifers_enabled = member(settings, "aquifers_enabled");
    // Only an explicit false turns aquifers off; a missing or non-boolean value counts as on. Ore
    // veins below work the other way round and need an explicit true.
    if (!(aquifers_enabled && aquifers_enabled->is_boolean() && !aquifers_enabled->get<bool>())) {
        out["aquifers"] =
            aquifers(router, context, report, new_router["erosion"], new_router["depth"], surface_level);
    }

    // Stands in when there is no surface_rule, so the material rule always has something to hold.
    Json surface = Json::object({{"type", "minecraft:sequence"}, {"sequence", Json::array()}});
    if (auto const* rule = member(settings, "surface_rule")) surface = *rule;
    upgrade_block_states(surface);
    if (prune_surface_biomes(surface, context.pack_biomes)) note_caveat(report, k_pruned_caveat);

    Json material = std::move(surface);
    auto const* veins = member(settings, "ore_veins_enabled");
    if (veins && veins->is_boolean() && veins->get<bool>()) {
        // The cache wrapper makes this an object, so the toggle always gets an id of its own, even
        // if the router field was just a reference. Both vein rules then share that id.
        Json toggle = function("cache", {{"input", upgrade_router_field(router, context, report, "vein_toggle")}});
        toggle = extract_density_function(context, id, "vein_toggle", std::move(toggle));
        Json ridged = extract_density_function(context, id, "vein_ridged",
                                               upgrade_router_field(router, context, report, "vein_ridged"));
        Json gap =
            extract_density_function(context, id, "vein_gap", upgrade_router_field(router, context, report, "vein_gap"));
        static VeinKind const k_copper{"copper_ore", "raw_copper_block", "granite", 0, 50, false};
        // Copper uses the toggle as it is and iron its negation, so one function serves both: a
        // toggle of 0.5 can pass for copper and -0.5 for iron.
        static VeinKind const k_iron{"deepslate_iron_ore", "raw_iron_block", "tuff", -60, -8, true};
        Json sequence = Json::array();
        sequence.push_back(ore_vein_rule(k_copper, toggle, ridged, gap));
        sequence.push_back(ore_vein_rule(k_iron, toggle, ridged, gap));
        // The surface rule goes last, behind both vein rules.
        sequence.push_back(std::move(material));
        material = Json::object({{"type", "minecraft:sequence"}, {"sequence", std::move(sequence)}});
    }

    new_router["chunk_surface_level"] = Json::object(
        {{"type", "minecraft:interpolated"}, {"cell_size_xz", 16}, {"cell_size_y", 1}, {"input", surface_level}});
    new_router["final_density"] = two("add", std::move(final_density), function("beardifier", {}));
    // Copied, not moved, because the climate list below still reads the ids from new_router.
    out["noise_router"] = new_router;

    auto rule_id = made_id(id, "material_rule");
    context.material_rules[rule_id] = std::move(material);
    // This member is also the mark by which later calls recognise upgraded settings.
    out["material_rule"] = rule_id;

    std::vector<std::pair<std::string_view, Json>> climate;
    for (auto const& [parameter, field] : k_climate_parameters) climate.emplace_back(parameter, new_router[field]);
    Json targets = Json::array();
    if (auto const* old_targets = member(settings, "spawn_target"); old_targets && old_targets->is_array()) {
        targets = upgrade_spawn_target_points(*old_targets, report, climate);
    }
    out["spawn_target"] = std::move(targets);
    // Absent members stay absent here, unlike default_block and default_fluid, which are written
    // as null.
    for (auto key : {"sea_level", "disable_mob_generation", "legacy_random_source"}) {
        if (auto const* value = member(settings, key)) out[key] = *value;
    }
    return out;
}

// Changes only a noise generator with inline settings in the old layout. Settings given as an id
// are left alone, and nothing is counted for them.
Json upgrade_dimension(DensityContext& context, Json const& dimension, UpgradeReport& report) {
    Json out = dimension;
    auto* generator = member(out, "generator");
    auto type = generator ? plain_type(*generator) : std::nullopt;
    if (!type || *type != "noise") return out;
    auto* settings = member(*generator, "settings");
    if (!settings || !settings->is_object() || settings->contains("material_rule")) return out;
    // Each dimension's inline settings get ids of their own; the first keeps the
    // plain name.
    ++context.inline_settings;
    auto id = context.inline_settings == 1 ? std::string("minecraft:inline")
                                           : "minecraft:inline_" + std::to_string(context.inline_settings);
    *settings = upgrade_noise_settings(context, id, *settings, report);
    return out;
}

Json upgrade_world_preset(DensityContext& context, Json const& preset, UpgradeReport& report) {
    Json out = preset;
    auto* dimensions = member(out, "dimensions");
    if (!dimensions || !dimensions->is_object()) return out;
    // Dimensions are taken in the order the object yields them, and that order decides which
    // inline settings get which id.
    for (auto& dimension : *dimensions) dimension = upgrade_dimension(context, dimension, report);
    return out;
}

}  // namespace varneth::port_pack::worldgen
