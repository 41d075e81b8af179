#include "base/json_record.hpp"

#include <fmt/core.h>

#include "base/files.hpp"
#include "base/json_quick.hpp"
#include "base/text.hpp"
#include "base/toml_record.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>
#include <nlohmann/json.hpp>
#include <type_traits>
#include <unordered_map>

namespace varneth::base {

namespace {

using Json = nlohmann::ordered_json;
// The entries of an object: a vector, so that a key given twice can be kept.
using Entries = Json::object_t::Container;

// "line L column C" for a byte offset, both 1-based; an offset past the end names
// the place just after the last byte.
std::string position_text(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    auto before = text.substr(0, offset);
    auto line = 1 + std::count(before.begin(), before.end(), '\n');
    auto last_newline = before.rfind('\n');
    auto column = last_newline == std::string_view::npos ? offset + 1 : offset - last_newline;
    return fmt::format("line {} column {}", line, column);
}

// The opening quote of the string whose closing quote is at `close`. Inside a valid
// string every quote is escaped, so the first quote going back that is not preceded
// by an odd run of backslashes opens it.
std::size_t opening_quote(std::string_view text, std::size_t close) {
    for (auto at = close; at-- > 0;) {
        if (text[at] != '"') {
            continue;
        }
        std::size_t backslashes = 0;
        while (backslashes < at && text[at - 1 - backslashes] == '\\') {
            ++backslashes;
        }
        if (backslashes % 2 == 0) {
            return at;
        }
    }
    return close;
}

bool is_word_byte(char byte) {
    return (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
           (byte >= 'A' && byte <= 'Z') || byte == '+' || byte == '-' || byte == '.';
}

// Where the token whose last byte read is at `last` begins, so that an error points
// at the start of the word or string it is about rather than at its end.
std::size_t token_start(std::string_view text, std::size_t last) {
    if (text[last] == '"') {
        return opening_quote(text, last);
    }
    auto start = last;
    while (start > 0 && is_word_byte(text[start - 1])) {
        --start;
    }
    return start;
}

// A text value quoted for an error, cut short so that a long value (perhaps a
// secret in the wrong field) cannot fill the sentence.
std::string quoted_excerpt(std::string_view text) {
    constexpr std::size_t limit = 64;
    bool cut = text.size() > limit;
    if (cut) {
        auto end = limit;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
            --end;
        }
        text = text.substr(0, end);
    }
    auto quoted = Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
    if (cut) {
        quoted.insert(quoted.size() - 1, "...");
    }
    return quoted;
}

// A float as the reader wrote it: always with a fraction or an exponent, so that
// `1.0` is not shown as the integer it was refused for not being.
std::string float_text(double value) {
    auto text = fmt::format("{}", value);
    if (text.find_first_of(".en") == std::string::npos) {
        text += ".0";
    }
    return text;
}

template <class T>
constexpr std::string_view expected_name() {
    if constexpr (std::is_same_v<T, bool>) {
        return "a boolean";
    } else if constexpr (std::is_same_v<T, std::string>) {
        return "a string";
    } else if constexpr (std::is_same_v<T, double>) {
        return "f64";
    } else if constexpr (std::is_same_v<T, float>) {
        return "f32";
    } else if constexpr (std::is_signed_v<T>) {
        constexpr std::string_view names[] = {"i8", "i16", "i32", "i64"};
        return names[sizeof(T) == 1 ? 0 : sizeof(T) == 2 ? 1 : sizeof(T) == 4 ? 2 : 3];
    } else {
        constexpr std::string_view names[] = {"u8", "u16", "u32", "u64"};
        return names[sizeof(T) == 1 ? 0 : sizeof(T) == 2 ? 1 : sizeof(T) == 4 ? 2 : 3];
    }
}

// Feeds the parser from the text and remembers how far it has read. The parser
// reports positions only for its own errors; the builder's refusals (too deep, a key
// given twice) take theirs from here.
class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = char const*;
    using reference = char const&;

    CountingIterator(char const* at, char const** read_up_to) : m_at(at), m_read_up_to(read_up_to) {}

    reference operator*() const { return *m_at; }

    CountingIterator& operator++() {
        ++m_at;
        *m_read_up_to = m_at;
        return *this;
    }

    CountingIterator operator++(int) {
        auto before = *this;
        ++*this;
        return before;
    }

