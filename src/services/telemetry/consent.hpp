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
// flag is on and none is held yet (all off keeps the one held).
void set_choices(Consent& consent, Choices choices);
bool is_install_id(std::string_view text);
std::string random_hex(std::size_t bytes);
// `data_folder`'s telemetry answer read, changed and saved in one step.
Result<Consent> store_choices(std::filesystem::path const& data_folder, Choices choices);

}  // namespace varneth::telemetry
