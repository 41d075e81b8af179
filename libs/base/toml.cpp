// Sections: integers and date-times; the parser (lines, keys, tables, values,
// strings, numbers and date-times); the report.
#include "base/toml.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "base/text.hpp"

namespace varneth::base::toml {

namespace {

// Upper limits of the widths an integer literal is sorted into, kept in 128 bits so that adding 1
// for the negative side does not overflow.
constexpr unsigned __int128 s_i64_max = static_cast<unsigned __int128>(INT64_MAX);
constexpr unsigned __int128 s_u64_max = static_cast<unsigned __int128>(UINT64_MAX);
constexpr unsigned __int128 s_u128_max = ~static_cast<unsigned __int128>(0);
constexpr unsigned __int128 s_i128_max = s_u128_max >> 1;

// Digits come out lowest first and are reversed at the end. Zero needs its own answer because the
// loop would leave an empty string.
std::string to_decimal(unsigned __int128 magnitude) {
    if (magnitude == 0) {
        return "0";
    }
    std::string digits;
    while (magnitude != 0) {
        digits += static_cast<char>('0' + static_cast<int>(magnitude % 10));
        magnitude /= 10;
    }
    std::reverse(digits.begin(), digits.end());
    return digits;
}

}  // namespace

// Picks the narrowest width that holds the value, so equal numbers get the same width however they
// were written. The sign of a zero is dropped, which makes "-0" equal to "0".
Integer Integer::from_magnitude(bool negative, unsigned __int128 magnitude) {
    if (magnitude == 0) {
        negative = false;
    }
    Width width;
    if (negative) {
        // The negative side reaches one further than the positive: a magnitude of 2^63 is still
        // I64 with a minus sign, but U64 without one. There is no unsigned width to fall back on,
        // so below -2^127 the value counts as overflowed.
        width = magnitude <= s_i64_max + 1 ? Width::I64 : magnitude <= s_i128_max + 1 ? Width::I128 : Width::Overflowed;
    } else {
        width = magnitude <= s_i64_max    ? Width::I64
                : magnitude <= s_u64_max  ? Width::U64
                : magnitude <= s_i128_max ? Width::I128
                                          : Width::U128;
    }
    // An overflowed integer keeps no magnitude, so readers must look at the width before they use
    // the number.
    return Integer(width, negative, width == Width::Overflowed ? 0 : magnitude);
}


std::optional<std::int64_t> Integer::to_i64() const {
    // The width alone decides, as from_magnitude gives I64 to every value that fits.
    if (m_width != Width::I64) {
        return std::nullopt;
    }
    // Negated in 128 bits, because the magnitude 2^63 of the smallest value has no positive
    // counterpart in 64 bits.
    return m_negative ? static_cast<std::int64_t>(-static_cast<__int128>(m_magnitude))
                      : static_cast<std::int64_t>(m_magnitude);
}

std::optional<std::uint64_t> Integer::to_u64() const {
    // Non-negative I64 values pass here as well as U64 ones, since the magnitude is tested and not
    // the width.
    if (m_negative || m_width == Width::Overflowed || m_magnitude > s_u64_max) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(m_magnitude);
}

std::string Integer::decimal() const {
    // The empty string marks a value whose digits were not kept; without this test it would print
    // as "0".
    if (m_width == Width::Overflowed) {
        return {};
    }
    return (m_negative ? "-" : "") + to_decimal(m_magnitude);
}

// Writes the parts that are set in one fixed form, whatever the source used: "T" between date and
// time, seconds always present with a time, and "Z" for an offset of zero.
std::string DateTime::text() const {
    std::string out;
    if (date) {
        out += fmt::format("{:04}-{:02}-{:02}", date->year, date->month, date->day);
    }
    if (time) {
        if (date) {
            out += 'T';
        }
        out += fmt::format("{:02}:{:02}:{:02}", time->hour, time->minute, time->second);
        if (time->nanosecond != 0) {
            // Padded to nine places before the trailing zeros go, so the leading ones keep their
            // weight: 50000000 ns becomes "050000000" and then "05".
            auto fraction = fmt::format("{:09}", time->nanosecond);
            fraction.erase(fraction.find_last_not_of('0') + 1);
            out += '.' + fraction;
        }
    }
    if (offset_minutes) {
        int minutes = *offset_minutes;
        if (minutes == 0) {
            out += 'Z';
        } else {
            out += minutes < 0 ? '-' : '+';
            // The sign is written first and removed before the division, or both parts would carry
            // it: -90 gives "-01:30".
            minutes = std::abs(minutes);
            out += fmt::format("{:02}:{:02}", minutes / 60, minutes % 60);
        }
    }
    return out;
}

Entry const* Table::find(std::string_view key) const {
    // A binary search, so the entries must be sorted by key. The parser sorts them as its last
    // step and uses find_in while it is still adding.
    auto at = std::lower_bound(entries.begin(), entries.end(), key,
                               [](Entry const& entry, std::string_view wanted) { return entry.key < wanted; });
    return at != entries.end() && at->key == key ? &*at : nullptr;
}

std::string_view kind_name(Kind kind) {
    switch (kind) {
    case Kind::String: return "string";
    case Kind::Integer: return "integer";
    case Kind::Float: return "float";
    case Kind::Boolean: return "boolean";
    case Kind::DateTime: return "datetime";
    case Kind::Array: return "array";
    case Kind::Table: return "table";
    }
    return "value";
}

// ---- The parser ----

namespace {

// Ends the parse; caught in parse(), never leaves this file.
struct Failure {
    ParseError error;
};

bool is_bare_key_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

struct KeyPart {
    std::string text;
    Span span;
};

// The length of the valid UTF-8 sequence at `at`, 0 when invalid.
std::size_t utf8_length(std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    std::uint8_t lead = byte(at);
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
    // Settles ASCII, bad lead bytes and sequences cut off by the end of the text, so the validity
    // check below gets a full slice of two to four bytes.
    if (length <= 1 || at + length > text.size()) {
        return length == 1 ? 1 : 0;
    }
    return is_valid_utf8(text.substr(at, length)) ? length : 0;
}

}  // namespace

// A recursive descent parser over one cursor, m_pos. Lines are read in order, headers move
// m_current to the table that the following keys go into, and values are built in full before they
// are added. Any error throws Failure, so no method has to hand errors back or repair a half-built
// tree.
class Parser {
public:
    Parser(std::string_view text, ParseOptions const& options) : m_text(text), m_options(options) {
        // The root must hold a table before the first key arrives, as table_of takes it for
        // granted.
        m_root.m_data = Table{};
        m_root.m_origin = Value::Origin::Header;
    }

