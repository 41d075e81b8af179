/*
 * Splits WGSL source into a flat list of tokens in one pass from a given offset. At each position
 * tokenize tries blanks, comments, numbers, words and then punctuation, and the order matters
 * because some of them begin with the same character. The small scanners above it report a length,
 * with 0 for no match, and tokenize moves on by that much. The first error ends the pass and is
 * returned in place of the tokens; otherwise the list closes with an End token.
 */
#include "shader_api/wgsl/lexer.hpp"

#include <fmt/core.h>

#include <algorithm>

namespace varneth::shader_api::wgsl::detail {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_hex_digit(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Any byte from 0x80 up counts as a letter, so names in UTF-8 are taken whole without decoding.
// The parameter is unsigned because a plain char may be signed, and the comparison with 0x80 would
// then fail.
bool is_word_start(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}

bool is_word_continue(unsigned char c) {
    return is_word_start(c) || is_digit(static_cast<char>(c));
}

// The length of the longest punctuation token at `at` (">>=", "->", "&&", "@", ...),
// or 0 when none begins there.
std::size_t punctuation_length(std::string_view s, std::size_t at) {
    char c = s[at];
    // Past the end both look-aheads read as '\0', which matches no token, so the cases below need
    // no bounds checks. `at` itself must lie inside the text.
    char next = at + 1 < s.size() ? s[at + 1] : '\0';
    char third = at + 2 < s.size() ? s[at + 2] : '\0';
    switch (c) {
        case '>':
        case '<':
            // For ">>=" the second character repeats the first and the third is '=', which gives
            // 3. Two closing template brackets, as in "vec2<vec2<f32>>", also come out as the
            // single token ">>".
            if (next == c) return third == '=' ? 3 : 2;  // >> >>= << <<=
            return next == '=' ? 2 : 1;
        case '-': return next == '>' || next == '-' || next == '=' ? 2 : 1;
        case '+': return next == '+' || next == '=' ? 2 : 1;
        case '&':
        case '|': return next == c || next == '=' ? 2 : 1;
        case '=':
        case '!':
        case '*':
        case '/':
        case '%':
        case '^': return next == '=' ? 2 : 1;
        case '@':
        case '[':
        case ']':
        case '{':
        case '}':
        case ':':
        case ',':
        case '.':
        case '(':
        case ')':
        case ';':
        case '~':
        // tokenize sends only a lone underscore here; one followed by a word character starts a
        // word.
        case '_': return 1;
        default: return 0;
    }
}

Error lex_error(std::string message, std::uint32_t start, std::uint32_t end, std::string label) {
    return Error{std::move(message), {Label{Span{start, end}, std::move(label)}}, {}};
}

// Blank space of WGSL: ASCII blanks and the Unicode pattern white space; the length in
// bytes of the one at `at`, or 0.
std::size_t blank_length(std::string_view s, std::size_t at) {
    unsigned char c = static_cast<unsigned char>(s[at]);
    if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') return 1;
    // Other ASCII characters leave here, before the multi-byte comparisons.
    if (c < 0x80) return 0;
    auto rest = s.substr(at);
    if (rest.starts_with("\xc2\x85")) return 2;                                      // U+0085
    if (rest.starts_with("\xe2\x80\x8e") || rest.starts_with("\xe2\x80\x8f")) return 3;  // U+200E, U+200F
    if (rest.starts_with("\xe2\x80\xa8") || rest.starts_with("\xe2\x80\xa9")) return 3;  // U+2028, U+2029
    return 0;
}

// The length of the number literal at `at`, and whether it is a float; 0 when the text
// there is no number.
struct Number {
    std::size_t length = 0;
    bool is_float = false;
};

Number scan_number(std::string_view s, std::size_t at) {
    std::size_t i = at;
    // Moves `i` past the matching characters and returns how many there were, which may be none.
    auto digits = [&](auto predicate) {
        std::size_t begin = i;
        while (i < s.size() && predicate(s[i])) ++i;
        return i - begin;
    };
    bool is_float = false;
    // "0x1.8p1f" runs through all the parts: one whole digit, one fraction digit, the exponent and
    // the suffix, for a length of 8 and a float.
    if (s.size() - at >= 2 && s[at] == '0' && (s[at + 1] == 'x' || s[at + 1] == 'X')) {
        i += 2;
        std::size_t whole = digits(is_hex_digit);
        std::size_t fraction = 0;
        if (i < s.size() && s[i] == '.') {
            ++i;
            fraction = digits(is_hex_digit);
            is_float = true;
        }
        // A bare "0x" has no digits and gives length 0, which tokenize reports as an invalid
        // literal.
        if (whole + fraction == 0) return {};
        if (i < s.size() && (s[i] == 'p' || s[i] == 'P')) {
            // An exponent needs at least one digit. Without it `i` goes back to the letter, so
            // "0x1p" scans as "0x1" and tokenize then refuses the `p` as an unknown suffix.
            std::size_t mark = i++;
            if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
            if (digits(is_digit) == 0) {
                i = mark;
            } else {
                is_float = true;
            }
        }
        if (is_float) {
            // A float suffix is looked for only after a point or an exponent, as `f` is itself a
            // hexadecimal digit: "0x1f" is the integer 31.
            if (i < s.size() && (s[i] == 'f' || s[i] == 'h')) ++i;
        } else if (i < s.size() && (s[i] == 'i' || s[i] == 'u')) {
            ++i;
        }
        return {i - at, is_float};
    }
    std::size_t whole = digits(is_digit);
    std::size_t fraction = 0;
    // Digits may be missing on one side of the point: "1." and ".5" are both floats.
    if (i < s.size() && s[i] == '.') {
        std::size_t mark = i++;
        fraction = digits(is_digit);
        if (whole == 0 && fraction == 0) {
            i = mark;
            return {};
        }
        is_float = true;
    }
    if (whole + fraction == 0) return {};
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        // Same step back as for hexadecimal: "1e+" scans as "1", and the `e` left behind becomes
        // an error in tokenize.
        std::size_t mark = i++;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (digits(is_digit) == 0) {
            i = mark;
        } else {
            is_float = true;
        }
    }
    // In a decimal literal the suffix alone makes a float, so "1f" is one. `i` and `u` are taken
    // only on integers; in "1.5u" the `u` is left over and refused by tokenize.
    if (i < s.size() && (s[i] == 'f' || s[i] == 'h')) {
        ++i;
        is_float = true;
    } else if (!is_float && i < s.size() && (s[i] == 'i' || s[i] == 'u')) {
        ++i;
    }
    return {i - at, is_float};
}

}  // namespace

