// Unicode character properties and case mapping, from the system's ICU loaded by its
// fixed soname on first need: the commands that never compare or lower a text don't
// map ICU, and its data, to start. UTF-8 is decoded here without ICU.
// Guarantees: nothing here fails. Without a loadable ICU the properties and the lower
// case fall back to ASCII's (letters and digits, printable ASCII, A–Z lowered), so a
// broken install still compares plain names.
// Thread rule: any thread; ICU is loaded once, by the first caller, and each thread
// keeps the case maps it opened until it ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace varneth::base::unicode {

// The code point starting at `at`, moving `at` past it; a negative value for an
// ill-formed sequence, with `at` past the bytes that were read (at least one).
std::int32_t next_code_point(std::string_view text, std::size_t& at);

// The code point ending just before `at` (which is above 0), moving `at` to its start;
// a negative value, with `at` one byte back, when those bytes are no well-formed
// character.
std::int32_t previous_code_point(std::string_view text, std::size_t& at);

// The simple lower-case mapping of one code point.
std::int32_t to_lower(std::int32_t c);
bool is_alphanumeric(std::int32_t c);
bool is_printable(std::int32_t c);
// The Uppercase property: "A" and "Ω", but not a titlecase letter such as "ǅ".
bool is_uppercase(std::int32_t c);
// A combining mark and the like, drawn on the character before it.
bool is_grapheme_extend(std::int32_t c);

// Which language's rules lowering follows: none's (the same everywhere), or the
// user's own (the locale the environment names).
enum class LowerRules { Root, UserLocale };

// The full lower-case mapping of a UTF-8 text; ill-formed bytes are kept as they are.
std::string lower(std::string_view text, LowerRules rules);
// The full upper-case mapping, by the same rules: one character may become several
// ("ß" becomes "SS"). Without ICU only a to z are raised.
std::string upper(std::string_view text, LowerRules rules);

}  // namespace varneth::base::unicode
