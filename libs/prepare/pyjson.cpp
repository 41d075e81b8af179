#include "prepare/pyjson.hpp"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <charconv>
#include <locale.h>
#include <memory>
#include <unordered_set>

#include "base/text.hpp"

namespace varneth::prepare::pyjson {

// ---------------------------------------------------------------------------------
// Value

Value const* Value::get(std::string_view key) const {
    auto const* members = as_object();
    if (members == nullptr) {
        return nullptr;
    }
    for (auto const& member : *members) {
        if (member.first == key) {
            return &member.second;
        }
    }
    return nullptr;
}

Value* Value::get(std::string_view key) {
    return const_cast<Value*>(static_cast<Value const*>(this)->get(key));
}

void Value::insert(std::string key, Value value) {
    auto* members = as_object();
    if (members == nullptr) {
        return;
    }
    if (auto* existing = get(key)) {
        *existing = std::move(value);
        return;
    }
    members->emplace_back(std::move(key), std::move(value));
}

std::optional<bool> Value::as_bool() const {
    if (auto const* value = std::get_if<bool>(&m_data)) {
        return *value;
    }
    return std::nullopt;
}

std::optional<double> Value::as_float() const {
    if (auto const* value = std::get_if<double>(&m_data)) {
        return *value;
    }
    return std::nullopt;
}

std::string const* Value::int_text() const {
    if (auto const* value = std::get_if<IntText>(&m_data)) {
        return &value->text;
    }
    return nullptr;
}

namespace {

std::optional<std::int64_t> parse_i64(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    std::int64_t number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || text == "-") {
        return std::nullopt;
    }
    return number;
}

// The nearest double of a number's text (ties to even); past the range, an infinity
// or zero of the number's sign, as Python's float() gives.
double text_to_double(std::string_view text) {
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc() && end == text.data() + text.size()) {
        return value;
    }
    // from_chars leaves out-of-range values unset; strtod in the C locale gives the
    // infinity or the zero (or the subnormal) with its sign.
    static locale_t const c_locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    std::string copy(text);
    return strtod_l(copy.c_str(), nullptr, c_locale);
}

bool int_equals_float(std::string const& int_text, double number) {
    if (!std::isfinite(number) || std::trunc(number) != number) {
        return false;
    }
    return text_to_double(int_text) == number;
}

}  // namespace

std::optional<std::int64_t> Value::as_i64() const {
    if (auto const* text = int_text()) {
        return parse_i64(*text);
    }
    return std::nullopt;
}

bool operator==(Value const& left, Value const& right) {
    using Kind = Value::Kind;
    if (left.kind() == Kind::Int && right.kind() == Kind::Float) {
        return int_equals_float(*left.int_text(), *right.as_float());
    }
    if (left.kind() == Kind::Float && right.kind() == Kind::Int) {
        return int_equals_float(*right.int_text(), *left.as_float());
    }
    if (left.kind() != right.kind()) {
        return false;
    }
    switch (left.kind()) {
    case Kind::Null:
        return true;
    case Kind::Bool:
        return *left.as_bool() == *right.as_bool();
    case Kind::Int:
        return *left.int_text() == *right.int_text();
    case Kind::Float:
        return *left.as_float() == *right.as_float();
    case Kind::Str:
        return *left.as_str() == *right.as_str();
    case Kind::Array:
        return *left.as_array() == *right.as_array();
    case Kind::Object: {
        auto const& members = *left.as_object();
        if (members.size() != right.as_object()->size()) {
            return false;
        }
        for (auto const& [key, value] : members) {
            auto const* other = right.get(key);
            if (other == nullptr || !(value == *other)) {
                return false;
            }
        }
        return true;
    }
    }
    return false;
}

// ---------------------------------------------------------------------------------
// Reader

namespace {

// Objects up to this size find a repeated key by scanning; larger ones (an asset index
// holds thousands of members) keep a transient index while they are read.
constexpr std::size_t k_scan_limit = 32;

class Reader {
public:
    explicit Reader(std::string_view text) : m_text(text) {}

    Result<Value> document() {
        skip_white_space();
        auto value = TRY(scan_value(0));
        skip_white_space();
        if (m_offset != m_text.size()) {
            return error("Extra data", m_offset);
        }
        return value;
    }

private:
    static tl::unexpected<std::string> error(std::string_view message, std::size_t offset) {
        return fail("{} at byte {}", message, offset);
    }

