/*
 * Rewrites conditions, entity predicates and damage types from older data files, in place, into
 * the shape with a `type` key and "minecraft:" prefixed entity keys. Conditions call themselves
 * for their nested terms and pass the entity tests they hold to the entity predicate upgrade,
 * which in turn follows nested entities. Two entry points sit on top: one folds a list into a
 * single condition, the other first decides whether a value is a condition or a bare entity
 * predicate. A value may be replaced whole, even by a plain string, so callers must not keep
 * references into it.
 */
#include "port_pack/carry/conditions.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <string_view>

#include "port_pack/carry/loot_tables.hpp"

namespace varneth::port_pack::carry {

namespace {

using namespace std::string_view_literals;

// Tells a condition's `type` from an entity predicate's `type`, which names an entity. A condition
// kind missing here would be taken for an entity type and wrapped when it comes with none of the
// keys that mark a condition.
constexpr std::array k_condition_kinds{
    "all_of"sv, "any_of"sv, "block_state_property"sv, "damage_source_properties"sv, "enchantment_active_check"sv,
    "entity_properties"sv, "entity_scores"sv, "environment_attribute_check"sv, "float_value_check"sv,
    "int_value_check"sv, "inverted"sv, "killed_by_player"sv, "location_check"sv, "match_block"sv, "match_tool"sv,
    "random_chance"sv, "random_chance_with_enchanted_bonus"sv, "reference"sv, "survives_explosion"sv,
    "table_bonus"sv, "time_check"sv, "value_check"sv, "weather_check"sv,
};

// Entity predicate keys that only gain the prefix, their values moved unchanged. `type_specific`
// has to be among them, because the later step looks it up under its prefixed name.
constexpr std::array k_plain_entity_keys{
    "distance"sv, "movement"sv, "location"sv, "stepping_on"sv, "movement_affected_by"sv, "effects"sv, "nbt"sv,
    "flags"sv, "equipment"sv, "periodic_tick"sv, "team"sv, "slots"sv, "components"sv, "predicates"sv,
    "type_specific"sv,
};

// Kinds whose `variant` field turns into a component test named after the kind, such as
// `minecraft:wolf/variant`.
constexpr std::array k_variant_kinds{
    "cat"sv, "cow"sv, "fox"sv, "pig"sv, "frog"sv, "wolf"sv, "horse"sv, "llama"sv, "parrot"sv, "rabbit"sv,
    "axolotl"sv, "chicken"sv, "painting"sv, "mooshroom"sv,
};

template <std::size_t N>
bool is_one_of(std::array<std::string_view, N> const& list, std::string_view text) {
    for (auto item : list) {
        if (item == text) {
            return true;
        }
    }
    return false;
}

// An absent key and a value that isn't a string both give an empty text, which equals none of the
// kinds it is compared with.
std::string string_at(Json const& object, std::string_view key) {
    auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

void upgrade_condition_at(Json& object, std::string_view key) {
    if (auto found = object.find(key); found != object.end()) {
        upgrade_condition(*found);
    }
}

void upgrade_entity_predicate_at(Json& object, std::string_view key) {
    if (auto found = object.find(key); found != object.end()) {
        upgrade_entity_predicate(*found);
    }
}

// Takes the id alone or a list holding just that id. A list with a second item asks for something
// else and must keep its full form.
bool is_shears(Json const& items) {
    return items == "minecraft:shears" || items == Json::array({"minecraft:shears"});
}

// Only an integer literal of 2 or more asks for more than the one silk-touch level.
bool min_blocks_silk_touch(Json const& levels) {
    if (!levels.is_object()) {
        return false;
    }
    auto min = levels.find("min");
    if (min == levels.end() || !min->is_number_integer()) {
        return false;
    }
    // The parser stores non-negative literals as unsigned, and one above the signed range would
    // turn negative if read as signed and so look smaller than 2.
    return min->is_number_unsigned() ? min->get<std::uint64_t>() >= 2 : min->get<std::int64_t>() >= 2;
}

// Each level must hold exactly one entry, because any further test would be lost when the whole
// condition shrinks to a name. Without `levels`, or with `{"min": 1}`, the test counts as plain;
// `{"min": 2}` or any `max` keeps the full form.
bool is_plain_silk_touch(Json const& predicates) {
    if (!predicates.is_object() || predicates.size() != 1) {
        return false;
    }
    auto enchantments = predicates.find("minecraft:enchantments");
    if (enchantments == predicates.end() || !enchantments->is_array() || enchantments->size() != 1) {
        return false;
    }
    auto const& entry = (*enchantments)[0];
    if (!entry.is_object() || entry.value("enchantments", Json()) != "minecraft:silk_touch") {
        return false;
    }
    auto levels = entry.find("levels");
    if (levels == entry.end()) {
        return true;
    }
    return !min_blocks_silk_touch(*levels) && !(levels->is_object() && levels->contains("max"));
}

// The shorthand a plain shears or silk-touch tool test has in the game, or none.
std::optional<std::string> tool_shorthand(Json const& condition) {
    auto predicate = condition.find("predicate");
    // A second key beside `items` or `predicates` narrows the test further, and the shorthand has
    // no room for it.
    if (predicate == condition.end() || !predicate->is_object() || predicate->size() != 1) {
        return std::nullopt;
    }
    auto only = predicate->begin();
    auto const& key = only.key();
    auto const& value = only.value();
    if (key == "items" && is_shears(value)) {
        return "minecraft:tool/can_shear";
    }
    if (key == "predicates" && is_plain_silk_touch(value)) {
        return "minecraft:tool/can_silk_touch";
    }
    return std::nullopt;
}

// Needs the key already prefixed, so it runs after the plain keys are renamed. The kind moves out
// of the value and into the key: `{"type": "slime", "size": 2}` ends up as `{"size": 2}` under
// `minecraft:type_specific/cube_mob`.
void upgrade_type_specific(Json& predicate) {
    auto taken = take_key(predicate, "minecraft:type_specific");
    if (!taken || !taken->is_object()) {
        return;
    }
    Json specific = std::move(*taken);
    auto type = take_key(specific, "type");
    std::string kind = type && type->is_string() ? type->get<std::string>() : "any";
    // Ten is the length of "minecraft:"; the loop takes off a repeated prefix as well.
    while (kind.starts_with("minecraft:")) {
        kind.erase(0, 10);
    }
    if (kind == "slime") {
        kind = "cube_mob";
    }
    // Moves one field out of the specific part into the predicate's component tests, making that
    // object only when there is a field to move. Components already present stay.
    auto move_to_components = [&](std::string_view from, std::string const& to) {
        auto moved = take_key(specific, from);
        if (!moved) {
            return;
        }
        if (!predicate.contains("minecraft:components")) {
            predicate["minecraft:components"] = Json::object();
        }
        if (auto& components = predicate["minecraft:components"]; components.is_object()) {
            components[to] = std::move(*moved);
        }
    };
    bool variant_kind = is_one_of(k_variant_kinds, kind);
    if (variant_kind) {
        move_to_components("variant", "minecraft:" + kind + "/variant");
    } else if (kind == "sheep") {
        move_to_components("color", "minecraft:sheep/color");
    }
    upgrade_entity_predicate_at(specific, "looking_at");
    upgrade_entity_predicate_at(specific, "entity_struck");
    // With the variant moved away, nothing may be left to test, and then no key is written. Other
    // kinds, sheep among them, keep their key even with an empty object.
    if (specific.empty() && (kind == "any" || variant_kind)) {
        return;
    }
    predicate["minecraft:type_specific/" + kind] = std::move(specific);
}

}  // namespace

Json all_of(Json terms) {
    Json condition = Json::object();
    condition["type"] = "minecraft:all_of";
    condition["terms"] = std::move(terms);
    return condition;
}

// Strings pass through untouched, as they already are references. The key rename and the prefix
// come first because all later choices compare the full `type`: `{"condition": "match_tool"}` must
// read `minecraft:match_tool` before it can match.
void upgrade_condition(Json& value) {
    if (!value.is_object()) {
        return;
    }
    rename_key_to_type(value, "condition");
    if (auto type = value.find("type"); type != value.end() && type->is_string() &&
                                        type->get_ref<std::string const&>().find(':') == std::string::npos) {
        *type = "minecraft:" + type->get<std::string>();
    }
    // A copy, so it stays valid while the value below is changed.
    auto type = string_at(value, "type");
    if (type == "minecraft:reference") {
        if (auto name = value.find("name"); name != value.end() && name->is_string()) {
            // The name is copied into a new value before the assignment, which destroys the object
            // that held it.
            value = Json(name->get<std::string>());
            return;
        }
    }
    // Nested conditions are followed whatever the `type` says, so an unknown kind with `term` or
    // `terms` gets its inner conditions upgraded too.
    upgrade_condition_at(value, "term");
    if (auto terms = value.find("terms"); terms != value.end() && terms->is_array()) {
        for (auto& term : *terms) {
            upgrade_condition(term);
        }
    }
    if (type == "minecraft:match_tool") {
        if (auto shorthand = tool_shorthand(value)) {
            value = Json(*shorthand);
            return;
        }
    }
    if (type == "minecraft:damage_source_properties") {
        if (auto predicate = value.find("predicate"); predicate != value.end() && predicate->is_object()) {
            upgrade_entity_predicate_at(*predicate, "direct_entity");
            upgrade_entity_predicate_at(*predicate, "source_entity");
        }
    } else if (type == "minecraft:entity_properties") {
        upgrade_entity_predicate_at(value, "predicate");
    }
}

// A file may hold one condition or a list of them. `[a]` becomes `a`, `[a, b]` becomes an `all_of`
// with both as terms, and an empty list an `all_of` without terms.
void upgrade_predicate_file(Json& value) {
    if (!value.is_array()) {
        upgrade_condition(value);
        return;
    }
    for (auto& element : value) {
        upgrade_condition(element);
    }
    if (value.size() == 1) {
        // Moved into a local first, since the assignment replaces the list that owns the element.
        Json only = std::move(value[0]);
        value = std::move(only);
    } else {
        value = all_of(std::move(value));
    }
}

// Takes a value that may be a list of conditions, one condition in either form, or a bare entity
// predicate, and leaves a condition. The tests go from the surest sign to the weakest, and only
// what none of them claims is wrapped.
void upgrade_entity_condition(Json& value) {
    if (value.is_array()) {
        upgrade_predicate_file(value);
        return;
    }
    if (!value.is_object()) {
        return;
    }
    if (value.contains("condition")) {
        upgrade_condition(value);
        return;
    }
    // These keys belong to conditions, and without a `condition` key the value is taken to be in
    // the new form already, so it is left as it stands.
    if (value.contains("predicate") || value.contains("term") || value.contains("terms")) {
        return;
    }
    if (auto type = value.find("type"); type != value.end() && type->is_string() &&
                                        is_one_of(k_condition_kinds, without_minecraft(type->get_ref<std::string const&>()))) {
        return;
    }
    // Upgraded before it is wrapped: `{"type": "minecraft:pig"}` becomes an `entity_properties`
    // condition on `this` whose predicate is `{"minecraft:entity_type": "minecraft:pig"}`.
    upgrade_entity_predicate(value);
    Json condition = Json::object();
    condition["type"] = "minecraft:entity_properties";
    condition["entity"] = "this";
    condition["predicate"] = std::move(value);
    value = std::move(condition);
}

// Each rename takes the value out and adds it again at the end under its new name, so the order of
// keys can change.
void upgrade_entity_predicate(Json& value) {
    if (!value.is_object()) {
        return;
    }
    if (auto type = take_key(value, "type")) {
        value["minecraft:entity_type"] = std::move(*type);
    }
    // These three hold entity predicates themselves, so they are upgraded all the way down and not
    // just renamed.
    for (auto key : {"vehicle"sv, "passenger"sv, "targeted_entity"sv}) {
        if (auto nested = take_key(value, key)) {
            upgrade_entity_predicate(*nested);
            value["minecraft:" + std::string(key)] = std::move(*nested);
        }
    }
    for (auto key : k_plain_entity_keys) {
        if (auto moved = take_key(value, key)) {
            value["minecraft:" + std::string(key)] = std::move(*moved);
        }
    }
    upgrade_type_specific(value);
}

// Replaces unknown enum texts by the default and returns one note for each, made of the key and
// the old text: `"effects": "zap"` becomes `"hurt"` with the note "effects zap". Absent keys and
// values that aren't strings stay as they are, without a note.
std::vector<std::string> normalize_damage_type(Json& value) {
    std::vector<std::string> notes;
    if (!value.is_object()) {
        return notes;
    }
    auto replace = [&](std::string_view key, std::initializer_list<std::string_view> known, char const* fallback) {
        auto found = value.find(key);
        if (found == value.end() || !found->is_string()) {
            return;
        }
        auto const& old = found->get_ref<std::string const&>();
        for (auto name : known) {
            if (old == name) {
                return;
            }
        }
        // The note has to be built before the assignment, because `old` refers to the very string
        // that is overwritten.
        notes.push_back(std::string(key) + " " + old);
        *found = fallback;
    };
    replace("death_message_type", {"default", "fall_variants", "intentional_game_design"}, "default");
    replace("effects", {"hurt", "thorns", "poking", "burning", "drowning", "freezing"}, "hurt");
    return notes;
}

// Searches depth first and returns the first component id with a namespace other than "minecraft",
// or none. An id without a colon counts as the game's own. An object's own `components` and
// `predicates` maps are checked before its children.
std::optional<std::string> first_foreign_component(Json const& value) {
    if (value.is_array()) {
        for (auto const& element : value) {
            if (auto found = first_foreign_component(element)) {
                return found;
            }
        }
        return std::nullopt;
    }
    if (!value.is_object()) {
        return std::nullopt;
    }
    for (auto key : {"components"sv, "predicates"sv}) {
        auto map = value.find(key);
        if (map == value.end() || !map->is_object()) {
            continue;
        }
        for (auto const& [id, ignored] : map->items()) {
            auto colon = id.find(':');
            if (colon != std::string::npos && id.substr(0, colon) != "minecraft") {
                return id;
            }
        }
    }
    // Goes through all the values, the two maps included, so ids nested inside a component's own
    // value are found as well.
    for (auto const& element : value) {
        if (auto found = first_foreign_component(element)) {
            return found;
        }
    }
    return std::nullopt;
}

}  // namespace varneth::port_pack::carry
