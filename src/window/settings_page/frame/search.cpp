/*
 * Finds settings by typed text. A fixed table pairs each section's title and icon with the English
 * labels found under it, and a query is split into lower-case words that are tested against those
 * texts and their translations. The resulting hits carry a section's index in the table, which a
 * second pass reduces to the list of sections that matched.
 */
#include "window/settings_page/frame/search.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>

#include "base/text.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::settings_page {

namespace {

using namespace std::string_view_literals;

constexpr std::array k_general{"Language"sv, "While playing"sv, "Show the Varneth logo at startup"sv};
constexpr std::array k_appearance{"Theme"sv, "Accent"sv, "Glass"sv, "Blur"sv, "Performance mode"sv, "Motion"sv, "Glow"sv,
                                  "Gradients"sv, "Shine on hover"sv, "Effects"sv, "Home background"sv,
                                  "Reset the launcher's look"sv, "Dark"sv, "Light"sv};
constexpr std::array k_accounts{"Microsoft account"sv, "Sign in with Microsoft"sv, "Sign out"sv, "Play as"sv, "Skin"sv};
constexpr std::array k_updates{"Install new versions automatically"sv, "Delete old versions automatically"sv, "Check now"sv,
                               "Nightly"sv};
constexpr std::array k_game{"Game architecture"sv, "Arguments"sv, "Update mods automatically"sv, "Memory"sv};
constexpr std::array k_network{"Proxy"sv};
constexpr std::array k_storage{"Storage"sv, "Disk space"sv, "Cache"sv};
constexpr std::array k_privacy{"Data collection"sv, "Telemetry"sv, "Crash reports"sv};
constexpr std::array k_ai{"No AI"sv, "Agents"sv, "MCP"sv};
constexpr std::array k_about{"Credits"sv, "GitHub"sv, "Version"sv, "Data folder"sv, "Logs"sv, "Applications menu"sv};

// Row order matters: a hit's section number is an index into this table, so moving a row renumbers
// the sections. Titles and labels are also the English keys passed to i18n::tr when matching.
constexpr std::array<SettingsSection, k_section_count> k_sections{{
    {"General", "sliders-horizontal", k_general},
    {"Appearance", "color-picker", k_appearance},
    {"Accounts", "user", k_accounts},
    {"Updates", "refresh", k_updates},
    {"Game", "game-controller-01", k_game},
    {"Network", "globe-02", k_network},
    {"Storage", "package-01", k_storage},
    {"Data & privacy", "view", k_privacy},
    {"AI", "ai-chat-02", k_ai},
    {"About", "information-circle", k_about},
}};

// The root locale keeps the folding the same whatever language the system uses; under Turkish
// rules "I" would become a dotless i and miss "i".
std::string lower_case(std::string_view text) {
    std::string out;
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    unicode.toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

}  // namespace

std::span<SettingsSection const> settings_sections() { return k_sections; }

std::vector<std::string> search_words(std::string_view query) {
    std::vector<std::string> words;
    for (auto word : base::split_white_space(query)) {
        if (!word.empty()) words.push_back(lower_case(word));
    }
    return words;
}

// Each word may sit anywhere, in any order and in either language, so "mode perf" matches
// "Performance mode". The joining space stops a word from matching across the end of the English
// and the start of the translation. An empty word list matches everything, which is why
// settings_search returns early on it.
bool settings_text_matches(std::vector<std::string> const& words, std::string_view english) {
    auto text = lower_case(std::string(english) + " " + std::string(i18n::tr(english)));
    return std::all_of(words.begin(), words.end(), [&](std::string const& word) { return text.find(word) != std::string::npos; });
}

std::vector<SearchHit> settings_search(std::string_view query) {
    auto words = search_words(query);
    std::vector<SearchHit> hits;
    if (words.empty()) return hits;
    for (std::uint8_t i = 0; i < k_section_count; ++i) {
        auto const& section = k_sections[i];
        // A hit without a label stands for the section's own title: "update" gives {3, nullopt}
        // for "Updates", then {4, "Update mods automatically"}.
        if (settings_text_matches(words, section.title)) hits.push_back({i, std::nullopt});
        for (auto label : section.labels) {
            if (settings_text_matches(words, label)) hits.push_back({i, label});
        }
    }
    return hits;
}

// Keeps the order of first appearance, so several hits in one section yield its index once.
std::vector<std::uint8_t> matching_sections(std::vector<SearchHit> const& hits) {
    std::vector<std::uint8_t> sections;
    for (auto const& hit : hits) {
        if (std::find(sections.begin(), sections.end(), hit.section) == sections.end()) sections.push_back(hit.section);
    }
    return sections;
}

}  // namespace varneth::settings_page
