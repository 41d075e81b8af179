// Strict reading of the JSON records the launcher keeps (settings, locations,
// instances, accounts and the rest) and the one way they are written back.
//
// parse_json builds the tree itself instead of using the library's default parser,
// which keeps the last of a key given twice without a word. Here a key given twice
// stays in the tree, both entries in document order, and each reader decides: a
// record refuses the field or lets the later value win as its options say, and a
// map keeps the later value. Nesting deeper than the limit is refused with an
// error instead of exhausting the stack; text after the value, invalid UTF-8 in a
// string and numbers beyond a double are refused. Every parse failure is one
// sentence ending in "at line L column C", both 1-based and counted in bytes.
//
// Because a parsed object may hold a key twice, read objects through RecordReader
// and read_map rather than the tree's own lookups, which would see only the first.
//
// Integers keep exact widths: a value that does not fit the field is refused, never
// wrapped, and a number written with a fraction or exponent is never an integer.
// Failure texts are flat ("invalid type: null, expected u32"); the caller that
// knows the file or the record puts that in front.
//
// Thread rule: pure functions over values the caller owns. A RecordReader points
// into the value it was opened on, which must outlive it.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <nlohmann/json_fwd.hpp>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace varneth::base {

// What happens to a key given twice in one object.
enum class DuplicateKeys {
    // Both entries stay, in document order; the reader of the object decides.
    Keep,
    // Refused: `duplicate key "name" at ...` when parsing, "duplicate field `name`"
    // when reading a record.
    Refuse,
    // The later value replaces the earlier one at the earlier one's position.
    LastWins,
};

struct JsonReadOptions {
    // Containers may nest this deep; the container one level deeper is refused.
    std::size_t max_depth = 128;
    DuplicateKeys duplicate_keys = DuplicateKeys::Keep;
};

// The whole text as one JSON value. Empty text is refused.
Result<nlohmann::ordered_json> parse_json(std::string_view text, JsonReadOptions const& options = {});

struct PlacedJson;

// Where each value of one parsed text stands, so that a reader's refusal can point
// into the text as the parser's own refusals do.
class JsonPlaces {
public:
    // " at line L column C" naming the value's last byte (the closing bracket of a
    // container); empty for a value that is not from the text.
    std::string after(nlohmann::ordered_json const& value) const;
    // The same for the closing quote of the key of an object entry's value.
    std::string key_of(nlohmann::ordered_json const& value) const;

    struct Span {
        std::size_t key_end = 0;
        std::size_t end = 0;
    };

private:
    friend Result<PlacedJson> parse_json_placed(std::string_view text, std::size_t max_depth);
    std::string m_text;
    std::unordered_map<nlohmann::ordered_json const*, Span> m_spans;
};

// A parsed text with the places of its values. The value sits behind a pointer so
// that the places stay valid however the result is moved.
struct PlacedJson {
    std::unique_ptr<nlohmann::ordered_json> value;
    JsonPlaces places;
};

