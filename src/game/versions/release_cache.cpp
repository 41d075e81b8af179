/*
 * Keeps one process-wide list of release tags with their dates and times and answers questions
 * about a tag from it. remember_nightlies merges entries in, while release_stamp and
 * nightly_day_and_time read them under a shared lock. fetch_release_dates_once fills the list from
 * the function given to set_release_dates_source, which has to be set first. That function and the
 * fetched flag have a mutex of their own, so readers aren't held up while the source runs.
 */
#include "game/versions/release_cache.hpp"

#include <algorithm>
#include <mutex>
#include <shared_mutex>

#include "base/text.hpp"

namespace varneth::versions {

namespace {

struct Cache {
    std::shared_mutex lock;
    std::vector<ReleaseDate> entries;
    std::mutex source_lock;
    ReleaseDatesSource source;
    bool fetched = false;
};

// A local static is built on first use, and the language makes that safe across threads.
Cache& cache() {
    static Cache s_cache;
    return s_cache;
}

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

// Checks the shape, not the calendar: "2024-99-99" passes, "2024-1-05" fails with its 9
// characters. The length test comes first because it makes the indexes below valid.
bool is_calendar_text(std::string_view date) {
    if (date.size() != 10 || date[4] != '-' || date[7] != '-') {
        return false;
    }
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (!is_ascii_digit(date[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

// An entry with a malformed date is left out before the merge, so it doesn't displace a cached
// entry of the same tag.
void remember_nightlies(std::span<ReleaseDate const> dates) {
    std::vector<ReleaseDate> merged;
    for (auto const& each : dates) {
        if (is_calendar_text(each.date)) {
            merged.push_back(each);
        }
    }
    auto& shared = cache();
    std::unique_lock lock(shared.lock);
    for (auto& old : shared.entries) {
        bool replaced = std::any_of(merged.begin(), merged.end(),
                                    [&](ReleaseDate const& fresh) { return fresh.tag == old.tag; });
        if (!replaced) {
            // Moving out of the old list is fine because it is replaced before the exclusive lock
            // is released.
            merged.push_back(std::move(old));
        }
    }
    shared.entries = std::move(merged);
}

std::optional<std::string> release_stamp(std::string_view tag) {
    auto& shared = cache();
    std::shared_lock lock(shared.lock);
    for (auto const& each : shared.entries) {
        if (each.tag == tag) {
            // With an empty time the text ends in a space, which the trim takes off: "2024-05-01 "
            // becomes "2024-05-01".
            auto stamp = each.date + " " + each.time;
            return std::string(base::trim_white_space(stamp));
        }
    }
    return std::nullopt;
}

std::optional<NightlyDay> nightly_day_and_time(std::string_view tag) {
    constexpr std::string_view k_prefix = "nightly-";
    // The prefix has 8 characters and the date 10, so a shorter tag than 18 is refused before
    // substr. Text after the date is allowed.
    if (!tag.starts_with(k_prefix) || tag.size() < k_prefix.size() + 10 ||
        !is_calendar_text(tag.substr(k_prefix.size(), 10))) {
        return std::nullopt;
    }
    auto& shared = cache();
    std::shared_lock lock(shared.lock);
    auto found = std::find_if(shared.entries.begin(), shared.entries.end(),
                              [&](ReleaseDate const& each) { return each.tag == tag; });
    if (found == shared.entries.end()) {
        return NightlyDay{std::string(tag.substr(k_prefix.size(), 10)), std::nullopt};
    }
    NightlyDay day{found->date, std::nullopt};
    // Entries are compared by address, so the found one doesn't count as its own neighbour.
    bool shared_day = std::any_of(shared.entries.begin(), shared.entries.end(), [&](ReleaseDate const& each) {
        return &each != &*found && each.date == found->date;
    });
    if (shared_day && !found->time.empty()) {
        day.time = found->time;
    }
    return day;
}

void set_release_dates_source(ReleaseDatesSource source) {
    auto& shared = cache();
    std::lock_guard lock(shared.source_lock);
    shared.source = std::move(source);
}

bool fetch_release_dates_once() {
    auto& shared = cache();
    ReleaseDatesSource source;
    {
        std::lock_guard lock(shared.source_lock);
        if (shared.fetched || !shared.source) {
            return false;
        }
        // Set before the source runs, so a second caller returns false at once instead of asking
        // again. Without a source the flag stays unset, and a later call can still fetch.
        shared.fetched = true;
        source = shared.source;
    }
    // Called on a copy and outside the mutex, so a slow source doesn't block
    // set_release_dates_source.
    auto dates = source();
    if (!dates || dates->empty()) {
        return false;
    }
    remember_nightlies(*dates);
    return true;
}

namespace detail {

// Takes the two locks one after the other, never together, so it adds no lock order to keep.
void reset_release_cache() {
    auto& shared = cache();
    {
        std::unique_lock lock(shared.lock);
        shared.entries.clear();
    }
    std::lock_guard lock(shared.source_lock);
    shared.source = nullptr;
    shared.fetched = false;
}

}  // namespace detail

}  // namespace varneth::versions
