#include "game/game_log/game_logs.hpp"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/files.hpp"
#include "base/text.hpp"
#include "services/data_location/paths.hpp"

namespace varneth::game_log {

namespace fs = std::filesystem;

namespace {

// Invalid UTF-8 becomes U+FFFD, one per bad byte.
std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        // Runs of ASCII are copied whole: a log is nearly all ASCII.
        std::size_t plain = at;
        while (plain < bytes.size() && static_cast<unsigned char>(bytes[plain]) < 0x80) ++plain;
        if (plain > at) {
            out.append(bytes.substr(at, plain - at));
            at = plain;
            continue;
        }
        auto byte = static_cast<unsigned char>(bytes[at]);
        std::size_t length = byte < 0x80 ? 1 : byte >> 5 == 0x6 ? 2 : byte >> 4 == 0xE ? 3 : byte >> 3 == 0x1E ? 4 : 0;
        if (length && at + length <= bytes.size() && base::is_valid_utf8(bytes.substr(at, length))) {
            out += bytes.substr(at, length);
            at += length;
        } else {
            out += "\xEF\xBF\xBD";
            at += 1;
        }
    }
    return out;
}

// Up to `count` bytes at `offset`, fewer only where the file ends.
Result<std::size_t> read_at(int fd, char* into, std::size_t count, std::uint64_t offset, fs::path const& path) {
    std::size_t got = 0;
    while (got < count) {
        ssize_t n = ::pread(fd, into + got, count - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(base::path_error(path, errno));
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

}  // namespace

Result<std::string> log_tail(fs::path const& path, std::uint64_t lines, std::optional<std::size_t> line_shown) {
    base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) {
        return fail(base::path_error(path, errno));
    }
    struct stat info;
    if (::fstat(fd.get(), &info) != 0) {
        return fail(base::path_error(path, errno));
    }
    if (!S_ISREG(info.st_mode)) {
        return fail("{}: not a regular file", path.string());
    }
    if (lines == 0) {
        return std::string("\n");
    }
    // The window is the last k_log_tail_window bytes and the byte before them, which
    // tells whether the window's first line starts inside it. It is read backwards in
    // pieces, each searched once for line feeds, until the feed before the first kept
    // line turns up: a log's end costs what is read of it, not the log's size.
    auto size = static_cast<std::uint64_t>(info.st_size);
    std::uint64_t first = size > k_log_tail_window ? size - k_log_tail_window - 1 : 0;
    auto window = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(size - first));
    auto at_offset = [&](std::uint64_t offset) { return window.get() + (offset - first); };
    constexpr std::uint64_t k_piece = 64 * 1024;
    std::uint64_t last = size;  // the end of the kept text, without the file's final feed
    bool final_feed = false;
    std::optional<std::uint64_t> from;  // where the kept text starts, once found
    std::uint64_t found = 0;
    for (std::uint64_t read_from = size; !from && read_from > first;) {
        auto start = read_from - std::min(k_piece, read_from - first);
        auto want = static_cast<std::size_t>(read_from - start);
        char* piece = at_offset(start);
        if (TRY(read_at(fd.get(), piece, want, start, path)) < want) {
            // The file was cut shorter while it was read: what came before is gone.
            from = read_from;
            break;
        }
        if (read_from == size && *at_offset(size - 1) == '\n') {
            final_feed = true;
            last = size - 1;
        }
        for (auto at = std::min(read_from, last); !from && at > start;) {
            auto const* feed = static_cast<char const*>(::memrchr(piece, '\n', static_cast<std::size_t>(at - start)));
            if (!feed) break;
            at = start + static_cast<std::uint64_t>(feed - piece);
            if (++found == lines) from = at + 1;
        }
        read_from = start;
    }
    // Short of the lines asked: the window holds them all when it starts at the file's
    // start or just after a feed; otherwise its first line began earlier and is shown as
    // its end, from its first whole character, after an ellipsis.
    bool cut = false;
    if (!from) {
        from = first;
        if (first > 0) {
            from = first + 1;
            cut = *at_offset(first) != '\n';
            auto continues = [&] { return (static_cast<unsigned char>(*at_offset(*from)) & 0xC0) == 0x80; };
            for (int skipped = 0; cut && skipped < 3 && *from < last && continues(); ++skipped) {
                ++*from;
            }
        }
    }
    std::string_view kept(at_offset(*from), static_cast<std::size_t>(last - *from));
    std::string text;
    for (;;) {
        auto feed = kept.find('\n');
        auto line = kept.substr(0, feed);
        if ((feed != std::string_view::npos || final_feed) && line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        // A line past the bound is shown as its end, from its first whole character, as
        // a cut line is.
        if (line_shown && line.size() > *line_shown) {
            line.remove_prefix(line.size() - *line_shown);
            for (int skipped = 0; skipped < 3 && !line.empty() && (static_cast<unsigned char>(line[0]) & 0xC0) == 0x80;
                 ++skipped) {
                line.remove_prefix(1);
            }
            cut = true;
        }
        if (cut) text += "\u2026";
        cut = false;
        text += utf8_lossy(line);
        text += '\n';
        if (feed == std::string_view::npos) break;
        kept.remove_prefix(feed + 1);
    }
    return text;
}

std::vector<fs::path> sorted_entries(fs::path const& folder) {
    std::vector<fs::path> entries;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        entries.push_back(entry->path());
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::optional<fs::path> latest_crash_report(fs::path const& home) {
    auto entries = sorted_entries(home / "crash-reports");
    if (entries.empty()) {
        return std::nullopt;
    }
    return entries.back();
}

std::optional<fs::path> crash_report_since(fs::path const& game_folder, fs::file_time_type since) {
    auto entries = sorted_entries(game_folder / "crash-reports");
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        std::error_code error;
        auto written = fs::last_write_time(*entry, error);
        if (!error && written >= since) {
            return *entry;
        }
    }
    return std::nullopt;
}

Result<CollectedLog> collect_crash_logs(fs::path const& home, std::uint64_t lines, bool crash,
                                        std::optional<std::size_t> line_shown) {
    if (crash) {
        auto report = latest_crash_report(home);
        if (!report) {
            return fail("No crash report in {}.", (home / "crash-reports").string());
        }
        auto text = TRY(base::read_whole_file(*report));
        return CollectedLog{*report, utf8_lossy(text)};
    }
    auto path = home / "logs" / "latest.log";
    auto text = TRY(log_tail(path, lines, line_shown));
    return CollectedLog{path, std::move(text)};
}

Result<CollectedLog> collect_crash_logs(std::uint64_t lines, bool crash) {
    return collect_crash_logs(data_location::varneth_home(), lines, crash, std::nullopt);
}

std::optional<std::string> crash_description(std::string_view report) {
    std::vector<std::string_view> lines;
    for (std::string_view rest = report; !rest.empty();) {
        auto feed = rest.find('\n');
        auto line = rest.substr(0, feed);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        rest = feed == std::string_view::npos ? std::string_view() : rest.substr(feed + 1);
    }
    auto start = std::find_if(lines.begin(), lines.end(),
                              [](std::string_view line) { return line.size() >= 12 && line.starts_with("Description:"); });
    if (start == lines.end()) {
        return std::nullopt;
    }
    auto at = std::next(start);
    while (at != lines.end() && base::trim_white_space(*at).empty()) {
        ++at;
    }
    std::string joined;
    for (; at != lines.end() && !base::trim_white_space(*at).empty() && !at->starts_with('\t'); ++at) {
        joined += joined.empty() ? "" : " ";
        joined += base::trim_white_space(*at);
    }
    if (joined.empty()) {
        return std::nullopt;
    }
    return joined;
}

std::optional<RendererCrashMarker> renderer_crash_marker(fs::path const& home, fs::file_time_type started) {
    auto report = crash_report_since(home, started);
    if (!report) return std::nullopt;
    RendererCrashMarker marker{*report, std::nullopt};
    auto text = base::read_whole_file(*report, k_crash_report_limit);
    if (!text) return marker;
    for (std::string_view rest = *text; !rest.empty() && !marker.renderer;) {
        auto feed = rest.find('\n');
        marker.renderer = renderer_backend(base::trim_white_space(rest.substr(0, feed)));
        rest = feed == std::string_view::npos ? std::string_view() : rest.substr(feed + 1);
    }
    return marker;
}

std::optional<std::string> crash_report_summary(std::string_view report) {
    std::string heading;
    for (std::string_view rest = report; !rest.empty();) {
        auto feed = rest.find('\n');
        auto line = rest.substr(0, feed);
        if (line.size() >= 12 && line.starts_with("Description:")) {
            heading = std::string(base::trim_white_space(line.substr(12)));
            break;
        }
        rest = feed == std::string_view::npos ? std::string_view() : rest.substr(feed + 1);
    }
    auto detail = crash_description(report).value_or("");
    auto summary = heading.empty() || detail.empty() ? heading + detail : heading + ": " + detail;
    if (summary.empty()) return std::nullopt;
    summary = utf8_lossy(summary);
    // Cut at a character's first byte, so the summary stays valid UTF-8.
    std::size_t chars = 0;
    for (std::size_t at = 0; at < summary.size(); ++at) {
        if ((static_cast<unsigned char>(summary[at]) & 0xC0) == 0x80) continue;
        if (chars++ == k_crash_summary_chars) {
            summary.resize(at);
            summary += "\u2026";
            break;
        }
    }
    return summary;
}

bool crash_like_exit(base::ExitStatus const& status) {
    if (!status.signal) {
        return status.code == 1;
    }
    return *status.signal != SIGINT && *status.signal != SIGKILL && *status.signal != SIGTERM;
}

std::optional<std::string> renderer_backend(std::string_view line) {
    constexpr std::string_view k_prefix = "Varneth renderer: ";
    if (line.size() < k_prefix.size() || !line.starts_with(k_prefix)) {
        return std::nullopt;
    }
    auto rest = line.substr(k_prefix.size());
    auto open = rest.rfind(" (");
    if (open == std::string_view::npos) {
        return std::nullopt;
    }
    auto inner = rest.substr(open + 2);
    if (!inner.ends_with(')')) {
        return std::nullopt;
    }
    inner.remove_suffix(1);
    auto comma = inner.find(", ");
    if (comma == std::string_view::npos) {
        return std::nullopt;
    }
    auto device = inner.substr(comma + 2);
    constexpr std::string_view k_devices[] = {"Other", "IntegratedGpu", "DiscreteGpu", "VirtualGpu", "Cpu"};
    if (std::find(std::begin(k_devices), std::end(k_devices), device) == std::end(k_devices)) {
        return std::nullopt;
    }
    return std::string(inner.substr(0, comma));
}

}  // namespace varneth::game_log

