// Every text the launcher shows passes through here. The English text written in the
// code is the key: `tr` gives its translation into the active interface language, or
// the text itself when there is none; `tr_with` does the same and then fills named
// placeholders such as "{count}" or "{path}".
//
// The translations are built into the executable, one JSON object per language from
// assets/i18n/<code>.json; a language's text becomes its lookup table once, on the
// first lookup in that language (English has none to build), and never changes
// afterwards. A language whose data does not parse shows in English.
// The active language starts as English and changes only through `set_language`,
// which only the window calls (when its launcher root opens and when the user picks a
// language); the command line and the MCP server never call it, so they speak English.
//
// Thread rule: any thread. The first lookups of several threads in one language build
// its table once and wait for each other; afterwards lookups take no lock. The active language is a
// relaxed atomic byte, so a lookup sees one language or the other, never a mix.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "services/i18n/languages.hpp"

namespace varneth::i18n {

// The translation of `text` into `language` (an index past the list means English),
// or `text` itself. The result points into the built-in tables or at the caller's text.
std::string_view translate(Language language, std::string_view text);

// `translate` in the active language.
std::string_view tr(std::string_view text);

// Marks an English text that is kept in a table (a page's label, a section's name) and
// passed to `tr` or `tr_with` later, so scripts/i18n-keys finds it as a key. It changes
// nothing: the literal comes back as it is, of the same type, so a table's field keeps
// the type it had ("Home", or "Home"sv).
template <typename Text>
constexpr Text const& tr_key(Text const& text) {
    return text;
}

// One placeholder's name (without braces) and the text it becomes.
struct TrArg {
    std::string_view name;
    std::string_view value;
};

// `tr` of the text, then each argument in order replaces every "{name}" of the result
// so far. A value inserted by an earlier argument is seen by the later ones; a
// placeholder without an argument stays as it is.
std::string tr_with(std::string_view text, std::initializer_list<TrArg> args);

// Makes a language active; anything past the list (255 included) makes English active.
void set_language(Language language);

Language current_language();

namespace detail {

// The built-in JSON text of one language (empty past the list).
std::string_view embedded_translation(Language language);

// The bytes of one file of assets/i18n built into the executable ("fr.json"), or empty
// for a name that is not; defined by the source src/services/i18n/CMakeLists.txt generates.
std::string_view embedded_file(std::string_view name);

// How many times this process has built the table of `language` (0 or 1).
int translation_table_builds(Language language);

}  // namespace detail

}  // namespace varneth::i18n