    bool operator==(CountingIterator const& other) const { return m_at == other.m_at; }

private:
    char const* m_at;
    char const** m_read_up_to;
};

// Builds the tree from the parser's events, applying the depth limit and the rule
// for keys given twice, and turns the parser's errors into our sentences.
class TreeBuilder {
public:
    // With `spans`, the place of every value is recorded in document order, which
    // is the order of a walk of the finished tree when keys given twice are kept.
    TreeBuilder(std::string_view text, JsonReadOptions const& options, char const* const& read_up_to,
                std::vector<JsonDocument::Span>* spans = nullptr)
        : m_text(text), m_options(options), m_read_up_to(read_up_to), m_spans(spans) {}

    bool null() { return add(Json(nullptr), Token::Word); }
    bool boolean(bool value) { return add(Json(value), Token::Word); }
    bool number_integer(Json::number_integer_t value) { return add(Json(value), Token::Number); }
    bool number_unsigned(Json::number_unsigned_t value) { return add(Json(value), Token::Number); }
    bool number_float(Json::number_float_t value, Json::string_t const&) { return add(Json(value), Token::Number); }
    bool string(Json::string_t& value) { return add(Json(std::move(value)), Token::String); }
    // JSON text has no binary values; only the binary formats send this.
    bool binary(Json::binary_t&) { return false; }

    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(Json::string_t& key) {
        m_replace.reset();
        if (m_spans) {
            // The parser has read up to the key's closing quote.
            m_key_start = opening_quote(m_text, offset() - 1);
        }
        if (m_options.duplicate_keys != DuplicateKeys::Keep) {
            auto& level = m_levels.back();
            auto [at, inserted] = level.positions.try_emplace(key, level.value->size());
            if (!inserted) {
                if (m_options.duplicate_keys == DuplicateKeys::Refuse) {
                    // The parser has read up to the key's closing quote.
                    auto start = opening_quote(m_text, offset() - 1);
                    m_error = fmt::format("duplicate key {} at {}", quoted_excerpt(key),
                                          position_text(m_text, start));
                    return false;
                }
                m_replace = at->second;
            }
        }
        m_key = std::move(key);
        return true;
    }

    bool parse_error(std::size_t position, std::string const&, Json::exception const& error) {
        // The parser counts the bytes it has read, the one it failed on included;
        // at the end of the text it counts one more than there is.
        auto failed_at = position == 0 ? 0 : position - 1;
        auto at_end = failed_at >= m_text.size();
        auto [sentence, at] = describe_error(error, at_end ? m_text.size() : failed_at);
        m_error = fmt::format("{} at {}", sentence, position_text(m_text, at));
        return false;
    }

    Json take_root() { return std::move(m_root); }
    std::string take_error() { return std::move(m_error); }

private:
    enum class Token { Word, Number, String };

    struct Level {
        Json* value;
        std::size_t span = 0;
        // Where each key sits in the object. Kept only when keys given twice are
        // refused or replaced, so that finding one stays quick in a large object.
        std::unordered_map<std::string, std::size_t> positions;
    };

    std::size_t offset() const { return static_cast<std::size_t>(m_read_up_to - m_text.data()); }

    // Places a value in the open container, or as the root. The returned pointer
    // stays valid while the value is open: nothing is added to a container while
    // one of its children is open.
    Json* place(Json value) {
        if (m_levels.empty()) {
            m_root = std::move(value);
            m_has_root = true;
            return &m_root;
        }
        Json& parent = *m_levels.back().value;
        if (parent.is_array()) {
            auto& elements = parent.get_ref<Json::array_t&>();
            elements.push_back(std::move(value));
            return &elements.back();
        }
        auto& entries = static_cast<Entries&>(parent.get_ref<Json::object_t&>());
        if (m_replace) {
            auto& slot = entries[*m_replace].second;
            slot = std::move(value);
            return &slot;
        }
        entries.emplace_back(std::move(m_key), std::move(value));
        return &entries.back().second;
    }

    bool add(Json value, Token token) {
        if (m_spans) {
            // A number is known only once the byte after it is read, unless it ends
            // the text; a word or a string ends at the last byte read.
            auto last = offset() - 1;
            if (token == Token::Number && !is_word_byte(m_text[last])) {
                --last;
            }
            auto start = token == Token::String ? opening_quote(m_text, last) : token_start(m_text, last);
            record_span(start, last);
        }
        place(std::move(value));
        return true;
    }

