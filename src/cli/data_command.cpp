// The `data` command (opt-in data collection: status, allow, deny, show, delete, send,
// bug, benchmark) and `bug-report` (a bug report written to a file, nothing sent).
// Thread rule: the main thread only.
#include "cli/args.hpp"
#include "cli/runners.hpp"
#include "cli/command.hpp"
#include "cli/output.hpp"

#include <fmt/core.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "base/text.hpp"
#include "services/data_location/paths.hpp"
#include "game/self_update/update_check.hpp"
#include "game/telemetry/choices.hpp"
#include "game/telemetry/reports.hpp"

namespace varneth::cli {

namespace {

namespace fs = std::filesystem;

// Also ends `data allow` and `data deny`, which print the status through it once the change is
// stored. The refusal warning comes first in both modes, and a failure to print the JSON becomes
// the command's error.
RunResult print_status(fs::path const& folder, bool json) {
    if (auto refusal = telemetry::telemetry_endpoint_refusal()) print_warning_line(*refusal);
    if (json) {
        TRY(print_json(telemetry::telemetry_status_json(folder)));
        return 0u;
    }
    for (auto const& line : telemetry::telemetry_status_lines(folder)) print_text(line + "\n");
    return 0u;
}

// Prints the item as it would leave and asks; a pipe without --yes is refused, since
// nobody can have read the item there.
Result<bool> confirm_send(telemetry::Item const& item, bool yes, std::optional<std::string> const& note) {
    print_text(telemetry::item_indented(item) + "\n");
    if (note) fmt::print(stderr, "{}\n", *note);
    // With `yes` the item and the note have still been printed; only the question is skipped.
    if (yes) return true;
    // Only standard input is tested, so redirecting the output alone does not stop the question
    // from being asked.
    if (!::isatty(STDIN_FILENO)) return fail("Add --yes to send it without asking.");
    fmt::print(stderr, "Send this? [y/N] ");
    std::fflush(stderr);
    std::string answer;
    // End of input is not an error: it leaves the answer empty, which counts as no. Any other read
    // failure is reported, so it is not taken for a decline.
    if (!std::getline(std::cin, answer) && !std::cin.eof()) return fail("could not read the answer");
    auto trimmed = base::trim_white_space(answer);
    // Only a single letter agrees: " Y " is trimmed and sends, while "yes" or an empty line
    // declines, as the capital N in the prompt says.
    return trimmed == "y" || trimmed == "Y";
}

// Declining is a normal end with status 0, and nothing is recorded, because `record_and_send` runs
// only after a yes. A refused or unreadable answer leaves through `TRY` as an error.
RunResult send_item(fs::path const& folder, telemetry::Item const& item, bool yes, std::optional<std::string> note) {
    if (!TRY(confirm_send(item, yes, note))) return 0u;
    print_text(TRY(telemetry::record_and_send(folder, item)) + "\n");
    return 0u;
}

}  // namespace

RunResult run_data_status(Command const&, bool json) {
    return print_status(data_location::varneth_home(), json);
}

namespace {

// The words are parsed before anything is stored, so a word that fails to parse ends the command
// with the choices as they were.
RunResult set_kinds(Command const& command, bool json, bool allow) {
    auto folder = data_location::varneth_home();
    auto kinds = TRY(telemetry::parse_kind_words(command[data_args::kinds]));
    TRY(telemetry::set_kinds(folder, kinds, allow));
    return print_status(folder, json);
}

}  // namespace

RunResult run_data_allow(Command const& command, bool json) {
    return set_kinds(command, json, true);
}

RunResult run_data_deny(Command const& command, bool json) {
    return set_kinds(command, json, false);
}

RunResult run_data_show(Command const&, bool) {
    auto preview = telemetry::preview_reports(data_location::varneth_home());
    fmt::print(stderr, "{}\n", preview.heading);
    print_text(preview.body + "\n");
    return 0u;
}

RunResult run_data_delete(Command const&, bool) {
    auto deleted = telemetry::delete_my_data(data_location::varneth_home());
    if (!deleted) return fail(std::move(deleted.error().text));
    print_text(deleted->text + "\n");
    return 0u;
}

// The status is 0 whatever the outcome; a caller learns how the sending went only from the printed
// words.
RunResult run_data_send(Command const&, bool) {
    print_text(telemetry::outcome_words(telemetry::send_waiting(data_location::varneth_home())) + "\n");
    return 0u;
}

RunResult run_data_bug(Command const& command, bool) {
    auto folder = data_location::varneth_home();
    // Checked before the item is built, so with this kind off the command fails without building
    // or showing a report.
    TRY(telemetry::require_kind_on(folder, telemetry::ReportKind::Bug));
    auto item = TRY(telemetry::bug_report_item(folder, command[data_args::text], command[data_args::log]));
    auto note = telemetry::update_first_note(self_update::launcher_version(), telemetry::latest_launcher_version());
    return send_item(folder, item, command[data_args::yes], note);
}

RunResult run_data_benchmark(Command const& command, bool) {
    auto folder = data_location::varneth_home();
    TRY(telemetry::require_kind_on(folder, telemetry::ReportKind::Benchmark));
    // The file argument is dereferenced here, so the command's grammar has to require it.
    auto item = TRY(telemetry::benchmark_item(folder, *command[data_args::file]));
    return send_item(folder, item, command[data_args::yes], std::nullopt);
}

// Unlike `data bug`, this does not require the bug kind to be on and asks nothing, since the
// report only goes to a file.
RunResult run_bug_report(Command const& command, bool json) {
    auto note = telemetry::update_first_note(self_update::launcher_version(), telemetry::latest_launcher_version());
    // The note goes to standard error so that with `--json` it stays out of the printed object.
    if (note) fmt::print(stderr, "{}\n", *note);
    auto path = TRY(telemetry::write_bug_report(data_location::varneth_home(), command[data_args::text],
                                                command[data_args::log]));
    if (json) {
        nlohmann::ordered_json object;
        object["path"] = path.string();
        TRY(print_json(object));
    } else {
        print_text(fmt::format("Wrote {}: read it, then attach it to your issue.\n", path.string()));
    }
    return 0u;
}

}  // namespace varneth::cli
