// What a finished game leaves behind: the end of its log, its crash reports and their
// one-line description, whether an exit looks like a crash, and the renderer line the
// game prints at start. Only the tail of a log is read, however large the log grows.
// Thread rule: any thread; nothing shared.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/process.hpp"
#include "base/result.hpp"

namespace varneth::game_log {

struct CollectedLog {
    std::filesystem::path path;
    std::string text;
};

// Without `crash`: the last `lines` lines of logs/latest.log in the game folder, as
// `log_tail` reads them (0 lines counts as 1), each shown only as far as `line_shown`
// when given. With `crash`: the whole newest crash report of its crash-reports, or "No
// crash report in {folder}.". A file that can't be read is "{path}: {error}".
Result<CollectedLog> collect_crash_logs(std::filesystem::path const& game_folder, std::uint64_t lines, bool crash,
                                        std::optional<std::size_t> line_shown);
// The same in Varneth's data folder, in whole lines, as a report's excerpt cuts them.
Result<CollectedLog> collect_crash_logs(std::uint64_t lines, bool crash);

// How much of a log's end is read, so a log of any size answers at once.
inline constexpr std::uint64_t k_log_tail_window = 4 * 1024 * 1024;
// The most of one line the terminal's `logs` shows: a few lines asked never print
// megabytes of one line (a file of zeros a crash left, a dump on one line).
inline constexpr std::size_t k_log_line_shown = 16 * 1024;

// The last `lines` lines of the file, read from its end, each followed by a line feed
// (a carriage return before a feed dropped, invalid UTF-8 replaced): at most its last
// k_log_tail_window bytes, however many lines are asked. When the lines asked reach
// further back, the window's first line is cut: it is given as its end, from its first
// whole character, after "…"; so is every line longer than `line_shown` bytes, when
// given, from its last `line_shown`. No line asked is a lone line feed.
Result<std::string> log_tail(std::filesystem::path const& path, std::uint64_t lines,
                             std::optional<std::size_t> line_shown);

// The size and modification time a log had when it was last read.
struct LogStamp {
    std::uint64_t size = 0;
    std::optional<std::int64_t> modified_ns;
    bool operator==(LogStamp const&) const = default;
};
// The console's view of a log: the last 2000 lines of at most its last 4 MiB, decoded
// as UTF-8 with replacement characters, a carriage return before a line feed dropped;
// the first (cut) line is left out when the file is larger than that window. `Unchanged`
// when the file still has `previous` as its stamp, `NoLog` for a missing or empty file.
struct LogTail {
    enum class Kind : std::uint8_t { NoLog, Unchanged, Lines };
    Kind kind = Kind::NoLog;
    std::vector<std::string> lines;
    LogStamp stamp;
};
inline constexpr std::size_t k_log_tail_lines = 2000;
// "{path}: {error}" when the file exists but can't be read.
Result<LogTail> read_log_tail(std::filesystem::path const& path, std::optional<LogStamp> const& previous);

// A folder's entries sorted by path; none for a folder that can't be read.
std::vector<std::filesystem::path> sorted_entries(std::filesystem::path const& folder);

// The last of the sorted entries of the home's crash-reports folder, or none.
std::optional<std::filesystem::path> latest_crash_report(std::filesystem::path const& home);

// The newest report in the folder's crash-reports written at or after `since`.
std::optional<std::filesystem::path> crash_report_since(std::filesystem::path const& game_folder,
                                                        std::filesystem::file_time_type since);

// The lines after "Description:" up to the next blank or tab-indented line, joined.
std::optional<std::string> crash_description(std::string_view report);

// What a game that crashed while it started leaves in its home. Minecraft and Varneth
// write a crash report into the home's "crash-reports" folder when they fail; Varneth's
// renderer names itself in its "Varneth renderer: {adapter} ({backend}, {device})"
// line, which a report may carry. The marker is the newest report written at or after
// `started` (an older one belongs to an earlier run), with the backend its renderer line
// names, none when it has no such line or can't be read; no marker without a report.
// Reports are read up to this size; a larger file is marked but not read.
inline constexpr std::uint64_t k_crash_report_limit = 16 * 1024 * 1024;
struct RendererCrashMarker {
    std::filesystem::path report;
    std::optional<std::string> renderer;
};
std::optional<RendererCrashMarker> renderer_crash_marker(std::filesystem::path const& home,
                                                         std::filesystem::file_time_type started);

// A crash report's short summary for the window's crash notice: the text of its
// "Description:" line (Minecraft's "Rendering overlay"), ": " and `crash_description`
// (the exception under it), either alone when the other is empty, cut to
// `k_crash_summary_chars` characters with "…". None when the report has neither.
inline constexpr std::size_t k_crash_summary_chars = 300;
std::optional<std::string> crash_report_summary(std::string_view report);

// Whether a game's end looks like a crash: exit code 1, or a signal other than SIGINT,
// SIGKILL and SIGTERM.
bool crash_like_exit(base::ExitStatus const& status);

// "Vulkan" of "Varneth renderer: {adapter} (Vulkan, DiscreteGpu)".
std::optional<std::string> renderer_backend(std::string_view line);

}  // namespace varneth::game_log
