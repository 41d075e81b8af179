// Small text helpers over UTF-8 that need no locale: validity, and trimming the
// Unicode White_Space characters (not only ASCII spaces).
// Thread rule: pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varneth::base {

bool is_valid_utf8(std::string_view text);

// Where the first byte that does not start a valid UTF-8 sequence is; nothing when the
// whole text is valid.
std::optional<std::size_t> first_invalid_utf8(std::string_view text);

// The text with every byte that does not start a valid UTF-8 sequence replaced by
// U+FFFD, for output of other programs and files shown to the user.
std::string utf8_lossy(std::string_view text);

// A decimal number as people type it: at most one leading "+", then digits only,
// within 32 bits; nothing for anything else (empty, a sign alone, "-", overflow).
std::optional<std::uint32_t> parse_plain_u32(std::string_view text);

// The text in double quotes with quotes, backslashes and control characters escaped
// ("\n", "\0", "\u{1b}"), as refusals that show an outside text write it.
std::string quoted_text(std::string_view text);

// As quoted_text, and every other character that shows nothing of its own written as
// "\u{hex}" too ("\u{a0}", "\u{202e}"), for refusals that name an id, where what
// looks like another character must not pass for it.
std::string quoted_text_all_visible(std::string_view text);

// One byte of `quoted_text`'s body, appended to `out`.
void append_quoted_byte(std::string& out, char c);

// How many characters a sentence quotes of a text the user gave: a 100 kB argument
// echoed whole would bury the sentence.
inline constexpr std::size_t k_quoted_characters = 200;

// The text's first `characters` characters and "…" when it has more (a character is a
// byte that does not continue a UTF-8 sequence); a shorter text as it is.
std::string shortened(std::string_view text, std::size_t characters = k_quoted_characters);

// Appends one code point as UTF-8; the caller has checked that it is a scalar value.
void append_utf8(std::string& out, char32_t code_point);

// Whether a code point has the Unicode White_Space property.
bool is_white_space(char32_t c);

// Drops leading and trailing Unicode White_Space characters. Invalid UTF-8 is kept.
std::string_view trim_white_space(std::string_view text);

// The words of the text between runs of Unicode White_Space characters; invalid UTF-8
// stays inside its word.
std::vector<std::string_view> split_white_space(std::string_view text);


// ASCII-only case folding, for protocol words (header names, schemes, names the
// user types that are compared "ignoring ASCII case").
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

// The text with ASCII letters in lower case; every other byte stays as it is.
std::string ascii_lower(std::string_view text);

// Drops leading spaces and tabs and trailing spaces, tabs, CR and LF: a header value.
std::string_view trim_ascii(std::string_view text);

// Every occurrence of `from` (not empty), scanned left to right without overlaps,
// replaced by `to`.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

}  // namespace varneth::base
