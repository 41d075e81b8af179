/*
 * Checks, repairs, trims, splits, quotes and builds UTF-8 text without a locale. Validation, lossy
 * output, white space trimming, word splitting and the stricter quoting walk the text with one
 * shared decoder, which answers length 0 for bad bytes; each caller then chooses what that means:
 * report the place, substitute, keep the byte, or stop. Both quoting functions build on one
 * byte-wise escaper. The rest works on plain bytes, which is possible because ASCII values do not
 * occur inside a multi-byte sequence. Nothing is kept between calls, and returned views point into
 * the caller's text, which must outlive them.
 */
#include "base/text.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace varneth::base {

namespace {

// Decodes one code point at `text[at]`; answers its length, 0 when invalid.
std::size_t decode(std::string_view text, std::size_t at, char32_t* code_point) {
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    std::uint8_t lead = byte(at);
    // The count of leading one bits gives the length. A continuation byte (10xxxxxx) matches none
    // of the patterns and ends as 0, so a sequence cannot start in its middle.
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3
                                          : (lead >> 3) == 0x1e ? 4 : 0;
    if (length == 0 || at + length > text.size()) {
        return 0;
    }
    // Masks off the length bits of the lead: 0x1f, 0x0f or 0x07 stay for two, three or four bytes.
    // E2 82 AC starts as 0x2, becomes 0x82 and ends as 0x20AC.
    char32_t value = length == 1 ? lead : lead & (0x7f >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xc0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (byte(at + i) & 0x3f);
    }
    // Smallest value that needs each length, indexed by the length. It refuses overlong forms: C0
    // AF decodes to 0x2F, below the 0x80 that two bytes must reach.
    static constexpr char32_t s_smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < s_smallest[length] || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) {
        return 0;
    }
    *code_point = value;
    return length;
}

}  // namespace

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f ||
           c == 0x205f || c == 0x3000;
}

std::optional<std::size_t> first_invalid_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        // Plain ASCII, the most of every name and path, eight bytes at a time.
        if (std::uint64_t bytes; at + 8 <= text.size()) {
            // Copied rather than read through a cast pointer, as the position need not be aligned.
            // The mask picks the top bit of all eight bytes, so byte order does not matter.
            std::memcpy(&bytes, text.data() + at, 8);
            if ((bytes & 0x8080808080808080u) == 0) {
                at += 8;
                continue;
            }
        }
        // Reached near the end of the text or when the block holds a non-ASCII byte; single steps
        // then lead up to that byte.
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
            continue;
        }
        char32_t ignored;
        std::size_t length = decode(text, at, &ignored);
        if (length == 0) {
            return at;
        }
        at += length;
    }
    return std::nullopt;
}

bool is_valid_utf8(std::string_view text) {
    return !first_invalid_utf8(text);
}

std::optional<std::uint32_t> parse_plain_u32(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Tested after each digit, so the value before the next multiplication fits 32 bits and
        // the 64-bit sum cannot wrap. 4294967295 passes, 4294967296 does not; leading zeros do no
        // harm.
        if (value > 0xffffffffull) {
            return std::nullopt;
        }
    }
    return static_cast<std::uint32_t>(value);
}

std::string utf8_lossy(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        char32_t ignored;
        std::size_t length = decode(text, at, &ignored);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            // Moves on by one byte, not by the length the lead announced, so a good character
            // right after a broken sequence survives: E2 82 61 gives two replacement characters
            // and then "a".
            at += 1;
        } else {
            out.append(text.substr(at, length));
            at += length;
        }
    }
    return out;
}

void append_quoted_byte(std::string& out, char c) {
    switch (c) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    case '\0': out += "\\0"; break;
    default:
        // The cast matters where char is signed: bytes from 0x80 up would compare as negative and
        // be escaped, tearing apart multi-byte characters that should pass through unchanged.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(static_cast<unsigned char>(c)));
        } else {
            out += c;
        }
    }
}

