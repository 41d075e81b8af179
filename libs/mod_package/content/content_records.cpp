/*
 * Turns the JSON text of package content (blocks, items, fluids, creative tabs, mob effects,
 * menus) into typed records, or into an error message that mostly ends with the place in the text
 * where reading stopped. The parse functions hand their text and one record reader to
 * `parse_with`, which parses the document, wraps it in a `Reading` and runs the reader on the root
 * value. A record reader first calls `open_record`, then pulls its fields through `required`,
 * `optional` or `defaulted`, giving each a smaller reader for the value. `TRY` passes the first
 * failure straight up, so one refusal ends the file. `rarity_from_value` stands apart: it takes a
 * value without a document and so reports no place.
 */
#include "mod_package/content/content_records.hpp"

#include <fmt/core.h>

#include <cmath>
#include <initializer_list>
#include <span>
#include <type_traits>
#include <nlohmann/json.hpp>

#include "base/json_record.hpp"

namespace varneth::mod_package::content {

namespace {

using Json = nlohmann::ordered_json;
using base::RecordReader;

// The file's own object is the first level; one level deeper than this is refused.
constexpr std::size_t s_max_depth = 127;

// What every reader of one file shares: where each value of the text stands.
struct Reading {
    // Borrowed, not owned. `parse_with` holds the document in its own frame while the readers run,
    // so a `Reading` must not be kept past that call.
    base::JsonDocument const& document;

    // The returned text is glued directly to the end of a message, with no separator added by the
    // callers here.
    std::string after(Json const& value) const { return document.where(value, base::JsonPlace::Start); }
    std::string key_of(Json const& value) const { return document.where(value, base::JsonPlace::Key); }

    // The place is appended after the formatting, so the format string holds placeholders for the
    // message's own arguments and none for the place.
    template <class... Args>
    tl::unexpected<std::string> fail_at(Json const& value, fmt::format_string<Args...> format, Args&&... args) const {
        return fail(fmt::format(format, std::forward<Args>(args)...) + after(value));
    }