    Table run() {
        // The order is fixed: encoding first, then the lines, then the sort. The sort moves
        // entries, which would break both m_current and the places kept in m_lookups if lines were
        // still to come.
        check_encoding();
        m_current = &m_root;
        m_current_depth = 0;
        while (!at_end()) {
            parse_line();
        }
        sort_tables(m_root);
        // Moves the tree out of the parser, so run() is good for one call.
        return std::move(std::get<Table>(m_root.m_data));
    }

private:
    using Origin = Value::Origin;

    // ---- Scanning ----

    bool at_end() const { return m_pos >= m_text.size(); }
    // Reads as NUL past the end, so callers can look ahead without a bounds check. A NUL in the
    // text looks the same, which is why loops that consume text ask at_end() too.
    char peek(std::size_t ahead = 0) const {
        return m_pos + ahead < m_text.size() ? m_text[m_pos + ahead] : '\0';
    }
    bool looking_at(std::string_view word) const { return m_text.substr(m_pos).starts_with(word); }

    [[noreturn]] void fail_at(std::size_t begin, std::size_t end, std::string message) const {
        // The end is raised to the beginning if it lies before it, so a reported span is never
        // reversed.
        throw Failure{ParseError{std::move(message), Span{begin, std::max(begin, end)}}};
    }
    [[noreturn]] void fail_here(std::string message) const {
        // Marks one byte, or an empty span when the text has ended.
        fail_at(m_pos, std::min(m_pos + 1, m_text.size()), std::move(message));
    }

    // The whole text is UTF-8 before anything else is looked at.
    void check_encoding() const {
        for (std::size_t at = 0; at < m_text.size();) {
            if (static_cast<std::uint8_t>(m_text[at]) < 0x80) {
                ++at;
                continue;
            }
            // Later steps copy bytes from 0x80 up unchanged into strings and skip them in
            // comments, relying on this pass to have accepted them.
            std::size_t length = utf8_length(m_text, at);
            if (length == 0) {
                fail_at(at, at + 1, "invalid UTF-8");
            }
            at += length;
        }
    }

    void skip_spaces() {
        while (peek() == ' ' || peek() == '\t') {
            ++m_pos;
        }
    }

    // A CR counts only together with the LF behind it. A lone CR is therefore left to the control
    // character checks, which refuse it.
    bool at_newline() const { return peek() == '\n' || (peek() == '\r' && peek(1) == '\n'); }

    // Call it only when at_newline() holds: a CR is taken to have its LF and moves the cursor by
    // two.
    void skip_newline() { m_pos += peek() == '\r' ? 2 : 1; }

    // A comment runs to the end of the line; control characters but tab are refused.
    void skip_comment() {
        if (peek() != '#') {
            return;
        }
        ++m_pos;
        while (!at_end() && !at_newline()) {
            auto c = static_cast<unsigned char>(peek());
            if ((c < 0x20 && c != '\t') || c == 0x7f) {
                fail_here("control character in a comment");
            }
            ++m_pos;
        }
    }

    // After a value or header: spaces, a comment, then the end of the line or text.
    void end_line(std::string_view after) {
        // `after` is used for the message alone. The end of the text is as good as a line break,
        // so the last line needs none.
        skip_spaces();
        skip_comment();
        if (at_end()) {
            return;
        }
        if (!at_newline()) {
            fail_here(fmt::format("expected a new line after {}", after));
        }
        skip_newline();
    }

    // Spaces, comments and line breaks, inside arrays and inline tables.
    void skip_blank() {
        for (;;) {
            skip_spaces();
            skip_comment();
            if (at_newline()) {
                skip_newline();
            } else {
                return;
            }
        }
    }

    // ---- Lines ----

    void parse_line() {
        // Indentation has no meaning. Skipping it first also lets a line of spaces count as blank
        // and keeps trailing spaces at the end of the text from being read as a key.
        skip_spaces();
        if (at_end()) {
            return;
        }
        char c = peek();
        if (c == '#') {
            end_line("a comment");
        } else if (at_newline()) {
            skip_newline();
        } else if (c == '[') {
            parse_header();
        } else {
            // Keys go to the table of the latest header, or to the root before the first one, and
            // nesting is counted on from that table's depth.
            parse_key_value(*m_current, m_current_depth);
            end_line("a value");
        }
    }

    // ---- Keys ----

    KeyPart parse_simple_key() {
        std::size_t begin = m_pos;
        char c = peek();
        if (c == '"') {
            // Tested before the plain string, which would read the first two quotes as an empty
            // key and leave the third behind.
            if (looking_at("\"\"\"")) {
                fail_here("a key cannot be a multi-line string");
            }
            auto text = parse_basic_string();
            return {std::move(text), Span{begin, m_pos}};
        }
        if (c == '\'') {
            if (looking_at("'''")) {
                fail_here("a key cannot be a multi-line string");
            }
            auto text = parse_literal_string();
            return {std::move(text), Span{begin, m_pos}};
        }
        while (is_bare_key_char(peek())) {
            ++m_pos;
        }
        // A bare key needs at least one character. Quoted keys returned above may be empty.
        if (m_pos == begin) {
            fail_here("expected a key");
        }
        return {std::string(m_text.substr(begin, m_pos - begin)), Span{begin, m_pos}};
    }

    // Reads the dotted form, with spaces allowed around the dots. Dots inside quotes do not split:
    // a . "b.c" gives the two parts a and b.c. The result has at least one part, so callers may
    // use back() on it.
    std::vector<KeyPart> parse_key() {
        std::vector<KeyPart> parts;
        parts.push_back(parse_simple_key());
        for (;;) {
            std::size_t before = m_pos;
            skip_spaces();
            if (peek() != '.') {
                // Leaves the cursor right behind the last part; spaces that turned out not to lead
                // to a dot are given back to the caller.
                m_pos = before;
                return parts;
            }
            ++m_pos;
            skip_spaces();
            parts.push_back(parse_simple_key());
        }
    }