    bool at_end() const { return m_offset >= m_text.size(); }
    char peek() const { return m_text[m_offset]; }

    void skip_white_space() {
        while (!at_end()) {
            char c = peek();
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
                return;
            }
            ++m_offset;
        }
    }

    bool literal(std::string_view word) const { return m_text.substr(m_offset).starts_with(word); }

    Result<Value> scan_value(std::size_t depth) {
        if (at_end()) {
            return error("Expecting value", m_offset);
        }
        switch (peek()) {
        case '"':
            return Value::string(TRY(scan_string()));
        case '{':
            return scan_object(depth + 1);
        case '[':
            return scan_array(depth + 1);
        case 'n':
            if (literal("null")) {
                m_offset += 4;
                return Value::null();
            }
            break;
        case 't':
            if (literal("true")) {
                m_offset += 4;
                return Value::boolean(true);
            }
            break;
        case 'f':
            if (literal("false")) {
                m_offset += 5;
                return Value::boolean(false);
            }
            break;
        case 'N':
            if (literal("NaN")) {
                m_offset += 3;
                return Value::number(std::numeric_limits<double>::quiet_NaN());
            }
            break;
        case 'I':
            if (literal("Infinity")) {
                m_offset += 8;
                return Value::number(std::numeric_limits<double>::infinity());
            }
            break;
        case '-':
            if (literal("-Infinity")) {
                m_offset += 9;
                return Value::number(-std::numeric_limits<double>::infinity());
            }
            return scan_number();
        default:
            if (peek() >= '0' && peek() <= '9') {
                return scan_number();
            }
            break;
        }
        return error("Expecting value", m_offset);
    }

    bool digit_at(std::size_t offset) const {
        return offset < m_text.size() && m_text[offset] >= '0' && m_text[offset] <= '9';
    }

    Result<Value> scan_number() {
        std::size_t start = m_offset;
        std::size_t at = start;
        if (m_text[at] == '-') {
            ++at;
        }
        if (!digit_at(at)) {
            return error("Expecting value", start);
        }
        if (m_text[at] == '0') {
            ++at;
        } else {
            while (digit_at(at)) {
                ++at;
            }
        }
        bool is_float = false;
        if (at < m_text.size() && m_text[at] == '.' && digit_at(at + 1)) {
            at += 1;
            while (digit_at(at)) {
                ++at;
            }
            is_float = true;
        }
        if (at < m_text.size() && (m_text[at] == 'e' || m_text[at] == 'E')) {
            std::size_t exponent = at + 1;
            if (exponent < m_text.size() && (m_text[exponent] == '+' || m_text[exponent] == '-')) {
                ++exponent;
            }
            if (digit_at(exponent)) {
                at = exponent;
                while (digit_at(at)) {
                    ++at;
                }
                is_float = true;
            }
        }
        m_offset = at;
        auto number = m_text.substr(start, at - start);
        if (is_float) {
            return Value::number(text_to_double(number));
        }
        if (number == "-0") {
            return Value::integer(std::string("0"));
        }
        return Value::integer(std::string(number));
    }

