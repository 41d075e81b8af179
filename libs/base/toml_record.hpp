// Reading typed records out of a parsed TOML document (base/toml.hpp), with fixed
// error texts and the position of the key or value at fault.
//
// A record is described as data (its name, its keys in declaration order, which are
// required, optional or defaulted, what happens to keys it does not declare) and one
// walker reads it from either form TOML allows: a table by keys, or an array by
// position. The walker visits a table's keys in byte order, so of two faults the one
// whose key sorts first is reported, and a faulty entry always before a missing key.
//
// Two roads share every rule: values read from the text, whose errors carry the span
// and the source for a caret report, and values of a table parsed elsewhere (no
// positions; a date-time stands for its text; a record given as an array longer than
// its fields is refused).
//
// Message forms: "unknown field `k`, expected one of `a`, `b`, `c`", "missing field `k`",
// "invalid type: <found>, expected <what>", "invalid value: <found>, expected <what>",
// "invalid length <n>, expected <what>", "unknown variant `v`, expected ...",
// "integer number overflowed", "floating-point number overflowed". The value found is
// worded "boolean `true`", "integer `5`", "integer `<n>` as i128", "floating point `64.0`",
// "string \"text\"", "sequence" or "map" (a table or a date-time).
//
// Thread rule: pure functions over values the caller owns.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "base/toml.hpp"

namespace varneth::base::toml {

enum class Road {
    // Values of the text being read, with spans.
    Text,
    // Values of a table parsed elsewhere; errors carry the key path only.
    ParsedTable,
    // A value of the text taken whole and tried form by form (an untagged choice):
    // as Text, but a record given as an array longer than its fields is refused.
    Buffered,
};

struct ReadError {
    std::string message;
    // The keys under which the failing value stands, outermost first.
    std::vector<std::string> key_path;
    std::optional<Span> span;
    // The whole text read, kept for the caret report.
    std::optional<std::string> source;

