/*
 * Reads JSON text in one forward pass straight into nlohmann values, with one cursor that the
 * reading methods share and move on. A false or empty result means that this reader gives up,
 * which covers broken text as well as some valid text, such as an integer of nineteen digits. A
 * very long array is first scanned for the ends of its elements, then cut into stretches that
 * separate readers handle on a few threads and that are joined in order. The public functions at
 * the end build a fresh reader for a call and drop a half-read value when it fails.
 */
#include "base/json_quick.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <cmath>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/text.hpp"

namespace varneth::base::detail {

namespace {

using Json = nlohmann::ordered_json;
using Entries = Json::object_t::Container;

// Objects up to this size are searched for a repeated key one entry at a time; a
// larger one gets a map of its keys, so that a wide object stays linear to read.
constexpr std::size_t k_linear_keys = 16;

// An array whose text is at least this long has its elements read on a few threads,
// each a stretch of whole elements of at least k_stretch_bytes; a mod index's list of
// projects is the case this is for. Shorter arrays don't repay the threads' start.
constexpr std::size_t k_parallel_bytes = std::size_t{1} << 20;
// The shortest array read in parallel has 1 MiB, which is four stretches of this size, so it can
// already use all of k_max_threads.
constexpr std::size_t k_stretch_bytes = std::size_t{256} << 10;
// Includes the calling thread, which reads the first stretch itself.
constexpr unsigned k_max_threads = 4;

// Multiplying this by a byte value repeats that byte in all eight places of the word.
constexpr std::uint64_t k_ones = 0x0101010101010101ULL;
constexpr std::uint64_t k_highs = 0x8080808080808080ULL;

// The high bit of each byte of `word` that is zero (and maybe of bytes above it).
constexpr std::uint64_t zero_bytes(std::uint64_t word) { return (word - k_ones) & ~word & k_highs; }

// XOR with a repeated byte turns each match into a zero byte. The false marks that zero_bytes may
// set lie above a real zero, so asking whether there is any mark gives an exact answer. Eight
// readable bytes are needed at `at`; memcpy allows any alignment.
bool has_quote_or_backslash(char const* at) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    return (zero_bytes(word ^ (k_ones * '"')) | zero_bytes(word ^ (k_ones * '\\'))) != 0;
}

// Whether the eight bytes at `at` hold a quote, a backslash, a control byte or a byte
// past ASCII, any of which ends a plain run of a string.
bool ends_plain_run(char const* at) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    // The high bit of `word` itself shows a byte past ASCII, and subtracting 0x20 sets it for a
    // byte below a space. A borrow can mark a wrong byte only above a real control byte, so the
    // answer for the eight together stays right.
    return ((word | ((word - k_ones * 0x20) & ~word)) & k_highs) != 0 || has_quote_or_backslash(at);
}