    static int hex_digit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Four hex digits at the offset.
    Result<std::uint32_t> scan_hex4() {
        if (m_text.size() - m_offset < 4) {
            return error("Invalid \\uXXXX escape", m_offset);
        }
        std::uint32_t unit = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            int digit = hex_digit(m_text[m_offset + i]);
            if (digit < 0) {
                return error("Invalid \\uXXXX escape", m_offset);
            }
            unit = unit * 16 + static_cast<std::uint32_t>(digit);
        }
        m_offset += 4;
        return unit;
    }

    Result<std::uint32_t> scan_unicode_escape() {
        auto unit = TRY(scan_hex4());
        if (unit >= 0xD800 && unit <= 0xDBFF && literal("\\u")) {
            std::size_t after_first = m_offset;
            m_offset += 2;
            auto low = TRY(scan_hex4());
            if (low >= 0xDC00 && low <= 0xDFFF) {
                return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            }
            m_offset = after_first;
        }
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            return error("Lone surrogate (Python keeps it; Varneth's files have none)", m_offset);
        }
        return unit;
    }

    Result<std::string> scan_string() {
        ++m_offset;
        std::string out;
        for (;;) {
            std::size_t run = m_offset;
            while (run < m_text.size()) {
                auto byte = static_cast<unsigned char>(m_text[run]);
                if (byte == '"' || byte == '\\' || byte < 32) {
                    break;
                }
                ++run;
            }
            out.append(m_text.substr(m_offset, run - m_offset));
            m_offset = run;
            if (at_end() || static_cast<unsigned char>(peek()) < 32) {
                return error("Unterminated string or control character", m_offset);
            }
            if (peek() == '"') {
                ++m_offset;
                return out;
            }
            ++m_offset;
            if (at_end()) {
                return error("Unterminated string", m_text.size());
            }
            char letter = peek();
            ++m_offset;
            switch (letter) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': base::append_utf8(out, TRY(scan_unicode_escape())); break;
            default: return error("Invalid \\escape", m_offset);
            }
        }
    }

    Result<Value> too_deep() const { return error("Too deeply nested", m_offset); }

    Result<Value> scan_array(std::size_t depth) {
        if (depth > k_max_depth) {
            return too_deep();
        }
        ++m_offset;
        skip_white_space();
        Array items;
        if (!at_end() && peek() == ']') {
            ++m_offset;
            return Value::array(std::move(items));
        }
        items.reserve(4);
        for (;;) {
            items.push_back(TRY(scan_value(depth)));
            skip_white_space();
            if (!at_end() && peek() == ',') {
                ++m_offset;
                skip_white_space();
                continue;
            }
            if (!at_end() && peek() == ']') {
                ++m_offset;
                return Value::array(std::move(items));
            }
            return error("Expecting ',' delimiter", m_offset);
        }
    }

    Result<Value> scan_object(std::size_t depth) {
        if (depth > k_max_depth) {
            return too_deep();
        }
        ++m_offset;
        skip_white_space();
        Object members;
        if (!at_end() && peek() == '}') {
            ++m_offset;
            return Value::object(std::move(members));
        }
        std::unique_ptr<MemberIndex> index;
        // Most objects of the game's files are small: one allocation holds them.
        members.reserve(4);
        for (;;) {
            skip_white_space();
            if (at_end() || peek() != '"') {
                return error("Expecting property name enclosed in double quotes", m_offset);
            }
            auto key = TRY(scan_string());
            skip_white_space();
            if (at_end() || peek() != ':') {
                return error("Expecting ':' delimiter", m_offset);
            }
            ++m_offset;
            skip_white_space();
            auto value = TRY(scan_value(depth));
            add_member(members, index, std::move(key), std::move(value));
            skip_white_space();
            if (!at_end() && peek() == ',') {
                ++m_offset;
                continue;
            }
            if (!at_end() && peek() == '}') {
                ++m_offset;
                return Value::object(std::move(members));
            }
            return error("Expecting ',' delimiter", m_offset);
        }
    }

    // The transient index of a large object: member positions, hashed and compared by
    // their keys in the member list, so no key is copied. The position `k_probe` stands
    // for the key being looked up.
    static constexpr std::size_t k_probe = static_cast<std::size_t>(-1);
    struct MemberIndex {
        struct Key {
            Object const* members;
            std::string_view const* probe;
            std::string_view at(std::size_t position) const {
                return position == k_probe ? *probe : std::string_view((*members)[position].first);
            }
        };
        struct Hash {
            Key key;
            std::size_t operator()(std::size_t position) const {
                return std::hash<std::string_view>()(key.at(position));
            }
        };
        struct Equal {
            Key key;
            bool operator()(std::size_t a, std::size_t b) const { return key.at(a) == key.at(b); }
        };
        explicit MemberIndex(Object const& members)
            : positions(members.size() * 2, Hash{{&members, &probe}}, Equal{{&members, &probe}}) {}
        std::string_view probe;
        std::unordered_set<std::size_t, Hash, Equal> positions;
    };

    // A repeated key keeps its first position and takes the last value.
    static void add_member(Object& members, std::unique_ptr<MemberIndex>& index, std::string key, Value value) {
        if (members.size() < k_scan_limit) {
            for (auto& member : members) {
                if (member.first == key) {
                    member.second = std::move(value);
                    return;
                }
            }
            members.emplace_back(std::move(key), std::move(value));
            return;
        }
        if (!index) {
            index = std::make_unique<MemberIndex>(members);
            for (std::size_t i = 0; i < members.size(); ++i) {
                index->positions.insert(i);
            }
        }
        index->probe = key;
        if (auto found = index->positions.find(k_probe); found != index->positions.end()) {
            members[*found].second = std::move(value);
            return;
        }
        members.emplace_back(std::move(key), std::move(value));
        index->positions.insert(members.size() - 1);
    }

    std::string_view m_text;
    std::size_t m_offset = 0;
};

}  // namespace

