/*
 * Converts structure, structure-set and template-pool trees written for several structure
 * libraries into the game's types and `varneth:` ones. upgrade_structure_file is the way in: it
 * tries the lithostitched types first, then picks a converter by folder, which branches on the
 * type text. Trees are edited in place, and the returned bool decides whether the file counts as
 * mapped. Settings that are noted as not carried over, and foreign types without a converter, are
 * counted by name in the caller's counters. Many steps take keys out, so whatever reads a key must
 * run before the step that drops it.
 */
#include "port_pack/carry/structures.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "base/text.hpp"
#include "port_pack/json_tree/json_tree.hpp"
#include "port_pack/worldgen/features.hpp"

namespace varneth::port_pack::carry {

namespace {

using json_tree::member;
using json_tree::swap_remove;

// Factor for the spacing and separation of the moogs spread placement: spacing 20 becomes 33, and
// separation 8 becomes 13.2, rounded to 13.
constexpr double k_spread_scale = 1.65;

// The numbers a placement receives when its `config_key` equals `key`. Separation is below spacing
// in every row, as the game's random spread requires.
struct MostructuresRow {
    std::string_view key;
    std::int64_t spacing;
    std::int64_t separation;
};

// The row count is part of the type, so a new row needs a larger number; a number too large would
// leave a row with an empty key. The search is linear and needs no sorting.
constexpr std::array<MostructuresRow, 17> k_mostructures{{
    {"abandoned_church", 33, 20}, {"air_balloon", 22, 12},         {"barn_house", 32, 16},
    {"big_pyramid", 32, 25},      {"ice_tower", 28, 20},           {"jungle_pyramid", 25, 22},
    {"killer_bunny_castle", 32, 22}, {"lighthouse", 24, 14},       {"moai", 17, 15},
    {"pillager_factory", 34, 16}, {"pillager_mines", 40, 27},      {"pirate_ship", 32, 16},
    {"tavern", 26, 16},           {"the_castle_in_the_sky", 32, 22}, {"villager_market", 32, 16},
    {"villager_tower", 26, 16},   {"sphinx", 24, 16},
}};

void count_note(CountMap& counts, std::string_view text) { counts[std::string(text)] += 1; }

// `missing` is returned unscaled when the value is absent or no number. Halves round away from
// zero.
std::int64_t scaled(Json const* value, std::int64_t missing) {
    if (!value || !value->is_number()) return missing;
    double rounded = std::round(value->get<double>() * k_spread_scale);
    if (std::isnan(rounded)) return 0;
    // Converting a double outside the range of int64 is undefined, so both ends are caught first.
    // The literal rounds to 2^63 as a double, one past the largest int64, hence `>=`.
    if (rounded >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (rounded <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(rounded);
}

// The JSON parser stores non-negative integers as unsigned, so numbers built here get the same
// kind as parsed ones.
Json integer(std::int64_t value) {
    return value >= 0 ? Json(static_cast<std::uint64_t>(value)) : Json(value);
}

bool starts_with_minecraft(std::string const& type) { return type.size() >= 10 && type.starts_with("minecraft:"); }

// The pointer leads into the tree and holds until `type` is replaced or removed. Callers that edit
// and still need the text copy it first.
std::string const* type_of(Json const& value) {
    auto const* type = member(value, "type");
    return type && type->is_string() ? &type->get_ref<std::string const&>() : nullptr;
}

// The yungsapi option test: missing, null, false and a "yungsapi:none" object are unset.
bool is_set(Json const* value) {
    if (!value || value->is_null()) return false;
    if (value->is_boolean()) return value->get<bool>();
    if (value->is_object()) {
        auto const* type = member(*value, "type");
        return !(type && *type == "yungsapi:none");
    }
    // Anything else counts as set, even 0 or an empty string or list.
    return true;
}

// Accepts both integer kinds the library keeps, since a non-negative number may be stored as
// signed. The signed read is reached just for that kind, so a large unsigned value is never
// squeezed into int64.
bool is_unsigned_integer(Json const* value) {
    return value && value->is_number_integer() && (value->is_number_unsigned() || value->get<std::int64_t>() >= 0);
}

// Shared by the repurposed and moogs jigsaw types. `mineshaft` adds a layout to the piece limits,
// and a non-empty `legacy` is stored as "repurposed" in the start checks. `type` must be the
// caller's copy, because the tree's own text is replaced at the end.
bool jigsaw_conversion(Json& structure, std::string const& type, bool mineshaft, std::string_view legacy,
                       CarryCounters& counters) {
    bool repurposed = type.starts_with("repurposed_structures:");
    std::string_view library = repurposed ? "repurposed" : "moogs";
    std::string_view liquid_word = repurposed ? "lowest" : "top";
    // Has to run first: it reads y_allowance, burying_type, use_bounding_box_hack and other keys
    // that are dropped further down.
    auto limited = build_piece_limited(structure, library);
    if (mineshaft) limited["layout"] = "mineshaft";

    Json checks = Json::object();
    for (auto [from, to] : {std::pair{"valid_biome_radius_check", "biome_radius"}, std::pair{"terrain_height_radius_check", "terrain_radius"},
                            std::pair{"allowed_terrain_height_range", "terrain_range"}}) {
        if (auto moved = swap_remove(structure, from)) checks[to] = std::move(*moved);
    }
    // The key goes in any case, but just a literal true leaves a check: "lowest" for the
    // repurposed library, "top" for the other.
    if (auto liquid = swap_remove(structure, "cannot_spawn_in_liquid"); liquid && *liquid == true) {
        checks["liquid"] = std::string(liquid_word);
    }
    // The same height limits also go into the piece limits. Here they become part of the check at
    // the start.
    if (auto const* allowance = member(structure, "y_allowance")) {
        if (auto const* min_y = member(*allowance, "min_y_allowed")) checks["min_y"] = *min_y;
        if (auto const* max_y = member(*allowance, "max_y_allowed")) checks["max_y"] = *max_y;
    }
    for (std::string_view dropped : {"vertical_distance_from_start_piece", "y_allowance", "burying_type", "use_bounding_box_hack",
                                     "pools_that_ignore_boundaries"}) {
        swap_remove(structure, dropped);
    }
    // Written when at least one check was found, so a structure without any gets no empty object.
    if (!checks.empty()) structure["varneth:start_checks"] = std::move(checks);
    auto adaptation = swap_remove(structure, "enhanced_terrain_adaptation");
    if (!repurposed) {
        // A moogs structure always gets an adaptation: this neutral one when the source has none
        // or a malformed one. For the repurposed library a given adaptation is counted as lost.
        Json chosen = Json::object({{"kernel_size", 0}, {"kernel_distance", 0}, {"top", "none"}, {"bottom", "none"}});
        if (adaptation) {
            if (auto checked = check_terrain_adaptation(*adaptation, counters)) chosen = std::move(*checked);
        }
        // Set after the source's value was taken over, so it replaces any `rigid_junctions` given
        // there.
        chosen["rigid_junctions"] = false;
        structure["varneth:enhanced_terrain_adaptation"] = std::move(chosen);
    } else if (adaptation) {
        count_note(counters.rules_lost, "enhanced_terrain_adaptation");
    }
    if (!legacy.empty()) {
        // Indexing creates a null entry when no checks were written above, and the next line turns
        // it into an object. Existing checks are kept and added to.
        auto& start_checks = structure["varneth:start_checks"];
        if (!start_checks.is_object()) start_checks = Json::object();
        start_checks["repurposed"] = std::string(legacy);
    }
    structure["varneth:piece_limited"] = std::move(limited);
    structure["type"] = "minecraft:jigsaw";
    return true;
}

constexpr std::int64_t k_jigsaw_max_size = 20;

// A float gives none even when it is whole: 7.0 is not an integer here.
std::optional<std::int64_t> integer_of(Json const* value) {
    if (!value || !value->is_number_integer()) return std::nullopt;
    return json_tree::as_i64(*value);
}

// The order of `keys` decides: asked for "max_inclusive" then "value",
// {"value":3,"max_inclusive":6} gives 6. A key with a non-integer value is passed over.
std::optional<std::int64_t> first_integer_of(std::initializer_list<std::string_view> keys, Json const& value) {
    for (auto key : keys) {
        if (auto number = integer_of(member(value, key))) return number;
    }
    return std::nullopt;
}

// True makes the pool count as mapped. An element of the game's own type is left alone and gives
// false, while another unknown type is also counted as unsupported.
bool upgrade_pool_element(Json& element, CarryCounters& counters) {
    auto const* type_value = member(element, "element_type");
    auto type = type_value && type_value->is_string() ? std::optional(type_value->get<std::string>()) : std::nullopt;
    if (type == "yungsapi:yung_single_element") {
        // The element itself stays as it is, and each option that is set adds one to the lost
        // rules.
        for (std::string_view option : {"condition", "enhanced_terrain_adaptation", "modifiers"}) {
            if (is_set(member(element, option))) count_note(counters.rules_lost, "yungsapi:yung_single_element " + std::string(option));
        }
        return true;
    }
    // Wrappers are tried before the rename table. `type` is a copy, so it would outlive the
    // replaced element.
    if (unwrap_lithostitched_element(element, counters.rules_lost)) return true;
    if (!type) return false;
    // Old type on the left, the game's on the right, matched exactly. An empty element written
    // without a namespace gets one.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> k_renames{{
        {"moogs_structures:versioned_single_pool_element", "minecraft:single_pool_element"},
        {"repurposed_structures:legacy_ocean_bottom_single_pool_element", "minecraft:legacy_single_pool_element"},
        {"empty_pool_element", "minecraft:empty_pool_element"},
    }};
    if (auto rename = std::ranges::find(k_renames, *type, &std::pair<std::string_view, std::string_view>::first);
        rename != k_renames.end()) {
        if (type->starts_with("moogs_structures:") && element.is_object()) {
            // Just the moogs element carries its adaptation over. The old key is removed even when
            // the check refuses it, and the check then counts the loss.
            if (auto adaptation = swap_remove(element, "enhanced_terrain_adaptation")) {
                if (auto checked = check_terrain_adaptation(*adaptation, counters)) {
                    element["varneth:enhanced_terrain_adaptation"] = std::move(*checked);
                }
            }
        }
        element["element_type"] = std::string(rename->second);
        return true;
    }
    if (*type == "formations:single_pool_element") {
        element["element_type"] = "minecraft:single_pool_element";
        auto ground = swap_remove(element, "ground_level");
        // A missing ground level is written out as 1.
        element["varneth:ground_level"] = ground ? std::move(*ground) : Json(1);
        return true;
    }
    if (!starts_with_minecraft(*type)) count_note(counters.unsupported, *type);
    return false;
}

}  // namespace

// NotHandled tells the caller to go on with the other converters, while Changed and Unchanged both
// settle the file. The weighted selector is converted in any folder, the jigsaw just under
// "structure".
Lithostitched upgrade_lithostitched_file(std::string_view kind, Json& file, CountMap& notes) {
    auto const* type = type_of(file);
    if (type && *type == "lithostitched:weighted_selector") {
        return worldgen::convert_weighted_selector(file) ? Lithostitched::Changed : Lithostitched::Unchanged;
    }
    if (kind != "structure" || !type || *type != "lithostitched:jigsaw") return Lithostitched::NotHandled;
    // `type` points into the text replaced here, so it must not be read after this line.
    file["type"] = "minecraft:jigsaw";
    if (auto const* size = member(file, "size"); size && !size->is_null()) {
        std::optional<std::int64_t> number;
        if (size->is_number()) {
            number = integer_of(size);
        } else {
            count_note(notes, "lithostitched:jigsaw size provider");
            // A size provider is reduced to its upper bound:
            // {"min_inclusive":3,"max_inclusive":25} gives 25, which is then noted as over the
            // limit and written as 20.
            number = first_integer_of({"max_inclusive", "value"}, *size);
        }
        // Without an integer, as with 6.5, the size stays as it was. A negative one is raised to 0
        // without a note.
        if (number) {
            if (*number > k_jigsaw_max_size) count_note(notes, "lithostitched:jigsaw size over 20");
            file["size"] = std::clamp<std::int64_t>(*number, 0, k_jigsaw_max_size);
        }
    }
    if (auto projection = swap_remove(file, "start_projection")) {
        // A string other than "floor" or "ceiling" is taken as a heightmap name. A heightmap
        // already in the file wins over it; other projections are counted as lost.
        if (projection->is_string() && *projection != "floor" && *projection != "ceiling") {
            if (!file.contains("project_start_to_heightmap")) file["project_start_to_heightmap"] = std::move(*projection);
        } else {
            count_note(notes, "lithostitched:jigsaw start_projection");
        }
    }
    // Removed whatever its value, but counted just when true, since false asks for nothing.
    if (auto rotation = swap_remove(file, "fixed_rotation"); rotation && *rotation == true) {
        count_note(notes, "lithostitched:jigsaw fixed_rotation");
    }
    return Lithostitched::Changed;
}

// "guaranteed", and "limited" with an integer limit, are kept whole and still return true. A
// "limited" without such a limit, or a "delegating", is replaced by its delegate and counted.
bool unwrap_lithostitched_element(Json& element, CountMap& notes) {
    auto const* type = member(element, "element_type");
    if (!type || !type->is_string()) return false;
    auto text = type->get<std::string>();
    if (text == "lithostitched:guaranteed") return true;
    bool limited = text == "lithostitched:limited";
    if (limited && integer_of(member(element, "limit"))) return true;
    if (!limited && text != "lithostitched:delegating") return false;
    count_note(notes, text);
    // Taken out into its own value first, because assigning to `element` destroys the tree the
    // delegate sits in.
    Json delegate = json_tree::field_or_null(element, "delegate");
    element = std::move(delegate);
    // Peels wrappers inside wrappers, each counted. The result is ignored, as one layer has
    // already gone.
    unwrap_lithostitched_element(element, notes);
    return true;
}

// Looks at an entry's element, or at the members of a list element, one level deep. Entries
// without an element are passed over.
bool upgrade_template_pool(Json& pool, CarryCounters& counters) {
    auto* elements = member(pool, "elements");
    if (!elements || !elements->is_array()) return false;
    bool changed = false;
    for (auto& entry : *elements) {
        auto* element = member(entry, "element");
        if (!element) continue;
        if (auto* list = member(*element, "elements"); list && list->is_array()) {
            // The call stands left of `||` so that it runs for every element; the other way round,
            // the first change would skip the rest.
            for (auto& inner : *list) changed = upgrade_pool_element(inner, counters) || changed;
        } else {
            changed = upgrade_pool_element(*element, counters) || changed;
        }
    }
    return changed;
}

// Gives additions for one mod id and an empty list for others. Outposts are 11 entries of weight
// 1; villages are 21 names in three sizes, 63 entries such as "ctov:small/village_beach".
std::vector<StructureAddition> known_structure_additions(std::string_view mod_id) {
    if (mod_id != "ctov") return {};
    static constexpr std::array<std::string_view, 11> k_outposts{"beach",    "dark_forest", "desert", "jungle", "badlands", "mountain",
                                                                 "plains",   "savanna",     "snowy",  "swamp",  "taiga"};
    static constexpr std::array<std::string_view, 21> k_villages{
        "beach",    "christmas",       "desert",         "desert_oasis", "dark_forest", "jungle",        "jungle_tree",
        "mesa",     "mesa_fortified",  "mountain",       "mountain_alpine", "mushroom", "plains",        "plains_fortified",
        "savanna",  "savanna_na",      "snowy_igloo",    "swamp",        "swamp_fortified", "taiga",     "taiga_fortified"};
    StructureAddition outposts{.file_name = "pillager_outposts", .structure_set = "minecraft:pillager_outposts", .structures = {}};
    for (auto name : k_outposts) outposts.structures.emplace_back("ctov:pillager_outpost_" + std::string(name), 1);
    StructureAddition villages{.file_name = "villages", .structure_set = "minecraft:villages", .structures = {}};
    // The weight belongs to the size, so a small village is listed with ten times the weight of a
    // large one.
    for (auto [size, weight] : {std::pair{"small", 10u}, std::pair{"medium", 4u}, std::pair{"large", 1u}}) {
        for (auto name : k_villages) villages.structures.emplace_back(fmt::format("ctov:{}/village_{}", size, name), weight);
    }
    return {std::move(outposts), std::move(villages)};
}

// Spacing is at least 1 and separation is held below it. Spacing 1 and separation 1 both scale to
// 2, and the separation is then cut to 1. Missing values give 1 and 0.
void rescale_advanced_spread(Json& placement, CountMap& rules_lost) {
    if (!placement.is_object()) return;
    auto spacing = std::max<std::int64_t>(scaled(member(placement, "spacing"), 1), 1);
    auto separation = std::min(scaled(member(placement, "separation"), 0), spacing - 1);
    placement["spacing"] = integer(spacing);
    placement["separation"] = integer(separation);
    if (swap_remove(placement, "when_replacing")) count_note(rules_lost, "when_replacing");
}

// Mostly reads: the allowance, burying type, liquid and pool keys stay for the caller to drop. The
// land search and ledge keys are moved out here, so a second call would not find them.
Json build_piece_limited(Json& structure, std::string_view library) {
    Json limited = Json::object({{"library", std::string(library)}});
    if (auto const* allowance = member(structure, "y_allowance")) {
        if (auto const* min_y = member(*allowance, "min_y_allowed")) limited["min_y"] = *min_y;
        if (auto const* max_y = member(*allowance, "max_y_allowed")) limited["max_y"] = *max_y;
    }
    if (auto const* burying = member(structure, "burying_type"); burying && burying->is_string()) {
        limited["burying"] = base::ascii_lower(burying->get_ref<std::string const&>());
    }
    if (auto const* liquid = member(structure, "cannot_spawn_in_liquid"); liquid && *liquid == true) limited["no_liquid"] = true;
    if (auto const* pools = member(structure, "pools_that_ignore_boundaries"); pools && pools->is_array()) {
        limited["ignore_bounds_pools"] = *pools;
    }
    // The expansion hack is the structure's own setting in the game's jigsaw, so it
    // stays on the structure.
    if (auto const* hack = member(structure, "use_bounding_box_hack"); hack && *hack == true) structure["use_expansion_hack"] = true;
    if (auto search = swap_remove(structure, "land_search_direction")) {
        // A value that is no string is stored as null, so the key still shows that a search was
        // given.
        limited["land_search"] = search->is_string() ? Json(base::ascii_lower(search->get_ref<std::string const&>())) : Json();
    }
    if (auto ledge = swap_remove(structure, "ledge_offset_y")) limited["ledge_offset_y"] = std::move(*ledge);
    return limited;
}

// Returns the whole value, extra fields included, when both kernel numbers are non-negative
// integers and both ends are strings. The texts themselves aren't checked. Otherwise the rule is
// counted as lost and the caller gets none.
std::optional<Json> check_terrain_adaptation(Json const& value, CarryCounters& counters) {
    auto const* top = member(value, "top");
    auto const* bottom = member(value, "bottom");
    if (is_unsigned_integer(member(value, "kernel_size")) && is_unsigned_integer(member(value, "kernel_distance")) && top &&
        top->is_string() && bottom && bottom->is_string()) {
        return value;
    }
    count_note(counters.rules_lost, "enhanced_terrain_adaptation");
    return std::nullopt;
}

// Exact type names choose the branch. A game type gives false without a note, any other unknown
// type is counted as unsupported.
bool upgrade_structure(Json& structure, CarryCounters& counters) {
    auto const* type_text = type_of(structure);
    if (!type_text) return false;
    // A copy, because the conversions replace the text that `type_text` points to.
    auto type = *type_text;
    if (type == "repurposed_structures:generic_mineshaft") return jigsaw_conversion(structure, type, true, {}, counters);
    if (type == "repurposed_structures:generic_jigsaw_structure" || type == "repurposed_structures:generic_nether_jigsaw_structure" ||
        type == "moogs_structures:moogs_structures_generic_jigsaw_structure" ||
        type == "moogs_structures:moogs_structures_generic_nether_jigsaw_structure") {
        return jigsaw_conversion(structure, type, false, {}, counters);
    }
    if (type == "repurposed_structures:city_nether_structure") return jigsaw_conversion(structure, type, false, "city_nether", counters);
    if (type == "repurposed_structures:shipwreck_nether_structure") {
        return jigsaw_conversion(structure, type, false, "shipwreck_nether", counters);
    }
    if (type == "repurposed_structures:stronghold_end") return jigsaw_conversion(structure, type, false, "stronghold_end", counters);
    if (type == "formations:simple") {
        structure["type"] = "varneth:formations";
        return true;
    }
    if (type == "formations:pieced") {
        // The three keys move into the new form, and one that is missing is written as null, so
        // the new fields are present either way.
        auto start_pool = swap_remove(structure, "start_pool");
        auto depth = swap_remove(structure, "max_depth");
        auto distance = swap_remove(structure, "max_distance_from_center");
        structure["template"] = start_pool ? std::move(*start_pool) : Json();
        structure["varneth:pieced"] = Json::object({{"max_depth", depth ? std::move(*depth) : Json()},
                                                    {"max_distance_from_center", distance ? std::move(*distance) : Json()}});
        structure["type"] = "varneth:formations";
        return true;
    }
    if (type == "mostructures:generic") {
        auto range = swap_remove(structure, "heightRange");
        // The range must be an integer from 0 to the largest int64. The number is read by its
        // stored kind, so a huge unsigned value isn't mistaken for a negative one.
        if (range && range->is_number_integer() && (range->is_number_unsigned() ? range->get<std::uint64_t>() <= INT64_MAX
                                                                                 : range->get<std::int64_t>() >= 0)) {
            structure["varneth:start_checks"] = Json::object({{"terrain_radius", 2}, {"terrain_range", *range}});
        }
        structure["type"] = "minecraft:jigsaw";
        return true;
    }
    if (!starts_with_minecraft(type)) count_note(counters.unsupported, type);
    return false;
}

// Looks the key up before changing anything, so an unknown or missing one leaves the placement as
// it was, counts the loss and gives false. "lighthouse" gives spacing 24 and separation 14.
bool upgrade_mostructures_placement(Json& placement, CarryCounters& counters) {
    auto const* key = member(placement, "config_key");
    auto row = key && key->is_string() ? std::ranges::find(k_mostructures, key->get_ref<std::string const&>(), &MostructuresRow::key)
                                       : k_mostructures.end();
    if (row == k_mostructures.end()) {
        count_note(counters.rules_lost, "config_key");
        return false;
    }
    // `key` points at the value removed here; `row` lies in the static table and stays valid.
    swap_remove(placement, "config_key");
    placement["spacing"] = row->spacing;
    placement["separation"] = row->separation;
    auto avoid = swap_remove(placement, "structure_set_to_avoid");
    if (avoid && avoid->is_array()) {
        Json names = Json::array();
        for (auto const& item : *avoid) {
            if (item.is_string()) names.push_back(item);
        }
        // Names that aren't strings are skipped, and if none remain no zone is written.
        if (!names.empty()) {
            placement["varneth:exclusion_zone"] =
                Json::object({{"other_sets", std::move(names)}, {"chunk_count", 3}, {"their_zones", false}});
        }
    }
    placement["type"] = "minecraft:random_spread";
    return true;
}

void upgrade_spread_exclusion(Json& placement, StructureSetTags const& tags, CarryCounters& counters) {
    if (auto distance = swap_remove(placement, "min_distance_from_world_origin")) {
        placement["varneth:min_distance_from_world_origin"] = std::move(*distance);
    }
    // The super zone is looked for first and the enhanced one just when it is missing. `zone_key`
    // remembers which was taken, for the note below.
    std::string_view zone_key = "super_exclusion_zone";
    auto zone = swap_remove(placement, zone_key);
    if (!zone) {
        zone_key = "enhanced_exclusion_zone";
        zone = swap_remove(placement, zone_key);
    }
    if (!zone) return;
    Json names = Json::array();
    auto const* other = member(*zone, "other_set");
    if (other && other->is_string()) {
        auto const& text = other->get_ref<std::string const&>();
        // A plain id becomes a list of one. For "#m:big" the tag "m:big" is looked up and its sets
        // are listed; a tag not in `tags` gives no names, so the zone is counted as lost.
        if (!text.starts_with('#')) {
            names.push_back(text);
        } else if (auto found = tags.find(text.substr(1)); found != tags.end()) {
            for (auto const& name : found->second) names.push_back(name);
        }
    } else if (other && other->is_array()) {
        for (auto const& item : *other) {
            if (item.is_string()) names.push_back(item);
        }
    }
    if (names.empty()) {
        count_note(counters.rules_lost, zone_key);
        return;
    }
    placement["varneth:exclusion_zone"] =
        Json::object({{"other_sets", std::move(names)}, {"chunk_count", json_tree::field_or_null(*zone, "chunk_count")}});
}

// Works through a pointer into the set, so edits to the placement land in the file's tree.
bool upgrade_structure_set(Json& structure_set, CarryCounters& counters, StructureSetTags const& tags) {
    auto* placement = member(structure_set, "placement");
    auto const* type_text = placement ? type_of(*placement) : nullptr;
    if (!type_text) return false;
    auto type = *type_text;
    if (type == "mostructures:type") return upgrade_mostructures_placement(*placement, counters);
    bool moogs = type == "moogs_structures:advanced_random_spread";
    if (moogs || type == "repurposed_structures:advanced_random_spread") {
        // Just the moogs spread is rescaled; the repurposed one keeps its numbers. The type is
        // replaced last, and `type` is a copy so the tests don't depend on it.
        if (moogs) rescale_advanced_spread(*placement, counters.rules_lost);
        upgrade_spread_exclusion(*placement, tags, counters);
        (*placement)["type"] = "minecraft:random_spread";
        return true;
    }
    if (!starts_with_minecraft(type)) count_note(counters.unsupported, type);
    return false;
}

// Returns whether the tree was changed or accepted and adds the same to the mapped count. Folders
// other than the three named here are offered to the lithostitched step alone.
bool upgrade_structure_file(std::string_view folder, Json& file, CarryCounters& counters, StructureSetTags const& tags) {
    if (folder == "structure") {
        if (auto const* type = type_of(file); type && *type == "yungsapi:yung_jigsaw") {
            // This type is left as it is and not counted as mapped; just its set options are noted
            // as lost.
            for (std::string_view option : {"adapt_noise", "max_y", "min_y", "enhanced_terrain_adaptation"}) {
                if (is_set(member(file, option))) count_note(counters.rules_lost, "yungsapi:yung_jigsaw " + std::string(option));
            }
            return false;
        }
    }
    bool changed = false;
    // Comes before the folder choice, because otherwise the later converters would count these
    // types as unsupported.
    if (auto lithostitched = upgrade_lithostitched_file(folder, file, counters.rules_lost);
        lithostitched != Lithostitched::NotHandled) {
        changed = lithostitched == Lithostitched::Changed;
    } else if (folder == "structure_set") {
        changed = upgrade_structure_set(file, counters, tags);
    } else if (folder == "template_pool") {
        changed = upgrade_template_pool(file, counters);
    } else if (folder == "structure") {
        changed = upgrade_structure(file, counters);
    }
    // The bool adds 1 or 0, so a file counts once however many parts of it changed.
    counters.mapped += changed;
    return changed;
}

}  // namespace varneth::port_pack::carry