// Where each element of the array opening at `open` ends (its following ',' or the
// closing ']'), found by counting brackets outside strings, without judging the text:
// the readers of the stretches judge every byte. Nothing when no closing bracket is
// found.
std::optional<std::vector<char const*>> element_ends(char const* open, char const* end) {
    std::vector<char const*> ends;
    // Counts the brackets open inside the array, so commas count at depth 0 alone. In
    // "[1,[2,3],4]" the ends are at offsets 2, 8 and 10; the comma at 5 lies at depth 1.
    std::size_t depth = 0;
    for (char const* at = open + 1; at < end; ++at) {
        switch (*at) {
        case '"':
            for (++at; at < end && *at != '"'; ++at) {
                // Past eight bytes at a time while none is a quote or a backslash.
                while (end - at >= 8 && !has_quote_or_backslash(at)) {
                    at += 8;
                }
                // The skip above may have stopped at the end or on the closing quote, and the
                // loop's own test comes only after another step, which would pass over it.
                if (at >= end || *at == '"') {
                    break;
                }
                if (*at == '\\') {
                    ++at;
                }
            }
            if (at >= end) {
                return std::nullopt;
            }
            break;
        case '[':
        case '{':
            ++depth;
            break;
        case '}':
        case ']':
            if (depth == 0) {
                ends.push_back(at);
                return ends;
            }
            --depth;
            break;
        case ',':
            if (depth == 0) {
                ends.push_back(at);
            }
            break;
        default:
            break;
        }
    }
    // The text ran out before the array closed.
    return std::nullopt;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Gives -1 for anything but a hex digit, which read_hex4 takes as a failure.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The length of the well-formed UTF-8 sequence of two to four bytes at `at`, or 0:
// no overlong forms, no surrogates, nothing past U+10FFFF, as the full reader judges.
std::size_t utf8_length(char const* at, char const* end) {
    // `at` must be before `end`, since the first byte is read unchecked. The later ones are read
    // after `available` has shown that they exist.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(at[i]); };
    auto in = [](unsigned char value, unsigned char low, unsigned char high) { return value >= low && value <= high; };
    auto available = static_cast<std::size_t>(end - at);
    unsigned char lead = byte(0);
    // C0 and C1 are left out as leads because they could only begin overlong forms.
    if (in(lead, 0xC2, 0xDF)) {
        return available >= 2 && in(byte(1), 0x80, 0xBF) ? 2 : 0;
    }
    if (in(lead, 0xE0, 0xEF)) {
        // After E0 a second byte below A0 would be an overlong form; after ED one above 9F would
        // be a surrogate.
        unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
        unsigned char high = lead == 0xED ? 0x9F : 0xBF;
        return available >= 3 && in(byte(1), low, high) && in(byte(2), 0x80, 0xBF) ? 3 : 0;
    }
    if (in(lead, 0xF0, 0xF4)) {
        // After F0 a second byte below 90 would be an overlong form; after F4 one above 8F would
        // pass U+10FFFF.
        unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
        unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
        return available >= 4 && in(byte(1), low, high) && in(byte(2), 0x80, 0xBF) && in(byte(3), 0x80, 0xBF) ? 4
                                                                                                               : 0;
    }
    return 0;
}

// Holds a cursor over text that it doesn't own; the text and the options must outlive it. The
// reading methods return false at the first thing they don't accept and leave the cursor and the
// output where they were, so a reader and its output are of no use after a failure.
class QuickReader {
public:
    QuickReader(std::string_view text, JsonReadOptions const& options, bool parallel = true)
        : m_begin(text.data()),
          m_at(text.data()),
          m_end(text.data() + text.size()),
          m_options(options),
          m_parallel(parallel) {}

    // The elements of one stretch of an array, from just after a '[' or ',' up to the
    // ',' or ']' that ends its last element.
    bool read_stretch(std::vector<Json>& out, std::size_t depth) {
        while (true) {
            skip_space();
            // The element is made before it is read. When the stretch ends right after a comma,
            // read_value finds no text and fails, so "1," is refused.
            out.emplace_back();
            if (!read_value(out.back(), depth + 1)) {
                return false;
            }
            skip_space();
            // The text given to this reader stops before the separator that ends the stretch, so
            // running out of text here is the normal end.
            if (m_at == m_end) {
                return true;
            }
            if (!take(',')) {
                return false;
            }
        }
    }

    bool read_document(Json& out) {
        skip_space();
        if (!read_value(out, 0)) {
            return false;
        }
        skip_space();
        // Only white space may follow the value; "1 2" is refused.
        return m_at == m_end;
    }

    // `at` is an offset from the start of the text and is added to the cursor, so this needs a
    // fresh reader. It moves past the closing quote on success and keeps its value on failure.
    bool read_one_string(std::string& out, std::size_t& at) {
        m_at += at;
        skip_space();
        if (m_at == m_end || *m_at != '"' || !read_string(out)) {
            return false;
        }
        at = static_cast<std::size_t>(m_at - m_begin);
        return true;
    }

    // Reads one value and ignores what follows it: "12abc" from offset 0 gives 12 and leaves `at`
    // at 2. As above, the reader must be fresh, and `at` changes only on success.
    bool read_one(Json& out, std::size_t& at) {
        m_at += at;
        skip_space();
        if (!read_value(out, 0)) {
            return false;
        }
        at = static_cast<std::size_t>(m_at - m_begin);
        return true;
    }

private:
    void skip_space() {
        while (m_at < m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t')) {
            ++m_at;
        }
    }

    // Moves the cursor only on a match, so callers can try one character after another.
    bool take(char c) {
        if (m_at < m_end && *m_at == c) {
            ++m_at;
            return true;
        }
        return false;
    }

    // `depth` is the number of arrays and objects around the value, 0 at the root. Only arrays and
    // objects check it against the limit.
    bool read_value(Json& out, std::size_t depth) {
        if (m_at == m_end) {
            return false;
        }
        switch (*m_at) {
        case '{':
            return read_object(out, depth);
        case '[':
            return read_array(out, depth);
        case '"': {
            std::string text;
            if (!read_string(text)) {
                return false;
            }
            out = Json(std::move(text));
            return true;
        }
        case 't':
            return read_word("true", out, Json(true));
        case 'f':
            return read_word("false", out, Json(false));
        case 'n':
            return read_word("null", out, Json(nullptr));
        default:
            // Anything that starts no other kind of value ends here too, and read_number refuses
            // it unless it begins with a minus or a digit.
            return read_number(out);
        }
    }

    // Doesn't look at what follows the word. In "truex" the x stays for the caller, which finds
    // neither a separator nor the end.
    bool read_word(std::string_view word, Json& out, Json value) {
        if (static_cast<std::size_t>(m_end - m_at) < word.size() || std::string_view(m_at, word.size()) != word) {
            return false;
        }
        m_at += word.size();
        out = std::move(value);
        return true;
    }

    bool read_object(Json& out, std::size_t depth) {
        // With max_depth 2, "[[1]]" passes, as its arrays stand at depths 0 and 1, and a third
        // level is refused. The limit also bounds the recursion.
        if (depth >= m_options.max_depth) {
            return false;
        }
        ++m_at;
        out = Json::object();
        // nlohmann's ordered object is a vector of pairs underneath. Appending through the vector
        // skips the search for an equal key that the object's own insertion does each time;
        // find_key does that work when it is wanted.
        auto& entries = static_cast<Entries&>(out.get_ref<Json::object_t&>());
        skip_space();
        if (take('}')) {
            return true;
        }
        bool check_keys = m_options.duplicate_keys != DuplicateKeys::Keep;
        // Stays empty while the object is small or keys aren't checked. Being non-empty is the
        // sign that the map is in use and must be kept up to date.
        std::unordered_map<std::string, std::size_t> positions;
        while (true) {
            skip_space();
            if (m_at == m_end || *m_at != '"') {
                return false;
            }
            std::string key;
            if (!read_string(key)) {
                return false;
            }
            skip_space();
            if (!take(':')) {
                return false;
            }
            skip_space();
            std::optional<std::size_t> earlier;
            if (check_keys) {
                earlier = find_key(entries, positions, key);
            }
            if (earlier) {
                if (m_options.duplicate_keys == DuplicateKeys::Refuse) {
                    return false;
                }
                Json value;
                if (!read_value(value, depth + 1)) {
                    return false;
                }
                // The later value takes the earlier one's place: {"a":1,"b":2,"a":3} becomes a: 3,
                // b: 2.
                entries[*earlier].second = std::move(value);
            } else {
                if (!positions.empty()) {
                    // Must come before the entry is added: the present size is then the new
                    // entry's index, and the key hasn't been moved away yet.
                    positions.emplace(key, entries.size());
                }
                entries.emplace_back(std::move(key), nullptr);
                // Read in place. Nested objects append to their own vectors, so this reference
                // stays valid throughout the call.
                if (!read_value(entries.back().second, depth + 1)) {
                    return false;
                }
            }
            skip_space();
            if (take('}')) {
                return true;
            }
            // After the comma the loop asks for a quote, so {"a":1,} is refused.
            if (!take(',')) {
                return false;
            }
        }
    }

    static std::optional<std::size_t> find_key(Entries const& entries,
                                               std::unordered_map<std::string, std::size_t>& positions,
                                               std::string const& key) {
        // The first sixteen keys are compared one by one. When the seventeenth is looked up, the
        // map is filled with the sixteen entries read so far, and from then on the caller adds
        // each new key to it.
        if (positions.empty() && entries.size() < k_linear_keys) {
            for (std::size_t i = 0; i < entries.size(); ++i) {
                if (entries[i].first == key) {
                    return i;
                }
            }
            return std::nullopt;
        }
        if (positions.empty()) {
            for (std::size_t i = 0; i < entries.size(); ++i) {
                positions.emplace(entries[i].first, i);
            }
        }
        auto found = positions.find(key);
        return found == positions.end() ? std::nullopt : std::optional<std::size_t>(found->second);
    }

    bool read_array(Json& out, std::size_t depth) {
        if (depth >= m_options.max_depth) {
            return false;
        }
        ++m_at;
        out = Json::array();
        auto& elements = out.get_ref<Json::array_t&>();
        skip_space();
        if (take(']')) {
            return true;
        }
        // A cheap first test on all the text that is left. It may reach far beyond this array, so
        // the scan that follows measures the array itself.
        if (m_parallel && static_cast<std::size_t>(m_end - m_at) >= k_parallel_bytes) {
            // element_ends begins one byte after its argument, so the scan starts at the cursor,
            // whether the byte before it is the bracket or white space.
            auto ends = element_ends(m_at - 1, m_end);
            if (ends && static_cast<std::size_t>(ends->back() - m_at) >= k_parallel_bytes) {
                return read_array_in_stretches(elements, *ends, depth);
            }
            // A short array's own arrays are shorter still: none of them is scanned.
            m_parallel = false;
            bool read = read_elements(elements, depth);
            // Switched on again for arrays that come after this one, such as a long list that
            // follows a short one in the same object.
            m_parallel = true;
            return read;
        }
        return read_elements(elements, depth);
    }

    // Splits the elements into stretches of about equal length, reads each on its own
    // thread (the first on this one; a thread that can't be started is read here too),
    // and joins them in order.
    bool read_array_in_stretches(Json::array_t& elements, std::vector<char const*> const& ends, std::size_t depth) {
        char const* first = m_at;
        char const* close = ends.back();
        auto bytes = static_cast<std::size_t>(close - first);
        // hardware_concurrency may return 0, hence the lower bound of one. For 2 MiB on eight
        // processors the smallest of 8, 4 and 8 gives four stretches.
        unsigned count = std::max(1U, std::min({std::thread::hardware_concurrency(), k_max_threads,
                                                static_cast<unsigned>(bytes / k_stretch_bytes)}));
        std::vector<char const*> bounds{first};
        std::size_t next = 0;
        for (unsigned stretch = 1; stretch < count; ++stretch) {
            char const* target = first + bytes * stretch / count;
            // Moves to the first element end at or past an equal share of the text. The last entry
            // is the closing bracket and is no place to split, so the search stops at it.
            while (next + 1 < ends.size() && ends[next] < target) {
                ++next;
            }
            // Also stops when one long element covers several shares. If the first element ends at
            // 60% of the text, the targets at 25% and 50% both lead to its end; the second gives
            // up, and the rest becomes one last stretch.
            if (next + 1 >= ends.size() || ends[next] <= bounds.back()) {
                break;
            }
            // The next stretch starts just after the comma.
            bounds.push_back(ends[next] + 1);
        }
        bounds.push_back(close);
        std::size_t stretches = bounds.size() - 1;
        std::vector<std::vector<Json>> parts(stretches);
        // One char per stretch and not vector<bool>, whose packed bits would make threads write to
        // the same memory.
        std::vector<char> read(stretches, 0);
        auto read_part = [&](std::size_t part) {
            // The last stretch ends at ']', every other at a ',' that it must not read.
            char const* stop = part + 1 == stretches ? bounds[part + 1] : bounds[part + 1] - 1;
            // Each stretch gets its own reader and writes only to its own slots, so no lock is
            // needed. The reader is told not to start threads of its own.
            QuickReader reader(std::string_view(bounds[part], static_cast<std::size_t>(stop - bounds[part])),
                               m_options, false);
            read[part] = reader.read_stretch(parts[part], depth) ? 1 : 0;
        };
        {
            // The jthreads join when this block ends, so the results below are looked at only
            // after the last reader is done.
            std::vector<std::jthread> threads;
            for (std::size_t part = 1; part < stretches; ++part) {
                try {
                    threads.emplace_back(read_part, part);
                } catch (std::system_error const&) {
                    read_part(part);
                }
            }
            read_part(0);
        }
        std::size_t total = 0;
        for (std::size_t part = 0; part < stretches; ++part) {
            // One failed stretch refuses the whole array.
            if (read[part] == 0) {
                return false;
            }
            total += parts[part].size();
        }
        elements.reserve(total);
        for (auto& part : parts) {
            std::move(part.begin(), part.end(), std::back_inserter(elements));
        }
        // The stretches moved the cursors of their own readers, so this one must still be set past
        // the closing bracket.
        m_at = close + 1;
        return true;
    }

    bool read_elements(Json::array_t& elements, std::size_t depth) {
        while (true) {
            skip_space();
            elements.emplace_back();
            // The value is read in place. After a trailing comma, as in "[1,]", the bracket starts
            // no value and the array is refused.
            if (!read_value(elements.back(), depth + 1)) {
                return false;
            }
            skip_space();
            if (take(']')) {
                return true;
            }
            if (!take(',')) {
                return false;
            }
        }
    }

    // The cursor must stand on the opening quote, which is skipped unchecked. Decoded text is
    // appended to `out`, which isn't cleared first.
    bool read_string(std::string& out) {
        ++m_at;
        while (true) {
            char const* run = m_at;
            // Eight bytes at a time while none of them can end the run; the byte loop
            // below finds which one does.
            while (m_end - m_at >= 8 && !ends_plain_run(m_at)) {
                m_at += 8;
            }
            while (m_at < m_end) {
                auto c = static_cast<unsigned char>(*m_at);
                // The same four conditions as in ends_plain_run; the two must agree, since bytes
                // that the fast skip passes are not looked at again.
                if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) {
                    break;
                }
                ++m_at;
            }
            // Copies the plain run in one piece; the run may be empty, as when two escapes follow
            // each other.
            out.append(run, static_cast<std::size_t>(m_at - run));
            if (m_at == m_end) {
                return false;
            }
            auto c = static_cast<unsigned char>(*m_at);
            if (c == '"') {
                ++m_at;
                return true;
            }
            if (c == '\\') {
                if (!read_escape(out)) {
                    return false;
                }
                continue;
            }
            // JSON allows control characters in a string only as escapes, so a raw line break is
            // refused.
            if (c < 0x20) {
                return false;
            }
            auto length = utf8_length(m_at, m_end);
            if (length == 0) {
                return false;
            }
            out.append(m_at, length);
            m_at += length;
        }
    }

    bool read_escape(std::string& out) {
        ++m_at;
        if (m_at == m_end) {
            return false;
        }
        char c = *m_at++;
        switch (c) {
        case '"':
        case '\\':
        case '/':
            out += c;
            return true;
        case 'b':
            out += '\b';
            return true;
        case 'f':
            out += '\f';
            return true;
        case 'n':
            out += '\n';
            return true;
        case 'r':
            out += '\r';
            return true;
        case 't':
            out += '\t';
            return true;
        case 'u':
            break;
        default:
            return false;
        }
        auto code_point = read_hex4();
        if (!code_point) {
            return false;
        }
        // The second half of a surrogate pair can't stand without the first.
        if (*code_point >= 0xDC00 && *code_point <= 0xDFFF) {
            return false;
        }
        if (*code_point >= 0xD800 && *code_point <= 0xDBFF) {
            if (!take('\\') || !take('u')) {
                return false;
            }
            auto low = read_hex4();
            if (!low || *low < 0xDC00 || *low > 0xDFFF) {
                return false;
            }
            *code_point = 0x10000 + ((*code_point - 0xD800) << 10) + (*low - 0xDC00);
        }
        append_utf8(out, static_cast<char32_t>(*code_point));
        return true;
    }

    std::optional<std::uint32_t> read_hex4() {
        // The length is checked once here, so the loop can read four bytes without looking at the
        // end.
        if (m_end - m_at < 4) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            int digit = hex_value(*m_at++);
            if (digit < 0) {
                return std::nullopt;
            }
            value = value * 16 + static_cast<std::uint32_t>(digit);
        }
        return value;
    }

    bool read_number(Json& out) {
        char const* start = m_at;
        bool negative = take('-');
        if (m_at == m_end) {
            return false;
        }
        // Takes a single zero, as JSON allows no leading zeros. In "012" the 1 is left over, and
        // the caller refuses it.
        if (*m_at == '0') {
            ++m_at;
        } else if (*m_at >= '1' && *m_at <= '9') {
            while (m_at < m_end && is_digit(*m_at)) {
                ++m_at;
            }
        } else {
            return false;
        }
        char const* digits_end = m_at;
        bool fraction_or_exponent = false;
        if (take('.')) {
            // At least one digit must follow the point, so "1." is refused; the same holds after
            // the exponent's sign.
            if (!skip_digits()) {
                return false;
            }
            fraction_or_exponent = true;
        }
        if (m_at < m_end && (*m_at == 'e' || *m_at == 'E')) {
            ++m_at;
            if (!take('+')) {
                take('-');
            }
            if (!skip_digits()) {
                return false;
            }
            fraction_or_exponent = true;
        }
        if (!fraction_or_exponent) {
            char const* digits = start + (negative ? 1 : 0);
            // Eighteen digits fit both widths; longer integers are the full reader's.
            if (digits_end - digits > 18) {
                return false;
            }
            std::uint64_t value = 0;
            for (char const* at = digits; at < digits_end; ++at) {
                // Can't overflow: eighteen digits stay below 10^18, which fits the signed and the
                // unsigned 64-bit type.
                value = value * 10 + static_cast<std::uint64_t>(*at - '0');
            }
            // The sign decides the stored kind: signed for a number with a minus, unsigned
            // otherwise. "-0" becomes the integer 0, while "-0.0" goes on to the double below.
            out = negative ? Json(-static_cast<std::int64_t>(value)) : Json(value);
            return true;
        }
        // Correctly rounded, as the full reader's strtod: both give the same double.
        double value = 0;
        auto [end, error] = std::from_chars(start, m_at, value);
        // Refuses what no finite double can hold, such as 1e999, and makes sure that the
        // conversion used exactly the characters checked above.
        if (error != std::errc() || end != m_at || !std::isfinite(value)) {
            return false;
        }
        out = Json(value);
        return true;
    }

    bool skip_digits() {
        char const* start = m_at;
        while (m_at < m_end && is_digit(*m_at)) {
            ++m_at;
        }
        // False when there was no digit at all.
        return m_at != start;
    }

    // Stays at the start of the text, so that the cursor can be given back to callers as an
    // offset.
    char const* m_begin;
    char const* m_at;
    char const* m_end;
    JsonReadOptions const& m_options;
    bool m_parallel;
};

}  // namespace

