/*
 * Keeps the user's answer in one JSON file and decides from it whether a kind may be collected.
 * Callers read a Consent, change it in memory with set_choices or renew_install_id, and must then
 * call save_consent for the change to last. No lock spans those steps, so of two overlapping
 * changes the later save wins. Whatever can't be read or parsed becomes the default Consent, whose
 * gates are all closed.
 */
#include "game/telemetry/consent.hpp"

#include <chrono>
#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "base/json_record.hpp"
#include "base/random.hpp"

namespace varneth::telemetry {

namespace fs = std::filesystem;

namespace {

Result<Consent> parse_consent(std::string_view text) {
    // A repeated key is refused rather than resolved, so a file that says both yes and no to a
    // kind counts as no answer.
    auto json = TRY(base::parse_json(text, {.duplicate_keys = base::DuplicateKeys::Refuse}));
    auto record = TRY(base::RecordReader::open(json, {"version", "answered", "choices", "install_id"}));
    Consent consent;
    // Missing fields fall back to the closed side: no version reads as 0, which is unanswered, and
    // a missing flag reads as off.
    consent.version = TRY(record.optional<std::uint32_t>("version")).value_or(0);
    consent.answered = TRY(record.optional<std::uint64_t>("answered")).value_or(0);
    consent.install_id = TRY(record.optional<std::string>("install_id")).value_or("");
    if (auto const* choices = record.raw("choices")) {
        auto flags = TRY(base::RecordReader::open(*choices, {"performance", "crashes", "bugs", "benchmarks"}));
        consent.choices.performance = TRY(flags.optional<bool>("performance")).value_or(false);
        consent.choices.crashes = TRY(flags.optional<bool>("crashes")).value_or(false);
        consent.choices.bugs = TRY(flags.optional<bool>("bugs")).value_or(false);
        consent.choices.benchmarks = TRY(flags.optional<bool>("benchmarks")).value_or(false);
    }
    return consent;
}

}  // namespace

std::uint64_t seconds_now() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    // A clock set before 1970 gives a negative count, which the cast alone would turn into a huge
    // number.
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

Result<void> replace_file(fs::path const& path, std::string_view bytes) {
    TRY(base::create_folders(path.parent_path()));
    // Four bytes give eight hex digits, so writers of the same target get different temporary
    // names, such as "consent.tmp-" and the digits for consent.json.
    auto random = TRY(random_hex(4));
    return base::write_file_atomic(path, bytes, {.temp_name = path.stem().string() + ".tmp-" + random, .mode = 0600});
}

nlohmann::ordered_json choices_json(Choices const& choices) {
    return {{"performance", choices.performance},
            {"crashes", choices.crashes},
            {"bugs", choices.bugs},
            {"benchmarks", choices.benchmarks}};
}

bool choice_of(Choices const& choices, ReportKind kind) {
    switch (kind) {
        case ReportKind::Perf: return choices.performance;
        case ReportKind::Crash: return choices.crashes;
        case ReportKind::Bug: return choices.bugs;
        case ReportKind::Benchmark: return choices.benchmarks;
    }
    return false;
}

bool Consent::gate_open(ReportKind kind) const {
    return is_answered() && !install_id.empty() && choice_of(choices, kind);
}

fs::path consent_path(fs::path const& data_folder) { return data_folder / "telemetry" / "consent.json"; }

Consent read_consent(fs::path const& data_folder) {
    auto text = base::read_whole_file(consent_path(data_folder), 1 << 20);
    if (!text) return {};
    auto consent = parse_consent(*text);
    return consent ? *consent : Consent{};
}

Result<void> save_consent(Consent const& consent, fs::path const& data_folder) {
    nlohmann::ordered_json json;
    json["version"] = consent.version;
    json["answered"] = consent.answered;
    json["choices"] = choices_json(consent.choices);
    // Left out when empty; parse_consent reads the missing key back as an empty string.
    if (!consent.install_id.empty()) json["install_id"] = consent.install_id;
    return replace_file(consent_path(data_folder), base::to_pretty_json(json));
}

namespace {

bool any_on(Choices const& choices) {
    return choices.performance || choices.crashes || choices.bugs || choices.benchmarks;
}

}  // namespace

Result<void> set_choices(Consent& consent, Choices choices) {
    // Comes before the other assignments so that a failure to make an ID returns with the consent
    // unchanged.
    if (any_on(choices) && consent.install_id.empty()) consent.install_id = TRY(random_hex(16));
    consent.version = k_consent_version;
    consent.answered = seconds_now();
    consent.choices = choices;
    return {};
}

Result<void> renew_install_id(Consent& consent) {
    consent.install_id = any_on(consent.choices) ? TRY(random_hex(16)) : std::string();
    return {};
}

bool is_install_id(std::string_view text) {
    // 16 random bytes written as two digits each. Upper-case digits are refused, as random_hex
    // never writes them.
    if (text.size() != 32) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

Result<std::string> random_hex(std::size_t count) {
    auto bytes = TRY(base::random_bytes(count));
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : bytes) {
        // High half first, so the byte 0x3f becomes "3f".
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 15]);
    }
    return text;
}

}  // namespace varneth::telemetry
