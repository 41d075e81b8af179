/*
 * Turns features of the older layout into the newer one by walking their JSON and rebuilding the
 * parts that changed. A configured feature is flattened first, then its block states are
 * converted, then the values nested in it, and last the parts specific to trees and weighted
 * selectors; the later steps rely on the forms the earlier ones leave. Configured features, placed
 * features and nested values call each other, so the recursion is as deep as the input. Patches
 * and nether vegetation leave this path early and are rebuilt as selectors. The state shared along
 * the way is the caller's report.
 */
#include "port_pack/worldgen/features.hpp"

#include <array>
#include <limits>

namespace varneth::port_pack::worldgen {

using json_tree::as_i64;
using json_tree::field_or_null;
using json_tree::json_equal;
using json_tree::member;
using json_tree::plain_type;
using json_tree::swap_remove;

namespace {

// Names are compared with what plain_type returns, so they stand here without a namespace. A match
// adds a note to the report, and the feature is still flattened like the others.
constexpr std::array<std::string_view, 10> k_written_as_data{
    "kelp",           "seagrass",       "basalt_pillar",  "weeping_vines", "basalt_columns",
    "coral_mushroom", "glowstone_blob", "twisting_vines", "sea_pickle",    "desert_well",
};

// The left name is the one plain_type returns; the right one is written back behind minecraft:.
// simple_state_provider is missing here because it is replaced by its state instead of being
// renamed.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> k_provider_renames{{
    {"noise_provider", "noise"},
    {"dual_noise_provider", "dual_noise"},
    {"rotated_block_provider", "rotated"},
    {"weighted_state_provider", "weighted"},
    {"noise_threshold_provider", "noise_threshold"},
    {"rule_based_state_provider", "rule_based"},
    {"randomized_int_state_provider", "randomized_int"},
}};

constexpr std::int64_t k_i64_max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t k_i64_min = std::numeric_limits<std::int64_t>::min();

// The smallest value has no positive counterpart in 64 bits, and negating it would be undefined
// behaviour.
std::int64_t negated(std::int64_t n) { return n == k_i64_min ? k_i64_max : -n; }

// A square can't be negative, so an overflow saturates upwards: 4000000000 squared is 1.6e19,
// above the limit of about 9.2e18, and becomes k_i64_max.
std::int64_t squared(std::int64_t n) {
    std::int64_t product = 0;
    return __builtin_mul_overflow(n, n, &product) ? k_i64_max : product;
}

Json count_modifier(Json count) { return Json::object({{"type", "minecraft:count"}, {"count", std::move(count)}}); }

Json offset_modifier(Json x, Json y, Json z) {
    return Json::object({{"type", "minecraft:offset"}, {"x", std::move(x)}, {"y", std::move(y)}, {"z", std::move(z)}});
}

// The selector has one entry and so nothing to choose between. It serves to attach a placement to
// a feature where a configured feature is expected.
Json single_entry_selector(Json feature, Json placement) {
    Json entry = Json::object({{"feature", std::move(feature)}, {"placement", std::move(placement)}});
    return Json::object({{"type", "minecraft:simple_random_selector"}, {"features", Json::array({std::move(entry)})}});
}

// A missing key, a config that is null and a value as_i64 does not accept give the same empty
// result, so callers fall back to one default for all of them.
std::optional<std::int64_t> integer_setting(Json const& config, std::string_view key) {
    auto const* value = member(config, key);
    return value ? as_i64(*value) : std::nullopt;
}

bool is_random_offset(Json const& modifier) {
    auto const* type = member(modifier, "type");
    // get_ref throws on a value that is not a string, so the type check comes first. random_offset
    // has 13 characters, and a type shorter than 10 can be dismissed without taking it apart.
    if (!type || !type->is_string() || type->get_ref<std::string const&>().size() < 10) return false;
    auto plain = plain_type(modifier);
    return plain && *plain == "random_offset";
}

}  // namespace

bool convert_weighted_selector(Json& value) {
    auto const* type = member(value, "type");
    if (!type || *type != "lithostitched:weighted_selector") return false;
    // A selector without a list of features is left as it is, its type too.
    auto* features = member(value, "features");
    if (!features || !features->is_array()) return false;
    for (auto& element : *features) {
        // An element with both keys is already weighted and stays. One without them is wrapped
        // whole, so "a" becomes the data of a new object with weight 1.
        if (!element.is_object() || !element.contains("weight") || !element.contains("data")) {
            element = Json::object({{"data", std::move(element)}, {"weight", 1}});
        }
    }
    // Written last, after the checks, so a return of false means that the value was not touched.
    value["type"] = "minecraft:weighted_random_selector";
    return true;
}