Result<Value> parse(std::string_view text) {
    return Reader(text).document();
}

// ---------------------------------------------------------------------------------
// Writer

namespace {

// The writer's output: the string grows in large steps and is written through a
// pointer, since a write is a long run of small appends and libstdc++ keeps
// std::string's own append out of line.
class Sink {
public:
    explicit Sink(std::string& out) : m_out(out), m_size(out.size()) {}
    Sink(Sink const&) = delete;
    Sink& operator=(Sink const&) = delete;
    ~Sink() { m_out.resize(m_size); }

    // Room for `count` more bytes; write them at the pointer returned, then `advance`.
    char* room(std::size_t count) {
        if (m_out.size() - m_size < count) {
            m_out.resize(std::max(m_out.size() * 2, m_size + count + 4096));
        }
        return m_out.data() + m_size;
    }
    void advance(char const* end) { m_size = static_cast<std::size_t>(end - m_out.data()); }

    void put(char c) {
        *room(1) = c;
        ++m_size;
    }
    void put(std::string_view text) {
        std::memcpy(room(text.size()), text.data(), text.size());
        m_size += text.size();
    }
    void spaces(std::size_t count) {
        std::memset(room(count), ' ', count);
        m_size += count;
    }

private:
    std::string& m_out;
    std::size_t m_size;
};

// Python's repr of a float, written at `out`; at most 25 bytes ("-2.2250738585072014e-308").
char* write_float(char* out, double value) {
    auto put = [&](std::string_view text) {
        std::memcpy(out, text.data(), text.size());
        out += text.size();
    };
    if (std::isnan(value)) {
        put("NaN");
        return out;
    }
    if (std::isinf(value)) {
        put(value > 0 ? "Infinity" : "-Infinity");
        return out;
    }
    if (std::signbit(value)) {
        *out++ = '-';
    }
    if (value == 0) {
        put("0.0");
        return out;
    }
    // The shortest digits that read back, as d.ddde±x; laid out below as Python's repr.
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
    std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));
    auto e_at = scientific.find('e');
    char digit_buffer[32];
    std::size_t n = 0;
    for (char c : scientific.substr(0, e_at)) {
        if (c != '.') {
            digit_buffer[n++] = c;
        }
    }
    while (n > 1 && digit_buffer[n - 1] == '0') {
        --n;
    }
    std::string_view digits(digit_buffer, n);
    int exponent = 0;
    auto exponent_text = scientific.substr(e_at + 1);
    if (!exponent_text.empty() && exponent_text.front() == '+') {
        exponent_text.remove_prefix(1);
    }
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

    auto count = static_cast<int>(n);
    if (exponent < -4 || exponent > 15) {
        *out++ = digits[0];
        if (count > 1) {
            *out++ = '.';
            put(digits.substr(1));
        }
        *out++ = 'e';
        *out++ = exponent < 0 ? '-' : '+';
        int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10) {
            *out++ = '0';
        }
        out = std::to_chars(out, out + 4, magnitude).ptr;
    } else if (exponent >= 0) {
        auto whole = static_cast<std::size_t>(exponent + 1);
        if (exponent + 1 < count) {
            put(digits.substr(0, whole));
            *out++ = '.';
            put(digits.substr(whole));
        } else {
            put(digits);
            std::memset(out, '0', whole - n);
            out += whole - n;
            put(".0");
        }
    } else {
        put("0.");
        auto zeros = static_cast<std::size_t>(-exponent - 1);
        std::memset(out, '0', zeros);
        out += zeros;
        put(digits);
    }
    return out;
}

}  // namespace

std::string float_repr(double value) {
    char buffer[32];
    return std::string(buffer, write_float(buffer, value));
}