    // ---- Tables ----

    void check_depth(std::size_t depth, Span span) const {
        // The limit itself is allowed: with a maximum of 3, depth 3 passes and depth 4 fails.
        if (depth > m_options.max_nesting) {
            fail_at(span.begin, span.end, fmt::format("tables and arrays nest deeper than {} levels", m_options.max_nesting));
        }
    }

    // Throws std::bad_variant_access if the value is no table, so callers check the kind or have
    // created the table themselves.
    static Table& table_of(Value& value) { return std::get<Table>(value.m_data); }

    // Entries stay in the order written until the end, so an entry's place in its table
    // is stable and the index of a large table maps keys to places.
    static constexpr std::size_t k_scanned_entries = 16;

    // Finds a key in a table that is still unsorted: small tables are scanned, larger ones get a
    // hash index on the first search that meets 16 entries. The returned pointer holds until the
    // next entry is added to the same table.
    Value* find_in(Value& table_value, std::string_view key) {
        auto& table = table_of(table_value);
        // Zero means no index yet; otherwise it is the index's position in m_lookups plus one. A
        // number stays right when m_lookups grows and moves its maps, which a pointer to a vector
        // element would not.
        if (table_value.m_lookup == 0) {
            if (table.entries.size() < k_scanned_entries) {
                for (auto& entry : table.entries) {
                    if (entry.key == key) {
                        return &entry.value;
                    }
                }
                return nullptr;
            }
            auto& lookup = m_lookups.emplace_back();
            table_value.m_lookup = static_cast<std::uint32_t>(m_lookups.size());
            for (std::size_t i = 0; i < table.entries.size(); ++i) {
                lookup.emplace(table.entries[i].key, i);
            }
        }
        auto const& lookup = m_lookups[table_value.m_lookup - 1];
        auto found = lookup.find(std::string(key));
        return found == lookup.end() ? nullptr : &table.entries[found->second].value;
    }

    // Does not look for duplicates, so callers search with find_in first. The reference it returns
    // holds until the next entry goes into the same table.
    Value& add_entry(Value& table_value, KeyPart const& key, Value value) {
        auto& table = table_of(table_value);
        table.entries.push_back(Entry{key.text, key.span, std::move(value)});
        // A table that already has an index must have it extended here, or find_in would miss the
        // new key and let a duplicate through. Without one, a later search builds it from all
        // entries.
        if (table_value.m_lookup != 0) {
            m_lookups[table_value.m_lookup - 1].emplace(key.text, table.entries.size() - 1);
        }
        return table.entries.back().value;
    }

    // The origin decides who may still extend the table. An Implicit one can get its own header
    // later, a Dotted one can be extended by dotted keys, and an Inline one is closed. Header
    // paths may pass through all but Inline ones.
    static Value new_table(Span span, Origin origin) {
        Value value(Table{}, span);
        value.m_origin = origin;
        return value;
    }

    // One step of a header's path: into a table, or the last table of an array of
    // tables, creating an implicit table where nothing stands yet.
    Value& header_step(Value& parent, KeyPart const& key, std::size_t& depth) {
        Value* next = find_in(parent, key.text);
        // Counted and checked even when the table exists, since the caller needs the depth of the
        // place it reaches.
        ++depth;
        check_depth(depth, key.span);
        if (next == nullptr) {
            return add_entry(parent, key, new_table(key.span, Origin::Implicit));
        }
        // An array of tables takes two levels, one for the list and one for its element. The list
        // is not empty here, because parse_header adds an element in the same step that creates
        // it.
        if (next->m_origin == Origin::HeaderArray) {
            ++depth;
            check_depth(depth, key.span);
            return std::get<Array>(next->m_data).back();
        }
        // Plain arrays, scalars and inline tables cannot be entered by a header, so a path through
        // one reports the key as taken.
        if (next->kind() != Kind::Table || next->m_origin == Origin::Inline) {
            fail_at(key.span.begin, key.span.end, "duplicate key");
        }
        return *next;
    }

    // Walks all parts but the last with header_step, then creates or claims the last one and makes
    // it the target of the following keys. For [a.b], a is entered or made at depth 1 and b stands
    // at depth 2.
    void parse_header() {
        std::size_t begin = m_pos;
        bool array = looking_at("[[");
        m_pos += array ? 2 : 1;
        skip_spaces();
        auto key = parse_key();
        skip_spaces();
        // The two closing brackets must touch, as the two opening ones do: "[[a] ]" is refused.
        if (array ? !looking_at("]]") : peek() != ']') {
            fail_here(array ? "expected `]]` after the table name" : "expected `]` after the table name");
        }
        m_pos += array ? 2 : 1;
        Span span{begin, m_pos};

        Value* table = &m_root;
        std::size_t depth = 0;
        for (std::size_t i = 0; i + 1 < key.size(); ++i) {
            table = &header_step(*table, key[i], depth);
        }
        KeyPart const& last = key.back();
        // The last part is searched separately because the rules differ: passing through an
        // existing table is fine, while naming it again mostly is not.
        Value* existing = find_in(*table, last.text);
        ++depth;
        check_depth(depth, last.span);
        if (array) {
            if (existing == nullptr) {
                Value list(Array{}, span);
                list.m_origin = Origin::HeaderArray;
                existing = &add_entry(*table, last, std::move(list));
            } else if (existing->m_origin != Origin::HeaderArray) {
                // An array written as a value has another origin, so a [[...]] header cannot
                // append to it.
                fail_at(last.span.begin, last.span.end, "duplicate key");
            }
            ++depth;
            check_depth(depth, last.span);
            auto& elements = std::get<Array>(existing->m_data);
            elements.push_back(new_table(span, Origin::Header));
            // Adding the element may have moved its older siblings. No pointer to them is needed
            // any more, as m_current is set anew here.
            m_current = &elements.back();
        } else {
            if (existing == nullptr) {
                existing = &add_entry(*table, last, new_table(span, Origin::Header));
            } else if (existing->kind() == Kind::Table && existing->m_origin == Origin::Implicit) {
                existing->m_origin = Origin::Header;
                existing->m_span = span;
            } else {
                fail_at(last.span.begin, last.span.end, "duplicate key");
            }
            m_current = existing;
        }
        // For [[a]] this is 2, the list and its element, so values below the header count from the
        // element.
        m_current_depth = depth;
        end_line("a table header");
    }