    // The span of the value about to be placed; its key, when it has one, was the
    // last key read.
    std::size_t record_span(std::size_t start, std::size_t end) {
        bool under_key = !m_levels.empty() && m_levels.back().value->is_object();
        m_spans->push_back(JsonDocument::Span{under_key ? m_key_start : start, start, end});
        return m_spans->size() - 1;
    }

    bool open(Json container) {
        if (m_levels.size() >= m_options.max_depth) {
            // The parser has read up to the opening bracket.
            m_error = fmt::format("recursion limit exceeded at {}", position_text(m_text, offset() - 1));
            return false;
        }
        std::size_t span = 0;
        if (m_spans) {
            // The parser has read up to the opening bracket.
            span = record_span(offset() - 1, offset() - 1);
        }
        auto* value = place(std::move(container));
        m_levels.push_back(Level{value, span, {}});
        return true;
    }

    bool close() {
        if (m_spans) {
            (*m_spans)[m_levels.back().span].end = offset() - 1;
        }
        m_levels.pop_back();
        return true;
    }

    // Our sentence for one of the parser's errors, and the offset it points at. The
    // parser's message is "... - <what went wrong>[; last read: '<text>'][; expected
    // <token>]"; only the part before any text from the document is looked at.
    std::pair<std::string_view, std::size_t> describe_error(Json::exception const& error,
                                                            std::size_t failed_at) const {
        auto at_end = failed_at >= m_text.size();
        if (m_has_root && m_levels.empty()) {
            // A root value exists, so the text is not empty.
            return {"trailing characters", token_start(m_text, std::min(failed_at, m_text.size() - 1))};
        }
        auto start = at_end ? m_text.size() : token_start(m_text, failed_at);
        std::string_view what = error.what();
        auto dash = what.find(" - ");
        auto detail = dash == std::string_view::npos ? what : what.substr(dash + 3);
        auto lexer_message = detail.substr(0, detail.find("; last read:"));
        auto expected_at = detail.find("; expected ");
        auto expected = detail.starts_with("unexpected ") && expected_at != std::string_view::npos
                            ? detail.substr(expected_at + 11)
                            : std::string_view();
        if (at_end) {
            // Every error the lexer raises inside a string names the string.
            if (lexer_message.starts_with("invalid string:")) {
                return {"EOF while parsing a string", failed_at};
            }
            if (m_levels.empty()) {
                return {"EOF while parsing a value", failed_at};
            }
            return {m_levels.back().value->is_object() ? "EOF while parsing an object" : "EOF while parsing a list",
                    failed_at};
        }
        if (error.id == 406) {
            return {"number out of range", start};
        }
        if (lexer_message.starts_with("invalid string: ill-formed UTF-8")) {
            return {"invalid UTF-8 in a string", failed_at};
        }
        if (lexer_message.starts_with("invalid string: control character")) {
            return {"control character in a string", failed_at};
        }
        if (lexer_message.starts_with("invalid string:")) {
            return {"invalid escape in a string", failed_at};
        }
        if (lexer_message.starts_with("invalid number")) {
            return {"invalid number", start};
        }
        if (expected == "':'") {
            return {"expected `:`", start};
        }
        if (expected == "string literal") {
            return {"key must be a string", start};
        }
        if (expected == "'}'") {
            return {"expected `,` or `}`", start};
        }
        if (expected == "']'") {
            return {"expected `,` or `]`", start};
        }
        return {"expected value", start};
    }

    std::string_view m_text;
    JsonReadOptions const& m_options;
    char const* const& m_read_up_to;
    Json m_root;
    bool m_has_root = false;
    std::vector<Level> m_levels;
    // The key of the value about to be placed, and with LastWins the position of
    // its earlier entry.
    std::string m_key;
    std::optional<std::size_t> m_replace;
    std::string m_error;
    std::vector<JsonDocument::Span>* m_spans;
    std::size_t m_key_start = 0;
};

// Pairs each value of the finished tree with its span, walking in document order.
void collect_spans(Json const& value, std::vector<JsonDocument::Span> const& spans, std::size_t& next,
                   std::vector<std::pair<Json const*, JsonDocument::Span>>& out) {
    if (next >= spans.size()) {
        return;
    }
    out.emplace_back(&value, spans[next++]);
    if (value.is_object()) {
        for (auto const& [key, member] : value.get_ref<Json::object_t const&>()) {
            collect_spans(member, spans, next, out);
        }
    } else if (value.is_array()) {
        for (auto const& element : value.get_ref<Json::array_t const&>()) {
            collect_spans(element, spans, next, out);
        }
    }
}

// The nearest 32-bit float. Beyond the range the nearest is infinity from halfway
// between the largest float and 2^128 on, as in round-to-nearest; casting such a
// double directly would be undefined.
float nearest_float(double value) {
    if (std::fabs(value) <= FLT_MAX) {
        return static_cast<float>(value);
    }
    constexpr double halfway = 0x1.ffffffp127;
    auto magnitude = std::fabs(value) < halfway ? FLT_MAX : INFINITY;
    return std::signbit(value) ? -magnitude : magnitude;
}

}  // namespace