    // With source and span, render_report's five lines; otherwise the message and, when
    // the key path is not empty, "in `a.b`"; every line ends in a line feed.
    std::string printed() const;
};

template <class T>
using ReadResult = Result<T, ReadError>;

inline tl::unexpected<ReadError> read_failure(std::string message) {
    return tl::unexpected(ReadError{std::move(message), {}, std::nullopt, std::nullopt});
}

// The error placed at `span` unless it already has a place.
ReadError placed(ReadError error, Span span);
// The error of a value under `key`: placed at the value, the key in front of the path.
ReadError under_key(ReadError error, std::string_view key, Value const& value);

// ---- Wording ----

// The value as a message names it (see the header comment); on the parsed-table road a
// date-time is named as the string of its text.
std::string describe(Value const& value, Road road = Road::Text);
// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string expected_names(std::span<std::string_view const> names);
// A float as messages write it: shortest digits, plain decimal, ".0" on whole values,
// "inf", "-inf", "NaN".
std::string float_text(double value);
// "string " and the text in double quotes, with `"`, `\` and control characters escaped.
std::string quoted_string(std::string_view text);

std::string unknown_field_message(std::string_view key, std::span<std::string_view const> fields);
std::string unknown_variant_message(std::string_view name, std::span<std::string_view const> variants);

// The refusal of a value of the wrong kind: the overflow messages for numbers that
// overflowed, else "invalid type: <found>, expected <expected>".
ReadError wrong_kind(Value const& value, std::string_view expected, Road road = Road::Text);

// ---- Values ----

// Any string form; on the parsed-table road a date-time gives its text.
ReadResult<std::string> read_string(Value const& value, Road road);
ReadResult<bool> read_boolean(Value const& value, Road road);
// An integer within T's range; "i8".."i64", "u8".."u64" in the messages.
template <std::integral T>
ReadResult<T> read_integer(Value const& value, Road road);
// A float, or a 64-bit integer converted to the nearest float; "f64".
ReadResult<double> read_f64(Value const& value, Road road);
// The same for a 32-bit float, "f32": an integer goes to the nearest 32-bit float in
// one rounding, a float literal is rounded from its 64-bit value, and one beyond the
// 32-bit range becomes an infinity of its sign.
ReadResult<float> read_f32(Value const& value, Road road);
// An enumerated value: a string naming a variant, or a table of one entry whose key
// names it and whose value is an empty table or array. Answers the variant's index.
ReadResult<std::size_t> read_variant(Value const& value, std::span<std::string_view const> variants, Road road);
// The same with the type's own name reader, which answers a name's index or the
// unknown-variant error (no position; the value's is added).
using VariantFromName = std::function<ReadResult<std::size_t>(std::string_view name)>;
ReadResult<std::size_t> read_variant(Value const& value, VariantFromName const& from_name, Road road);
// Walks a value taken whole, as an untagged choice takes it: numbers that overflowed,
// and integers past 64 bits ("expected any value"), are refused.
ReadResult<void> check_whole_value(Value const& value, Road road);

// An array read element by element; "a sequence" otherwise.
template <class T, class ReadElement>
ReadResult<std::vector<T>> read_list(Value const& value, Road road, ReadElement&& read_element) {
    auto const* array = value.as_array();
    if (array == nullptr) {
        return tl::unexpected(wrong_kind(value, "a sequence", road));
    }
    std::vector<T> out;
    out.reserve(array->size());
    for (auto const& element : *array) {
        ReadResult<T> item = read_element(element);
        if (!item) {
            return tl::unexpected(placed(std::move(item).error(), element.span()));
        }
        out.push_back(std::move(*item));
    }
    return out;
}

// The entries of a map by the bytes of their keys. A table, else "a map"; a date-time
// reads as one entry under the TOML reader's own key, holding its text.
template <class T, class ReadEntry>
ReadResult<std::vector<std::pair<std::string, T>>> read_map(Value const& value, Road road, ReadEntry&& read_entry);

// ---- Records ----

enum class Presence {
    Required,
    // Absent from a table: no value. Left out of the array form: an error.
    Optional,
    // Absent or left out: the record's default.
    Defaulted,
};

struct FieldRule {
    std::string_view key;
    Presence presence = Presence::Required;
};

enum class UnknownKeys { Refuse, Skip, Keep };

// Whether the record may be written as an array of its values in field order.
enum class ArrayForm { Allowed, Refused };

struct RecordShape {
    // "PortedFrom": messages say "struct PortedFrom", "struct PortedFrom with 4 elements".
    std::string_view name;
    std::span<FieldRule const> fields;
    UnknownKeys unknown_keys = UnknownKeys::Refuse;
    ArrayForm array_form = ArrayForm::Allowed;
};

std::string record_name(RecordShape const& shape);
std::string positional_name(RecordShape const& shape);

// The key under which the TOML reader offers a date-time standing where a record is read.
inline constexpr std::string_view s_date_time_key = "$__toml_private_datetime";

using ReadField = std::function<ReadResult<void>(std::size_t field, Value const& value)>;
using KeepEntry = std::function<ReadResult<void>(std::string const& key, Value const& value)>;

// Reads one record: each present field through `read_field`, each unknown key per the
// shape (kept ones through `keep`). Absent fields are left for the caller's defaults
// after the required ones are checked. `value` is a table, an array (by position), or
// another kind, refused with the record's name.
ReadResult<void> read_record(Value const& value, RecordShape const& shape, Road road, ReadField const& read_field,
                             KeepEntry const& keep = {});

// ---- Definitions of the templates ----

template <class T, class ReadEntry>
ReadResult<std::vector<std::pair<std::string, T>>> read_map(Value const& value, Road road, ReadEntry&& read_entry) {
    std::vector<std::pair<std::string, T>> out;
    if (auto const* date_time = value.as_date_time()) {
        Value text(date_time->text(), value.span());
        ReadResult<T> item = read_entry(text);
        if (!item) {
            return tl::unexpected(under_key(std::move(item).error(), s_date_time_key, value));
        }
        out.emplace_back(std::string(s_date_time_key), std::move(*item));
        return out;
    }
    auto const* table = value.as_table();
    if (table == nullptr) {
        return tl::unexpected(wrong_kind(value, "a map", road));
    }
    out.reserve(table->entries.size());
    for (auto const& entry : table->entries) {
        ReadResult<T> item = read_entry(entry.value);
        if (!item) {
            return tl::unexpected(under_key(std::move(item).error(), entry.key, entry.value));
        }
        out.emplace_back(entry.key, std::move(*item));
    }
    return out;
}

}  // namespace varneth::base::toml
