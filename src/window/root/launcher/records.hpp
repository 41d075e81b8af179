// The window's copies of the records other programs change while it runs (the command
// line, an agent through the MCP server, a second window on the same data folder): the
// settings, the instances, the accounts, the selected instance's saved servers and
// installed content, and the switches of Varneth's extras file (No AI, the wardrobe's
// cosmetics switches). This is the one place where those copies are read again.
//
// Each record is watched through a stamp of its files and folders (inode, size and
// modification time: a file replaced by a rename counts, however alike the two are),
// compared on the drain's beat at most every `k_record_check` and whenever a page is
// shown. A stamp that changed has its record read again and what the pages show follows:
// an instance made elsewhere is listed, one deleted elsewhere leaves the lists and the
// selection falls back without anything written, a rename shows, a setting changed
// elsewhere takes effect while one this window has not saved yet stays.
// The watch adds no wake-up of its own to a window at rest: its checks come due with
// the drain's other clocks, and a stat of a dozen paths costs next to nothing.
// Thread rule: the UI thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "services/settings/settings.hpp"
#include "ui/clock.hpp"

namespace varneth::launcher {

struct Launcher;

// What stands at a path, as far as a change shows in it.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    bool operator==(FileStamp const&) const = default;
};
// One stamp per watched path; none where nothing stands.
using Stamps = std::vector<std::optional<FileStamp>>;

struct RecordWatch {
    // Whether the window watches at all: the real window does; tests that set records
    // by hand leave it off.
    bool on = false;
    std::optional<ui::TimePoint> checked_at;
    Stamps settings;
    Stamps instances;
    Stamps accounts;
    Stamps extras;
    Stamps servers;
    Stamps content;
    // The game folder `servers` and `content` are of; another one is stamped afresh.
    std::optional<std::filesystem::path> home;
};

// How long the window at rest goes between two checks.
inline constexpr std::chrono::seconds k_record_check{5};
// The least time between two checks made on the drain's beat.
inline constexpr std::chrono::seconds k_record_beat{1};

// The stamps of `paths` now.
Stamps stamp_paths(std::vector<std::filesystem::path> const& paths);

// Turns the watch on with the stamps of now; called before the window first reads the
// records, so that a change made after that read is always seen.
void start_record_watch(Launcher& launcher);

// When the check is made: `Now` (a page shown, a selection about to be written), or on
// the drain's beat, only once `k_record_beat` has passed since the last one.
enum class RecordCheck : std::uint8_t { Now, Beat };
// Compares the stamps and reads again each record whose stamp changed; true when
// something was read again (and a frame was asked for). Nothing while the watch is off.
bool check_records(Launcher& launcher, RecordCheck when = RecordCheck::Now);

// Makes `merged` the window's settings: the window's copy with what another program
// changed taken in (by a read of the file, or by the merge of the window's own save).
// The fields that show a setting follow while they still show the old value, the
// language and the look follow, and so does the selected instance's version.
void adopt_settings(Launcher& launcher, settings::Settings merged);

// When the next check of a window at rest is due; none while the watch is off.
std::optional<ui::TimePoint> next_record_check(Launcher const& launcher);

}  // namespace varneth::launcher
