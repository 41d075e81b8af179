// The user's answer to the data-collection question and the anonymous install ID, in
// `consent.json` of the telemetry folder of a Varneth data folder. Collection is
// opt-in per kind: a kind's gate opens only for an answer to the current question
// (version 2), with an install ID, and with that kind's flag on.
// Guarantees: reading never fails (any problem reads as never answered); the file is
// replaced whole through a temporary sibling whose name never ends in ".json".
// Thread rule: any thread; nothing is kept between calls.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace varneth::telemetry {

inline constexpr std::uint32_t k_consent_version = 2;

enum class ReportKind : std::uint8_t { Perf, Crash, Bug, Benchmark };

struct Choices {
    bool performance = false;
    bool crashes = false;
    bool bugs = false;
    bool benchmarks = false;
    bool operator==(Choices const&) const = default;
};

// The four flags as a JSON object, in their order.
nlohmann::ordered_json choices_json(Choices const& choices);

// The user's choice for one kind.
bool choice_of(Choices const& choices, ReportKind kind);

struct Consent {
    std::uint32_t version = 0;
    std::uint64_t answered = 0;
    Choices choices;
    std::string install_id;
    bool operator==(Consent const&) const = default;

    bool is_answered() const { return version >= k_consent_version; }
    bool gate_open(ReportKind kind) const;
};

std::filesystem::path consent_path(std::filesystem::path const& data_folder);
Consent read_consent(std::filesystem::path const& data_folder);
Result<void> save_consent(Consent const& consent, std::filesystem::path const& data_folder);
// Records an answer in memory: version 2, now, the flags, and an install ID when a
// flag is on and none is held yet (all off keeps the one held). Fails only when no
// install ID can be made.
Result<void> set_choices(Consent& consent, Choices choices);
// After the user's data were deleted: a new install ID when a flag is on, else none.
Result<void> renew_install_id(Consent& consent);
bool is_install_id(std::string_view text);
// 2n lower-case hex digits from the system's random source. The install ID is what a
// deletion request proves, so without a random source nothing is made: no clock
// stands in.
Result<std::string> random_hex(std::size_t bytes);

// Seconds since 1970 (0 before it), and whole days since 1970.
std::uint64_t seconds_now();
inline std::uint32_t day_of(std::uint64_t seconds) { return static_cast<std::uint32_t>(seconds / 86400); }
inline std::uint32_t day_number() { return day_of(seconds_now()); }

// The whole-file write of every telemetry file: folders made, a "tmp-" sibling written
// and renamed over the target.
Result<void> replace_file(std::filesystem::path const& path, std::string_view bytes);

}  // namespace varneth::telemetry
