// The publication times of the Nightlies this process has seen in a release list: the
// one place that tells apart two Nightlies built on the same day, whose tags order
// equal. Every road that reads a release list hands it here; the sort of the installed
// versions reads it.
//
// Guarantees: entries are only (tag, date, time) texts; a date that isn't a
// year-month-day text is never stored. The cache lives until the process ends.
// Thread rule: any thread; one process-wide read-write lock inside.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace varneth::versions {

struct ReleaseDate {
    std::string tag;
    // "YYYY-MM-DD".
    std::string date;
    // "HH:MM", or empty.
    std::string time;
};

// Replaces the cache with the given entries whose date reads as four digits, "-", two
// digits, "-", two digits, followed by the cached entries whose tags are not among
// them. Callers pass relabelled Nightlies only.
void remember_nightlies(std::span<ReleaseDate const> dates);

// "{date} {time}", trimmed, of a cached tag; none when the cache doesn't hold it.
std::optional<std::string> release_stamp(std::string_view tag);

// The day of a Nightly tag and, when the cache holds another release of that day, its
// publication time: the one thing that tells the two apart in words. A tag the cache
// doesn't hold gives the tag's own date and no time; a tag that isn't "nightly-" and a
// year-month-day date gives none.
struct NightlyDay {
    std::string date;
    std::optional<std::string> time;
};
std::optional<NightlyDay> nightly_day_and_time(std::string_view tag);

// The release list's dates, read when two installed Nightlies of one day can't be told
// apart. Set once at start-up by the layer that can reach the code host; without one
// the installed list keeps its order by name.
using ReleaseDatesSource = std::function<std::optional<std::vector<ReleaseDate>>()>;
void set_release_dates_source(ReleaseDatesSource source);

// Asks the source once per process, whatever the outcome of that first attempt, and
// merges what it gives. True when this call merged something new.
bool fetch_release_dates_once();

namespace detail {

// Empties the cache and forgets the source and the one fetch (for tests).
void reset_release_cache();

}  // namespace detail

}  // namespace varneth::versions