namespace {

// Whether a code point shows nothing of its own: controls, spaces other than the ASCII
// one, separators, format characters, private use and noncharacters.
bool is_unprintable(char32_t c) {
    // C0 and C1 controls, and DEL.
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) {
        return true;
    }
    // Spaces other than the ASCII one, and the line and paragraph separators.
    if (c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f ||
        c == 0x205f || c == 0x3000) {
        return true;
    }
    // Format characters, the bidirectional overrides and isolates among them, which
    // could make a shown text read as another.
    if (c == 0xad || (c >= 0x600 && c <= 0x605) || c == 0x61c || c == 0x6dd || c == 0x70f || c == 0x890 ||
        c == 0x891 || c == 0x8e2 || c == 0x180e || (c >= 0x200b && c <= 0x200f) || (c >= 0x202a && c <= 0x202e) ||
        (c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x206f) || c == 0xfeff || (c >= 0xfff9 && c <= 0xfffb) ||
        c == 0x110bd || c == 0x110cd || (c >= 0x13430 && c <= 0x1343f) || (c >= 0x1bca0 && c <= 0x1bca3) ||
        (c >= 0x1d173 && c <= 0x1d17a) || c == 0xe0001 || (c >= 0xe0020 && c <= 0xe007f)) {
        return true;
    }
    // Private use, and the noncharacters.
    return (c >= 0xe000 && c <= 0xf8ff) || c >= 0xf0000 || (c >= 0xfdd0 && c <= 0xfdef) || (c & 0xfffe) == 0xfffe;
}

}  // namespace

std::string quoted_text(std::string_view text) {
    std::string out = "\"";
    for (char c : text) append_quoted_byte(out, c);
    return out + "\"";
}

std::string quoted_text_all_visible(std::string_view text) {
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size();) {
        char32_t c = 0;
        std::size_t length = decode(text, at, &c);
        // Covers both length 1 and length 0, so the loop moves on by one byte in either case and c
        // is not consulted for a bad byte.
        if (length <= 1) {
            // ASCII, or a byte of invalid UTF-8, which is shown as it is.
            append_quoted_byte(out, text[at++]);
            continue;
        }
        if (is_unprintable(c)) {
            out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        } else {
            out.append(text, at, length);
        }
        at += length;
    }
    return out + "\"";
}

std::string shortened(std::string_view text, std::size_t characters) {
    std::size_t counted = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // The count rises only on bytes that begin a character, and the cut falls on the first one
        // too many, so no sequence is split. With a limit of 2, "aéb" is cut at byte 3 and gives
        // "aé…".
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && ++counted > characters) {
            return std::string(text.substr(0, at)) + "…";
        }
    }
    return std::string(text);
}

void append_utf8(std::string& out, char32_t c) {
    // The thresholds are the same ones the decoder uses for its smallest values, so what is
    // written here decodes again at the same length. U+00E9 takes the second branch and gives C3
    // A9.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xe0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
}

std::string_view trim_white_space(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        char32_t c;
        std::size_t length = decode(text, start, &c);
        if (length == 0 || !is_white_space(c)) {
            break;
        }
        start += length;
    }
    std::size_t end = text.size();
    while (end > start) {
        // Step back to the start of the last code point.
        std::size_t begin = end - 1;
        // Stops at `start` at the latest, so the backward walk does not enter what the first loop
        // already dropped.
        while (begin > start && (static_cast<std::uint8_t>(text[begin]) & 0xc0) == 0x80) {
            --begin;
        }
        char32_t c;
        std::size_t length = decode(text, begin, &c);
        // The decoded length must reach exactly to `end`; stray continuation bytes behind a space
        // make it fall short, and the trimming stops there instead of cutting invalid bytes away.
        if (length != end - begin || !is_white_space(c)) {
            break;
        }
        end = begin;
    }
    return text.substr(start, end - start);
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    // The sizes are compared first because std::equal takes no end for `b` and would read past a
    // shorter one.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::string ascii_lower(std::string_view text) {
    std::string lowered(text);
    for (auto& c : lowered) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lowered;
}

std::string_view trim_ascii(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    // Line breaks are dropped at this end only; a leading CR or LF stays.
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

std::vector<std::string_view> split_white_space(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t word_start = std::string_view::npos;
    for (std::size_t at = 0; at < text.size();) {
        char32_t c = 0;
        std::size_t length = decode(text, at, &c);
        bool space = length != 0 && is_white_space(c);
        // A bad byte counts as one byte of a word; with a length of 0 the loop would not advance.
        if (length == 0) {
            length = 1;
        }
        // A word is pushed only while one is open, so leading spaces and runs of spaces give no
        // empty words.
        if (space && word_start != std::string_view::npos) {
            words.push_back(text.substr(word_start, at - word_start));
            word_start = std::string_view::npos;
        } else if (!space && word_start == std::string_view::npos) {
            word_start = at;
        }
        at += length;
    }
    if (word_start != std::string_view::npos) {
        words.push_back(text.substr(word_start));
    }
    return words;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t start = 0;
    while (true) {
        auto found = text.find(from, start);
        if (found == std::string_view::npos) {
            out.append(text.substr(start));
            return out;
        }
        out.append(text.substr(start, found - start));
        out.append(to);
        // The search goes on behind the match in the source, so text put in from `to` is not
        // searched again: "a" to "aa" ends.
        start = found + from.size();
    }
}

}  // namespace varneth::base