    // `key = value` into `table`; dotted keys make or enter tables that dotted keys made.
    void parse_key_value(Value& table, std::size_t depth) {
        auto key = parse_key();
        skip_spaces();
        if (peek() != '=') {
            fail_here("expected `=` after a key");
        }
        ++m_pos;
        skip_spaces();

        // Walks the parts before the last. In a.b = 1, a becomes a Dotted table and b goes into
        // it; a following a.c = 2 finds a again and extends it.
        Value* into = &table;
        for (std::size_t i = 0; i + 1 < key.size(); ++i) {
            Value* next = find_in(*into, key[i].text);
            ++depth;
            check_depth(depth, key[i].span);
            if (next == nullptr) {
                next = &add_entry(*into, key[i], new_table(key[i].span, Origin::Dotted));
            } else if (next->kind() != Kind::Table || next->m_origin != Origin::Dotted) {
                fail_at(key[i].span.begin, key[i].span.end, "duplicate key");
            }
            into = next;
        }
        KeyPart const& last = key.back();
        // Looked up before the value is read, so a repeated key is reported at the key even when
        // its value is broken as well.
        if (find_in(*into, last.text) != nullptr) {
            fail_at(last.span.begin, last.span.end, "duplicate key");
        }
        // Built apart from the tree. Nested arrays and inline tables fill values of their own, so
        // `into` still points to the right table when the entry is added.
        Value value = parse_value(depth);
        add_entry(*into, last, std::move(value));
    }

    // ---- Values ----

    Value parse_value(std::size_t depth) {
        std::size_t begin = m_pos;
        char c = peek();
        if (at_end() || at_newline()) {
            fail_here("expected a value");
        }
        if (c == '"') {
            std::string text = looking_at("\"\"\"") ? parse_multi_line_basic_string() : parse_basic_string();
            return Value(std::move(text), Span{begin, m_pos});
        }
        if (c == '\'') {
            std::string text = looking_at("'''") ? parse_multi_line_literal_string() : parse_literal_string();
            return Value(std::move(text), Span{begin, m_pos});
        }
        if (c == '[') {
            return parse_array(depth + 1);
        }
        if (c == '{') {
            return parse_inline_table(depth + 1);
        }
        // The word must end here, so "trueish" is not taken for true with a rest behind it. It
        // goes on to the number reader, which refuses its first letter.
        if (looking_at("true") && !is_bare_key_char(peek(4))) {
            m_pos += 4;
            return Value(true, Span{begin, m_pos});
        }
        if (looking_at("false") && !is_bare_key_char(peek(5))) {
            m_pos += 5;
            return Value(false, Span{begin, m_pos});
        }
        return parse_number_or_date_time();
    }

    Value parse_array(std::size_t depth) {
        std::size_t begin = m_pos;
        // Checked before any element is read, which bounds the recursion through parse_value for a
        // long row of opening brackets.
        check_depth(depth, Span{begin, begin + 1});
        ++m_pos;
        Array elements;
        for (;;) {
            skip_blank();
            // Met at the start and after a comma, so both an empty array and a trailing comma are
            // accepted. "[,]" still fails, as a comma starts no value.
            if (peek() == ']') {
                break;
            }
            elements.push_back(parse_value(depth));
            skip_blank();
            if (peek() == ',') {
                ++m_pos;
                continue;
            }
            if (peek() != ']') {
                fail_here(at_end() ? "unclosed array" : "expected `,` or `]` in an array");
            }
            break;
        }
        ++m_pos;
        return Value(std::move(elements), Span{begin, m_pos});
    }

    Value parse_inline_table(std::size_t depth) {
        std::size_t begin = m_pos;
        check_depth(depth, Span{begin, begin + 1});
        ++m_pos;
        // Open while it is being filled. It must not start as Inline, because freeze() turns back
        // at a value already marked so and would leave the dotted tables inside unmarked.
        Value table = new_table(Span{begin, begin + 1}, Origin::Dotted);
        for (;;) {
            skip_blank();
            // As in arrays, this accepts an empty table and a trailing comma.
            if (peek() == '}') {
                break;
            }
            parse_key_value(table, depth);
            skip_blank();
            if (peek() == ',') {
                ++m_pos;
                continue;
            }
            if (peek() != '}') {
                fail_here(at_end() ? "unclosed inline table" : "expected `,` or `}` in an inline table");
            }
            break;
        }
        ++m_pos;
        freeze(table);
        // Until here the span covers the opening brace alone, since the end was not known.
        table.m_span = Span{begin, m_pos};
        return table;
    }

    // Nothing outside an inline table may add to it or to the tables inside it.
    static void freeze(Value& value) {
        // Already closed along with its contents, when its own brace was read. Turning back here
        // keeps nested inline tables from being walked again at each level around them.
        if (value.m_origin == Origin::Inline) {
            return;
        }
        value.m_origin = Origin::Inline;
        // Arrays are marked but not entered: an inline table among their elements was frozen when
        // it was read.
        if (auto* table = std::get_if<Table>(&value.m_data)) {
            for (auto& entry : table->entries) {
                freeze(entry.value);
            }
        }
    }

    // ---- Strings ----

    [[noreturn]] void fail_control_character() const { fail_here("control character in a string"); }

    static bool is_control(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; }