namespace {

constexpr char k_hex[] = "0123456789abcdef";

char* write_unit(char* out, std::uint32_t unit) {
    out[0] = '\\';
    out[1] = 'u';
    out[2] = k_hex[(unit >> 12) & 0xF];
    out[3] = k_hex[(unit >> 8) & 0xF];
    out[4] = k_hex[(unit >> 4) & 0xF];
    out[5] = k_hex[unit & 0xF];
    return out + 6;
}

// The code point of the UTF-8 sequence at `at` and its length; a malformed byte reads
// as U+FFFD of length 1 (texts from `parse` are always well formed).
std::pair<std::uint32_t, std::size_t> decode_utf8(std::string_view text, std::size_t at) {
    auto byte = static_cast<unsigned char>(text[at]);
    std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 0;
    if (length == 0 || byte >= 0xF8 || at + length > text.size()) {
        return {0xFFFD, 1};
    }
    std::uint32_t code_point = byte & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            return {0xFFFD, 1};
        }
        code_point = (code_point << 6) | (next & 0x3F);
    }
    return {code_point, length};
}

// Each input byte becomes at most six output bytes (a control byte as \u00XX; four
// bytes of UTF-8 as two \uXXXX), plus the quotes.
void put_string(Sink& sink, std::string_view text) {
    char* out = sink.room(text.size() * 6 + 2);
    *out++ = '"';
    std::size_t at = 0;
    while (at < text.size()) {
        auto byte = static_cast<unsigned char>(text[at]);
        if (byte >= 32 && byte < 127 && byte != '"' && byte != '\\') {
            *out++ = static_cast<char>(byte);
            ++at;
            continue;
        }
        char escaped = 0;
        switch (byte) {
        case '"': escaped = '"'; break;
        case '\\': escaped = '\\'; break;
        case '\b': escaped = 'b'; break;
        case '\t': escaped = 't'; break;
        case '\n': escaped = 'n'; break;
        case '\f': escaped = 'f'; break;
        case '\r': escaped = 'r'; break;
        default: break;
        }
        if (escaped != 0) {
            *out++ = '\\';
            *out++ = escaped;
            ++at;
            continue;
        }
        if (byte < 128) {
            out = write_unit(out, byte);
            ++at;
            continue;
        }
        auto [code_point, length] = decode_utf8(text, at);
        at += length;
        if (code_point >= 0x10000) {
            code_point -= 0x10000;
            out = write_unit(out, 0xD800 + (code_point >> 10));
            out = write_unit(out, 0xDC00 + (code_point & 0x3FF));
        } else {
            out = write_unit(out, code_point);
        }
    }
    *out++ = '"';
    sink.advance(out);
}

void new_line(Sink& sink, WriteOptions const& options, int level) {
    sink.put('\n');
    sink.spaces(static_cast<std::size_t>(*options.indent * level));
}

void put_value(Sink& sink, Value const& value, WriteOptions const& options, int level) {
    switch (value.kind()) {
    case Value::Kind::Null:
        sink.put("null");
        return;
    case Value::Kind::Bool:
        sink.put(*value.as_bool() ? "true" : "false");
        return;
    case Value::Kind::Int:
        sink.put(*value.int_text());
        return;
    case Value::Kind::Float:
        sink.advance(write_float(sink.room(32), *value.as_float()));
        return;
    case Value::Kind::Str:
        put_string(sink, *value.as_str());
        return;
    case Value::Kind::Array: {
        auto const& items = *value.as_array();
        if (items.empty()) {
            sink.put("[]");
            return;
        }
        sink.put('[');
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i > 0) {
                sink.put(options.item_separator);
            }
            if (options.indent) {
                new_line(sink, options, level + 1);
            }
            put_value(sink, items[i], options, level + 1);
        }
        if (options.indent) {
            new_line(sink, options, level);
        }
        sink.put(']');
        return;
    }
    case Value::Kind::Object: {
        auto const& members = *value.as_object();
        if (members.empty()) {
            sink.put("{}");
            return;
        }
        sink.put('{');
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (i > 0) {
                sink.put(options.item_separator);
            }
            if (options.indent) {
                new_line(sink, options, level + 1);
            }
            put_string(sink, members[i].first);
            sink.put(options.key_separator);
            put_value(sink, members[i].second, options, level + 1);
        }
        if (options.indent) {
            new_line(sink, options, level);
        }
        sink.put('}');
        return;
    }
    }
}

}  // namespace

void write_string(std::string& out, std::string_view text) {
    Sink sink(out);
    put_string(sink, text);
}

void write_value(std::string& out, Value const& value, WriteOptions const& options, int level) {
    Sink sink(out);
    put_value(sink, value, options, level);
}

std::string to_string(Value const& value, WriteOptions const& options) {
    std::string out;
    write_value(out, value, options, 0);
    return out;
}

}  // namespace varneth::prepare::pyjson
