/*
 * Turns the JSON text of a cosmetic item into an ItemFile. read_item_file parses the whole text
 * first, then read_item opens the top record and hands each section to its own reader, down to
 * cubes, keys and nested parts. The helpers between them settle what an absent or null field
 * means: a fault, a fallback or an empty optional. TRY passes a failure straight up, so a
 * half-filled struct never reaches the caller, and the fault reported depends on the order in
 * which fields are read.
 */
#include "cosmetic_items/item_file.hpp"

#include <nlohmann/json.hpp>

#include "base/json_record.hpp"

namespace varneth::cosmetic_items {

namespace {

using Json = nlohmann::ordered_json;

// A word's index becomes the enumerator's value, so each table keeps the order of its enum:
// "name_tag" is index 4, which is Slot::NameTag. A new word goes in at the same position in both.
constexpr std::array<std::string_view, 9> k_slot_words = {
    "head", "back", "shoulder", "torso", "name_tag", "emote", "companion", "trail", "aura"};
// Serves both directions: the readers turn words into Bone through it, and bone_word and
// bone_from_word use the same order.
constexpr std::array<std::string_view, 6> k_bone_words = {"head", "body", "left_arm", "right_arm", "left_leg", "right_leg"};
constexpr std::array<std::string_view, 3> k_motion_words = {"swing", "bob", "spin"};
constexpr std::array<std::string_view, 3> k_axis_words = {"x", "y", "z"};
constexpr std::array<std::string_view, 2> k_spot_words = {"feet", "body"};
constexpr std::array<std::string_view, 4> k_ease_words = {"smooth", "linear", "in_out", "step"};

// Objects and arrays may open 127 levels; the 128th is refused.
constexpr std::size_t k_deepest = 127;

// Every record is opened here, so all share one set of rules. The field list does two jobs: it
// names the allowed keys, and its order gives the positions when a record is written as an array.
// Inserting a field in the middle therefore shifts the later ones for files written that way.
Result<base::RecordReader> open_record(Json const& value, std::initializer_list<std::string_view> fields,
                                       std::string_view description) {
    return base::RecordReader::open(value, fields,
                                    {.positional = base::Positional::Allowed,
                                     .duplicates = base::DuplicateKeys::Refuse,
                                     .description = description,
                                     .unknown_keys = base::UnknownKeys::Refuse});
}

// A field with a default: absent takes it, null is refused like any wrong kind.
template <base::JsonScalar T>
Result<T> with_default(base::RecordReader const& record, std::string_view name, T fallback) {
    Json const* raw = record.raw(name);
    if (raw == nullptr) {
        return fallback;
    }
    return base::read_value<T>(*raw);
}

// The length must match exactly: [1,2,3] for a two-number field is refused, not cut short.
template <std::size_t N>
Result<std::array<float, N>> read_numbers(Json const& value) {
    if (!value.is_array() || value.size() != N) {
        return fail("invalid value: {}, expected an array of {} numbers", base::kind_of(value), N);
    }
    std::array<float, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
        // The kind is checked before the value is read, so a string or null among the numbers is
        // reported by its kind.
        if (!value[i].is_number()) {
            return fail("invalid type: {}, expected f32", base::kind_of(value[i]));
        }
        out[i] = TRY(base::read_value<float>(value[i]));
    }
    return out;
}

// The fallback stands in for the whole array only. A given array must be complete, so a single
// component cannot be left to its default.
template <std::size_t N>
Result<std::array<float, N>> numbers_or(base::RecordReader const& record, std::string_view name,
                                        std::array<float, N> fallback) {
    Json const* raw = record.raw(name);
    if (raw == nullptr) {
        return fallback;
    }
    return read_numbers<N>(*raw);
}

template <std::size_t N>
Result<std::array<float, N>> required_numbers(base::RecordReader const& record, std::string_view name) {
    Json const* raw = record.raw(name);
    if (raw == nullptr) {
        return fail(record.missing(name));
    }
    return read_numbers<N>(*raw);
}

// Callers name E, while N comes from the table. The cast is right only if E counts from 0 in table
// order: "z" in k_axis_words gives 2, which is Axis::Z.
template <class E, std::size_t N>
Result<E> read_word(Json const& value, std::array<std::string_view, N> const& words) {
    std::size_t index = TRY(base::read_variant_name(value, words));
    return static_cast<E>(index);
}

template <class E, std::size_t N>
Result<E> word_or(base::RecordReader const& record, std::string_view name, std::array<std::string_view, N> const& words,
                  E fallback) {
    Json const* raw = record.raw(name);
    if (raw == nullptr) {
        return fallback;
    }
    return read_word<E>(*raw, words);
}

// Unlike word_or, null counts as not given here, so "bone": null and no bone at all read the same.
template <class E, std::size_t N>
Result<std::optional<E>> optional_word(base::RecordReader const& record, std::string_view name,
                                       std::array<std::string_view, N> const& words) {
    Json const* raw = record.raw(name);
    if (raw == nullptr || raw->is_null()) {
        return std::optional<E>();
    }
    return std::optional<E>(TRY(read_word<E>(*raw, words)));
}

template <class E, std::size_t N>
Result<E> required_word(base::RecordReader const& record, std::string_view name,
                        std::array<std::string_view, N> const& words) {
    Json const* raw = record.raw(name);
    if (raw == nullptr) {
        return fail(record.missing(name));
    }
    return read_word<E>(*raw, words);
}

// A list of records; `required` says whether leaving it out is a fault.
template <class Read>
auto read_list(base::RecordReader const& record, std::string_view name, bool required, Read&& read)
    -> Result<std::vector<typename decltype(read(std::declval<Json const&>()))::value_type>> {
    using Item = typename decltype(read(std::declval<Json const&>()))::value_type;
    Json const* raw = record.raw(name);
    std::vector<Item> out;
    if (raw == nullptr) {
        // Required means the key must be there, not that the list has entries: an empty array
        // passes.
        if (required) {
            return fail(record.missing(name));
        }
        return out;
    }
    // Null is no array, so it is refused here even for an optional list, whereas read_section
    // takes null as none.
    if (!raw->is_array()) {
        return fail("invalid type: {}, expected a sequence", base::kind_of(*raw));
    }
    out.reserve(raw->size());
    // Elements keep their file order, and the first bad one fails the whole list.
    for (Json const& element : *raw) {
        out.push_back(TRY(read(element)));
    }
    return out;
}

// An optional section: absent or null is none.
template <class Read>
auto read_section(base::RecordReader const& record, std::string_view name, Read&& read)
    -> Result<std::optional<typename decltype(read(std::declval<Json const&>()))::value_type>> {
    using Item = typename decltype(read(std::declval<Json const&>()))::value_type;
    Json const* raw = record.raw(name);
    if (raw == nullptr || raw->is_null()) {
        return std::optional<Item>();
    }
    // The section's reader runs only when a value is given, so its required fields bind only then.
    return std::optional<Item>(TRY(read(*raw)));
}

Result<CubeFile> read_cube(Json const& value) {
    auto record = TRY(open_record(value, {"origin", "size", "uv", "inflate", "mirror"}, "struct CubeFile"));
    CubeFile cube;
    cube.origin = TRY(required_numbers<3>(record, "origin"));
    cube.size = TRY(required_numbers<3>(record, "size"));
    cube.uv = TRY(required_numbers<2>(record, "uv"));
    cube.inflate = TRY(with_default<float>(record, "inflate", 0));
    cube.mirror = TRY(with_default<bool>(record, "mirror", false));
    return cube;
}

// Calls itself through read_list for the children. The parser's depth limit bounds this recursion:
// the item object and its parts array take two levels, and each nested part with its children
// array takes two more. A chain of 63 parts fits only if the last opens no array of its own: 2 +
// 62 * 2 + 1 = 127.
Result<PartFile> read_part(Json const& value) {
    auto record = TRY(open_record(value, {"name", "bone", "pivot", "rotation", "cubes", "children"}, "struct PartFile"));
    PartFile part;
    part.name = TRY(record.required<std::string>("name"));
    part.bone = TRY(optional_word<Bone>(record, "bone", k_bone_words));
    part.pivot = TRY(numbers_or<3>(record, "pivot", {0, 0, 0}));
    part.rotation = TRY(numbers_or<3>(record, "rotation", {0, 0, 0}));
    part.cubes = TRY(read_list(record, "cubes", false, read_cube));
    part.children = TRY(read_list(record, "children", false, read_part));
    return part;
}

Result<Animation> read_animation(Json const& value) {
    auto record = TRY(open_record(value, {"part", "motion", "axis", "amplitude", "period", "phase"}, "struct Animation"));
    Animation animation;
    // Kept as plain text; whether a part of that name exists in the tree is not looked up here.
    animation.part = TRY(record.required<std::string>("part"));
    animation.motion = TRY(required_word<MotionKind>(record, "motion", k_motion_words));
    animation.axis = TRY(required_word<Axis>(record, "axis", k_axis_words));
    animation.amplitude = TRY(with_default<float>(record, "amplitude", 0));
    animation.period = TRY(record.required<float>("period"));
    animation.phase = TRY(with_default<float>(record, "phase", 0));
    return animation;
}

Result<TrailFile> read_trail(Json const& value) {
    auto record = TRY(open_record(
        value, {"sprites", "rate", "lifetime", "size", "gravity", "drift", "spin", "from", "fade", "glow"}, "struct TrailFile"));
    TrailFile trail;
    trail.sprites = TRY(with_default<std::uint32_t>(record, "sprites", 1));
    trail.rate = TRY(record.required<float>("rate"));
    // Read as an unsigned 32-bit integer, the same way as the item's format, so 20 reads while
    // 20.0 and -1 are refused.
    trail.lifetime = TRY(record.required<std::uint32_t>("lifetime"));
    trail.size = TRY(required_numbers<2>(record, "size"));
    trail.gravity = TRY(with_default<float>(record, "gravity", 0));
    trail.drift = TRY(with_default<float>(record, "drift", 0));
    trail.spin = TRY(with_default<float>(record, "spin", 0));
    trail.from = TRY(word_or<EffectSpot>(record, "from", k_spot_words, EffectSpot::Feet));
    trail.fade = TRY(with_default<bool>(record, "fade", false));
    trail.glow = TRY(with_default<bool>(record, "glow", false));
    return trail;
}

Result<AuraFile> read_aura(Json const& value) {
    auto record = TRY(open_record(value, {"at", "alpha", "glow"}, "struct AuraFile"));
    AuraFile aura;
    aura.at = TRY(word_or<EffectSpot>(record, "at", k_spot_words, EffectSpot::Feet));
    // Alpha has no fallback, so an aura section given as an empty object is refused, while leaving
    // the section out is fine.
    aura.alpha = TRY(record.required<float>("alpha"));
    aura.glow = TRY(with_default<bool>(record, "glow", false));
    return aura;
}

Result<CompanionFile> read_companion(Json const& value) {
    auto record = TRY(open_record(value, {"anchor", "lag", "look", "glow"}, "struct CompanionFile"));
    CompanionFile companion;
    companion.anchor = TRY(required_numbers<3>(record, "anchor"));
    // This fallback overwrites the member's own initial value, so it is the 6 here that counts
    // when lag is left out. Changing the default in the struct alone would have no effect on
    // files.
    companion.lag = TRY(with_default<float>(record, "lag", 6));
    companion.look = TRY(record.optional<std::string>("look"));
    companion.glow = TRY(with_default<bool>(record, "glow", false));
    return companion;
}

Result<KeyFile> read_key(Json const& value) {
    auto record = TRY(open_record(value, {"t", "offset", "rotation", "scale", "ease"}, "struct KeyFile"));
    KeyFile key;
    key.t = TRY(record.required<float>("t"));
    key.offset = TRY(numbers_or<3>(record, "offset", {0, 0, 0}));
    key.rotation = TRY(numbers_or<3>(record, "rotation", {0, 0, 0}));
    // Scale stays unset when absent, while a missing offset or rotation becomes zeros. Code using
    // the key can thus tell "no scale given" from a written 1.
    key.scale = TRY(record.optional<float>("scale"));
    key.ease = TRY(word_or<Ease>(record, "ease", k_ease_words, Ease::Smooth));
    return key;
}

Result<TrackFile> read_track(Json const& value) {
    auto record = TRY(open_record(value, {"part", "keys"}, "struct TrackFile"));
    TrackFile track;
    track.part = TRY(record.required<std::string>("part"));
    // Keys are stored in file order; their times are neither sorted nor compared here.
    track.keys = TRY(read_list(record, "keys", true, read_key));
    return track;
}

Result<EmoteFile> read_emote(Json const& value) {
    auto record = TRY(open_record(value, {"length", "loop", "blend", "tracks"}, "struct EmoteFile"));
    EmoteFile emote;
    emote.length = TRY(record.required<float>("length"));
    emote.loop = TRY(with_default<bool>(record, "loop", false));
    emote.blend = TRY(with_default<float>(record, "blend", 4));
    emote.tracks = TRY(read_list(record, "tracks", true, read_track));
    return emote;
}

Result<AttachFile> read_attach(Json const& value) {
    auto record = TRY(open_record(value, {"offset", "rotation", "scale"}, "struct AttachFile"));
    AttachFile attach;
    attach.offset = TRY(numbers_or<3>(record, "offset", {0, 0, 0}));
    attach.rotation = TRY(numbers_or<3>(record, "rotation", {0, 0, 0}));
    // An attach object without scale takes this 1, but an item without attach keeps the struct's
    // initial values. The two must agree, or leaving attach out and writing it empty would mean
    // different things.
    attach.scale = TRY(with_default<float>(record, "scale", 1));
    return attach;
}

Result<TextureFile> read_texture(Json const& value) {
    auto record = TRY(open_record(value, {"png"}, "struct TextureFile"));
    return TextureFile{TRY(record.required<std::string>("png"))};
}

Result<TagFile> read_tag(Json const& value) {
    auto record = TRY(open_record(value, {"line"}, "struct TagFile"));
    return TagFile{TRY(record.required<std::string>("line"))};
}

// The position of `companion` in the item's field order: an item array must reach it.
constexpr std::size_t k_companion_position = 10;

Result<ItemFile> read_item(Json const& value) {
    auto record = TRY(open_record(value,
                                  {"format", "id", "slot", "bone", "attach", "texture", "parts", "animations", "tag",
                                   "emote", "companion", "trail", "aura"},
                                  "struct ItemFile"));
    // Only the array form is held to a length: the smallest object has four keys and would fail
    // this test without is_array. An array needs at least eleven entries, with null for sections
    // it does not use; trail and aura, at positions 11 and 12, may be left off.
    if (value.is_array() && value.size() <= k_companion_position) {
        // Up to 6 entries end before parts, which is position 6; 7 to 10 entries hold parts but
        // stop short of companion. Both numbers follow the field list above and must move with it.
        return fail(record.missing(value.size() <= 6 ? "parts" : "companion"));
    }
    ItemFile item;
    item.format = TRY(record.required<std::uint32_t>("format"));
    item.id = TRY(record.required<std::string>("id"));
    item.slot = TRY(required_word<Slot>(record, "slot", k_slot_words));
    item.bone = TRY(optional_word<Bone>(record, "bone", k_bone_words));
    // Read by hand and not through read_section, so a null attach reaches read_attach and is
    // refused.
    if (Json const* attach = record.raw("attach"); attach != nullptr) {
        item.attach = TRY(read_attach(*attach));
    }
    item.texture = TRY(read_section(record, "texture", read_texture));
    item.parts = TRY(read_list(record, "parts", true, read_part));
    item.animations = TRY(read_list(record, "animations", false, read_animation));
    // The sections are read whatever the slot is: nothing here demands the section that fits the
    // slot or refuses the others.
    item.tag = TRY(read_section(record, "tag", read_tag));
    item.emote = TRY(read_section(record, "emote", read_emote));
    item.companion = TRY(read_section(record, "companion", read_companion));
    item.trail = TRY(read_section(record, "trail", read_trail));
    item.aura = TRY(read_section(record, "aura", read_aura));
    return item;
}

}  // namespace

// The index is not checked, so the argument must be one of the six enumerators. The view points at
// a string literal and stays valid for the whole run.
std::string_view bone_word(Bone bone) { return k_bone_words[static_cast<std::size_t>(bone)]; }


// Exact, case-sensitive match: "left_arm" is found at index 2 and gives Bone::LeftArm, while
// "Head" gives none.
std::optional<Bone> bone_from_word(std::string_view word) {
    for (std::size_t i = 0; i < k_bone_words.size(); ++i) {
        if (k_bone_words[i] == word) {
            return static_cast<Bone>(i);
        }
    }
    return std::nullopt;
}

Result<ItemFile> read_item_file(std::string_view text) {
    // The depth limit has to act at this step, because read_part recurses over the parsed value
    // with no limit of its own.
    auto value = TRY(base::parse_json(text, {.max_depth = k_deepest, .duplicate_keys = base::DuplicateKeys::Refuse}));
    return read_item(value);
}

}  // namespace varneth::cosmetic_items
