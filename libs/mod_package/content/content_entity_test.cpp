/*
 * Feeds JSON texts to `load_entity_type` and compares each answer as one string, so a table row
 * can cover a whole record or a whole refusal. Both tests go through `entity_outcome`, which
 * returns the error text unchanged or prints the record, with `optional_text` and `sound_text`
 * turning absent values into `-`. The first test covers accepted shapes and defaults, the second
 * the wording of refusals with their line and column. A change to the printed line therefore
 * changes the expected strings of the first test, a change to the reader's messages those of the
 * second.
 */
#include "mod_package/content/content_entity.hpp"

#include <fmt/core.h>
#include <gtest/gtest.h>

namespace varneth::mod_package::content {
namespace {

// Three states stay apart: no override gives `-`, an override without a sound gives `none`, and
// one with a sound gives its id.
std::string sound_text(std::optional<SoundOverride> const& sound) {
    if (!sound) {
        return "-";
    }
    return sound->sound ? *sound->sound : "none";
}

// Printed with fmt's `{}`, the shortest text that reads back the same: 0.5 stays `0.5`, 1 prints
// as `1` and -0.0 as `-0`, so the sign of a negative zero shows in the result.
template <class T>
std::string optional_text(std::optional<T> const& value) {
    return value ? fmt::format("{}", *value) : "-";
}

// The record in one line, or the refusal.
std::string entity_outcome(std::string_view text) {
    auto type = load_entity_type(text);
    if (!type) {
        return type.error();
    }
    std::string line = fmt::format("{} radius {} strength {} item {} damage {}", type->template_name,
                                   optional_text(type->shadow_radius), optional_text(type->shadow_strength),
                                   optional_text(type->item), type->damage);
    // Attributes print in the order the record holds them. For `{"b": 2, "a": 1, "b": 4}` the test
    // expects `a=1 b=4`: by key, with the later duplicate winning.
    for (auto const& [key, value] : type->attributes) {
        line += fmt::format(" {}={}", key, value);
    }
    // Printed even for an empty list, so a record without attachments reads `points sounds`.
    line += " points";
    for (auto const& point : type->passenger_attachments) {
        line += fmt::format(" ({} {} {})", point.x, point.y, point.z);
    }
    auto const& sounds = type->sounds;
    return line + fmt::format(" sounds {} {} {} {}", sound_text(sounds.ambient), sound_text(sounds.hurt),
                              sound_text(sounds.death), sound_text(sounds.step));
}

// An array gives the fields by position and may stop early. Exactly three bare numbers are one
// point, so `[0, 1.5, 0]` is a single attachment, while `[1.2, 1.8]` and `[1, 2, 3, 4]` are lists
// of heights, each height y becoming (0, y, 0).
TEST(EntityTypeFile, ReadsFieldsAndDefaults) {
    // What is printed when the template alone is given. The rows that share it show that an
    // object, a one-element array, an explicit null item and empty containers lead to the same
    // record.
    std::string const bare = "m:z radius - strength - item - damage 0 points sounds - - - -";
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {R"({"template": "m:z"})", bare},
        {R"(["m:z"])", bare},
        {R"({"template": "m:z", "item": null, "sounds": {}, "attributes": {}, "passenger_attachments": []})", bare},
        {R"({"template": "m:z", "shadow_radius": 0, "shadow_strength": -0.0, "item": "m:egg", "damage": 2.5})",
         "m:z radius 0 strength -0 item m:egg damage 2.5 points sounds - - - -"},
        {R"(["m:z", 0.5, 1, "m:egg", 3, {"b": 2, "a": 1, "b": 4}])",
         "m:z radius 0.5 strength 1 item m:egg damage 3 a=1 b=4 points sounds - - - -"},
        // Attachments: a height, three numbers as one point, heights and points in a list.
        {R"({"template": "m:z", "passenger_attachments": 0.9})", "m:z radius - strength - item - damage 0 points (0 0.9 0) sounds - - - -"},
        {R"({"template": "m:z", "passenger_attachments": [0, 1.5, 0]})", "m:z radius - strength - item - damage 0 points (0 1.5 0) sounds - - - -"},
        {R"({"template": "m:z", "passenger_attachments": [1.2, 1.8]})", "m:z radius - strength - item - damage 0 points (0 1.2 0) (0 1.8 0) sounds - - - -"},
        {R"({"template": "m:z", "passenger_attachments": [1, 2, 3, 4]})", "m:z radius - strength - item - damage 0 points (0 1 0) (0 2 0) (0 3 0) (0 4 0) sounds - - - -"},
        {R"({"template": "m:z", "passenger_attachments": [[1, 2, 3], 4]})", "m:z radius - strength - item - damage 0 points (1 2 3) (0 4 0) sounds - - - -"},
        // Sounds: the word none, the one-key object, a sound, null for absent.
        {R"({"template": "m:z", "sounds": {"hurt": "none"}})", "m:z radius - strength - item - damage 0 points sounds - none - -"},
        {R"({"template": "m:z", "sounds": {"hurt": {"none": null}}})", "m:z radius - strength - item - damage 0 points sounds - none - -"},
        {R"({"template": "m:z", "sounds": ["m:a", null, "none", "m:s"]})", "m:z radius - strength - item - damage 0 points sounds m:a - none m:s"},
    };
    for (auto const& c : cases) {
        // Adds the JSON text to a failure, since the rows share one assertion.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(entity_outcome(c.text), c.expected);
    }
}

// Columns count from 1 and mark where the offending key or value starts: in `{"damage": "x"}` the
// string begins at column 12. A missing field is reported at the closing brace, and a text that
// ends too early one past its last character, so 19 characters give column 20. 1e39 is a valid
// JSON number but too large for a 32-bit float, so it fails the finite check.
TEST(EntityTypeFile, RefusesWithTheReadersMessageAndPlace) {
    // Part of the unknown-field refusal; a field added to the reader has to be added here at its
    // place.
    std::string const fields = "expected one of `template`, `shadow_radius`, `shadow_strength`, `item`, `damage`, "
                               "`attributes`, `passenger_attachments`, `sounds`";
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {R"({"Template": "m:z"})", "unknown field `Template`, " + fields + " at line 1 column 2"},
        {R"({"template": "m:z", "template": "m:y"})", "duplicate field `template` at line 1 column 21"},
        {"{\"item\": \"m:egg\"\n}", "missing field `template` at line 2 column 1"},
        {R"({"damage": "x"})", "invalid type: string \"x\", expected f32 at line 1 column 12"},
        {R"({"template": null})", "invalid type: null, expected a string at line 1 column 14"},
        {R"([])", "invalid length 0, expected struct EntityType with 8 elements at line 1 column 2"},
        {R"(["m:z", null, null, null, 0, {}, [], {}, 1])", "trailing characters at line 1 column 42"},
        {R"("m:z")", "invalid type: string \"m:z\", expected struct EntityType at line 1 column 1"},
        {R"({"template": "m:z",)", "EOF while parsing an object at line 1 column 20"},
        // Shadows: finite and not negative, null refused as a wrong type.
        {R"({"template": "m:z", "shadow_radius": -0.1})", "shadow value must be finite and nonnegative at line 1 column 38"},
        {R"({"template": "m:z", "shadow_strength": 1e39})", "shadow value must be finite and nonnegative at line 1 column 40"},
        {R"(["m:z", -1])", "shadow value must be finite and nonnegative at line 1 column 9"},
        {R"({"template": "m:z", "shadow_radius": null})", "invalid type: null, expected f32 at line 1 column 38"},
        {R"({"template": "m:z", "damage": null})", "invalid type: null, expected f32 at line 1 column 31"},
        // Attachments of no accepted shape.
        {R"({"template": "m:z", "passenger_attachments": [[1, 2]]})", "expected attachment point [x, y, z] or height y at line 1 column 47"},
        {R"({"template": "m:z", "passenger_attachments": [[1, "2", 3]]})", "expected float at line 1 column 51"},
        {R"({"template": "m:z", "passenger_attachments": "1"})", "expected attachment point or list at line 1 column 46"},
        {R"({"template": "m:z", "passenger_attachments": null})", "expected attachment point or list at line 1 column 46"},
        {R"({"template": "m:z", "passenger_attachments": [1, 2, "x"]})", "expected attachment point [x, y, z] or height y at line 1 column 53"},
        // Sounds and attributes.
        {R"({"template": "m:z", "sounds": {"hurt": 5}})", "data did not match any variant of untagged enum SoundOverride at line 1 column 40"},
        {R"({"template": "m:z", "sounds": {"hurt": {"none": 1}}})", "data did not match any variant of untagged enum SoundOverride at line 1 column 40"},
        {R"({"template": "m:z", "sounds": {"Hurt": "none"}})", "unknown field `Hurt`, expected one of `ambient`, `hurt`, `death`, `step` at line 1 column 32"},
        {R"({"template": "m:z", "sounds": null})", "invalid type: null, expected struct EntitySounds at line 1 column 31"},
        {R"({"template": "m:z", "sounds": [null, null, null, null, null]})", "trailing characters at line 1 column 56"},
        {R"({"template": "m:z", "attributes": {"a": "1"}})", "invalid type: string \"1\", expected f64 at line 1 column 41"},
        {R"({"template": "m:z", "attributes": []})", "invalid type: sequence, expected a map at line 1 column 35"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(entity_outcome(c.text), c.expected);
    }
}

}  // namespace
}  // namespace varneth::mod_package::content