// parse_json keeping every key given twice (DuplicateKeys::Keep), with places.
Result<PlacedJson> parse_json_placed(std::string_view text, std::size_t max_depth = 128);

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`": the names after "expected" in an
// unknown-field or unknown-variant refusal.
std::string expected_names(std::span<std::string_view const> names);

// A text member of the JSON object in `file`, or nothing when the file is missing,
// does not parse, is no object or lacks a text under `key`. For small records read
// only for one hint, where any problem simply means "not recorded".
std::optional<std::string> read_text_member(std::filesystem::path const& file, std::string_view key);

// Two-space indent, `"key": value`, keys in their order, no final newline.
// Invalid UTF-8 in a text value (only possible in a tree built by code) is written
// as U+FFFD; callers that must not change such text use try_to_pretty_json.
std::string to_pretty_json(nlohmann::ordered_json const& value);

// As to_pretty_json, but refuses invalid UTF-8 with "invalid UTF-8 in a text value".
Result<std::string> try_to_pretty_json(nlohmann::ordered_json const& value);

// What a value is, in the words of a type error: `string "x"`, `integer `5``, `map`.
std::string kind_of(nlohmann::ordered_json const& value);

// The field types a record and a list element can be read as.
template <class T>
concept JsonScalar = std::same_as<T, bool> || std::same_as<T, std::int8_t> ||
                     std::same_as<T, std::int16_t> || std::same_as<T, std::int32_t> ||
                     std::same_as<T, std::int64_t> || std::same_as<T, std::uint8_t> ||
                     std::same_as<T, std::uint16_t> || std::same_as<T, std::uint32_t> ||
                     std::same_as<T, std::uint64_t> || std::same_as<T, double> ||
                     std::same_as<T, std::string>;

// One value as T, with the conversions and texts of RecordReader::required; for
// list elements and other values outside a record. The expected names are i8 ..
// i64, u8 .. u64, f64, "a boolean" and "a string". An integer reads as f64.
template <JsonScalar T>
Result<T> read_value(nlohmann::ordered_json const& value);

// Whether a record may also be written as an array of its fields in field order.
enum class Positional { Refused, Allowed };

// What happens to a key the record does not list.
enum class UnknownKeys {
    Skip,
    // "unknown field `key`, expected one of `a`, `b`" (see expected_names).
    Refuse,
};

struct RecordOptions {
    Positional positional = Positional::Refused;
    // A known field given twice. Keep has no meaning for a single field and is read
    // as Refuse. Unknown keys are skipped, given twice or not.
    DuplicateKeys duplicates = DuplicateKeys::Refuse;
    // The words after "expected" when the value is not a record, e.g. "struct Settings".
    std::string_view description = "a record";
    UnknownKeys unknown_keys = UnknownKeys::Skip;
    // When given (the places of the parsed text the value came from), every refusal
    // of the reader ends with where in the text it was met.
    JsonPlaces const* places = nullptr;
};

// One record read from a parsed value, field by field.
class RecordReader {
public:
    // `fields` are the record's field names in field order. The value is an object,
    // or with Positional::Allowed an array of the fields by position, where missing
    // trailing fields are absent and extra elements are refused with
    // "invalid length N, expected fewer elements in array". Anything else is
    // "invalid type: <kind>, expected <description>".
    static Result<RecordReader> open(nlohmann::ordered_json const& value,
                                     std::initializer_list<std::string_view> fields,
                                     RecordOptions options = {});

    // "missing field `name`" when absent; null is refused as an invalid type.
    template <JsonScalar T>
    Result<T> required(std::string_view name) const;

    // Nothing when absent or null.
    template <JsonScalar T>
    Result<std::optional<T>> optional(std::string_view name) const;

    // The field's value for nested records and lists, or nullptr when absent.
    nlohmann::ordered_json const* raw(std::string_view name) const;

private:
    struct Field {
        std::string name;
        nlohmann::ordered_json const* value = nullptr;
    };

    RecordReader(std::vector<Field> fields, nlohmann::ordered_json const& value, JsonPlaces const* places)
        : m_fields(std::move(fields)), m_value(&value), m_places(places) {}

    std::string place_after(nlohmann::ordered_json const& value) const;

    // The field's slot; a name the record did not declare is a failure, so a typo in
    // a reader fails loudly instead of reading as absent.
    Result<nlohmann::ordered_json const*> slot(std::string_view name) const;

    std::vector<Field> m_fields;
    nlohmann::ordered_json const* m_value;
    JsonPlaces const* m_places;
};

// The entries of an object read as a map: a key given twice keeps the later value
// at the position of the first. Not an object: "invalid type: <kind>, expected a map".
// The pointers point into `value`.
Result<std::vector<std::pair<std::string, nlohmann::ordered_json const*>>> read_map(
    nlohmann::ordered_json const& value);

}  // namespace varneth::base