std::optional<Json> quick_parse_json(std::string_view text, JsonReadOptions const& options) {
    Json root;
    if (!QuickReader(text, options).read_document(root)) {
        return std::nullopt;
    }
    return root;
}

std::optional<Json> quick_parse_json_value(std::string_view text, std::size_t& at, JsonReadOptions const& options) {
    // An offset equal to the size is let through and fails later for want of a value; a larger one
    // would put the cursor outside the text.
    if (at > text.size()) {
        return std::nullopt;
    }
    Json value;
    if (!QuickReader(text, options).read_one(value, at)) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::vector<std::size_t>> quick_element_ends(std::string_view text, std::size_t open) {
    if (open >= text.size() || text[open] != '[') {
        return std::nullopt;
    }
    // The ends are found by counting brackets, so a result says nothing about whether the elements
    // are valid JSON.
    auto ends = element_ends(text.data() + open, text.data() + text.size());
    if (!ends) {
        return std::nullopt;
    }
    std::vector<std::size_t> offsets;
    offsets.reserve(ends->size());
    // Offsets count from the start of the text, not from the bracket: "x[1,2]" with `open` 1 gives
    // 3 and 5.
    for (char const* end : *ends) offsets.push_back(static_cast<std::size_t>(end - text.data()));
    return offsets;
}

bool quick_read_string(std::string_view text, std::size_t& at, std::string& out) {
    if (at > text.size()) {
        return false;
    }
    // The reader keeps a reference to the options made by {}, which live until the end of this
    // full expression. Keeping the reader in a variable would leave that reference dangling.
    return QuickReader(text, {}, false).read_one_string(out, at);
}

}  // namespace varneth::base::detail