// What a value is, in the words of a type error: `string "x"`, `integer `5``, `map`.
std::string kind_of(Json const& value) {
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return fmt::format("boolean `{}`", value.get<bool>());
    case Json::value_t::number_integer:
        return fmt::format("integer `{}`", value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case Json::value_t::number_float:
        return fmt::format("floating point `{}`", float_text(value.get<double>()));
    case Json::value_t::string:
        return fmt::format("string {}", quoted_excerpt(value.get_ref<std::string const&>()));
    case Json::value_t::array:
        return "sequence";
    case Json::value_t::object:
        return "map";
    case Json::value_t::binary:
        return "bytes";
    case Json::value_t::discarded:
        break;
    }
    return "a discarded value";
}

Result<Json> parse_json(std::string_view text, JsonReadOptions const& options) {
    // The library skips a byte order mark; JSON text has none, and our files are
    // written without one, so it is refused like any other stray byte.
    if (text.starts_with("\xEF\xBB\xBF")) {
        return fail("expected value at {}", position_text(text, 0));
    }
    // Most texts are well formed: the quick road builds their tree; the library's
    // reader below takes the rest and words what is wrong with them.
    if (auto quick = detail::quick_parse_json(text, options)) {
        return std::move(*quick);
    }
    char const* read_up_to = text.data();
    TreeBuilder builder(text, options, read_up_to);
    CountingIterator first(text.data(), &read_up_to);
    CountingIterator last(text.data() + text.size(), &read_up_to);
    if (!Json::sax_parse(first, last, &builder)) {
        return fail(builder.take_error());
    }
    return builder.take_root();
}

Result<JsonDocument> JsonDocument::parse(std::string_view text, std::size_t max_depth) {
    if (text.starts_with("\xEF\xBB\xBF")) {
        return fail("expected value at {}", position_text(text, 0));
    }
    JsonReadOptions options{.max_depth = max_depth, .duplicate_keys = DuplicateKeys::Keep};
    std::vector<Span> spans;
    char const* read_up_to = text.data();
    TreeBuilder builder(text, options, read_up_to, &spans);
    CountingIterator first(text.data(), &read_up_to);
    CountingIterator last(text.data() + text.size(), &read_up_to);
    if (!Json::sax_parse(first, last, &builder)) {
        return fail(builder.take_error());
    }
    JsonDocument document;
    document.m_root = std::make_unique<Json>(builder.take_root());
    std::size_t next = 0;
    collect_spans(*document.m_root, spans, next, document.m_spans);
    std::sort(document.m_spans.begin(), document.m_spans.end(),
              [](auto const& a, auto const& b) { return std::less<>()(a.first, b.first); });
    document.m_line_starts.push_back(0);
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\n') {
            document.m_line_starts.push_back(at + 1);
        }
    }
    return document;
}

JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;
JsonDocument::~JsonDocument() = default;

std::string JsonDocument::where(Json const& value, JsonPlace place) const {
    auto found = std::lower_bound(m_spans.begin(), m_spans.end(), &value,
                                  [](auto const& entry, Json const* key) { return std::less<>()(entry.first, key); });
    if (found == m_spans.end() || found->first != &value) {
        return {};
    }
    auto const& span = found->second;
    auto offset = place == JsonPlace::Start ? span.start : place == JsonPlace::End ? span.end : span.key;
    auto line = std::upper_bound(m_line_starts.begin(), m_line_starts.end(), offset) - m_line_starts.begin();
    return fmt::format(" at line {} column {}", line, offset - m_line_starts[line - 1] + 1);
}

