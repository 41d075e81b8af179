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
// A JsonDocument keeps, beside the parsed value, where each value sits in the text,
// so that a refusal found while reading a record (a field of the wrong type, an
// unknown key) can also end in "at line L column C". Reading through it is what the
// strict files need; records that only ever come from our own writes skip it.
//
// Thread rule: pure functions over values the caller owns. A RecordReader points
// into the value it was opened on, which must outlive it.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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

// Appends `text` as a JSON string the way to_pretty_json writes it: quotes, backslashes
// and the controls escaped (\b \f \n \r \t, the rest as \u00xx), all else as it is.
// Refuses invalid UTF-8 with try_to_pretty_json's sentence. For records written
// straight into their text rather than through a tree.
Result<void> append_json_string(std::string& out, std::string_view text);

// What a value is, in the words of a type error: `string "x"`, `integer `5``, `map`.
std::string kind_of(nlohmann::ordered_json const& value);

// The field types a record and a list element can be read as.
template <class T>
concept JsonScalar = std::same_as<T, bool> || std::same_as<T, std::int8_t> ||
                     std::same_as<T, std::int16_t> || std::same_as<T, std::int32_t> ||
                     std::same_as<T, std::int64_t> || std::same_as<T, std::uint8_t> ||
                     std::same_as<T, std::uint16_t> || std::same_as<T, std::uint32_t> ||
                     std::same_as<T, std::uint64_t> || std::same_as<T, float> ||
                     std::same_as<T, double> || std::same_as<T, std::string>;

// One value as T, with the conversions and texts of RecordReader::required; for
// list elements and other values outside a record. The expected names are i8 ..
// i64, u8 .. u64, f32, f64, "a boolean" and "a string". An integer reads as a
// float. f32 holds the nearest 32-bit float; a number beyond its range is infinite.
template <JsonScalar T>
Result<T> read_value(nlohmann::ordered_json const& value);

// Which part of a parsed value a refusal points at.
enum class JsonPlace {
    // The value's first byte.
    Start,
    // Its last byte: the closing bracket of an object or array.
    End,
    // The opening quote of the key the value stands under; the value's start when
    // it stands under none.
    Key,
};

// A parsed text with the place of every value in it. Keys given twice are kept
// (DuplicateKeys::Keep), so that the records read from it decide. The values stay
// where they are when the document is moved.
class JsonDocument {
public:
    static Result<JsonDocument> parse(std::string_view text, std::size_t max_depth = 128);

    // Out of line, so that users need not see the whole JSON library.
    JsonDocument(JsonDocument&&) noexcept;
    ~JsonDocument();

    nlohmann::ordered_json const& root() const { return *m_root; }

    // " at line L column C" for that place of a value of this document; empty for a
    // value from elsewhere.
    std::string where(nlohmann::ordered_json const& value, JsonPlace place = JsonPlace::Start) const;

    // Where a value sits, as byte offsets; filled while parsing.
    struct Span {
        std::size_t key = 0;  // the key's opening quote, or `start`
        std::size_t start = 0;
        std::size_t end = 0;
    };

private:
    JsonDocument() = default;

    std::unique_ptr<nlohmann::ordered_json> m_root;
    std::vector<std::pair<nlohmann::ordered_json const*, Span>> m_spans;  // sorted by address
    std::vector<std::size_t> m_line_starts;
};

// The position in `names` of an enumeration value written as its name, or as an
// object whose one key is the name holding null. Failures: "invalid type: <kind>,
// expected a variant name", "unknown variant `x`, expected one of `a`, `b`".
Result<std::size_t> read_variant_name(nlohmann::ordered_json const& value, std::span<std::string_view const> names);

// Whether a record may also be written as an array of its fields in field order.
enum class Positional { Refused, Allowed };

// What a key the record does not name does.
enum class UnknownKeys {
    Skip,
    // Refused with "unknown field `x`, expected one of `a`, `b`, `c`", the words of
    // the strict TOML records. The array form then reads as strictly: a
    // missing required element is "invalid length I, expected <description> with N
    // elements" and an element past the last field "trailing characters".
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
    // When the value belongs to this document, every refusal the reader makes itself
    // ends in " at line L column C"; refusals of nested reads pass through untouched.
    JsonDocument const* document = nullptr;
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

    // The refusal of a missing field: "missing field `name`", or by position under
    // UnknownKeys::Refuse the short-array text; with its place when known.
    std::string missing(std::string_view name) const;

    // " at line L column C" of a value of the record's document; empty without one.
    std::string where(nlohmann::ordered_json const& value, JsonPlace place = JsonPlace::Start) const;

private:
    struct Field {
        std::string name;
        nlohmann::ordered_json const* value = nullptr;
    };

    RecordReader(std::vector<Field> fields, nlohmann::ordered_json const& record, RecordOptions options)
        : m_fields(std::move(fields)), m_record(&record), m_options(options) {}

    // The field's slot; a name the record did not declare is a failure, so a typo in
    // a reader fails loudly instead of reading as absent.
    Result<nlohmann::ordered_json const*> slot(std::string_view name) const;

    std::vector<Field> m_fields;
    nlohmann::ordered_json const* m_record;
    RecordOptions m_options;
};

// The entries of an object read as a map: a key given twice keeps the later value
// at the position of the first. Not an object: "invalid type: <kind>, expected a map".
// The pointers point into `value`.
Result<std::vector<std::pair<std::string, nlohmann::ordered_json const*>>> read_map(
    nlohmann::ordered_json const& value);

}  // namespace varneth::base