    // Takes exactly `count` digits and leaves the cursor behind them. Callers ask for at most
    // eight, which just fill the 32 bits.
    std::uint32_t parse_hex(std::size_t count, std::size_t escape_begin) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            char c = peek();
            int digit = is_digit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
            if (digit < 0) {
                fail_at(escape_begin, m_pos, "invalid escape in a string");
            }
            value = value * 16 + static_cast<std::uint32_t>(digit);
            ++m_pos;
        }
        return value;
    }

    // After a backslash in a basic string.
    void parse_escape(std::string& out) {
        // The caller has already passed the backslash, so errors can point to the whole escape
        // from there.
        std::size_t begin = m_pos - 1;
        char c = peek();
        ++m_pos;
        switch (c) {
        case 'b': out += '\b'; return;
        case 't': out += '\t'; return;
        case 'n': out += '\n'; return;
        case 'f': out += '\f'; return;
        case 'r': out += '\r'; return;
        case 'e': out += '\x1b'; return;
        case '"': out += '"'; return;
        case '\\': out += '\\'; return;
        // Two digits name a code point, not a raw byte: \xe9 appends C3 A9. Up to 0xff there are
        // no surrogates, so no check is needed.
        case 'x': append_utf8(out, parse_hex(2, begin)); return;
        case 'u':
        case 'U': {
            std::uint32_t code = parse_hex(c == 'u' ? 4 : 8, begin);
            // append_utf8 relies on its caller for this; a surrogate or a too large value would
            // put invalid UTF-8 into the string.
            if (code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
                fail_at(begin, m_pos, "escape of a code point that is no Unicode scalar value");
            }
            append_utf8(out, code);
            return;
        }
        // The cursor was moved on even if the text ended at the backslash, so the end is held
        // within the text.
        default: fail_at(begin, std::min(m_pos, m_text.size()), "invalid escape in a string");
        }
    }

    std::string parse_basic_string() {
        ++m_pos;
        std::string out;
        for (;;) {
            // A single-line string must close on its line. The text's end is tested through
            // at_end(), as peek() cannot tell it from a NUL.
            if (at_end() || peek() == '\n' || peek() == '\r') {
                fail_here("unclosed string");
            }
            char c = peek();
            if (c == '"') {
                ++m_pos;
                return out;
            }
            if (c == '\\') {
                ++m_pos;
                parse_escape(out);
                continue;
            }
            if (is_control(static_cast<unsigned char>(c))) {
                fail_control_character();
            }
            // Multi-byte characters are copied byte by byte, which works because the encoding was
            // checked beforehand.
            out += c;
            ++m_pos;
        }
    }

    std::string parse_literal_string() {
        ++m_pos;
        std::size_t begin = m_pos;
        for (;;) {
            if (at_end() || peek() == '\n' || peek() == '\r') {
                fail_here("unclosed string");
            }
            char c = peek();
            if (c == '\'') {
                // Without escapes the content equals the source, so it is copied in one slice.
                std::string out(m_text.substr(begin, m_pos - begin));
                ++m_pos;
                return out;
            }
            if (is_control(static_cast<unsigned char>(c))) {
                fail_control_character();
            }
            ++m_pos;
        }
    }

    // At a run of closing quotes: up to two of them belong to the text. True when the
    // string ended.
    bool close_multi_line(char quote, std::string& out) {
        std::size_t count = 0;
        while (peek(count) == quote) {
            ++count;
        }
        // One or two quotes are ordinary text. The cursor moves past them, so the caller's loop
        // goes on with what follows.
        if (count < 3) {
            out.append(count, quote);
            m_pos += count;
            return false;
        }
        if (count > 5) {
            fail_at(m_pos, m_pos + count, "too many quotes at the end of a multi-line string");
        }
        // The last three quotes close the string and the rest is content: a run of five adds two
        // quotes to the text.
        out.append(count - 3, quote);
        m_pos += count;
        return true;
    }

    // A line break right after the opening quotes is not part of the text; line breaks
    // read as "\n".
    std::string parse_multi_line(char quote, bool escapes) {
        m_pos += 3;
        if (at_newline()) {
            skip_newline();
        }
        std::string out;
        for (;;) {
            if (at_end()) {
                fail_here("unclosed multi-line string");
            }
            char c = peek();
            if (c == quote) {
                if (close_multi_line(quote, out)) {
                    return out;
                }
                continue;
            }
            // Must come before the control character check, which would refuse the line break. CR
            // LF is stored as a single LF.
            if (at_newline()) {
                skip_newline();
                out += '\n';
                continue;
            }
            if (escapes && c == '\\') {
                ++m_pos;
                // Tried first; on false the cursor has not moved, so parse_escape sees the
                // character right after the backslash. A backslash, a space and then a letter on
                // the same line is thus an invalid escape.
                if (!skip_line_ending_backslash()) {
                    parse_escape(out);
                }
                continue;
            }
            if (is_control(static_cast<unsigned char>(c))) {
                fail_control_character();
            }
            out += c;
            ++m_pos;
        }
    }

    // A backslash with only spaces before the end of its line drops the line break and
    // every space and line break after it.
    bool skip_line_ending_backslash() {
        // Looks ahead with its own position, so that nothing is consumed unless a line break
        // follows.
        std::size_t at = m_pos;
        while (at < m_text.size() && (m_text[at] == ' ' || m_text[at] == '\t')) {
            ++at;
        }
        bool newline = at < m_text.size() && (m_text[at] == '\n' || (m_text[at] == '\r' && at + 1 < m_text.size() && m_text[at + 1] == '\n'));
        if (!newline) {
            return false;
        }
        m_pos = at;
        for (;;) {
            if (peek() == ' ' || peek() == '\t') {
                ++m_pos;
            } else if (at_newline()) {
                skip_newline();
            } else {
                return true;
            }
        }
    }

    std::string parse_multi_line_basic_string() { return parse_multi_line('"', true); }
    std::string parse_multi_line_literal_string() { return parse_multi_line('\'', false); }

    // ---- Numbers and date-times ----

    static bool all_digits(std::string_view text) {
        // An empty text is refused, as std::all_of alone would accept it.
        return !text.empty() && std::all_of(text.begin(), text.end(), is_digit);
    }

    // Expects digits only, and few of them: the longest caller passes the nine of a fraction, and
    // 999999999 fits 32 bits.
    static unsigned number_of(std::string_view digits) {
        unsigned value = 0;
        for (char c : digits) {
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        return value;
    }

    // First collects the whole run of characters that a number or date-time can contain, then
    // decides by its shape which of the two it is. Broken forms are thus reported over the full
    // token.
    Value parse_number_or_date_time() {
        std::size_t begin = m_pos;
        std::size_t end = m_pos;
        auto token_char = [](char c) {
            return is_bare_key_char(c) || c == '+' || c == '.' || c == ':';
        };
        while (end < m_text.size() && token_char(m_text[end])) {
            ++end;
        }
        std::string_view token = m_text.substr(begin, end - begin);
        // Four digits and a dash cannot begin a valid number, so such a token may be claimed as a
        // date before its other parts are checked. The same holds for two digits and a colon.
        bool date = token.size() >= 10 && all_digits(token.substr(0, 4)) && token[4] == '-';
        bool time = token.size() >= 5 && all_digits(token.substr(0, 2)) && token[2] == ':';
        // The token ended at the space. It is joined with what follows only if that begins like a
        // time, so a date followed by spaces and a comment stays a plain date.
        if (date && token.size() == 10 && end + 3 < m_text.size() && m_text[end] == ' ' && is_digit(m_text[end + 1]) &&
            is_digit(m_text[end + 2]) && m_text[end + 3] == ':') {
            // A space may stand between the date and the time.
            std::size_t time_end = end + 1;
            while (time_end < m_text.size() && token_char(m_text[time_end])) {
                ++time_end;
            }
            end = time_end;
            token = m_text.substr(begin, end - begin);
        }
        // The letters i and n are let through for inf and nan; other words starting with them fail
        // later as invalid numbers.
        if (token.empty() || !(is_digit(token[0]) || token[0] == '+' || token[0] == '-' || token[0] == 'i' || token[0] == 'n')) {
            fail_here("expected a value");
        }
        m_pos = end;
        Span span{begin, end};
        if (date || time) {
            return Value(parse_date_time(token, span), span);
        }
        return parse_number(token, span);
    }

    // Consumes `rest` from the left: date, separator, time, fraction, offset. It may stop after
    // the date or after the time, which gives the local forms; whatever is left over at the end
    // makes the token invalid.
    DateTime parse_date_time(std::string_view token, Span span) const {
        // Does not return, since fail_at throws. The declared result type only lets callers write
        // it as a return statement.
        auto invalid = [&]() -> DateTime { fail_at(span.begin, span.end, "invalid date-time"); };
        DateTime result;
        std::string_view rest = token;
        if (rest.size() >= 10 && all_digits(rest.substr(0, 4)) && rest[4] == '-') {
            if (rest[7] != '-' || !all_digits(rest.substr(5, 2)) || !all_digits(rest.substr(8, 2))) {
                return invalid();
            }
            DateTime::Date d{static_cast<std::uint16_t>(number_of(rest.substr(0, 4))),
                             static_cast<std::uint8_t>(number_of(rest.substr(5, 2))),
                             static_cast<std::uint8_t>(number_of(rest.substr(8, 2)))};
            static constexpr int s_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
            bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
            // The month is checked before it is used as an index into the day table. February gets
            // its extra day in leap years: 2000-02-29 passes, 1900-02-29 does not.
            if (d.month < 1 || d.month > 12 || d.day < 1 ||
                d.day > s_days[d.month - 1] + (d.month == 2 && leap ? 1 : 0)) {
                return invalid();
            }
            result.date = d;
            rest.remove_prefix(10);
            if (rest.empty()) {
                return result;
            }
            if (rest[0] != 'T' && rest[0] != 't' && rest[0] != ' ') {
                return invalid();
            }
            // Once a separator is there a time must follow: "1979-05-27T" leaves nothing and fails
            // the length test below.
            rest.remove_prefix(1);
        }
        // HH:MM, then :SS and a fraction.
        if (rest.size() < 5 || !all_digits(rest.substr(0, 2)) || rest[2] != ':' || !all_digits(rest.substr(3, 2))) {
            return invalid();
        }
        DateTime::Time t{static_cast<std::uint8_t>(number_of(rest.substr(0, 2))),
                         static_cast<std::uint8_t>(number_of(rest.substr(3, 2))), 0, 0};
        rest.remove_prefix(5);
        // Seconds may be left out, and 07:32 reads as 07:32:00. A fraction is looked for only
        // behind seconds.
        if (!rest.empty() && rest[0] == ':') {
            if (rest.size() < 3 || !all_digits(rest.substr(1, 2))) {
                return invalid();
            }
            t.second = static_cast<std::uint8_t>(number_of(rest.substr(1, 2)));
            rest.remove_prefix(3);
            if (!rest.empty() && rest[0] == '.') {
                // Counts the point as well, so 1 means that no digit followed it.
                std::size_t digits = 1;
                while (digits < rest.size() && is_digit(rest[digits])) {
                    ++digits;
                }
                if (digits == 1) {
                    return invalid();
                }
                // Kept to the nanosecond; further digits are cut.
                std::string fraction(rest.substr(1, std::min<std::size_t>(digits - 1, 9)));
                // Filled up on the right, so the digits keep their weight: ".05" becomes
                // "050000000", which is 50000000 ns.
                fraction.resize(9, '0');
                t.nanosecond = number_of(fraction);
                rest.remove_prefix(digits);
            }
        }
        // A second of 60 is let through for leap seconds.
        if (t.hour > 23 || t.minute > 59 || t.second > 60) {
            return invalid();
        }
        result.time = t;
        if (rest.empty()) {
            return result;
        }
        // An offset needs a date: a time alone followed by "Z" is refused.
        if (!result.date) {
            return invalid();
        }
        if (rest == "Z" || rest == "z") {
            result.offset_minutes = 0;
            return result;
        }
        // The exact length leaves no room for anything behind the minutes.
        if (rest.size() != 6 || (rest[0] != '+' && rest[0] != '-') || !all_digits(rest.substr(1, 2)) || rest[3] != ':' ||
            !all_digits(rest.substr(4, 2))) {
            return invalid();
        }
        unsigned hours = number_of(rest.substr(1, 2));
        unsigned minutes = number_of(rest.substr(4, 2));
        if (hours > 23 || minutes > 59) {
            return invalid();
        }
        // The sign applies to hours and minutes together: "-07:30" gives -450. The largest amount,
        // 1439, fits the 16-bit field.
        int offset = static_cast<int>(hours * 60 + minutes);
        result.offset_minutes = static_cast<std::int16_t>(rest[0] == '-' ? -offset : offset);
        return result;
    }

    // Digits with single underscores between them; the digits alone, or nothing when
    // the form is broken.
    static std::optional<std::string> digits_of(std::string_view text, int base) {
        auto valid = [base](char c) {
            if (base == 16) {
                return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
            }
            return c >= '0' && c < static_cast<char>('0' + base);
        };
        std::string digits;
        for (std::size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            if (c == '_') {
                // The position is tested first, which keeps both neighbours inside the text.
                // "1_000" passes; "_1", "1_" and "1__0" fail.
                if (i == 0 || i + 1 == text.size() || !valid(text[i - 1]) || !valid(text[i + 1])) {
                    return std::nullopt;
                }
                continue;
            }
            if (!valid(c)) {
                return std::nullopt;
            }
            digits += c;
        }
        // Makes a missing part an error, so "1." and "1e" are refused by the callers without a
        // test of their own.
        if (digits.empty()) {
            return std::nullopt;
        }
        return digits;
    }

    Value parse_number(std::string_view token, Span span) const {
        auto invalid = [&]() -> Value { fail_at(span.begin, span.end, "invalid number"); };
        std::string_view body = token;
        bool negative = false;
        bool signed_ = false;
        if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
            negative = body[0] == '-';
            signed_ = true;
            body.remove_prefix(1);
        }
        // Taken before the digit checks, with an optional sign. The false flag sets a written
        // infinity apart from a decimal too large for a double, which gets true further down.
        if (body == "inf" || body == "nan") {
            double value = body == "inf" ? HUGE_VAL : std::nan("");
            return Value(Float{negative ? -value : value, false}, span);
        }
        // Handled before the search for an exponent, as 0xe1 contains an "e". A bare "0x" is too
        // short for this branch and fails as a decimal.
        if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'o' || body[1] == 'b')) {
            if (signed_) {
                return invalid();
            }
            int base = body[1] == 'x' ? 16 : body[1] == 'o' ? 8 : 2;
            auto digits = digits_of(body.substr(2), base);
            if (!digits) {
                return invalid();
            }
            // The value cannot be negative, as signs were refused. A number beyond 128 bits is no
            // parse error: it comes back as an overflowed integer.
            return Value(integer_from(*digits, base, false), span);
        }
        // Decimal: an integer part without leading zeros, then a fraction, an exponent.
        std::size_t int_end = body.find_first_of(".eE");
        std::string_view int_part = body.substr(0, int_end);
        auto int_digits = digits_of(int_part, 10);
        // Underscores are already gone, so "0_1" is caught like "01". A single "0" is fine.
        if (!int_digits || (int_digits->size() > 1 && (*int_digits)[0] == '0')) {
            return invalid();
        }
        if (int_end == std::string_view::npos) {
            return Value(integer_from(*int_digits, 10, negative), span);
        }
        // Rebuilt for std::from_chars, which knows no underscores and accepts no leading plus;
        // hence only a minus is put back.
        std::string cleaned = (negative ? "-" : "") + *int_digits;
        std::string_view rest = body.substr(int_end);
        if (rest[0] == '.') {
            std::size_t fraction_end = rest.find_first_of("eE");
            // `rest` begins with the point, so the length is one less than the exponent's
            // position: for ".25e3" that is 3, and "25" is taken. Without an exponent the position
            // is npos, which means up to the end.
            auto fraction = digits_of(rest.substr(1, fraction_end == std::string_view::npos ? fraction_end : fraction_end - 1), 10);
            if (!fraction) {
                return invalid();
            }
            cleaned += '.' + *fraction;
            rest = fraction_end == std::string_view::npos ? std::string_view{} : rest.substr(fraction_end);
        }
        if (!rest.empty()) {
            rest.remove_prefix(1);  // e or E
            std::string exponent_sign;
            if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
                exponent_sign = rest[0];
                rest.remove_prefix(1);
            }
            auto exponent = digits_of(rest, 10);
            if (!exponent) {
                return invalid();
            }
            cleaned += 'e' + exponent_sign + *exponent;
        }
        double value = 0;
        auto [end, error] = std::from_chars(cleaned.data(), cleaned.data() + cleaned.size(), value);
        if (end != cleaned.data() + cleaned.size()) {
            return invalid();
        }
        // std::from_chars leaves `value` unchanged here and does not say on which side the literal
        // fell, so the digits are examined instead. 1e400 becomes a flagged infinity, 1e-400 a
        // zero that keeps its sign.
        if (error == std::errc::result_out_of_range) {
            if (is_huge(cleaned)) {
                return Value(Float{negative ? -HUGE_VAL : HUGE_VAL, true}, span);
            }
            value = negative ? -0.0 : 0.0;
        }
        return Value(Float{value, false}, span);
    }

    // Whether an out-of-range decimal literal is too large rather than too small: the
    // position of its first significant digit against the exponent.
    static bool is_huge(std::string_view cleaned) {
        if (!cleaned.empty() && cleaned[0] == '-') {
            cleaned.remove_prefix(1);
        }
        std::size_t exponent_at = cleaned.find('e');
        std::string_view mantissa = cleaned.substr(0, exponent_at);
        long long exponent = 0;
        if (exponent_at != std::string_view::npos) {
            std::string_view text = cleaned.substr(exponent_at + 1);
            bool minus = !text.empty() && text[0] == '-';
            if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
                text.remove_prefix(1);
            }
            for (char c : text) {
                // Capped, so an exponent with very many digits cannot overflow. The cap lies far
                // beyond what a double can hold.
                exponent = std::min(exponent * 10 + (c - '0'), 1'000'000'000LL);
            }
            exponent = minus ? -exponent : exponent;
        }
        std::size_t point = mantissa.find('.');
        long long int_digits = static_cast<long long>(point == std::string_view::npos ? mantissa.size() : point);
        std::size_t first = mantissa.find_first_of("123456789");
        // A mantissa of zeros is not large, whatever its exponent says.
        if (first == std::string_view::npos) {
            return false;
        }
        // The power of ten that writes the mantissa as 0.d..., with the point's own place
        // corrected by the 1. "12.5" gives 2; "0.001" has one integer digit and its first
        // significant digit at 4, so 1 - 4 + 1 = -2.
        long long magnitude = first < static_cast<std::size_t>(int_digits) ? int_digits - static_cast<long long>(first)
                                                                           : int_digits - static_cast<long long>(first) + 1;
        // Zero is enough as a border, since the caller asks only about literals outside a double's
        // range, which lie hundreds of powers away on either side.
        return magnitude + exponent > 0;
    }

    // Expects digits already checked by digits_of for the same base.
    static Integer integer_from(std::string_view digits, int base, bool negative) {
        unsigned __int128 magnitude = 0;
        for (char c : digits) {
            // Setting bit 0x20 turns A-F into a-f, so both cases share one formula: "F" becomes
            // "f" and gives 15.
            unsigned digit = is_digit(c) ? static_cast<unsigned>(c - '0')
                                         : static_cast<unsigned>((c | 0x20) - 'a' + 10);
            // Tested before multiplying, because unsigned arithmetic would wrap unnoticed. The
            // division is the multiplication's bound turned around, so the largest 128-bit value
            // still passes.
            if (magnitude > (s_u128_max - digit) / static_cast<unsigned>(base)) {
                return Integer::overflowed();
            }
            magnitude = magnitude * static_cast<unsigned>(base) + digit;
        }
        return Integer::from_magnitude(negative, magnitude);
    }

    // ---- Finishing ----

    // Entries in byte order of their keys, everywhere in the tree. Iterative, as a
    // tree at the nesting limit would do no harm either way but the order of work is
    // the same.
    static void sort_tables(Value& root) {
        std::vector<Value*> pending{&root};
        while (!pending.empty()) {
            Value* value = pending.back();
            pending.pop_back();
            if (auto* table = std::get_if<Table>(&value->m_data)) {
                // Sorted before the addresses of the entries are taken, as sorting moves them. The
                // order must match the comparison in Table::find. Duplicate keys were refused
                // earlier, so no two entries compare equal.
                std::sort(table->entries.begin(), table->entries.end(),
                          [](Entry const& a, Entry const& b) { return a.key < b.key; });
                for (auto& entry : table->entries) {
                    pending.push_back(&entry.value);
                }
            } else if (auto* array = std::get_if<Array>(&value->m_data)) {
                for (auto& element : *array) {
                    pending.push_back(&element);
                }
            }
        }
    }

    // A view: the source text must stay alive while the parser runs. Keys and strings are copied
    // out of it, so the finished tree does not depend on it.
    std::string_view m_text;
    ParseOptions m_options;
    // Byte offset of the next unread character; spans are made of such offsets.
    std::size_t m_pos = 0;
    Value m_root;
    // One map for each table that has grown large enough, from key to place in its entries. The
    // places hold because entries are only appended until the final sort.
    std::vector<std::unordered_map<std::string, std::size_t>> m_lookups;
    // Points into the tree below m_root. It stays valid between headers because keys are added
    // inside the table it points to, not beside it.
    Value* m_current = nullptr;
    std::size_t m_current_depth = 0;
};

