// The reports the user makes by hand: a bug report sent to the telemetry service
// (`data bug`), a benchmark report uploaded (`data benchmark`), what would be sent and
// deleting it (`data show`, `data delete`), and a bug report written to a file for the
// user to attach (`bug-report`). Every text passes the report scrubber, loaded with
// this machine's account and world names, before it is shown, written or sent.
// Guarantees: nothing is recorded before the user confirmed; a bug report file never
// replaces another (a name taken in the same second gets "-2", "-3").
// Thread rule: blocking calls (network, files); the command line's thread or a worker.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "game/telemetry/item.hpp"
#include "game/telemetry/upload.hpp"
#include "system/scrub.hpp"

namespace varneth::telemetry {

// The default scrubber with every account's UUID and name and every world's folder
// name of `data_folder`.
system::Scrubber report_scrubber(std::filesystem::path const& data_folder);

// Chat lines dropped, server addresses after the game's connection messages replaced
// by "<server>", then scrubbed.
std::string clean_log_text(std::string_view log, system::Scrubber const& scrubber);

// The cleaned end of the game's log (300 lines, at most 65,536 bytes of whole lines).
std::optional<std::string> game_log_excerpt(std::filesystem::path const& data_folder);

// The newest launcher release's version, when the release list can be had.
std::optional<std::string> latest_launcher_version();
// "You're on launcher {version}; {latest} may already fix this. Update first?" when
// the newest is newer.
std::optional<std::string> update_first_note(std::string_view current, std::optional<std::string> const& newest);

Result<Item> bug_report_item(std::filesystem::path const& data_folder, std::string_view text, bool with_log);
Result<Item> benchmark_item(std::filesystem::path const& data_folder, std::filesystem::path const& file);

// Nothing when sending is off; else the upload's outcome.
SendOutcome send_waiting(std::filesystem::path const& data_folder);
// Records the item (its kind's gate and daily limit) and sends what waits; the answer.
Result<std::string> record_and_send(std::filesystem::path const& data_folder, Item const& item);

struct Preview {
    std::string heading;
    std::string body;
};
Preview preview_reports(std::filesystem::path const& data_folder);

// What asking for the deletion came to: its kind, which the window words, and the
// sentence the terminal prints.
struct DataDeletion {
    enum class Kind : std::uint8_t { Deleted, NothingSent, SendingOff, Unreachable, Other };
    Kind kind = Kind::Other;
    std::string text;
};

// Clears the outbox, asks the service to delete what was sent and takes a new install
// ID; the answer (Deleted or NothingSent), or the refusal (SendingOff, Unreachable, or
// Other for a file that couldn't be written).
Result<DataDeletion, DataDeletion> delete_my_data(std::filesystem::path const& data_folder);

// Writes `bug-reports/bug-report-{local time}.txt`; its path.
Result<std::filesystem::path> write_bug_report(std::filesystem::path const& data_folder, std::string_view text,
                                               bool with_log);

}  // namespace varneth::telemetry
