/*
 * Turns the user's text, the game's log, benchmark files and machine facts into reports that are
 * recorded, sent, previewed or written to a file. report_scrubber gathers the names to hide, and
 * clean_log_text takes a log through chat removal, address hiding and that scrubber.
 * bug_report_item and benchmark_item build checked items; record_and_send hands one to the outbox
 * and then uploads whatever waits there. preview_reports and delete_my_data work on the same
 * outbox and consent record as the upload. No state is kept here between calls; it lives in the
 * files on disk.
 */
#include "game/telemetry/reports.hpp"

#include <fmt/core.h>

#include <ctime>
#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "base/json_record.hpp"
#include "base/numbered_file.hpp"
#include "base/text.hpp"
#include "game/game_log/game_logs.hpp"
#include "game/versions/version_tags.hpp"
#include "services/account/accounts.hpp"
#include "services/i18n/i18n.hpp"
#include "game/self_update/update_check.hpp"
#include "game/telemetry/choices.hpp"
#include "game/telemetry/outbox.hpp"
#include "system/probe.hpp"

namespace varneth::telemetry {

namespace fs = std::filesystem;

namespace {

using Json = nlohmann::ordered_json;

// Counts bytes of the cleaned text, because scrubbing changes the length.
constexpr std::size_t k_excerpt_bytes = 65'536;

// The fixed words around an address in one kind of log message; only what lies between them is
// replaced.
struct AddressMarker {
    std::string_view start;
    std::string_view end;  // empty: the address runs to the end of the line
};

// In "Connecting to host, 25565" only "host" is replaced and the port stays. The words match with
// their exact case and anywhere in a line, so a time stamp in front does not matter.
constexpr AddressMarker k_address_markers[] = {
    {"Connecting to ", ", "},
    {"Joining ", " as a "},
    {"reconnecting to ", " in "},
    {"Unknown host ", ": "},
    {"Invalid server address: ", ""},
};

// The lines without the chat, joined with "\n"; a final line break ends the last line
// rather than starting an empty one.
std::string drop_chat_lines(std::string_view text) {
    std::string out;
    // Tells whether a line was kept, which an empty out cannot: an empty first line still needs
    // its line break. "a\n[CHAT] b\nc\n" comes out as "a\nc".
    bool first = true;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        auto line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Windows line ends lose their carriage return here, since the lines are joined again with
        // "\n" alone.
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.find("[CHAT]") == std::string_view::npos) {
            if (!first) out.push_back('\n');
            out.append(line);
            first = false;
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

// Makes one pass over the text for each marker and replaces in place, so a later marker sees the
// placeholders left by earlier ones.
std::string hide_server_addresses(std::string text) {
    for (auto const& marker : k_address_markers) {
        std::size_t from = 0;
        while (true) {
            auto found = text.find(marker.start, from);
            if (found == std::string::npos) break;
            auto address = found + marker.start.size();
            auto line_end = text.find('\n', address);
            if (line_end == std::string::npos) line_end = text.size();
            auto end = line_end;
            if (!marker.end.empty()) {
                auto end_marker = text.find(marker.end, address);
                // The end marker counts only when it lies wholly within the line. If it is missing
                // or stands on a later line, the rest of the line is replaced, which hides too
                // much rather than too little.
                if (end_marker != std::string::npos && end_marker + marker.end.size() <= line_end) end = end_marker;
            }
            text.replace(address, end - address, "<server>");
            // 8 is the length of the placeholder. The search goes on behind it, so a marker found
            // once is not found again; a different placeholder needs a different number here.
            from = address + 8;
        }
    }
    return text;
}

std::string machine_line(system::MachineFacts const& facts) {
    return fmt::format("{} {} on {}, {} ({} cores, {} threads, {} GB)\n", facts.os, facts.os_version, facts.arch,
                       facts.cpu, facts.cores, facts.threads, facts.ram_gb);
}

Item launcher_item(ReportKind kind, Json const& data) {
    // The records are built here from known fields, so reading them cannot fail.
    return make_item(day_number(), Source::Launcher, std::string(self_update::launcher_version()), kind, data).value();
}

// The fixed examples shown when nothing waits: this machine's facts with example
// graphics, since the launcher does not know the adapter and screen the game uses.
std::vector<Item> example_items(fs::path const& data_folder) {
    // The launcher's own facts stay in the other fields; those that depend on the game's adapter
    // and screen are overwritten with sample values.
    auto system = launcher_system(data_folder);
    system.gpu = "example: the GPU the game draws with";
    system.gpu_vendor = "nvidia";
    system.gpu_kind = "discrete";
    system.vram_mb = 8192;
    system.driver = "example: 570.86";
    system.backend = "Vulkan";
    system.display = Display{1920, 1080, 60, 1.0f};
    auto system_value = system_json(system);
    std::vector<Item> items;
    // Summarizing an empty histogram gives the example the fields of a frame summary without
    // invented frame times.
    Json perf{{"system", system_value}, {"seconds", 1800}, {"frames", summarize_histogram(FrameHistogram{})}};
    items.push_back(make_item(day_number(), Source::Game, "v2026.10.15", ReportKind::Perf, perf).value());
    Json crash{{"system", system_value},
               {"error", "panicked at crates/varneth-client/src/game:120:9: \u2026"},
               {"stack", "varneth_client::game::Game::tick (crates/varneth-client/src/game:120:9)"},
               {"thread", "Render thread"},
               {"details", Json::array({Json::array({"Graphics", "Apple M4 Pro (Metal)"})})}};
    items.push_back(make_item(day_number(), Source::Game, "v2026.10.15", ReportKind::Crash, crash).value());
    items.push_back(launcher_item(ReportKind::Bug, Json{{"system", system_value}, {"text", "What you write."}}));
    return items;
}

// The local time of now as "%Y-%m-%d_%H.%M.%S".
std::string local_stamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // The stamp is 19 characters and a terminating null, so it fits. It has dots instead of colons
    // in the time, as it becomes part of a file name.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d_%H.%M.%S", &local);
    return text;
}

}  // namespace

system::Scrubber report_scrubber(fs::path const& data_folder) {
    auto scrubber = system::default_scrubber();
    for (auto const& account : account::load_accounts().accounts) {
        scrubber.add_private_name(account.uuid);
        scrubber.add_private_name(account.name);
    }
    std::error_code error;
    // A missing saves folder sets error, and the loop then adds nothing. An error on the way ends
    // the loop and keeps the names added so far.
    fs::directory_iterator it(data_folder / "saves", error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        // Converted because a file name need not be valid UTF-8. Every entry is added, files as
        // well as folders.
        scrubber.add_private_name(base::utf8_lossy(it->path().filename().string()));
    }
    return scrubber;
}

// The innermost call runs first. The scrubber comes last because its replacements could alter the
// words that the address markers look for.
std::string clean_log_text(std::string_view log, system::Scrubber const& scrubber) {
    return system::scrub(scrubber, hide_server_addresses(drop_chat_lines(log)));
}

// No value means the log could not be collected; an empty string means that its last line alone is
// over the limit. That line is dropped whole, since a cut could split a character or a
// placeholder.
std::optional<std::string> game_log_excerpt(fs::path const& data_folder) {
    auto log = game_log::collect_crash_logs(300, false);
    if (!log) return std::nullopt;
    auto text = clean_log_text(log->text, report_scrubber(data_folder));
    // Lines go from the front, so the newest stay. From 70,000 bytes with a first line of 5,000,
    // its break included, 65,000 remain and the loop ends.
    while (text.size() > k_excerpt_bytes) {
        auto line_end = text.find('\n');
        if (line_end == std::string::npos) return std::string();
        text.erase(0, line_end + 1);
    }
    return text;
}

// A failed check and a release list without a launcher both give no value, which update_first_note
// takes as a reason to stay silent.
std::optional<std::string> latest_launcher_version() {
    auto check = self_update::launcher_release_assets();
    if (!check || !check->launcher) return std::nullopt;
    return versions::launcher_tag_version(check->launcher->tag);
}

std::optional<std::string> update_first_note(std::string_view current, std::optional<std::string> const& newest) {
    if (!newest) return std::nullopt;
    // The comparison takes whole tags, so both bare versions get the same prefix. Equal versions
    // compare as 0 and give no note, and neither does a current version that is ahead of the
    // newest release.
    if (versions::compare_version_tags("launcher@" + *newest, fmt::format("launcher@{}", current)) <= 0) {
        return std::nullopt;
    }
    return i18n::tr_with("You're on launcher {version}; {latest} may already fix this. Update first?",
                         {{"version", std::string(current)}, {"latest", *newest}});
}

// The check runs here as well as in record_report, so a blank text is refused before the caller
// shows or records the item. Trimming comes first, so the text is stored without the white space
// around it.
Result<Item> bug_report_item(fs::path const& data_folder, std::string_view text, bool with_log) {
    auto scrubber = report_scrubber(data_folder);
    Json data;
    data["system"] = system_json(launcher_system(data_folder));
    data["text"] = system::scrub(scrubber, base::trim_white_space(text));
    if (with_log) {
        // A log that cannot be collected is left out and the report still goes ahead.
        if (auto log = game_log_excerpt(data_folder)) data["log"] = *log;
    }
    auto item = launcher_item(ReportKind::Bug, data);
    if (auto refusal = check_item(item)) return fail("{}", *refusal);
    return item;
}

// Scrubs the raw file text before parsing it, so names are replaced in keys as well as in values.
// What is parsed, checked and returned is the scrubbed text, and the file itself is not changed.
Result<Item> benchmark_item(fs::path const& data_folder, fs::path const& file) {
    auto text = base::read_whole_file(file);
    if (!text) return fail("{}", text.error());
    auto scrubbed = system::scrub(report_scrubber(data_folder), base::utf8_lossy(*text));
    auto value = base::parse_json(scrubbed);
    if (!value) return fail("{}: not a JSON report ({})", file.string(), value.error());
    auto item = launcher_item(ReportKind::Benchmark, *value);
    if (auto refusal = check_item(item)) return fail("{}", *refusal);
    return item;
}

// Without an endpoint the upload is not tried, and the outbox stays as it is.
SendOutcome send_waiting(fs::path const& data_folder) {
    auto endpoint = telemetry_endpoint();
    if (!endpoint) return Nothing{};
    return upload_waiting(data_folder, *endpoint);
}

Result<std::string> record_and_send(fs::path const& data_folder, Item const& item) {
    // record_report answers false both for a closed gate and for a reached limit. Asking about the
    // kind first lets the message below speak of the limit alone.
    TRY(require_kind_on(data_folder, item.kind));
    if (!TRY(record_report(data_folder, item))) return fail("Today's limit for these is reached; try again tomorrow.");
    auto outcome = send_waiting(data_folder);
    if (std::holds_alternative<Sent>(outcome)) return std::string("Sent. Thank you.");
    // An upload that finds an empty outbox also answers Nothing, so the endpoint is asked for
    // again to recognize that sending is off.
    if (std::holds_alternative<Nothing>(outcome) && !telemetry_endpoint()) {
        return std::string("Kept; sending is turned off here (VARNETH_TELEMETRY_URL=off).");
    }
    return std::string("Kept; it will be sent the next time the launcher starts.");
}

Preview preview_reports(fs::path const& data_folder) {
    auto waiting = waiting_items(data_folder);
    if (!waiting.empty()) {
        auto n = waiting.size();
        // The waiting reports and the examples both go through batch_document, so the two previews
        // share one layout.
        return {fmt::format("{} item{} waiting to be sent, exactly as they will leave (compressed):", n, n == 1 ? "" : "s"),
                preview_document(data_folder)};
    }
    // The examples are only shown, not recorded. items points into this vector, which has to live
    // until batch_document returns.
    auto examples = example_items(data_folder);
    std::vector<Item const*> items;
    for (auto const& item : examples) items.push_back(&item);
    return {"Nothing is waiting. One example of each kind, from this machine; the game fills in the GPU and screen it "
            "uses where these say example (a benchmark upload is the report itself, see docs/benchmark-report.md):",
            batch_document(read_consent(data_folder).install_id, items, true)};
}

Result<DataDeletion, DataDeletion> delete_my_data(fs::path const& data_folder) {
    using Kind = DataDeletion::Kind;
    // Value and error have the same type here, so a refusal has to be wrapped in tl::unexpected; a
    // plain DataDeletion would count as success.
    auto refuse = [](Kind kind, std::string text) { return tl::unexpected(DataDeletion{kind, std::move(text)}); };
    auto endpoint = telemetry_endpoint();
    auto consent = read_consent(data_folder);
    // The outbox is emptied before the server is asked, so waiting reports are gone even when
    // sending is off or the server cannot be reached.
    if (auto cleared = clear_outbox(data_folder); !cleared) return refuse(Kind::Other, cleared.error());
    std::string first;
    auto kind = Kind::NothingSent;
    // Without an install ID there is nothing to ask the server for. The endpoint then does not
    // matter, and the answer stays NothingSent.
    if (!consent.install_id.empty()) {
        if (!endpoint) {
            return refuse(Kind::SendingOff,
                          "Sending is turned off here (VARNETH_TELEMETRY_URL=off), so the server can't be asked to delete what "
                          "was sent. Nothing is waiting, and this install keeps its ID so you can ask again with sending on.");
        }
        auto deleted = request_deletion(*endpoint, consent.install_id);
        // Returning before the ID is renewed keeps the old one in the consent file, and a later
        // attempt needs it to name the data to delete.
        if (!deleted) {
            return refuse(Kind::Unreachable, fmt::format("The server could not be reached ({}). Try again later.", deleted.error()));
        }
        first = "The server deleted everything sent from here.";
        kind = Kind::Deleted;
    } else {
        first = "Nothing was ever sent from here.";
    }
    // Renewing changes only the consent in memory; save_consent makes it last. Both come after the
    // server has agreed, because the old ID is lost from then on.
    if (auto renewed = renew_install_id(consent); !renewed) return refuse(Kind::Other, renewed.error());
    if (auto saved = save_consent(consent, data_folder); !saved) return refuse(Kind::Other, saved.error());
    return DataDeletion{kind, first + " Nothing is waiting, and this install has a new ID."};
}

// Writes plain text for the user to pass on; nothing goes into the outbox or over the network, so
// neither consent nor the daily limit is asked for. One scrubber serves both the user's text and
// the log.
Result<fs::path> write_bug_report(fs::path const& data_folder, std::string_view text, bool with_log) {
    auto scrubber = report_scrubber(data_folder);
    auto facts = system::probe_machine(data_folder);
    std::string report = system::scrub(scrubber, base::trim_white_space(text));
    report += fmt::format("\n\nVarneth launcher {}\n", self_update::launcher_version());
    report += machine_line(facts);
    if (with_log) {
        auto log = game_log::collect_crash_logs(300, false);
        // Unlike in bug_report_item, a log that was asked for but cannot be collected is an error,
        // and no file is written.
        if (!log) return fail("{}", log.error());
        report += "\n--- end of the game's log ---\n" + clean_log_text(log->text, scrubber) + "\n";
    }
    auto folder = data_folder / "bug-reports";
    if (auto made = base::create_folders(folder); !made) return fail("{}", made.error());
    // Two reports in one second each keep their own file.
    return base::write_new_numbered_file(folder, "bug-report-" + local_stamp(), ".txt", report);
}

}  // namespace varneth::telemetry
