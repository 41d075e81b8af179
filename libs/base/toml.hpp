// A strict reader of TOML 1.1.0 documents for the records whose error texts are fixed:
// manifests of mod packages and shader packs, and the like.
//
// What it guarantees beyond a general TOML library:
// - every key and every value carries its byte span in the source text, so a reader
//   of records can place any later failure under the key or value at fault;
// - a table's entries are sorted by the bytes of their keys, whatever order the
//   document wrote them in, so readers visit them in one fixed order;
// - integers are kept exactly up to 128 bits, with the narrowest of signed 64-bit,
//   unsigned 64-bit, signed 128-bit and unsigned 128-bit that holds them; one beyond
//   all four, and a float beyond a 64-bit float, are kept as overflowed values for the
//   reader to refuse (so a reader meets them in its own order of keys);
// - local and offset date-times, dates and times are values of their own;
// - a key given twice in one table, and a table defined twice, fail with "duplicate key";
// - tables and arrays nested deeper than `max_nesting` are refused, so no document can
//   exhaust the stack of a reader that walks the tree.
// TOML 1.1 forms are read: inline tables over several lines with a trailing comma,
// the escapes `\e` and `\xHH`, and times without seconds.
//
// Thread rule: pure functions over values the caller owns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"

namespace varneth::base::toml {

// Byte offsets into the source text, `end` one past the last byte.
struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
    friend bool operator==(Span, Span) = default;
};

// An integer as written, on the ladder i64, u64, i128, u128.
class Integer {
public:
    enum class Width { I64, U64, I128, U128, Overflowed };

    static Integer from_magnitude(bool negative, unsigned __int128 magnitude);
    static Integer overflowed() { return Integer(Width::Overflowed, false, 0); }

    Width width() const { return m_width; }
    bool negative() const { return m_negative; }
    unsigned __int128 magnitude() const { return m_magnitude; }

    // The value when it fits the type; never for an overflowed integer.
    std::optional<std::int64_t> to_i64() const;
    std::optional<std::uint64_t> to_u64() const;

    // The value in decimal ("-5", "18446744073709551616"); empty when overflowed.
    std::string decimal() const;

    friend bool operator==(Integer const&, Integer const&) = default;

private:
    Integer(Width width, bool negative, unsigned __int128 magnitude)
        : m_width(width), m_negative(negative), m_magnitude(magnitude) {}

    Width m_width = Width::I64;
    bool m_negative = false;
    unsigned __int128 m_magnitude = 0;
};

struct Float {
    double value = 0;
    // The literal is beyond the range of a 64-bit float; `value` is then an infinity.
    bool overflowed = false;
    friend bool operator==(Float const&, Float const&) = default;
};

// A date-time, date or time; which parts are present tells the four TOML forms apart.
struct DateTime {
    struct Date {
        std::uint16_t year = 0;
        std::uint8_t month = 0;
        std::uint8_t day = 0;
        friend bool operator==(Date const&, Date const&) = default;
    };
    struct Time {
        std::uint8_t hour = 0;
        std::uint8_t minute = 0;
        std::uint8_t second = 0;
        std::uint32_t nanosecond = 0;
        friend bool operator==(Time const&, Time const&) = default;
    };

    std::optional<Date> date;
    std::optional<Time> time;
    // Minutes east of UTC; present only with both date and time.
    std::optional<std::int16_t> offset_minutes;

    // RFC 3339 form: "1979-05-27T07:32:00-07:00", "1979-05-27", "07:32:00.5"; a zero
    // offset reads "Z", a time written without seconds gets ":00".
    std::string text() const;

    friend bool operator==(DateTime const&, DateTime const&) = default;
};

class Value;
struct Entry;
using Array = std::vector<Value>;

// Entries sorted by the bytes of their keys; keys are unique.
struct Table {
    std::vector<Entry> entries;

    Entry const* find(std::string_view key) const;
};

enum class Kind { String, Integer, Float, Boolean, DateTime, Array, Table };

// The name of a kind as TOML users know it: "string", "integer", "float", "boolean",
// "datetime", "array", "table".
std::string_view kind_name(Kind kind);

class Value {
public:
    using Data = std::variant<std::string, Integer, Float, bool, DateTime, Array, Table>;

    Value() = default;
    // Defined after Entry: destroying a Data needs Entry complete (clang insists).
    Value(Data data, Span span);

    Kind kind() const { return static_cast<Kind>(m_data.index()); }
    // The bytes the value was read from: a literal, `[...]`, `{...}`; a table written
    // with a header spans its header, one made on the way to a header or dotted key
    // spans that key.
    Span span() const { return m_span; }

    std::string const* as_string() const { return std::get_if<std::string>(&m_data); }
    Integer const* as_integer() const { return std::get_if<Integer>(&m_data); }
    Float const* as_float() const { return std::get_if<Float>(&m_data); }
    bool const* as_boolean() const { return std::get_if<bool>(&m_data); }
    DateTime const* as_date_time() const { return std::get_if<DateTime>(&m_data); }
    Array const* as_array() const { return std::get_if<Array>(&m_data); }
    Table const* as_table() const { return std::get_if<Table>(&m_data); }

    Data const& data() const { return m_data; }
    Data& data() { return m_data; }

private:
    friend class Parser;

    // How a table or array came to be; the parser's own bookkeeping of what a later
    // header or dotted key may still add to.
    enum class Origin : std::uint8_t { Literal, Inline, Header, Implicit, Dotted, HeaderArray };

    Data m_data;
    Span m_span;
    Origin m_origin = Origin::Literal;
    // The parser's key index of a large table (0: none yet), so a table of thousands of
    // keys is not searched key by key for every new one.
    std::uint32_t m_lookup = 0;
};

struct Entry {
    std::string key;
    Span key_span;
    Value value;
};

inline Value::Value(Data data, Span span) : m_data(std::move(data)), m_span(span) {}

struct ParseError {
    std::string message;
    Span span;
};

struct ParseOptions {
    // Tables and arrays may nest this deep below the root; one level more is refused.
    std::size_t max_nesting = 128;
};

// The document's root table, or the first syntax error with the span it lies at.
Result<Table, ParseError> parse(std::string_view text, ParseOptions const& options = {});

// The caret report under a source line, each line ending in a line feed:
//   TOML parse error at line 3, column 1
//     |
//   3 | icon = 1
//     | ^^^^
//   <message>
// Columns count characters, not bytes; carets are one per byte of the span, cut at
// the end of its line, at least one.
std::string render_report(std::string_view source, Span span, std::string_view message);

// A basic string value as a writer puts it: quotes and backslashes escaped, control
// characters as the short escapes or \uXXXX; bytes are not checked as UTF-8.
std::string basic_string(std::string_view text);

}  // namespace varneth::base::toml
