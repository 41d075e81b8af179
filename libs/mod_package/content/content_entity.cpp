/*
 * Turns the JSON text of an entity type into an EntityType, giving up at the first refusal, which
 * TRY hands straight to the caller. Control runs from the parsed document to read_entity_type,
 * which opens the root as a record and passes each nested value to a helper. The document travels
 * with the values because the helpers ask it where a value stands and end their message with that
 * place. Fields are read in a fixed order, which decides the error reported when a file has
 * several.
 */
#include "mod_package/content/content_entity.hpp"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "base/json_record.hpp"

namespace varneth::mod_package::content {

namespace {

using base::JsonDocument;
using base::RecordReader;
using Json = nlohmann::ordered_json;

// The options hold the document's address, so the document must outlive them and the record opened
// with them.
base::RecordOptions strict_record(std::string_view description, JsonDocument const& document) {
    return {.positional = base::Positional::Allowed,
            .description = description,
            .unknown_keys = base::UnknownKeys::Refuse,
            .document = &document};
}

// The value as T, a refusal ending where the value stands.
template <class T>
Result<T> read_at(JsonDocument const& document, Json const& value) {
    auto read = base::read_value<T>(value);
    if (!read) {
        // The message from read_value carries no place in the text, so it is added here, where the
        // document is at hand.
        return fail(read.error() + document.where(value));
    }
    return read;
}

// The finiteness test is not covered by the sign test: NaN compares false with everything, so
// "shadow < 0" alone would let it through, along with positive infinity.
Result<float> read_shadow(JsonDocument const& document, Json const& value) {
    auto shadow = TRY(read_at<float>(document, value));
    // Negative zero compares equal to zero and passes.
    if (!std::isfinite(shadow) || shadow < 0) {
        return fail("shadow value must be finite and nonnegative" + document.where(value));
    }
    return shadow;
}

bool is_three_numbers(Json const& value) {
    return value.is_array() && value.size() == 3 &&
           std::all_of(value.begin(), value.end(), [](Json const& item) { return item.is_number(); });
}

// Only for a value that passed is_three_numbers, since the elements are indexed without a size
// check. A part that does not read as a float becomes 0 instead of an error.
AttachmentPoint point_of(Json const& three) {
    return {base::read_value<float>(three[0]).value_or(0), base::read_value<float>(three[1]).value_or(0),
            base::read_value<float>(three[2]).value_or(0)};
}

AttachmentPoint height_point(Json const& number) { return {0, base::read_value<float>(number).value_or(0), 0}; }

// A height, a point [x, y, z], or a list of heights and points in order. Three
// numbers are one point, never three heights.
Result<std::vector<AttachmentPoint>> read_attachments(JsonDocument const& document, Json const& value) {
    if (value.is_number()) {
        return std::vector{height_point(value)};
    }
    if (!value.is_array()) {
        return fail("expected attachment point or list" + document.where(value));
    }
    // Must come before the loop, which would take the same array as three heights. [0, 1.5, 0] is
    // one point here, while [1, 2] reaches the loop and gives (0, 1, 0) and (0, 2, 0).
    if (is_three_numbers(value)) {
        return std::vector{point_of(value)};
    }
    std::vector<AttachmentPoint> points;
    for (auto const& item : value) {
        if (item.is_number()) {
            points.push_back(height_point(item));
        } else if (is_three_numbers(item)) {
            points.push_back(point_of(item));
        } else if (item.is_array() && item.size() == 3) {
            // The array has three parts but failed is_three_numbers, so at least one is not a
            // number and the search result can be dereferenced. The message points at that part,
            // not at the whole array.
            auto not_number = std::find_if(item.begin(), item.end(), [](Json const& part) { return !part.is_number(); });
            return fail("expected float" + document.where(*not_number));
        } else {
            return fail("expected attachment point [x, y, z] or height y" + document.where(item));
        }
    }
    return points;
}

// Silenced by the word `none` or by the one-key object {"none": null}; any other
// string names a sound.
Result<SoundOverride> read_sound_override(JsonDocument const& document, Json const& value) {
    if (value.is_string()) {
        auto const& text = value.get_ref<std::string const&>();
        return text == "none" ? SoundOverride{} : SoundOverride{text};
    }
    // The size test has to precede begin(), which must not be dereferenced on an empty object.
    // {"none": 1} and an object with a second key are both refused.
    if (value.is_object() && value.size() == 1 && value.begin().key() == "none" && value.begin()->is_null()) {
        return SoundOverride{};
    }
    return fail("data did not match any variant of untagged enum SoundOverride" + document.where(value));
}

Result<EntitySounds> read_sounds(JsonDocument const& document, Json const& value) {
    auto record = TRY(RecordReader::open(value, {"ambient", "hurt", "death", "step"},
                                         strict_record("struct EntitySounds", document)));
    EntitySounds sounds;
    // Pairing each name with a pointer to its field lets one loop fill all four. A new sound needs
    // an entry here and in the key list above, or the record refuses it.
    for (auto [name, slot] : {std::pair{"ambient", &sounds.ambient}, std::pair{"hurt", &sounds.hurt},
                              std::pair{"death", &sounds.death}, std::pair{"step", &sounds.step}}) {
        auto const* sound = record.raw(name);
        // A null counts as absent and leaves the template's sound, whereas "none" stores an
        // override with no sound in it, which silences.
        if (sound && !sound->is_null()) {
            *slot = TRY(read_sound_override(document, *sound));
        }
    }
    return sounds;
}

Result<std::map<std::string, double>> read_attributes(JsonDocument const& document, Json const& value) {
    auto entries = base::read_map(value);
    if (!entries) {
        return fail(entries.error() + document.where(value));
    }
    std::map<std::string, double> attributes;
    for (auto const& [key, number] : *entries) {
        // Assignment, not insertion, is what lets a later entry replace an earlier one with the
        // same key.
        attributes[key] = TRY(read_at<double>(document, *number));
    }
    return attributes;
}

}  // namespace

Result<EntityType> read_entity_type(JsonDocument const& document) {
    // Every key read below must be in this list, as others are refused.
    auto record = TRY(RecordReader::open(document.root(),
                                         {"template", "shadow_radius", "shadow_strength", "item", "damage",
                                          "attributes", "passenger_attachments", "sounds"},
                                         strict_record("struct EntityType", document)));
    EntityType type;
    // Looked up first but tested last: a file with no template and an unreadable damage value is
    // refused for the damage.
    auto const* template_name = record.raw("template");
    if (template_name) {
        type.template_name = TRY(read_at<std::string>(document, *template_name));
    }
    if (auto const* radius = record.raw("shadow_radius")) {
        type.shadow_radius = TRY(read_shadow(document, *radius));
    }
    if (auto const* strength = record.raw("shadow_strength")) {
        type.shadow_strength = TRY(read_shadow(document, *strength));
    }
    type.item = TRY(record.optional<std::string>("item"));
    if (auto const* damage = record.raw("damage")) {
        type.damage = TRY(read_at<float>(document, *damage));
    }
    if (auto const* attributes = record.raw("attributes")) {
        type.attributes = TRY(read_attributes(document, *attributes));
    }
    // An absent key and an empty list both leave no attachments, so later code cannot tell them
    // apart. A null is refused.
    if (auto const* attachments = record.raw("passenger_attachments")) {
        type.passenger_attachments = TRY(read_attachments(document, *attachments));
    }
    if (auto const* sounds = record.raw("sounds")) {
        type.sounds = TRY(read_sounds(document, *sounds));
    }
    // Missing only once everything given has been read, as the end of the object is
    // where it shows.
    if (!template_name) {
        return fail(record.missing("template"));
    }
    return type;
}

Result<EntityType> load_entity_type(std::string_view text) {
    // The parsed document ends with this call; the returned type owns its strings and numbers and
    // refers to nothing in it.
    auto document = TRY(JsonDocument::parse(text));
    return read_entity_type(document);
}

}  // namespace varneth::mod_package::content
