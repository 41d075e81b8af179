// What the user is told about the four kinds of data collection, the words that name
// them on the command line, saving the user's choices (which also drops waiting
// reports of kinds now off) and the status the `data` command and the settings page
// show.
// Thread rule: any thread; each call reads `consent.json` afresh.
#pragma once

#include <array>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "game/telemetry/consent.hpp"

namespace varneth::telemetry {

struct KindText {
    std::string_view title;
    std::string_view summary;
    std::string_view details;
};

// In kind order: performance, crashes, bugs, benchmarks.
std::array<KindText, 4> const& kinds();

// The explanation of the game's "I'm playing" ping.
extern std::string_view const k_ping_text;

// "all", the plural words and the kind names; "{word}: one of performance, crashes,
// bugs, benchmarks, all" for any other word.
Result<std::vector<ReportKind>> parse_kind_words(std::span<std::string const> words);

// The consent saved in Varneth's data folder; the unanswered default when there is none.
Consent load_telemetry_consent();

// The choices saved as the user's answer; waiting reports of kinds now off are deleted.
Result<Consent> save_choices(std::filesystem::path const& data_folder, Choices choices);
// The listed kinds turned on or off, starting from the saved answer.
Result<Consent> set_kinds(std::filesystem::path const& data_folder, std::span<ReportKind const> kinds, bool on);

// "{title} are off: turn them on in Settings → Data collection first." when closed.
Result<void> require_kind_on(std::filesystem::path const& data_folder, ReportKind kind);

nlohmann::ordered_json telemetry_status_json(std::filesystem::path const& data_folder);
// The status as the lines the terminal prints.
std::vector<std::string> telemetry_status_lines(std::filesystem::path const& data_folder);

}  // namespace varneth::telemetry