    // A missing field points at the end of its record.
    tl::unexpected<std::string> fail_missing(Json const& record, std::string_view key) const {
        // `record` has to be the value that lacks the key, since its end is the place reported.
        return fail(fmt::format("missing field `{}`", key) + document.where(record, base::JsonPlace::End));
    }
};

// "`a` or `b`", "one of `a`, `b`, `c`": the words an unknown variant could have been.
std::string expected_words(std::span<std::string_view const> words) {
    // Two words read "`boolean` or `enum`"; the four rarities read "one of `common`, `uncommon`,
    // `rare`, `epic`".
    if (words.size() == 2) {
        return fmt::format("`{}` or `{}`", words[0], words[1]);
    }
    std::string text = "one of ";
    for (std::size_t index = 0; index < words.size(); ++index) {
        text += fmt::format("{}`{}`", index == 0 ? "" : ", ", words[index]);
    }
    return text;
}

// The order of each table here is part of its meaning: a word's index is cast straight to the
// enumeration, so "rare" at index 2 becomes the `Rarity` with value 2. Adding, removing or moving
// a word must go together with the same change in the enumeration, because nothing checks the two
// against each other.
constexpr std::string_view s_shape_contexts[] = {"item", "player", "living", "other"};
constexpr std::string_view s_render_shapes[] = {"MODEL", "ENTITYBLOCK_ANIMATED", "INVISIBLE"};
constexpr std::string_view s_push_reactions[] = {"PUSH_PULL", "PUSH", "POPPED", "IMMOVEABLE", "IGNORE_ENTITY"};
constexpr std::string_view s_rarities[] = {"common", "uncommon", "rare", "epic"};
constexpr std::string_view s_categories[] = {"beneficial", "harmful", "neutral"};
constexpr std::string_view s_arm_poses[] = {"empty",           "item",           "block",     "bow_and_arrow",
                                            "crossbow_hold",   "crossbow_charge", "throw_trident", "toot_horn",
                                            "spyglass",        "spear",          "brush"};
// The two kinds differ in what must follow: `read_state_property` asks for a list of values after
// "enum" and for nothing after "boolean".
constexpr std::string_view s_property_kinds[] = {"boolean", "enum"};

// The word's index in `words`, or "unknown variant".
std::optional<std::size_t> find_word(std::span<std::string_view const> words, std::string_view word) {
    // The comparison is exact, so "Common" does not match "common".
    for (std::size_t index = 0; index < words.size(); ++index) {
        if (words[index] == word) {
            return index;
        }
    }
    return std::nullopt;
}

// An enumeration word: a string, or an object of exactly the word with `null`.
template <class E>
Result<E> read_word(Reading const& reading, Json const& value, std::span<std::string_view const> words) {
    // Stays on `value` for the string form and moves to the entry's value for the object form. The
    // refusal of an unknown word compares this address with `&value` to learn which form was read.
    Json const* word_value = &value;
    std::string word;
    if (value.is_string()) {
        word = value.get<std::string>();
    } else if (value.is_object() && value.size() == 1) {
        // The size test above guarantees one entry, so taking the first is valid. `{"rare": null}`
        // gives the word "rare".
        auto const& entry = *value.get_ref<Json::object_t const&>().begin();
        word = entry.first;
        word_value = &entry.second;
        // Tested before the word is looked up, so `{"nonsense": 1}` is refused for its value and
        // not for its name.
        if (!entry.second.is_null()) {
            return reading.fail_at(entry.second, "invalid type: {}, expected unit variant", base::kind_of(entry.second));
        }
    } else {
        return reading.fail_at(value, "invalid type: {}, expected variant identifier", base::kind_of(value));
    }
    auto index = find_word(words, word);
    if (!index) {
        // In the string form the word is the value itself, so the value's place is told; in the
        // object form the word is a key, so the key's place is told.
        return fail("unknown variant `{}`, expected {}{}", word, expected_words(words),
                    word_value == &value ? reading.after(value) : reading.key_of(*word_value));
    }
    return static_cast<E>(*index);
}

// `base::read_value` decides whether the value fits `T`; this wrapper adds the place to its
// message. It has the two-argument shape that lists, maps and the field helpers expect, so
// `read_scalar<T>` can be passed to them as it is.
template <base::JsonScalar T>
Result<T> read_scalar(Reading const& reading, Json const& value) {
    auto read = base::read_value<T>(value);
    if (!read) {
        return fail(read.error() + reading.after(value));
    }
    return read;
}

// Any JSON number as the nearest 32-bit float; past the float range an infinity.
constexpr auto read_float = read_scalar<float>;

// `read` is called with the `Reading` and one element and returns a `Result<T>`. An empty array
// gives an empty list. The first element that fails ends the read, and its error goes up
// unchanged, without the element's index.
template <class T, class Read>
Result<std::vector<T>> read_list(Reading const& reading, Json const& value, Read read) {
    if (!value.is_array()) {
        return reading.fail_at(value, "invalid type: {}, expected a sequence", base::kind_of(value));
    }
    std::vector<T> list;
    for (auto const& element : value) {
        list.push_back(TRY(read(reading, element)));
    }
    return list;
}

// A single string is not taken as a list of one; it is refused by the array test in `read_list`.
Result<std::vector<std::string>> read_texts(Reading const& reading, Json const& value) {
    return read_list<std::string>(reading, value, read_scalar<std::string>);
}

// A map held sorted; a key given twice keeps its later value.
template <class K, class T, class ReadKey, class Read>
Result<std::map<K, T>> read_map(Reading const& reading, Json const& value, ReadKey read_key, Read read) {
    // An array is refused here, unlike in the records, which also have an array form.
    if (!value.is_object()) {
        return reading.fail_at(value, "invalid type: {}, expected a map", base::kind_of(value));
    }
    std::map<K, T> map;
    // Walks the stored entries in their order, which is what lets a later entry replace an earlier
    // one. The replaced entry has still been read by then, so a bad value in it refuses the whole
    // map.
    for (auto const& [key, entry] : value.get_ref<Json::object_t const&>()) {
        // The key is read before its value, so an entry with both wrong is refused for the key.
        // The entry is passed along because a key's place is looked up through its value.
        K read_key_value = TRY(read_key(reading, key, entry));
        map.insert_or_assign(std::move(read_key_value), TRY(read(reading, entry)));
    }
    return map;
}

// Takes every key as it is, the empty one included. The unused parameters keep the signature that
// `read_map` calls.
Result<std::string> text_key(Reading const&, std::string const& key, Json const&) { return key; }

// The key reader for maps by shape context: "living" at index 2 becomes the `ShapeContext` with
// value 2, and a word outside the table refuses the map instead of being skipped.
Result<ShapeContext> context_key(Reading const& reading, std::string const& key, Json const& entry) {
    auto index = find_word(s_shape_contexts, key);
    if (!index) {
        return fail("unknown variant `{}`, expected {}{}", key, expected_words(s_shape_contexts),
                    reading.key_of(entry));
    }
    return static_cast<ShapeContext>(*index);
}

// Opens a content record in its object form (strict keys) or its array form. In the
// array form `without_default` lists the positions that must be present; the first of
// them at or past the array's end is named in the refusal.
Result<RecordReader> open_record(Reading const& reading, Json const& value, std::initializer_list<std::string_view> keys,
                                 std::string_view name, std::initializer_list<std::size_t> without_default) {
    // The order of `keys` matters as well as their names: in the array form the first value
    // belongs to the first key, and so on. A key put in the middle of a list shifts the meaning of
    // array files and also the positions in `without_default`.
    auto description = fmt::format("struct {}", name);
    // The place told is where reading stopped: at the first value too many, or at the
    // end of an array that ran out.
    if (value.is_array()) {
        // Indexing with the number of keys reaches the first value too many: for the two keys of
        // `MenuLinks`, `[1, 2, 3]` is refused at the 3.
        if (value.size() > keys.size()) {
            return reading.fail_at(value[keys.size()], "trailing characters");
        }
        // The positions must be listed in ascending order for the first gap to be the one named.
        // `MenuCrafting` has three keys and lists 0 and 2: for `[9]`, position 0 is present and 2
        // is past the end, so the message says "invalid length 2" with 3 elements expected,
        // although position 1 is absent too.
        for (auto position : without_default) {
            if (position >= value.size()) {
                return fail(fmt::format("invalid length {}, expected struct {} with {} element{}", position, name,
                                        keys.size(), keys.size() == 1 ? "" : "s") +
                            reading.document.where(value, base::JsonPlace::End));
            }
        }
    }
    // Values that are neither array nor object also arrive here, so refusing them is left to
    // `RecordReader::open`, which gets the description for that purpose.
    return RecordReader::open(value, keys,
                              {.positional = base::Positional::Allowed,
                               .description = description,
                               .unknown_keys = base::UnknownKeys::Refuse,
                               .document = &reading.document});
}

// A present, non-null field's value, or nullptr.
Json const* given(RecordReader const& record, std::string_view key) {
    // Folds absent and `null` into one answer. `required` and `defaulted` deliberately use `raw`
    // instead, so that `null` reaches their reader.
    auto const* value = record.raw(key);
    return value && !value->is_null() ? value : nullptr;
}

// What `read` gives for a value.
template <class Read>
using ReadValue = typename std::invoke_result_t<Read, Reading const&, Json const&>::value_type;

// A required field read by `read`; `null` is passed on and refused as a wrong type.
template <class Read>
Result<ReadValue<Read>> required(Reading const& reading, RecordReader const& record, std::string_view key,
                                 Json const& owner, Read read) {
    // `owner` must be the value that `record` was opened on, because a missing field is reported
    // at the end of `owner`.
    auto const* value = record.raw(key);
    if (!value) {
        return reading.fail_missing(owner, key);
    }
    return read(reading, *value);
}

// There are two layers in the result: the outer one says whether reading succeeded, the inner one
// whether a value was given. Absent and `null` both succeed with an empty optional, while a
// present value of the wrong kind is still a refusal.
template <class Read>
Result<std::optional<ReadValue<Read>>> optional(Reading const& reading, RecordReader const& record,
                                                std::string_view key, Read read) {
    auto const* value = given(record, key);
    if (!value) {
        return std::optional<ReadValue<Read>>();
    }
    return std::optional<ReadValue<Read>>(TRY(read(reading, *value)));
}

// A field with a default: absent keeps `fallback`; `null` is refused as a wrong type.
template <class T, class Read>
Result<T> defaulted(Reading const& reading, RecordReader const& record, std::string_view key, T fallback, Read read) {
    // `T` is deduced from `fallback`, which is why callers pass typed empties such as
    // `std::vector<std::string>()`. In the array form a trailing position left off counts as
    // absent, as long as `open_record` let the array through.
    auto const* value = record.raw(key);
    if (!value) {
        return fallback;
    }
    return read(reading, *value);
}

// ---- Shapes, state values, state properties ----

Result<ShapeBox> read_box(Reading const& reading, Json const& value) {
    if (!value.is_array()) {
        return reading.fail_at(value, "invalid type: {}, expected an array of length 6", base::kind_of(value));
    }
    // Both length tests must stay ahead of the loop, since indexing a constant JSON array past its
    // end is undefined. Five numbers are refused as "invalid length 5"; seven are refused as
    // trailing.
    if (value.size() < 6) {
        return reading.fail_at(value, "invalid length {}, expected an array of length 6", value.size());
    }
    if (value.size() > 6) {
        return reading.fail_at(value, "trailing characters");
    }
    ShapeBox box{};
    for (std::size_t index = 0; index < 6; ++index) {
        // The six numbers are stored in file order; their relation to one another, such as a lower
        // bound above an upper one, is not examined here.
        box[index] = TRY(read_scalar<double>(reading, value[index]));
    }
    return box;
}

// An empty array is accepted and gives a shape without boxes.
Result<Shape> read_shape(Reading const& reading, Json const& value) {
    return read_list<ShapeBox>(reading, value, read_box);
}

Result<std::uint8_t> read_u8(Reading const& reading, Json const& value) {
    return read_scalar<std::uint8_t>(reading, value);
}

// `read` serves both the entries of `values` and `default`, so the two share one type. In the
// object form each field may be left out: `{"property": "lit", "values": {"true": 15}}` gives one
// entry and an empty default. In the array form position 3 must be present, so the same record is
// `["lit", [], {"true": 15}, null]`; without the `null` it is refused as "invalid length 3".
template <class T, class Read>
Result<StateValues<T>> read_state_values(Reading const& reading, Json const& value, Read read) {
    auto record = TRY(open_record(reading, value, {"property", "properties", "values", "default"}, "StateValues", {3}));
    StateValues<T> values;
    values.property = TRY(defaulted(reading, record, "property", std::string(), read_scalar<std::string>));
    values.properties = TRY(defaulted(reading, record, "properties", std::vector<std::string>(), read_texts));
    // The lambda narrows `read_map`, which also needs a key reader, to the two-argument shape
    // `defaulted` calls. It captures `read` by reference, which holds because it runs before this
    // statement ends.
    values.values = TRY(defaulted(reading, record, "values", std::map<std::string, T>(),
                                  [&](Reading const& inner, Json const& map) {
                                      return read_map<std::string, T>(inner, map, text_key, read);
                                  }));
    values.default_value = TRY(optional(reading, record, "default", read));
    return values;
}

Result<StateValues<Shape>> read_shape_values(Reading const& reading, Json const& value) {
    return read_state_values<Shape>(reading, value, read_shape);
}

Result<StateValues<std::uint8_t>> read_light_values(Reading const& reading, Json const& value) {
    return read_state_values<std::uint8_t>(reading, value, read_u8);
}

// Reads a property whose first part tells its kind: `{"type": "enum", "values": ["a", "b"]}` or
// `["enum", ["a", "b"]]`. It does not go through `open_record`, because what must follow depends
// on the kind. Keys other than `type` and `values` are therefore passed over here, not refused.
Result<StateProperty> read_state_property(Reading const& reading, Json const& value) {
    Json const* kind_value = nullptr;
    Json const* values = nullptr;
    if (value.is_object()) {
        // Walks the entries instead of looking the key up, so that a second `type` is noticed and
        // refused.
        for (auto const& [key, entry] : value.get_ref<Json::object_t const&>()) {
            if (key == "type") {
                if (kind_value) {
                    return fail("duplicate field `type`{}", reading.key_of(entry));
                }
                kind_value = &entry;
            }
        }
        if (!kind_value) {
            return reading.fail_missing(value, "type");
        }
    } else if (value.is_array()) {
        if (value.empty()) {
            return reading.fail_at(value, "invalid length 0, expected internally tagged enum StateProperty");
        }
        kind_value = &value[0];
    } else {
        return reading.fail_at(value, "invalid type: {}, expected internally tagged enum StateProperty",
                               base::kind_of(value));
    }
    // `read_word` would also accept the object form `{"enum": null}`; this test limits the kind to
    // a plain string.
    if (!kind_value->is_string()) {
        return reading.fail_at(*kind_value, "invalid type: {}, expected variant identifier", base::kind_of(*kind_value));
    }
    auto kind = TRY(read_word<StateProperty::Kind>(reading, *kind_value, s_property_kinds));
    StateProperty property{kind, {}};
    // A boolean property is complete with its kind and keeps an empty list. A `values` field
    // beside it is not looked at, whatever it holds.
    if (kind == StateProperty::Kind::Boolean) {
        return property;
    }
    if (value.is_array()) {
        if (value.size() < 2) {
            // The length told counts what follows the kind: `["enum"]` has one element, and taking
            // off the kind leaves 0. The empty array was already refused above.
            return reading.fail_at(value, "invalid length 0, expected struct variant StateProperty::Enum with 1 element");
        }
        values = &value[1];
    } else {
        // The same walk as for `type`, so a repeated `values` is refused too, but just for the
        // enum kind.
        for (auto const& [key, entry] : value.get_ref<Json::object_t const&>()) {
            if (key == "values") {
                if (values) {
                    return fail("duplicate field `values`{}", reading.key_of(entry));
                }
                values = &entry;
            }
        }
        if (!values) {
            return reading.fail_missing(value, "values");
        }
    }
    property.values = TRY(read_texts(reading, *values));
    return property;
}

Result<ContextShape> read_context_shape(Reading const& reading, Json const& value) {
    // The key `clip` alone decides the form. Once it is present the record has to be a `Clip` and
    // nothing else: a `property` beside it is an unknown key and is not taken as state values.
    // `{"clip": [0, 0, 0, 1, 1, 1]}` gives a `Clip` with that box.
    if (value.is_object() && value.contains("clip")) {
        auto record = TRY(open_record(reading, value, {"clip"}, "Clip", {0}));
        return ContextShape(Clip{TRY(required(reading, record, "clip", value, read_box))});
    }
    if (!value.is_object() && !value.is_array()) {
        return reading.fail_at(value, "invalid type: {}, expected struct StateValues", base::kind_of(value));
    }
    // Arrays come here as well, so the array form is read as state values and a clip can be given
    // just in the object form.
    return ContextShape(TRY(read_shape_values(reading, value)));
}

Result<RandomTicks> read_random_ticks(Reading const& reading, Json const& value) {
    // The boolean is tried first, and everything else has to be the record of `property` and
    // `values`.
    if (value.is_boolean()) {
        return RandomTicks(value.get<bool>());
    }
    // Called on the spot so that `TRY` and `fail` leave this lambda and not the whole function.
    // The inner messages are then dropped in favour of one refusal for both forms, so
    // `{"property": "age"}` does not report the missing `values` but that no variant matched.
    auto states = [&]() -> Result<RandomTickStates> {
        if (!value.is_object()) {
            return fail("not an object");
        }
        auto record = TRY(RecordReader::open(value, {"property", "values"}));
        RandomTickStates read;
        read.property = TRY(record.required<std::string>("property"));
        auto const* values = record.raw("values");
        if (!values) {
            return fail("missing field `values`");
        }
        read.values = TRY(read_texts(reading, *values));
        return read;
    }();
    if (!states) {
        return reading.fail_at(value, "data did not match any variant of untagged enum RandomTicks");
    }
    return RandomTicks(std::move(*states));
}

// ---- Records of the files ----

Result<BlockProperties> read_block_properties(Reading const& reading, Json const& value) {
    // Positions 0 to 9 must be present in an array, with `null` for those not set, while the last
    // three may be left off: ten values pass and nine are refused as "invalid length 9". In the
    // object form each field may be missing.
    auto record = TRY(open_record(reading, value,
                                  {"hardness", "explosion_resistance", "light", "dynamic_light", "requires_tool",
                                   "friction", "map_color", "sounds", "random_ticks", "render_shape", "push_reaction",
                                   "occludes", "destroy_overlay"},
                                  "BlockProperties", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    BlockProperties properties;
    properties.hardness = TRY(optional(reading, record, "hardness", read_float));
    properties.explosion_resistance = TRY(optional(reading, record, "explosion_resistance", read_float));
    properties.light = TRY(optional(reading, record, "light", read_u8));
    properties.dynamic_light = TRY(optional(reading, record, "dynamic_light", read_scalar<bool>));
    properties.requires_tool = TRY(optional(reading, record, "requires_tool", read_scalar<bool>));
    properties.friction = TRY(optional(reading, record, "friction", read_float));
    properties.map_color = TRY(optional(reading, record, "map_color", read_u8));
    properties.sounds = TRY(optional(reading, record, "sounds", read_scalar<std::string>));
    properties.random_ticks = TRY(optional(reading, record, "random_ticks", read_random_ticks));
    properties.render_shape = TRY(optional(reading, record, "render_shape", [](Reading const& inner, Json const& word) {
        return read_word<RenderShape>(inner, word, s_render_shapes);
    }));
    // Kept out of `TRY` so that the field's name can be put in front of the error; the
    // neighbouring fields pass their errors on without one.
    auto push_reaction = optional(reading, record, "push_reaction", [](Reading const& inner, Json const& word) {
        return read_word<PushReaction>(inner, word, s_push_reactions);
    });
    if (!push_reaction) {
        return fail("push_reaction: " + push_reaction.error());
    }
    properties.push_reaction = *push_reaction;
    properties.occludes = TRY(optional(reading, record, "occludes", read_scalar<bool>));
    properties.destroy_overlay = TRY(optional(reading, record, "destroy_overlay", read_scalar<bool>));
    return properties;
}

// The component values are copied as raw JSON without looking inside, so a mistake in one is not
// found here. A `null` entry is kept as a value, whereas `null` in place of the whole map is
// refused.
Result<std::map<std::string, Json>> read_components(Reading const& reading, Json const& value) {
    return read_map<std::string, Json>(reading, value, text_key,
                                       [](Reading const&, Json const& entry) -> Result<Json> { return entry; });
}

// Builds a map reader that can be passed to `defaulted`. `read` is captured by value because the
// lambda outlives this call.
template <class T, class Read>
auto context_map(Read read) {
    return [read](Reading const& reading, Json const& value) {
        return read_map<ShapeContext, T>(reading, value, context_key, read);
    };
}

Result<BlockFile> read_block_file(Reading const& reading, Json const& value) {
    // The highest listed position is 21, so an array needs at least 22 of the 24 values;
    // `pick_item` and `components` may be left off. With ten values the first listed position past
    // the end is 14, so the message says "invalid length 14", although position 10 is already
    // absent. In the object form `template` is the one field that must be given.
    auto record = TRY(open_record(
        reading, value,
        {"template", "properties", "shapes", "collision_shapes", "outline_context_shapes", "collision_context_shapes",
         "interaction_shapes", "state_light", "state_properties", "default_state", "connects_to", "thickness",
         "wood_type", "wall_block", "attachment_direction", "sign_text_color", "sign_text_glow", "base_block", "item",
         "open_sound", "close_sound", "block_item", "pick_item", "components"},
        "BlockFile", {0, 2, 3, 6, 7, 14, 21}));
    auto text = read_scalar<std::string>;
    BlockFile block;
    block.template_id = TRY(required(reading, record, "template", value, text));
    block.properties = TRY(defaulted(reading, record, "properties", BlockProperties(), read_block_properties));
    block.shapes = TRY(optional(reading, record, "shapes", read_shape_values));
    block.collision_shapes = TRY(optional(reading, record, "collision_shapes", read_shape_values));
    // One reader for both context maps below, which keeps their accepted form the same. An absent
    // map becomes an empty one, not an unset optional.
    auto shape_map = context_map<StateValues<Shape>>(read_shape_values);
    block.outline_context_shapes = TRY(defaulted(reading, record, "outline_context_shapes",
                                                 std::map<ShapeContext, StateValues<Shape>>(), shape_map));
    block.collision_context_shapes = TRY(defaulted(reading, record, "collision_context_shapes",
                                                   std::map<ShapeContext, StateValues<Shape>>(), shape_map));
    block.interaction_shapes = TRY(optional(reading, record, "interaction_shapes", read_shape_values));
    block.state_light = TRY(optional(reading, record, "state_light", read_light_values));
    block.state_properties = TRY(defaulted(reading, record, "state_properties", std::map<std::string, StateProperty>(),
                                           [](Reading const& inner, Json const& map) {
                                               return read_map<std::string, StateProperty>(inner, map, text_key,
                                                                                           read_state_property);
                                           }));
    // States are kept as plain text pairs; this reader does not compare them with
    // `state_properties`. Values have to be strings, so a property set to true is written as
    // "true".
    block.default_state = TRY(defaulted(reading, record, "default_state", std::map<std::string, std::string>(),
                                        [](Reading const& inner, Json const& map) {
                                            return read_map<std::string, std::string>(inner, map, text_key,
                                                                                      read_scalar<std::string>);
                                        }));
    block.connects_to = TRY(optional(reading, record, "connects_to", text));
    block.thickness = TRY(optional(reading, record, "thickness", read_float));
    block.wood_type = TRY(optional(reading, record, "wood_type", text));
    block.wall_block = TRY(optional(reading, record, "wall_block", text));
    block.attachment_direction = TRY(optional(reading, record, "attachment_direction", text));
    block.sign_text_color = TRY(optional(reading, record, "sign_text_color", text));
    block.sign_text_glow = TRY(optional(reading, record, "sign_text_glow", read_scalar<bool>));
    block.base_block = TRY(optional(reading, record, "base_block", text));
    // Unlike the optional flags around it, this one is on when absent, and `null` is refused
    // instead of counting as absent.
    block.item = TRY(defaulted(reading, record, "item", true, read_scalar<bool>));
    block.open_sound = TRY(optional(reading, record, "open_sound", text));
    block.close_sound = TRY(optional(reading, record, "close_sound", text));
    block.block_item = TRY(optional(reading, record, "block_item", text));
    block.pick_item = TRY(optional(reading, record, "pick_item", text));
    block.components = TRY(defaulted(reading, record, "components", std::map<std::string, Json>(), read_components));
    return block;
}

Result<VanillaBlockShapes> read_vanilla_block_shapes(Reading const& reading, Json const& value) {
    auto record = TRY(open_record(reading, value, {"blocks", "outline_context_shapes", "collision_context_shapes"},
                                  "VanillaBlockShapes", {0}));
    VanillaBlockShapes shapes;
    shapes.blocks = TRY(required(reading, record, "blocks", value, read_texts));
    // Uses `read_context_shape`, so these maps accept a clip as well as state values. The maps of
    // a block file use `read_shape_values` and do not accept `clip`.
    auto shape_map = context_map<ContextShape>(read_context_shape);
    shapes.outline_context_shapes =
        TRY(defaulted(reading, record, "outline_context_shapes", std::map<ShapeContext, ContextShape>(), shape_map));
    shapes.collision_context_shapes =
        TRY(defaulted(reading, record, "collision_context_shapes", std::map<ShapeContext, ContextShape>(), shape_map));
    return shapes;
}

Result<ArmPose> read_arm_pose(Reading const& reading, Json const& value) {
    return read_word<ArmPose>(reading, value, s_arm_poses);
}

Result<ItemFile> read_item_file(Reading const& reading, Json const& value) {
    // Position 6 is listed, so an array needs all seven values, `null` standing for an unset one.
    // Position 3, `components`, is skipped in the list because it has a default: an array of three
    // values is refused as "invalid length 4", and a `null` at position 3 is refused as a wrong
    // type.
    auto record = TRY(open_record(
        reading, value,
        {"template", "max_stack_size", "rarity", "components", "crafting_remainder", "block", "arm_pose"}, "ItemFile",
        {0, 1, 2, 4, 5, 6}));
    auto text = read_scalar<std::string>;
    ItemFile item;
    item.template_id = TRY(required(reading, record, "template", value, text));
    item.max_stack_size = TRY(optional(reading, record, "max_stack_size", read_u8));
    item.rarity = TRY(optional(reading, record, "rarity", [](Reading const& inner, Json const& word) {
        return read_word<Rarity>(inner, word, s_rarities);
    }));
    item.components = TRY(defaulted(reading, record, "components", std::map<std::string, Json>(), read_components));
    item.crafting_remainder = TRY(optional(reading, record, "crafting_remainder", text));
    item.block = TRY(optional(reading, record, "block", text));
    item.arm_pose = TRY(optional(reading, record, "arm_pose", read_arm_pose));
    return item;
}

Result<WorldFluid> read_world_fluid(Reading const& reading, Json const& value) {
    // With no position listed, the array may stop anywhere: `[]` and `{}` both give the defaults,
    // and `[5]` sets just `tick_delay`.
    auto record = TRY(open_record(
        reading, value, {"tick_delay", "drop_off", "slope_find_distance", "source_conversion", "bucket"}, "WorldFluid",
        {}));
    WorldFluid world;
    auto i32 = read_scalar<std::int32_t>;
    // The fallback is the field's own value from the default-constructed record, so the defaults
    // live in the type's definition and are not repeated here.
    world.tick_delay = TRY(defaulted(reading, record, "tick_delay", world.tick_delay, i32));
    world.drop_off = TRY(defaulted(reading, record, "drop_off", world.drop_off, i32));
    world.slope_find_distance = TRY(defaulted(reading, record, "slope_find_distance", world.slope_find_distance, i32));
    world.source_conversion =
        TRY(defaulted(reading, record, "source_conversion", world.source_conversion, read_scalar<bool>));
    world.bucket = TRY(defaulted(reading, record, "bucket", world.bucket, read_scalar<bool>));
    return world;
}

Result<FluidFile> read_fluid_file(Reading const& reading, Json const& value) {
    // The object form may be empty, but the array form needs all three positions, at the least
    // `[null, null, null]`. A `world` of `{}` differs from `null`: the first gives a fluid with
    // default world settings, the second gives none.
    auto record = TRY(open_record(reading, value, {"sprite", "tint", "world"}, "FluidFile", {0, 1, 2}));
    FluidFile fluid;
    fluid.sprite = TRY(optional(reading, record, "sprite", read_scalar<std::string>));
    fluid.tint = TRY(optional(reading, record, "tint", read_scalar<std::uint32_t>));
    fluid.world = TRY(optional(reading, record, "world", read_world_fluid));
    return fluid;
}

Result<CreativeTabFile> read_creative_tab_file(Reading const& reading, Json const& value) {
    // Each field is required in both forms, and `null` is passed to its reader instead of counting
    // as absent. `items` may be an empty list.
    auto record = TRY(open_record(reading, value, {"title", "icon", "items"}, "CreativeTabFile", {0, 1, 2}));
    CreativeTabFile tab;
    tab.title = TRY(required(reading, record, "title", value, read_scalar<std::string>));
    tab.icon = TRY(required(reading, record, "icon", value, read_scalar<std::string>));
    tab.items = TRY(required(reading, record, "items", value, read_texts));
    return tab;
}

Result<MobEffect> read_mob_effect(Reading const& reading, Json const& value) {
    // `sort_order` may be left out of an object but not off an array, where it has to be written
    // as `null`: `["harmful", 255, null]`.
    auto record = TRY(open_record(reading, value, {"category", "color", "sort_order"}, "MobEffect", {0, 1, 2}));
    MobEffect effect;
    effect.category = TRY(required(reading, record, "category", value, [](Reading const& inner, Json const& word) {
        return read_word<MobEffectCategory>(inner, word, s_categories);
    }));
    effect.color = TRY(required(reading, record, "color", value, read_scalar<std::uint32_t>));
    effect.sort_order = TRY(optional(reading, record, "sort_order", read_scalar<std::int32_t>));
    return effect;
}

Result<MenuCrafting> read_menu_crafting(Reading const& reading, Json const& value) {
    auto record = TRY(open_record(reading, value, {"grid", "size", "result"}, "MenuCrafting", {0, 2}));
    auto u16 = read_scalar<std::uint16_t>;
    MenuCrafting crafting;
    crafting.grid = TRY(required(reading, record, "grid", value, u16));
    // The default applies just to an object without `size`. An array has to reach position 2 for
    // `result`, so it always carries a value at position 1, and a `null` there is refused.
    crafting.size = TRY(defaulted(reading, record, "size", crafting.size, u16));
    crafting.result = TRY(required(reading, record, "result", value, u16));
    return crafting;
}

Result<MenuLinks> read_menu_links(Reading const& reading, Json const& value) {
    // Neither number has a default, so a links record is given whole or, in `MenuType`, left out
    // altogether.
    auto record = TRY(open_record(reading, value, {"from", "count"}, "MenuLinks", {0, 1}));
    auto u16 = read_scalar<std::uint16_t>;
    MenuLinks links;
    links.from = TRY(required(reading, record, "from", value, u16));
    links.count = TRY(required(reading, record, "count", value, u16));
    return links;
}

Result<MenuType> read_menu_type(Reading const& reading, Json const& value) {
    // `links` at position 4 has to be present in an array, so all five values are needed there;
    // `[5]` is refused as "invalid length 3", the first position without a default. An object
    // needs just `slots`.
    auto record =
        TRY(open_record(reading, value, {"slots", "data_slots", "results", "crafting", "links"}, "MenuType", {0, 3, 4}));
    auto u16 = read_scalar<std::uint16_t>;
    MenuType menu;
    menu.slots = TRY(required(reading, record, "slots", value, u16));
    menu.data_slots = TRY(defaulted(reading, record, "data_slots", menu.data_slots, u16));
    // The list's element type is spelled out in the fallback, since `defaulted` takes its type
    // from there. The indices are not compared with `slots` here.
    menu.results = TRY(defaulted(reading, record, "results", std::vector<std::uint16_t>(),
                                 [&](Reading const& inner, Json const& list) {
                                     return read_list<std::uint16_t>(inner, list, u16);
                                 }));
    menu.crafting = TRY(optional(reading, record, "crafting", read_menu_crafting));
    menu.links = TRY(optional(reading, record, "links", read_menu_links));
    return menu;
}

// Parses the text and reads its one record.
template <class Read>
Result<ReadValue<Read>> parse_with(std::string_view text, Read read) {
    // Text that does not parse or nests too deeply is refused here, before a reader sees a value.
    auto document = TRY(base::JsonDocument::parse(text, s_max_depth));
    // `Reading` refers to the local document, and both end with this call. A reader must therefore
    // return a record that owns its data and must not hand out references into the document.
    Reading reading{document};
    return read(reading, document.root());
}

}  // namespace

// This and the entry points below differ just in the reader they pick; the depth limit and the
// error form come from `parse_with`.
Result<BlockFile> parse_block_file(std::string_view text) { return parse_with(text, read_block_file); }

Result<VanillaBlockShapes> parse_vanilla_block_shapes(std::string_view text) {
    return parse_with(text, read_vanilla_block_shapes);
}

Result<ItemFile> parse_item_file(std::string_view text) { return parse_with(text, read_item_file); }

Result<FluidFile> parse_fluid_file(std::string_view text) { return parse_with(text, read_fluid_file); }

Result<CreativeTabFile> parse_creative_tab_file(std::string_view text) {
    return parse_with(text, read_creative_tab_file);
}

Result<MobEffect> parse_mob_effect(std::string_view text) { return parse_with(text, read_mob_effect); }

Result<MenuType> parse_menu_type(std::string_view text) { return parse_with(text, read_menu_type); }

// Accepts the same two forms as `read_word`, for a caller that holds a value but no document:
// "epic" and `{"epic": null}` both give index 3. The entry's `null` is part of the form test here,
// so `{"epic": 1}` gets the general type message.
Result<Rarity> rarity_from_value(Json const& value) {
    std::string word;
    // The test order in the object branch matters: the size is checked before `begin()` is read,
    // which an empty object could not offer.
    if (value.is_string()) {
        word = value.get<std::string>();
    } else if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) {
        word = value.begin().key();
    } else {
        return fail("invalid type: {}, expected string or map", base::kind_of(value));
    }
    // Shares its table with `read_item_file`, so a rarity word is accepted in both places or in
    // neither.
    auto index = find_word(s_rarities, word);
    if (!index) {
        return fail("unknown variant `{}`, expected {}", word, expected_words(s_rarities));
    }
    return static_cast<Rarity>(*index);
}

}  // namespace varneth::mod_package::content
