// Small text helpers over UTF-8 that need no locale: validity, and trimming the
// Unicode White_Space characters (not only ASCII spaces).
// Thread rule: pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace varneth::base {

bool is_valid_utf8(std::string_view text);

// The text in double quotes with quotes, backslashes and control characters escaped
// ("\n", "\0", "\u{1b}"), as refusals that show an outside text write it.
std::string quoted_text(std::string_view text);

// Appends one code point as UTF-8; the caller has checked that it is a scalar value.
void append_utf8(std::string& out, char32_t code_point);

// Drops leading and trailing Unicode White_Space characters. Invalid UTF-8 is kept.
std::string_view trim_white_space(std::string_view text);

// ASCII-only case folding, for protocol words (header names, schemes, names the
// user types that are compared "ignoring ASCII case").
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

// The text with ASCII letters in lower case; every other byte stays as it is.
std::string ascii_lower(std::string_view text);

// Drops leading spaces and tabs and trailing spaces, tabs, CR and LF: a header value.
std::string_view trim_ascii(std::string_view text);

}  // namespace varneth::base
