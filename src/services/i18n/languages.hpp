// The launcher's 87 interface languages: their fixed order, their codes and native
// names, how a language is written to and read from JSON, and how a locale code or the
// computer's locale settings turn into one.
//
// A language is one byte, its index in the fixed list; English (0) is the fallback
// everywhere. Where a language is optional (the settings' choice), 255 stands for
// "follow the computer's language". The order is part of the file formats and of the
// translation tables: never reorder the list, only append to it.
//
// Thread rule: pure functions, except `system_language`, which reads the environment
// on every call (the environment must not change concurrently).
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "base/result.hpp"

namespace varneth::i18n {

using Language = std::uint8_t;

inline constexpr std::size_t language_count = 87;
inline constexpr Language english = 0;
// The optional language's "none": follow the computer's language.
inline constexpr Language follow_system = 255;

// The code of each language, in index order ("en", "fr", ..., "pt-br", ..., "vec").
extern std::array<std::string_view, language_count> const language_codes;

// The code of a language; an index past the list gives English's.
std::string_view language_locale_code(Language language);

// The native name ("Français", "日本語"); an index past the list gives English's.
std::string_view language_name(Language language);

// A language or locale code as a user or the environment writes it ("de_DE.UTF-8",
// " PT_br ", "nb"): the language's index, or 255 when it names none of the list.
Language language_from_code(std::string_view code);

// The computer's language from LANGUAGE (each entry of the ":" list), LC_ALL,
// LC_MESSAGES and LANG, in that order; English when none names a known language.
Language system_language();

// Reads a language: a string equal to one of the codes (exactly, case included), or an
// object whose one member is a code with a null value. Refusals are the reader's
// sentences: "unknown variant `x`, expected one of `en`, ..." or "invalid type: ...,
// expected string or map".
Result<Language> read_language(nlohmann::ordered_json const& value);

}  // namespace varneth::i18n