// 7 gives -7 to 7. A negative n is not corrected: -2 gives a min of 2 and a max of -2.
Json trapezoid_spread(std::int64_t n) {
    return Json::object({{"type", "minecraft:trapezoid"}, {"min", negated(n)}, {"max", n}, {"plateau", 0}});
}

Json block_tag_filter(std::string_view tag) {
    return Json::object({{"type", "minecraft:block_predicate_filter"},
                         {"predicate", Json::object({{"type", "minecraft:matching_block_tag"}, {"tag", tag}})}});
}

// Expects dirt_provider in its upgraded form, since it is compared with the object that
// upgrade_nested_values makes of a simple state provider. A provider the tree already has wins,
// and dirt_provider is then dropped.
Json fill_below_trunk_provider(Json& tree, Json dirt_provider, bool force) {
    if (auto const* present = member(tree, "below_trunk_provider")) return *present;
    Json value;
    if (force) {
        // Plain dirt may come with an empty properties object or with none; both become the game's
        // own provider. Dirt with properties set, such as snowy, goes to the rule below.
        value = std::move(dirt_provider);
    } else if (json_equal(dirt_provider, Json::object({{"id", "minecraft:dirt"}})) ||
               json_equal(dirt_provider, Json::object({{"id", "minecraft:dirt"}, {"properties", Json::object()}}))) {
        value = "minecraft:soil_beneath_tree";
    } else {
        // The rule keeps what force_dirt being off meant: the dirt is placed where the block is
        // not in the tag, and elsewhere no rule applies.
        Json predicate = Json::object(
            {{"type", "minecraft:matching_block_tag"}, {"tag", "minecraft:cannot_replace_below_tree_trunk"}});
        Json rule = Json::object({{"if_true", Json::object({{"type", "minecraft:not"}, {"predicate", predicate}})},
                                  {"then", std::move(dirt_provider)}});
        value = Json::object({{"type", "minecraft:rule_based"}, {"rules", Json::array({std::move(rule)})}});
    }
    tree["below_trunk_provider"] = value;
    return value;
}

Json upgrade_configured_feature(Json const& feature, UpgradeReport& report) {
    auto type = plain_type(feature);
    if (!type) return feature;
    // These types are handed over before flattening, because the functions that rebuild them read
    // their settings from config.
    if (*type == "random_patch" || *type == "flower" || *type == "no_bonemeal_flower") {
        return patch_to_selector(feature, report);
    }
    if (*type == "nether_forest_vegetation") return vegetation_to_selector(feature, report);
    if (std::ranges::find(k_written_as_data, *type) != k_written_as_data.end()) {
        note_kept_type(report, "feature " + std::string(*type) + " (written as data in 26.3)");
    }
    bool tree = *type == "tree";
    // Starts from an empty object, so what survives is the type and the entries of config. Other
    // keys beside the type are dropped, and a missing config leaves the type alone.
    Json out = Json::object();
    out["type"] = feature["type"];
    if (auto const* config = member(feature, "config"); config && config->is_object()) {
        for (auto it = config->begin(); it != config->end(); ++it) out[it.key()] = it.value();
    }
    // Has to run before the nested values: it turns {"Name":"minecraft:dirt"} into a string, and
    // the simple state provider is then recognised by that string and written as
    // {"id":"minecraft:dirt"}.
    upgrade_block_states(out);
    upgrade_nested_values(out, report);
    if (tree) {
        // force_dirt is taken out together with a dirt_provider; without one it stays in the tree.
        // It counts when it is the boolean true, so the string "true" leaves it off.
        if (auto dirt = swap_remove(out, "dirt_provider")) {
            auto force_dirt = swap_remove(out, "force_dirt");
            bool force = force_dirt && force_dirt->is_boolean() && force_dirt->get<bool>();
            fill_below_trunk_provider(out, std::move(*dirt), force);
        }
    }
    convert_weighted_selector(out);
    return out;
}

