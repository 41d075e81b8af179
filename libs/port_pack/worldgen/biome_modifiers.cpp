/*
 * Rewrites biome modifiers of several mods' own types as NeoForge's add-features, add-spawns and
 * remove-features modifiers. `convert_mod_biome_modifier` splits the type at its colon, and
 * `convert_row` picks a row by namespace and path; the row gathers the members it needs and builds
 * the new JSON with the selector helpers. The first result then takes the place of the input, and
 * further ones are returned beside it. An empty optional means "not converted" at each level and
 * leaves the input as it was, though a note may already have been added to the caller's tally.
 */
#include "port_pack/worldgen/biome_modifiers.hpp"

#include <cmath>

#include "base/text.hpp"

namespace varneth::port_pack::worldgen {

using json_tree::member;

namespace {

// JSON has no way to write infinity or NaN, so such a bound becomes null.
Json temperature_bound(double value) {
    return std::isfinite(value) ? Json(value) : Json();
}

// The selector of the rows that name an include and an exclude member; `extra` is
// appended after the exclusion.
Json include_exclude_selector(Json const& include, Json const* exclude, std::optional<Json> extra = std::nullopt) {
    // The include goes in as one value even when it is an array. With no exclusion and no extra it
    // therefore comes back unchanged, without a `neoforge:and` around it.
    std::vector<Json> list{include};
    // Absent, null and an empty array all mean that nothing is excluded. Without this test an
    // empty array would add a `neoforge:not` around a `neoforge:or` with no values.
    if (exclude && !exclude->is_null() && !(exclude->is_array() && exclude->empty())) {
        // ["a", "b"] becomes not(or(a, b)), while a lone "a" becomes not(a), because
        // `combine_selectors` doesn't wrap a single value.
        list.push_back(not_selector(combine_selectors("neoforge:or", as_list(*exclude))));
    }
    if (extra) list.push_back(std::move(*extra));
    return combine_selectors("neoforge:and", std::move(list));
}

// Defined by what it leaves out, so a biome that carries none of the three tags counts as
// overworld without being listed anywhere.
Json overworld_only() {
    return not_selector(combine_selectors("neoforge:or", {Json("#minecraft:is_nether"), Json("#minecraft:is_end"),
                                                           Json("#c:is_void")}));
}

// A missing member and one that is no string give the same empty result, so callers need one test
// for both. The string is a copy and stays valid when the JSON object is later replaced.
std::optional<std::string> string_member(Json const& object, std::string_view key) {
    auto const* found = member(object, key);
    if (!found || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// `biomes` and `feature` (or `features`) into one add-features modifier at `step`,
// with the biomes first joined to `dimension_tag` when there is one.
std::optional<std::vector<Json>> ore_row(Json const& modifier, std::string_view features_key, std::string_view step,
                                         std::string_view dimension_tag = {}) {
    // The two values are passed on as they stand, without a look at their type; only their
    // presence is required.
    auto const* biomes = member(modifier, "biomes");
    auto const* features = member(modifier, features_key);
    if (!biomes || !features) return std::nullopt;
    // With "#minecraft:is_nether" as the tag, the selector becomes and(#minecraft:is_nether,
    // biomes), so both must hold. Without a tag the modifier's own biomes are used alone.
    Json selector = dimension_tag.empty() ? *biomes
                                          : combine_selectors("neoforge:and", {Json(std::string(dimension_tag)), *biomes});
    return std::vector<Json>{add_features_modifier(std::move(selector), *features, step)};
}

// For types that name their generation step themselves; a step that is missing or no string stops
// the conversion.
std::optional<std::vector<Json>> stepped_row(Json const& modifier, std::string_view features_key) {
    auto step = string_member(modifier, "step");
    if (!step) return std::nullopt;
    return ore_row(modifier, features_key, *step);
}

// `name_space` and `path` are the two halves of `type`, which is passed whole as well because the
// note is counted under it. A pair without a row ends in an empty optional. A new row should fetch
// and test all its members before it builds anything, as the pointers from `member` may be null.
std::optional<std::vector<Json>> convert_row(std::string_view name_space, std::string_view path, std::string const& type,
                                             Json const& modifier, NoteTally& tally) {
    if (name_space == "bigreactors") {
        // The step is fixed by the row here and not read from the modifier; the other two ores
        // also get the tag of their dimension.
        if (path == "oregen_yellorite") return ore_row(modifier, "feature", "underground_ores");
        if (path == "oregen_benitoite") return ore_row(modifier, "feature", "underground_ores", "#minecraft:is_nether");
        if (path == "oregen_anglesite") return ore_row(modifier, "feature", "underground_ores", "#minecraft:is_end");
        return std::nullopt;
    }
    if (name_space == "aquaculture") {
        if (path == "fish_spawn") return fish_spawn_modifiers(modifier);
        if (path != "mob_spawn") return std::nullopt;
        // `excludeBiomes` may be missing for this type, whereas `fish_spawn_modifiers` insists on
        // it.
        auto const* include = member(modifier, "includeBiomes");
        auto const* spawn = member(modifier, "spawn");
        if (!include || !spawn) return std::nullopt;
        return std::vector<Json>{
            add_spawns_modifier(include_exclude_selector(*include, member(modifier, "excludeBiomes")), *spawn)};
    }
    if (name_space == "productivebees") {
        if (path != "nest") return std::nullopt;
        auto maximum = optional_number(member(modifier, "maxTemperature"));
        auto stage = string_member(modifier, "generation_stage");
        auto const* biomes = member(modifier, "biomes");
        auto const* features = member(modifier, "features");
        // The maximum is required, so absent and not a number are refused alike. A maximum of 1.5
        // turns into a `neoforge:not` around a climate selector whose `min` is 1.5, joined to the
        // nest's biomes.
        if (!std::holds_alternative<double>(maximum) || !stage || !biomes || !features) return std::nullopt;
        // Where the temperature is below the nest's maximum.
        Json selector = combine_selectors(
            "neoforge:and", {*biomes, not_selector(climate_selector(std::get<double>(maximum), std::nullopt))});
        // The stage is lowered because step names are written in lower case: "UNDERGROUND_ORES"
        // becomes "underground_ores".
        return std::vector<Json>{add_features_modifier(std::move(selector), *features, base::ascii_lower(*stage))};
    }
    if (name_space == "farmersdelight") {
        if (path != "add_features_by_filter") return std::nullopt;
        auto const* include = member(modifier, "allowed_biomes");
        auto const* features = member(modifier, "features");
        auto step = string_member(modifier, "step");
        auto minimum = optional_number(member(modifier, "min_temperature"));
        auto maximum = optional_number(member(modifier, "max_temperature"));
        // A missing bound is fine, but one that is present and no number, null included, refuses
        // the whole modifier. Dropping just that bound would let the feature into more biomes than
        // the source allowed.
        if (!include || !features || !step || std::holds_alternative<NotANumber>(minimum) ||
            std::holds_alternative<NotANumber>(maximum)) {
            return std::nullopt;
        }
        std::optional<Json> climate;
        auto const* low = std::get_if<double>(&minimum);
        auto const* high = std::get_if<double>(&maximum);
        // The selector is made only when there is a bound, so no climate test with an empty
        // `temperature` gets added. A lone minimum of 0.3 gives {"min": 0.3} and no `max`.
        if (low || high) {
            climate = climate_selector(low ? std::optional(*low) : std::nullopt, high ? std::optional(*high) : std::nullopt);
        }
        Json selector = include_exclude_selector(*include, member(modifier, "denied_biomes"), std::move(climate));
        return std::vector<Json>{add_features_modifier(std::move(selector), *features, *step)};
    }
    if (name_space == "actuallyadditions") {
        if (path != "bool_config_feature_modifier") return std::nullopt;
        // The config switch has no counterpart: it is told even when nothing converts.
        count_bool_config_note(modifier, tally, type);
        return stepped_row(modifier, "features");
    }
    if (name_space == "mysticalagriculture") {
        if (path == "soulstone") return ore_row(modifier, "feature", "raw_generation");
        if (path == "inferium_ore" || path == "prosperity_ore") return ore_row(modifier, "feature", "underground_ores");
        return std::nullopt;
    }
    if (name_space == "mysticalagradditions") {
        // No dimension tag is added in these rows; the modifier's own biomes pass through as they
        // are.
        if (path == "end_inferium_ore" || path == "end_prosperity_ore" || path == "nether_inferium_ore" ||
            path == "nether_prosperity_ore") {
            return ore_row(modifier, "feature", "underground_ores");
        }
        return std::nullopt;
    }
    if (name_space == "repurposed_structures") {
        if (path == "additions_modifier") return stepped_row(modifier, "feature");
        if (path != "removals_modifier") return std::nullopt;
        auto const* biomes = member(modifier, "biomes");
        auto const* feature = member(modifier, "feature");
        // Taken as raw JSON and not through `string_member`, since it is copied into `steps`
        // whatever its form, a single name or a list.
        auto const* step = member(modifier, "step");
        if (!biomes || !feature || !step) return std::nullopt;
        return std::vector<Json>{Json::object(
            {{"type", "neoforge:remove_features"}, {"biomes", *biomes}, {"features", *feature}, {"steps", *step}})};
    }
    return std::nullopt;
}

}  // namespace

// `features` is copied and not moved, as it usually points into the modifier being converted,
// which must stay whole until its conditions have been copied.
Json add_features_modifier(Json biomes, Json const& features, std::string_view step) {
    return Json::object({{"type", "neoforge:add_features"},
                         {"biomes", std::move(biomes)},
                         {"features", features},
                         {"step", std::string(step)}});
}

Json add_spawns_modifier(Json biomes, Json const& spawners) {
    return Json::object({{"type", "neoforge:add_spawns"}, {"biomes", std::move(biomes)}, {"spawners", spawners}});
}

Json not_selector(Json value) {
    return Json::object({{"type", "neoforge:not"}, {"value", std::move(value)}});
}

// A single value is returned bare, so callers can pass lists of any length without producing
// needless wrappers. An empty list does give an object, with empty `values`, so callers that mean
// "no restriction" have to test for that first.
Json combine_selectors(std::string_view type, std::vector<Json> values) {
    if (values.size() == 1) return std::move(values.front());
    Json array = Json::array();
    for (auto& value : values) array.push_back(std::move(value));
    return Json::object({{"type", std::string(type)}, {"values", std::move(array)}});
}

// A bound that isn't given leaves its key out, while one that is given but not finite keeps the
// key with null.
Json climate_selector(std::optional<double> minimum, std::optional<double> maximum) {
    Json temperature = Json::object();
    if (minimum) temperature["min"] = temperature_bound(*minimum);
    if (maximum) temperature["max"] = temperature_bound(*maximum);
    return Json::object({{"type", "varneth:climate"}, {"temperature", std::move(temperature)}});
}

// Each key is looked up by itself and keeps its own name, so a modifier with both passes on both.
// A target that is no object has no place for them and is left alone.
void copy_conditions(Json const& source, Json& target) {
    if (!target.is_object()) return;
    for (std::string_view key : {"neoforge:conditions", "forge:conditions"}) {
        if (auto const* conditions = member(source, key)) json_tree::set(target, key, *conditions);
    }
}

// Null is not treated as empty: it gives a list with one null in it, so a caller that wants it to
// mean "none" must check before, as `include_exclude_selector` does.
std::vector<Json> as_list(Json const& value) {
    if (value.is_array()) return {value.begin(), value.end()};
    return {value};
}

// Keeps three cases apart, absent, present but no number, and a number, so that each row can
// decide which of them it accepts. A JSON null falls under the second.
OptionalNumber optional_number(Json const* value) {
    if (!value) return std::monostate{};
    if (!value->is_number()) return NotANumber{};
    return value->get<double>();
}

// The presence of the member is enough, whatever its value. The tally's key is the full type
// followed by ": boolConfig", so repeated uses add up under one entry.
void count_bool_config_note(Json const& modifier, NoteTally& tally, std::string_view type) {
    if (member(modifier, "boolConfig")) tally[std::string(type) + ": boolConfig"] += 1;
}

// Produces one of three forms: everything in the overworld but the exclusions, one modifier that
// needs all includes at once, or one modifier for each include. All of them are held to the
// overworld by `overworld_only`.
std::optional<std::vector<Json>> fish_spawn_modifiers(Json const& modifier) {
    auto const* include_value = member(modifier, "includeBiomes");
    auto const* exclude_value = member(modifier, "excludeBiomes");
    auto const* spawn = member(modifier, "spawn");
    if (!include_value || !exclude_value || !spawn) return std::nullopt;
    auto includes = as_list(*include_value);
    auto excludes = as_list(*exclude_value);
    // The next test reads the first include, which must therefore exist.
    if (includes.empty()) return std::nullopt;
    // With this marker first, the includes are not used as biomes: excludes of ["#a"] give
    // and(overworld, not #a). Without any excludes the marker gets no special treatment.
    if (includes.front() == "#aquaculture:empty" && !excludes.empty()) {
        auto biomes = combine_selectors(
            "neoforge:and", {overworld_only(), not_selector(combine_selectors("neoforge:or", std::move(excludes)))});
        return std::vector<Json>{add_spawns_modifier(std::move(biomes), *spawn)};
    }
    auto const* all_at_once = member(modifier, "and");
    // Only a real JSON true selects this form; a missing member or a value of another type falls
    // through to one modifier per include.
    if (all_at_once && all_at_once->is_boolean() && all_at_once->get<bool>()) {
        std::vector<Json> values{overworld_only()};
        for (auto& include : includes) values.push_back(std::move(include));
        return std::vector<Json>{add_spawns_modifier(combine_selectors("neoforge:and", std::move(values)), *spawn)};
    }
    std::optional<Json> excluded;
    if (!excludes.empty()) excluded = not_selector(combine_selectors("neoforge:or", std::move(excludes)));
    std::vector<Json> modifiers;
    // Separate modifiers make the includes alternatives: ["#a", "#b"] gives two, one for each tag,
    // both with the same spawn and the same exclusion. The exclusion is copied each time since
    // every modifier owns its JSON.
    for (auto& include : includes) {
        std::vector<Json> values{overworld_only(), std::move(include)};
        if (excluded) values.push_back(*excluded);
        modifiers.push_back(add_spawns_modifier(combine_selectors("neoforge:and", std::move(values)), *spawn));
    }
    return modifiers;
}

// `modifier` is both input and output: on success it holds the first converted modifier, and on
// failure it is unchanged. The returned record keeps the old type, which the replaced JSON no
// longer shows.
std::optional<ConvertedModifier> convert_mod_biome_modifier(Json& modifier, NoteTally& tally) {
    auto type = string_member(modifier, "type");
    if (!type) return std::nullopt;
    auto colon = type->find(':');
    if (colon == std::string::npos) return std::nullopt;
    // "aquaculture:fish_spawn" is split into "aquaculture" and "fish_spawn". Both views point into
    // `type`, which outlives the call.
    auto converted = convert_row(std::string_view(*type).substr(0, colon), std::string_view(*type).substr(colon + 1), *type,
                                 modifier, tally);
    if (!converted || converted->empty()) return std::nullopt;
    // All results are checked before the input is touched, so a conversion is taken whole or not
    // at all.
    for (auto const& made : *converted) {
        if (!made.is_object()) return std::nullopt;
    }
    // Has to come before the assignment to `modifier` below, which destroys the source of the
    // conditions. Every result gets them, so that the further modifiers depend on the same
    // conditions as the first.
    for (auto& made : *converted) copy_conditions(modifier, made);
    ConvertedModifier result{.type = *type, .further = {}};
    modifier = std::move(converted->front());
    // Starts at the second element because the first has just been moved into `modifier`; with a
    // single result `further` stays empty.
    result.further.assign(std::make_move_iterator(converted->begin() + 1), std::make_move_iterator(converted->end()));
    return result;
}

}  // namespace varneth::port_pack::worldgen
