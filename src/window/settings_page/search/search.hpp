// The settings page's ten sections and its search: the fixed table of sections (title
// and icon), the names of the settings each section holds, and the search that turns a
// query into hits. A term matches when every word of the query occurs in its English
// text or in its translation, letter case ignored (Unicode lower-casing, accents kept).
// Thread rule: constant tables and pure functions; `tr` reads the active language.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace varneth::settings_page {

struct SettingsSection {
    std::string_view title;
    std::string_view icon;
};

inline constexpr std::uint8_t k_section_count = 10;
// "General", "Appearance", "Accounts", "Updates", "Game", "Network", "Storage",
// "Data & privacy", "AI", "About", in page order.
std::span<SettingsSection const> settings_sections();
// The names of a section's settings that the search knows, in their fixed order
// (English texts, also translation keys); none past the last section.
std::span<std::string_view const> settings_search_labels(std::uint8_t section);

// A section index, and the matched setting name (none when the title matched).
struct SearchHit {
    std::uint8_t section = 0;
    std::optional<std::string_view> label;
    bool operator==(SearchHit const&) const = default;
};

// The query's words, lower-cased; none for a blank query.
std::vector<std::string> search_words(std::string_view query);
bool settings_text_matches(std::vector<std::string> const& words, std::string_view english);
std::vector<SearchHit> settings_search(std::string_view query);
// The hits' sections without repeats, in hit order.
std::vector<std::uint8_t> matching_sections(std::vector<SearchHit> const& hits);

}  // namespace varneth::settings_page