Result<Table, ParseError> parse(std::string_view text, ParseOptions const& options) {
    // Turns the parser's one exception into an ordinary result. Others, such as a failed
    // allocation, pass through to the caller.
    try {
        return Parser(text, options).run();
    } catch (Failure& failure) {
        return tl::unexpected(std::move(failure.error));
    }
}

// ---- The report ----

std::string render_report(std::string_view source, Span span, std::string_view message) {
    // Held within the source, so a span at or behind the end is shown on the last line.
    std::size_t begin = std::min(span.begin, source.size());
    // The search starts one byte before the error, so an error on a line break is shown at the end
    // of the line it closes. At offset 0 there is no byte before, and begin - 1 would wrap.
    std::size_t line_start = begin == 0 ? std::string_view::npos : source.rfind('\n', begin - 1);
    line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
    std::size_t line_number = 1 + static_cast<std::size_t>(std::count(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(line_start), '\n'));
    std::size_t line_end = source.find('\n', begin);
    if (line_end == std::string_view::npos) {
        line_end = source.size();
    }
    std::string_view line = source.substr(line_start, line_end - line_start);
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    // Counts characters, not bytes, by leaving out UTF-8 continuation bytes; an "é" before the
    // error moves the column by one.
    std::size_t column = 1;
    for (std::size_t at = line_start; at < begin; ++at) {
        if ((static_cast<unsigned char>(source[at]) & 0xc0) != 0x80) {
            ++column;
        }
    }
    // A span over several lines is underlined to the end of its first line only. An empty one, or
    // one at the end of the line, still gets a single caret.
    std::size_t visible_end = std::min(span.end, line_start + line.size());
    std::size_t carets = visible_end > begin ? visible_end - begin : 1;
    std::string gutter(fmt::format("{}", line_number).size() + 1, ' ');
    // The source line has one space after its bar, so `column` spaces place the first caret under
    // the right character: one space for column 1.
    return fmt::format("TOML parse error at line {}, column {}\n{}|\n{} | {}\n{}|{}{}\n{}\n", line_number, column, gutter,
                       line_number, line, gutter, std::string(column, ' '), std::string(carets, '^'), message);
}

// Writes a string that the parser's single-line reader turns back into the same text. Line breaks
// are escaped, so the result stays on one line.
std::string basic_string(std::string_view text) {
    std::string quoted = "\"";
    // Read as unsigned, so bytes from 0x80 up are not mistaken for control characters and go
    // through unchanged.
    for (unsigned char c : text) {
        switch (c) {
            case '"': quoted += "\\\""; break;
            case '\\': quoted += "\\\\"; break;
            case '\b': quoted += "\\b"; break;
            case '\t': quoted += "\\t"; break;
            case '\n': quoted += "\\n"; break;
            case '\f': quoted += "\\f"; break;
            case '\r': quoted += "\\r"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    quoted += fmt::format("\\u{:04X}", c);
                } else {
                    quoted.push_back(static_cast<char>(c));
                }
        }
    }
    return quoted + '"';
}

}  // namespace varneth::base::toml