// Works in place and from the outside in. A renamed provider goes on to its fields, where further
// providers may stand, while a simple state provider and a placed feature are replaced whole and
// end the descent here.
void upgrade_nested_values(Json& value, UpgradeReport& report) {
    if (value.is_array()) {
        for (auto& element : value) upgrade_nested_values(element, report);
        return;
    }
    if (!value.is_object()) return;
    if (auto type = plain_type(value)) {
        auto rename = std::ranges::find(k_provider_renames, *type, &std::pair<std::string_view, std::string_view>::first);
        if (rename != k_provider_renames.end()) {
            value["type"] = "minecraft:" + std::string(rename->second);
        } else if (*type == "simple_state_provider") {
            auto const* state = member(value, "state");
            if (!state) {
                value = nullptr;
            } else if (state->is_string()) {
                value = Json::object({{"id", *state}});
            } else {
                // The state lies inside the value that is being overwritten, so it is copied out
                // first.
                value = Json(*state);
            }
            return;
        }
    }
    if (value.contains("placement") && value.contains("feature")) {
        value = upgrade_placed_feature(value, report);
        return;
    }
    for (auto& field : value) {
        // The test for a configured feature is made on the fields of an object. Elements of an
        // array go through the call below instead, so a configured feature in a list keeps its
        // config.
        if (field.is_object() && field.contains("config") && field.contains("type")) {
            field = upgrade_configured_feature(field, report);
        } else {
            upgrade_nested_values(field, report);
        }
    }
}

Json upgrade_placed_feature(Json const& feature, UpgradeReport& report) {
    Json out = feature;
    upgrade_block_states(out);
    if (auto* inner = member(out, "feature"); inner && inner->is_object()) {
        *inner = upgrade_configured_feature(*inner, report);
    }
    if (auto* placement = member(out, "placement"); placement && placement->is_array()) {
        for (auto& modifier : *placement) {
            if (!is_random_offset(modifier)) continue;
            // The contains test keeps operator[] from adding a null for a missing spread, which
            // counts as 0. The one horizontal spread serves both x and z, and may be a number or a
            // distribution object.
            Json x = modifier.contains("xz_spread") ? modifier["xz_spread"] : Json(0);
            Json y = modifier.contains("y_spread") ? modifier["y_spread"] : Json(0);
            modifier = offset_modifier(x, std::move(y), x);
        }
    }
    return out;
}

// Placement modifiers apply in order: the count repeats the attempt, the offset scatters each
// repetition, and the modifiers of the inner placed feature follow for each scattered position.
// Putting the inner ones first would apply them once, before the scatter.
Json patch_to_selector(Json const& feature, UpgradeReport& report) {
    auto config = field_or_null(feature, "config");
    auto tries = integer_setting(config, "tries").value_or(128);
    auto xz = integer_setting(config, "xz_spread").value_or(7);
    auto y = integer_setting(config, "y_spread").value_or(3);
    Json placement = Json::array();
    placement.push_back(count_modifier(tries));
    placement.push_back(offset_modifier(trapezoid_spread(xz), trapezoid_spread(y), trapezoid_spread(xz)));
    Json inner = field_or_null(config, "feature");
    Json chosen;
    if (inner.is_object()) {
        auto upgraded = upgrade_placed_feature(inner, report);
        if (auto const* own = member(upgraded, "placement"); own && own->is_array()) {
            for (auto const& modifier : *own) placement.push_back(modifier);
        }
        chosen = field_or_null(upgraded, "feature");
    } else {
        // A feature given by name has no body to take apart, so it is wrapped in a selector of its
        // own. A missing feature takes the same way and leaves a null in the list.
        chosen = Json::object({{"type", "minecraft:simple_random_selector"}, {"features", Json::array({inner})}});
    }
    return single_entry_selector(std::move(chosen), std::move(placement));
}

Json vegetation_to_selector(Json const& feature, UpgradeReport& report) {
    auto config = field_or_null(feature, "config");
    // Sizes below 1 are raised to 1, which keeps the spreads of size - 1 from going negative. A
    // width of 8 gives 64 attempts spread from -7 to 7.
    auto width = std::max<std::int64_t>(integer_setting(config, "spread_width").value_or(1), 1);
    auto height = std::max<std::int64_t>(integer_setting(config, "spread_height").value_or(1), 1);
    // The block is put together in the older layout and sent through the upgrade, so that its
    // state provider is converted by the same code as elsewhere.
    Json block = upgrade_configured_feature(
        Json::object({{"type", "minecraft:simple_block"},
                      {"config", Json::object({{"to_place", field_or_null(config, "state_provider")}})}}),
        report);
    Json below = block_tag_filter("minecraft:nylium");
    // The ground is tested one block below the origin and before the count, so once for the whole
    // patch. The air test comes after the offset and is made at each scattered position.
    below["predicate"]["offset"] = Json::array({0, -1, 0});
    Json placement = Json::array();
    placement.push_back(std::move(below));
    placement.push_back(count_modifier(squared(width)));
    placement.push_back(
        offset_modifier(trapezoid_spread(width - 1), trapezoid_spread(height - 1), trapezoid_spread(width - 1)));
    placement.push_back(block_tag_filter("minecraft:air"));
    return single_entry_selector(std::move(block), std::move(placement));
}

}  // namespace varneth::port_pack::worldgen
