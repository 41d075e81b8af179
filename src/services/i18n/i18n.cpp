/*
 * Looks up interface texts by their English wording and falls back to that wording when there is
 * no translation. tr reads the active language and passes it to translate, which gets the table
 * from table_of; the first such call parses the embedded JSON. tr_with fills placeholders in its
 * own copy of what tr returns. The tables and the active language are shared by all threads.
 */
#include "services/i18n/i18n.hpp"

#include <array>
#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "base/json_record.hpp"
#include "services/i18n/translation_table.hpp"

namespace varneth::i18n {

namespace detail {

TranslationTable TranslationTable::from_json(std::string_view json) {
    TranslationTable table;
    auto parsed = base::parse_json(json, {.duplicate_keys = base::DuplicateKeys::LastWins});
    if (!parsed || !parsed->is_object()) {
        return table;
    }
    // A full check before anything is stored: one value that is not a string gives an empty table,
    // not a half-filled one.
    for (auto const& [english, translated] : parsed->items()) {
        if (!translated.is_string()) {
            return TranslationTable();
        }
    }
    for (auto const& [english, translated] : parsed->items()) {
        // The map's views point into the strings kept in m_texts, so those strings must stay where
        // they are as long as the table is used.
        std::string_view key = table.m_texts.emplace_back(english);
        std::string_view value = table.m_texts.emplace_back(translated.get<std::string>());
        table.m_map.insert_or_assign(key, value);
    }
    return table;
}

std::string_view TranslationTable::find(std::string_view english) const {
    auto at = m_map.find(english);
    return at == m_map.end() ? std::string_view() : at->second;
}

std::string_view embedded_translation(Language language) {
    // language_locale_code turns an index past the list into "en", so without this check such an
    // index would get the English file.
    if (language >= language_count) return {};
    return embedded_file(std::string(language_locale_code(language)) + ".json");
}

}  // namespace detail

namespace {

// Each language's table, built from its text on the first lookup in that language: a
// process reads the texts of the one language it speaks, and English, whose table is
// empty, none at all.
struct LanguageTable {
    std::once_flag once;
    detail::TranslationTable table;
    std::atomic<int> builds{0};
};

std::atomic<Language> s_active{english};

std::array<LanguageTable, language_count>& language_tables() {
    static std::array<LanguageTable, language_count> s_tables;
    return s_tables;
}

detail::TranslationTable const& table_of(Language language) {
    // The index is not checked here; translate has already refused values past the list.
    auto& entry = language_tables()[language];
    std::call_once(entry.once, [&] {
        entry.table = detail::TranslationTable::from_json(detail::embedded_translation(language));
        entry.builds.fetch_add(1, std::memory_order_relaxed);
    });
    return entry.table;
}

}  // namespace

int detail::translation_table_builds(Language language) {
    return language < language_count ? language_tables()[language].builds.load(std::memory_order_relaxed) : 0;
}

std::string_view translate(Language language, std::string_view text) {
    if (language >= language_count || language == english) {
        return text;
    }
    auto found = table_of(language).find(text);
    // Tests the pointer, not the length: a missing key gives a null view, while a key translated
    // to "" is found and stays empty.
    return found.data() ? found : text;
}

std::string_view tr(std::string_view text) {
    return translate(s_active.load(std::memory_order_relaxed), text);
}

std::string tr_with(std::string_view text, std::initializer_list<TrArg> args) {
    std::string result(tr(text));
    for (auto const& arg : args) {
        std::string pattern = "{" + std::string(arg.name) + "}";
        std::string replaced;
        std::size_t from = 0;
        // Matches are searched in result while the output grows in replaced, so an inserted value
        // is not scanned again in this step.
        for (auto at = result.find(pattern); at != std::string::npos;
             at = result.find(pattern, from)) {
            replaced.append(result, from, at - from);
            replaced += arg.value;
            from = at + pattern.size();
        }
        // A match moves from past at least the two braces, so 0 means there was none and result
        // stays as it is.
        if (from == 0) {
            continue;
        }
        replaced.append(result, from);
        result = std::move(replaced);
    }
    return result;
}

void set_language(Language language) {
    s_active.store(language < language_count ? language : english, std::memory_order_relaxed);
}

Language current_language() {
    return s_active.load(std::memory_order_relaxed);
}

}  // namespace varneth::i18n
