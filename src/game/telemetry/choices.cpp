/*
 * Turns the saved consent into what the user reads and changes. Words from the command line become
 * report kinds, set_kinds merges those into the current answer, and save_choices writes the result
 * and then lets the outbox drop what is no longer allowed. The status functions read the same
 * consent back as JSON or as lines of text. Nothing is cached here, so each call sees the file as
 * it is then. Several tables and loops rely on the numeric order of ReportKind, which must stay
 * Perf, Crash, Bug, Benchmark.
 */
#include "game/telemetry/choices.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "services/data_location/paths.hpp"
#include "game/telemetry/outbox.hpp"
#include "game/telemetry/upload.hpp"

namespace varneth::telemetry {

namespace fs = std::filesystem;

std::string_view const k_ping_text =
    "While you play, the game sends an anonymous \"I'm playing\" ping once a minute, so the launcher can show how "
    "many people play Varneth right now. It holds: a random number made when the game starts and forgotten when it "
    "closes, the Varneth version, your OS (Linux, macOS or Windows), and whether you have a world open to LAN or "
    "friends. It doesn't hold: your account, your install ID, world or server names, or anything you do in the game, "
    "and the server doesn't keep your IP address. It is on unless you turn it off.";

std::array<KindText, 4> const& kinds() {
    // Indexed by the ReportKind value, so an entry moved here without moving the enumerator puts
    // the wrong title in the status lines and in require_kind_on's message.
    static std::array<KindText, 4> const s_kinds = {{
        {"Performance statistics", "How smoothly Varneth runs on your computer, so slowdowns can be found and fixed.",
         "After each session: frame-time percentiles and a 14-bucket histogram, tick times, peak memory and startup "
         "times, with your machine (OS, CPU and its cores and clocks, memory size, GPU, its memory and driver, drive "
         "type, screen size and refresh rate, laptop or desktop, on battery or not) and the settings that change "
         "performance."},
        {"Crash reports", "A short report when the game crashes, so the crash can be fixed.",
         "When the game crashes: the error, where in Varneth's code it happened, your graphics adapter and settings. "
         "No log, no world or server, no user name in paths."},
        {"Bug reports", "Only the bug reports you write and send yourself.",
         "Only the reports you write and send yourself, with the game's log if you add it after reading it."},
        {"Benchmark uploads", "Your benchmark results, for the community results page.",
         "The results of benchmarks you run, for the community results on varneth.dev."},
    }};
    return s_kinds;
}

Result<std::vector<ReportKind>> parse_kind_words(std::span<std::string const> words) {
    std::vector<ReportKind> out;
    // Keeps the order of first mention and drops repeats: "bugs all" gives Bug, Perf, Crash,
    // Benchmark.
    auto add = [&](ReportKind kind) {
        if (std::find(out.begin(), out.end(), kind) == out.end()) out.push_back(kind);
    };
    // A word's position is its kind's value: "bugs" is at index 2, which casts to ReportKind::Bug.
    static constexpr std::array<std::string_view, 4> k_plurals = {"performance", "crashes", "bugs", "benchmarks"};
    for (auto const& word : words) {
        if (word == "all") {
            for (int k = 0; k < 4; ++k) add(static_cast<ReportKind>(k));
            continue;
        }
        auto plural = std::find(k_plurals.begin(), k_plurals.end(), word);
        if (plural != k_plurals.end()) {
            add(static_cast<ReportKind>(plural - k_plurals.begin()));
        } else if (auto kind = kind_from_name(word)) {
            add(*kind);
        } else {
            // One unknown word fails the whole call, so a caller never gets half of a list. An
            // empty list is no error and gives no kinds.
            return fail("{}: one of performance, crashes, bugs, benchmarks, all", word);
        }
    }
    return out;
}

Consent load_telemetry_consent() { return read_consent(data_location::varneth_home()); }

Result<Consent> save_choices(fs::path const& data_folder, Choices choices) {
    // Starts from the stored consent rather than a new one so that an install ID already held is
    // kept.
    auto consent = read_consent(data_folder);
    TRY(set_choices(consent, choices));
    // The answer has to be on disk before waiting_items runs, since that call is given only the
    // folder and not the new choices. Its result is dropped: once the answer is saved, this
    // function succeeds.
    TRY(save_consent(consent, data_folder));
    (void)waiting_items(data_folder);
    return consent;
}

Result<Consent> set_kinds(fs::path const& data_folder, std::span<ReportKind const> listed, bool on) {
    auto consent = read_consent(data_folder);
    // Flags from an answer to an older question are not carried over. Saving stamps the current
    // version, so with version 1 and crashes on, turning bugs on would otherwise open the crash
    // gate too. Here only bugs ends up on.
    Choices choices = consent.is_answered() ? consent.choices : Choices{};
    // Kinds not listed keep their flag, and a kind listed twice is simply set twice.
    for (auto kind : listed) {
        switch (kind) {
            case ReportKind::Perf: choices.performance = on; break;
            case ReportKind::Crash: choices.crashes = on; break;
            case ReportKind::Bug: choices.bugs = on; break;
            case ReportKind::Benchmark: choices.benchmarks = on; break;
        }
    }
    return save_choices(data_folder, choices);
}

Result<void> require_kind_on(fs::path const& data_folder, ReportKind kind) {
    if (read_consent(data_folder).gate_open(kind)) return {};
    return fail("{} are off: turn them on in Settings → Data collection first.",
                kinds()[static_cast<std::size_t>(kind)].title);
}

nlohmann::ordered_json telemetry_status_json(fs::path const& data_folder) {
    auto consent = read_consent(data_folder);
    auto endpoint = telemetry_endpoint();
    nlohmann::ordered_json json;
    json["asked"] = consent.is_answered();
    json["consent_version"] = consent.version;
    json["answered"] = consent.answered;
    // These are the stored flags, not the gates: after a version 1 answer a flag can be true here
    // while "asked" is false.
    json["choices"] = choices_json(consent.choices);
    json["install_id"] = consent.install_id;
    json["waiting"] = read_outbox(data_folder).size();
    json["server"] = endpoint ? nlohmann::ordered_json(*endpoint) : nlohmann::ordered_json(nullptr);
    json["ping"] = k_ping_text;
    return json;
}

std::vector<std::string> telemetry_status_lines(fs::path const& data_folder) {
    auto consent = read_consent(data_folder);
    std::vector<std::string> lines;
    if (!consent.is_answered()) lines.emplace_back("Not answered yet: nothing is collected.");
    for (int k = 0; k < 4; ++k) {
        auto kind = static_cast<ReportKind>(k);
        // Asks the gate and not the flag, so before a current answer every kind shows as off,
        // whatever the file holds.
        lines.push_back(fmt::format("{}: {}", kinds()[static_cast<std::size_t>(k)].title,
                                    consent.gate_open(kind) ? "on" : "off"));
    }
    lines.push_back(fmt::format("Waiting to be sent: {}", read_outbox(data_folder).size()));
    if (auto endpoint = telemetry_endpoint()) {
        lines.push_back(fmt::format("Server: {}", *endpoint));
    } else {
        lines.emplace_back("Server: turned off (VARNETH_TELEMETRY_URL=off), nothing is sent");
    }
    return lines;
}

}  // namespace varneth::telemetry
