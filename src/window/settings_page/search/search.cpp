/*
 * Keeps the settings page's sections and their searchable names in constant tables and answers a
 * typed query against them. `search_words` cuts the query into lower-cased words,
 * `settings_search` tests the titles and labels with `settings_text_matches`, and
 * `matching_sections` reduces the hits to section indices. The tables are tied together by
 * position alone: a section's index is its row in `k_sections` and in `k_search_labels`, and it is
 * what a hit carries. Nothing is cached, so a search after a language change already uses the new
 * translations.
 */
#include "window/settings_page/search/search.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>

#include "base/text.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::settings_page {

namespace {

using namespace std::string_view_literals;

// Each label array takes its length from its entries, so a name can be added or dropped without
// touching a count. The order inside an array is the order of the section's hits.
constexpr std::array k_general{i18n::tr_key("Language"sv), i18n::tr_key("While playing"sv),
                               i18n::tr_key("Show the Varneth logo at startup"sv)};
constexpr std::array k_appearance{i18n::tr_key("Theme"sv), i18n::tr_key("Accent"sv), i18n::tr_key("Glass"sv),
                                  i18n::tr_key("Blur"sv), i18n::tr_key("Performance mode"sv),
                                  i18n::tr_key("Motion"sv), i18n::tr_key("Glow"sv), i18n::tr_key("Gradients"sv),
                                  i18n::tr_key("Shine on hover"sv), i18n::tr_key("Effects"sv),
                                  i18n::tr_key("Home background"sv), i18n::tr_key("Reset the launcher's look"sv),
                                  i18n::tr_key("Dark"sv), i18n::tr_key("Light"sv)};
constexpr std::array k_accounts{i18n::tr_key("Microsoft account"sv), i18n::tr_key("Sign in with Microsoft"sv),
                                i18n::tr_key("Sign out"sv), i18n::tr_key("Play as"sv), i18n::tr_key("Skin"sv)};
constexpr std::array k_updates{i18n::tr_key("Install new versions automatically"sv),
                               i18n::tr_key("Delete old versions automatically"sv), i18n::tr_key("Check now"sv),
                               i18n::tr_key("Nightly"sv)};
constexpr std::array k_game{i18n::tr_key("Game architecture"sv), i18n::tr_key("Arguments"sv),
                            i18n::tr_key("Update mods automatically"sv), i18n::tr_key("Memory"sv)};
constexpr std::array k_network{i18n::tr_key("Proxy"sv)};
constexpr std::array k_storage{i18n::tr_key("Storage"sv), i18n::tr_key("Disk space"sv), i18n::tr_key("Cache"sv)};
constexpr std::array k_privacy{i18n::tr_key("Data collection"sv), i18n::tr_key("Telemetry"sv),
                               i18n::tr_key("Crash reports"sv)};
constexpr std::array k_ai{i18n::tr_key("No AI"sv), i18n::tr_key("Agents"sv), i18n::tr_key("MCP"sv)};
constexpr std::array k_about{i18n::tr_key("Credits"sv), i18n::tr_key("GitHub"sv), i18n::tr_key("Version"sv),
                             i18n::tr_key("Data folder"sv), i18n::tr_key("Logs"sv),
                             i18n::tr_key("Applications menu"sv)};

// Moving a row here means moving the matching row of `k_search_labels` too, or hits would name the
// wrong section. A forgotten row still compiles: the array has a fixed size and fills the rest
// with empty views.
constexpr std::array<SettingsSection, k_section_count> k_sections{{
    {i18n::tr_key("General"), "sliders-horizontal"},
    {i18n::tr_key("Appearance"), "color-picker"},
    {i18n::tr_key("Accounts"), "user"},
    {i18n::tr_key("Updates"), "refresh"},
    {i18n::tr_key("Game"), "game-controller-01"},
    {i18n::tr_key("Network"), "globe-02"},
    {i18n::tr_key("Storage"), "package-01"},
    {i18n::tr_key("Data & privacy"), "view"},
    {i18n::tr_key("AI"), "ai-chat-02"},
    {i18n::tr_key("About"), "information-circle"},
}};

// The search's setting names, one row per section in the order of `k_sections`.
constexpr std::array<std::span<std::string_view const>, k_section_count> k_search_labels{
    k_general, k_appearance, k_accounts, k_updates, k_game, k_network, k_storage, k_privacy, k_ai, k_about};

// Goes through ICU's UTF-16 string because a byte-wise lower-casing would miss letters beyond
// ASCII, such as "Ü". The root locale keeps the result independent of the system language; under
// Turkish rules "I" would become a dotless "ı" and English names would stop matching.
std::string lower_case(std::string_view text) {
    std::string out;
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    unicode.toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

}  // namespace

std::span<SettingsSection const> settings_sections() { return k_sections; }

std::span<std::string_view const> settings_search_labels(std::uint8_t section) {
    return section < k_section_count ? k_search_labels[section] : std::span<std::string_view const>{};
}

std::vector<std::string> search_words(std::string_view query) {
    std::vector<std::string> words;
    for (auto word : base::split_white_space(query)) {
        // An empty word occurs in every text, so it is dropped instead of counting as matched.
        if (!word.empty()) words.push_back(lower_case(word));
    }
    return words;
}

bool settings_text_matches(std::vector<std::string> const& words, std::string_view english) {
    // English and translation are searched as one text, so one query may mix both languages. The
    // space between them keeps a word from matching across the seam, since the words from
    // `search_words` hold no white space. Words match as parts and in any order: "mem" finds
    // "Memory".
    auto text = lower_case(std::string(english) + " " + std::string(i18n::tr(english)));
    return std::all_of(words.begin(), words.end(), [&](std::string const& word) { return text.find(word) != std::string::npos; });
}

std::vector<SearchHit> settings_search(std::string_view query) {
    auto words = search_words(query);
    std::vector<SearchHit> hits;
    // `all_of` over no words is true, so without this return a blank query would hit every title
    // and label.
    if (words.empty()) return hits;
    for (std::uint8_t i = 0; i < k_section_count; ++i) {
        auto const& section = k_sections[i];
        // The title is tested apart from the labels, so one section can give several hits. In
        // English "storage" gives {6, none} for the title and {6, "Storage"} for the label, which
        // `matching_sections` folds into the single section 6.
        if (settings_text_matches(words, section.title)) hits.push_back({i, std::nullopt});
        for (auto label : settings_search_labels(i)) {
            if (settings_text_matches(words, label)) hits.push_back({i, label});
        }
    }
    return hits;
}

std::vector<std::uint8_t> matching_sections(std::vector<SearchHit> const& hits) {
    std::vector<std::uint8_t> sections;
    for (auto const& hit : hits) {
        // A linear look-up is enough: hits from `settings_search` name at most ten different
        // sections.
        if (std::find(sections.begin(), sections.end(), hit.section) == sections.end()) sections.push_back(hit.section);
    }
    return sections;
}

}  // namespace varneth::settings_page