std::optional<std::string> read_text_member(std::filesystem::path const& file, std::string_view key) {
    auto text = read_whole_file(file);
    if (!text) {
        return std::nullopt;
    }
    auto json = parse_json(*text);
    if (!json || !json->is_object()) {
        return std::nullopt;
    }
    auto found = json->find(key);
    if (found == json->end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

Result<void> append_json_string(std::string& out, std::string_view text) {
    if (!base::is_valid_utf8(text)) {
        return fail("invalid UTF-8 in a text value");
    }
    out += '"';
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
        out.append(text.substr(run, i - run));
        run = i + 1;
        switch (byte) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out += fmt::format("\\u{:04x}", byte); break;
        }
    }
    out.append(text.substr(run));
    out += '"';
    return {};
}

std::string to_pretty_json(Json const& value) {
    return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

Result<std::string> try_to_pretty_json(Json const& value) {
    try {
        return value.dump(2);
    } catch (Json::type_error const&) {
        // The only type error dump raises is for invalid UTF-8.
        return fail("invalid UTF-8 in a text value");
    }
}

template <JsonScalar T>
Result<T> read_value(Json const& value) {
    constexpr auto expected = expected_name<T>();
    if constexpr (std::is_same_v<T, bool>) {
        if (value.is_boolean()) {
            return value.get<bool>();
        }
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (value.is_string()) {
            return value.get<std::string>();
        }
    } else if constexpr (std::is_same_v<T, double>) {
        if (value.is_number()) {
            return value.get<double>();
        }
    } else if constexpr (std::is_same_v<T, float>) {
        // An integer converts straight to the nearest float, not through a double.
        if (value.is_number_unsigned()) {
            return static_cast<float>(value.get<std::uint64_t>());
        }
        if (value.is_number_integer()) {
            return static_cast<float>(value.get<std::int64_t>());
        }
        if (value.is_number_float()) {
            return nearest_float(value.get<double>());
        }
    } else {
        // Non-negative integers from text are unsigned, but a tree built by code
        // may hold them as signed, so both are checked against the width.
        if (value.is_number_unsigned()) {
            auto number = value.get<std::uint64_t>();
            if (!std::in_range<T>(number)) {
                return fail("invalid value: integer `{}`, expected {}", number, expected);
            }
            return static_cast<T>(number);
        }
        if (value.is_number_integer()) {
            auto number = value.get<std::int64_t>();
            if (!std::in_range<T>(number)) {
                return fail("invalid value: integer `{}`, expected {}", number, expected);
            }
            return static_cast<T>(number);
        }
    }
    return fail("invalid type: {}, expected {}", kind_of(value), expected);
}

Result<std::size_t> read_variant_name(Json const& value, std::span<std::string_view const> names) {
    std::string name;
    if (value.is_string()) {
        name = value.get<std::string>();
    } else if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) {
        name = value.begin().key();
    } else {
        return fail("invalid type: {}, expected a variant name", base::kind_of(value));
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            return i;
        }
    }
    std::string expected;
    for (auto candidate : names) {
        expected += (expected.empty() ? "" : ", ") + fmt::format("`{}`", candidate);
    }
    return fail("unknown variant `{}`, expected one of {}", name, expected);
}

Result<RecordReader> RecordReader::open(Json const& value, std::initializer_list<std::string_view> names,
                                        RecordOptions options) {
    auto refuse = [&options](std::string text, Json const& at, JsonPlace place) {
        if (options.document) {
            text += options.document->where(at, place);
        }
        return fail(std::move(text));
    };
    std::vector<Field> fields;
    fields.reserve(names.size());
    for (auto name : names) {
        fields.push_back(Field{std::string(name), nullptr});
    }
    if (value.is_object()) {
        for (auto const& [key, field_value] : value.get_ref<Json::object_t const&>()) {
            auto field = std::find_if(fields.begin(), fields.end(),
                                      [&key = key](Field const& candidate) { return candidate.name == key; });
            if (field == fields.end()) {
                if (options.unknown_keys == UnknownKeys::Refuse) {
                    return refuse(toml::unknown_field_message(key, {names.begin(), names.size()}), field_value,
                                  JsonPlace::Key);
                }
                continue;
            }
            if (field->value && options.duplicates != DuplicateKeys::LastWins) {
                return refuse(fmt::format("duplicate field `{}`", field->name), field_value, JsonPlace::Key);
            }
            field->value = &field_value;
        }
        return RecordReader(std::move(fields), value, options);
    }
    if (value.is_array() && options.positional == Positional::Allowed) {
        auto const& elements = value.get_ref<Json::array_t const&>();
        if (elements.size() > fields.size()) {
            if (options.unknown_keys == UnknownKeys::Refuse) {
                return refuse("trailing characters", elements[fields.size()], JsonPlace::Start);
            }
            return refuse(fmt::format("invalid length {}, expected fewer elements in array", elements.size()), value,
                          JsonPlace::Start);
        }
        for (std::size_t index = 0; index < elements.size(); ++index) {
            fields[index].value = &elements[index];
        }
        return RecordReader(std::move(fields), value, options);
    }
    return refuse(fmt::format("invalid type: {}, expected {}", kind_of(value), options.description), value,
                  JsonPlace::Start);
}

