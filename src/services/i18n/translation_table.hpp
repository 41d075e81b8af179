// One language's translation table: English text to translated text, built from the
// language's JSON object. Kept apart from the process-wide tables so that the
// building rules can be tried on data of their own.
// Thread rule: built once, then read from any thread without a lock.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

namespace varneth::i18n::detail {

class TranslationTable {
public:
    TranslationTable() = default;
    TranslationTable(TranslationTable&&) = default;
    TranslationTable& operator=(TranslationTable&&) = default;
    TranslationTable(TranslationTable const&) = delete;
    TranslationTable& operator=(TranslationTable const&) = delete;

    // The table of a JSON object whose values are all strings. Anything else (text
    // that does not parse, another kind of value, a value that is no string) gives the
    // empty table, so that the language shows in English rather than half translated.
    static TranslationTable from_json(std::string_view json);

    // The translation, or nothing (an empty view with a null data pointer).
    std::string_view find(std::string_view english) const;

    std::size_t size() const { return m_map.size(); }

private:
    // The texts live in a deque, which never moves its elements, so the map's views
    // into them stay valid.
    std::deque<std::string> m_texts;
    std::unordered_map<std::string_view, std::string_view> m_map;
};

}  // namespace varneth::i18n::detail