namespace varneth::game_log {

Result<LogTail> read_log_tail(fs::path const& path, std::optional<LogStamp> const& previous) {
    base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) {
        if (errno == ENOENT || errno == ENOTDIR) return LogTail{};
        return fail(base::path_error(path, errno));
    }
    struct stat info;
    if (::fstat(fd.get(), &info) != 0) return fail(base::path_error(path, errno));
    if (!S_ISREG(info.st_mode)) return fail("{}: not a regular file", path.string());
    LogStamp stamp{static_cast<std::uint64_t>(info.st_size),
                   std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
    if (previous && *previous == stamp) return LogTail{LogTail::Kind::Unchanged, {}, stamp};
    std::uint64_t start = stamp.size > k_log_tail_window ? stamp.size - k_log_tail_window : 0;
    std::string bytes(static_cast<std::size_t>(stamp.size - start), '\0');
    bytes.resize(TRY(read_at(fd.get(), bytes.data(), bytes.size(), start, path)));
    // Only the lines kept are decoded: from the end, past the last feed, count back
    // the kept lines' feeds. A feed is never part of a longer UTF-8 sequence, so
    // decoding line by line gives what decoding the whole window would.
    std::string_view window = bytes;
    std::size_t end = window.ends_with('\n') ? window.size() - 1 : window.size();
    std::size_t from = 0;
    bool whole = false;  // the window holds more lines than are kept
    for (std::size_t found = 0, at = end; at > 0;) {
        auto feed = window.rfind('\n', at - 1);
        if (feed == std::string_view::npos) break;
        if (++found == k_log_tail_lines) {
            from = feed + 1;
            whole = true;
            break;
        }
        at = feed;
    }
    std::vector<std::string> lines;
    if (!window.empty()) {
        std::string_view rest = window.substr(from, end - from);
        for (;;) {
            auto feed = rest.find('\n');
            auto line = rest.substr(0, feed);
            if (line.ends_with('\r')) line.remove_suffix(1);
            lines.push_back(utf8_lossy(line));
            if (feed == std::string_view::npos) break;
            rest = rest.substr(feed + 1);
        }
    }
    // The window starts inside a line: that cut line is not the game's.
    if (start > 0 && !whole && !lines.empty()) lines.erase(lines.begin());
    if (lines.empty()) return LogTail{LogTail::Kind::NoLog, {}, stamp};
    return LogTail{LogTail::Kind::Lines, std::move(lines), stamp};
}

}  // namespace varneth::game_log