std::string RecordReader::missing(std::string_view name) const {
    if (m_record->is_array() && m_options.unknown_keys == UnknownKeys::Refuse) {
        std::size_t index = 0;
        while (index < m_fields.size() && m_fields[index].name != name) {
            ++index;
        }
        return fmt::format("invalid length {}, expected {} with {} elements", index, m_options.description,
                           m_fields.size()) +
               where(*m_record, JsonPlace::End);
    }
    return fmt::format("missing field `{}`", name) + where(*m_record, JsonPlace::End);
}

std::string RecordReader::where(Json const& value, JsonPlace place) const {
    return m_options.document ? m_options.document->where(value, place) : std::string();
}

Result<Json const*> RecordReader::slot(std::string_view name) const {
    for (auto const& field : m_fields) {
        if (field.name == name) {
            return field.value;
        }
    }
    return fail("field `{}` is not one of the record's fields", name);
}

template <JsonScalar T>
Result<T> RecordReader::required(std::string_view name) const {
    auto const* value = TRY(slot(name));
    if (!value) {
        return fail(missing(name));
    }
    auto read = read_value<T>(*value);
    if (!read) {
        return fail(read.error() + where(*value));
    }
    return read;
}

template <JsonScalar T>
Result<std::optional<T>> RecordReader::optional(std::string_view name) const {
    auto const* value = TRY(slot(name));
    if (!value || value->is_null()) {
        return std::optional<T>();
    }
    auto read = read_value<T>(*value);
    if (!read) {
        return fail(read.error() + where(*value));
    }
    return std::optional<T>(std::move(*read));
}

Json const* RecordReader::raw(std::string_view name) const {
    auto value = slot(name);
    return value ? *value : nullptr;
}

Result<std::vector<std::pair<std::string, Json const*>>> read_map(Json const& value) {
    if (!value.is_object()) {
        return fail("invalid type: {}, expected a map", kind_of(value));
    }
    std::vector<std::pair<std::string, Json const*>> entries;
    std::unordered_map<std::string_view, std::size_t> positions;
    for (auto const& [key, entry] : value.get_ref<Json::object_t const&>()) {
        auto [at, inserted] = positions.try_emplace(key, entries.size());
        if (inserted) {
            entries.emplace_back(key, &entry);
        } else {
            entries[at->second].second = &entry;
        }
    }
    return entries;
}

#define VARNETH_JSON_SCALAR(T)                                                        \
    template Result<T> read_value<T>(Json const&);                                    \
    template Result<T> RecordReader::required<T>(std::string_view) const;             \
    template Result<std::optional<T>> RecordReader::optional<T>(std::string_view) const;

VARNETH_JSON_SCALAR(bool)
VARNETH_JSON_SCALAR(std::int8_t)
VARNETH_JSON_SCALAR(std::int16_t)
VARNETH_JSON_SCALAR(std::int32_t)
VARNETH_JSON_SCALAR(std::int64_t)
VARNETH_JSON_SCALAR(std::uint8_t)
VARNETH_JSON_SCALAR(std::uint16_t)
VARNETH_JSON_SCALAR(std::uint32_t)
VARNETH_JSON_SCALAR(std::uint64_t)
VARNETH_JSON_SCALAR(float)
VARNETH_JSON_SCALAR(double)
VARNETH_JSON_SCALAR(std::string)

#undef VARNETH_JSON_SCALAR

}  // namespace varneth::base