Result<std::vector<Token>, Error> tokenize(std::string_view s, std::size_t from) {
    std::vector<Token> tokens;
    // Reserves room for one token per four bytes, a mere estimate. The min keeps the unsigned
    // subtraction from wrapping when `from` lies past the end; in that case the loop is skipped
    // and only the End token comes out.
    tokens.reserve((s.size() - std::min(from, s.size())) / 4);
    std::size_t at = from;
    // Spans count bytes from the start of `s`, not from `from`, and hold 32 bits, so the source
    // must be smaller than 4 GiB.
    auto position = [](std::size_t value) { return static_cast<std::uint32_t>(value); };
    while (at < s.size()) {
        if (auto blank = blank_length(s, at)) {
            at += blank;
            continue;
        }
        // Requires a following character, so s[at + 1] below is in range. A slash at the very end
        // falls through to punctuation.
        bool slash = s[at] == '/' && at + 1 < s.size();
        if (slash && s[at + 1] == '/') {
            while (at < s.size() && s[at] != '\n' && s[at] != '\r') ++at;
            continue;
        }
        if (slash && s[at + 1] == '*') {
            std::size_t start = at;
            int depth = 0;
            do {
                if (s[at] == '/' && at + 1 < s.size() && s[at + 1] == '*') {
                    ++depth;
                    at += 2;
                } else if (s[at] == '*' && at + 1 < s.size() && s[at + 1] == '/') {
                    --depth;
                    at += 2;
                } else {
                    ++at;
                }
            } while (depth > 0 && at < s.size());
            // The text ran out inside the comment. The error points at the outermost opening mark,
            // where `start` was taken.
            if (depth > 0) {
                return tl::unexpected(lex_error("unterminated block comment", position(start), position(start + 2),
                                                "comment starts here"));
            }
            continue;
        }
        unsigned char c = static_cast<unsigned char>(s[at]);
        // Comes before punctuation so that ".5" is a number, while a point without a digit after
        // it stays a token of its own.
        if (is_digit(static_cast<char>(c)) || (c == '.' && at + 1 < s.size() && is_digit(s[at + 1]))) {
            auto number = scan_number(s, at);
            if (number.length == 0) {
                return tl::unexpected(lex_error("invalid numeric literal", position(at), position(at + 1), ""));
            }
            std::size_t end = at + number.length;
            // A number must not run straight into a word: "12abc" is refused whole instead of
            // being split into "12" and "abc".
            if (end < s.size() && is_word_continue(static_cast<unsigned char>(s[end]))) {
                std::size_t stop = end;
                while (stop < s.size() && is_word_continue(static_cast<unsigned char>(s[stop]))) ++stop;
                return tl::unexpected(lex_error(fmt::format("invalid numeric literal `{}`", s.substr(at, stop - at)),
                                                position(at), position(stop), "unknown suffix"));
            }
            tokens.push_back({number.is_float ? TokenKind::Float : TokenKind::Int, s.substr(at, number.length),
                              Span{position(at), position(end)}});
            at = end;
            continue;
        }
        if (is_word_start(c) && !(c == '_' && (at + 1 >= s.size() || !is_word_continue(s[at + 1])))) {
            std::size_t end = at;
            while (end < s.size() && is_word_continue(static_cast<unsigned char>(s[end]))) ++end;
            tokens.push_back({TokenKind::Word, s.substr(at, end - at), Span{position(at), position(end)}});
            at = end;
            continue;
        }
        if (auto length = punctuation_length(s, at)) {
            tokens.push_back({TokenKind::Punct, s.substr(at, length), Span{position(at), position(at + length)}});
            at += length;
        } else {
            std::size_t end = at + 1;
            while (end < s.size() && (static_cast<unsigned char>(s[end]) & 0xc0) == 0x80) ++end;
            return tl::unexpected(lex_error(fmt::format("unexpected character `{}`", s.substr(at, end - at)),
                                            position(at), position(end), "not a WGSL token"));
        }
    }
    // Its empty text and span sit at the end of the source, which gives an error about missing
    // input a position to point at.
    tokens.push_back({TokenKind::End, s.substr(s.size()), Span{position(s.size()), position(s.size())}});
    return tokens;
}

}  // namespace varneth::shader_api::wgsl::detail
