/*
 * Picks the release tags to offer from a list of records. Records that pass the stable filter win
 * outright; only when none does are the relabelled Nightlies grouped by the Monday of their week.
 * An offered entry holds just a tag and perhaps a week, so the latest offer is looked up again by
 * tag to get its full record. Stable offers keep the order of the input, so the first is the
 * newest only if the caller passes records sorted newest first.
 */
#include "game/release_selection/offered.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <map>

#include "game/versions/version_tags.hpp"

namespace varneth::release_selection {

namespace {

// The Monday of the week of a "YYYY-MM-DD" date, or none when it is no calendar date.
std::optional<std::string> week_monday(std::string const& date) {
    auto number = [&](std::size_t from, std::size_t length) -> std::optional<unsigned> {
        unsigned value = 0;
        for (std::size_t i = from; i < from + length; ++i) {
            if (date[i] < '0' || date[i] > '9') return std::nullopt;
            value = value * 10 + static_cast<unsigned>(date[i] - '0');
        }
        return value;
    };
    // Checked before any digit is read: `number` indexes the text without a bounds check of its
    // own.
    if (date.size() != 10 || date[4] != '-' || date[7] != '-') return std::nullopt;
    auto year = number(0, 4);
    auto month = number(5, 2);
    auto day = number(8, 2);
    if (!year || !month || !day) return std::nullopt;
    std::chrono::year_month_day ymd{std::chrono::year(static_cast<int>(*year)), std::chrono::month(*month),
                                    std::chrono::day(*day)};
    // Refuses days such as 2026-02-30, which the conversion to `sys_days` would otherwise carry
    // over into March.
    if (!ymd.ok()) return std::nullopt;
    std::chrono::sys_days days{ymd};
    // Weekday subtraction wraps within 0 to 6, so Sunday 2026-03-08 gives 6 and goes back to
    // 2026-03-02.
    auto since_monday = (std::chrono::weekday(days) - std::chrono::Monday).count();
    std::chrono::year_month_day monday{days - std::chrono::days(since_monday)};
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(monday.year()), static_cast<unsigned>(monday.month()),
                       static_cast<unsigned>(monday.day()));
}

}  // namespace

std::vector<OfferedRelease> stable_offered_releases(std::span<ReleaseRecord const> records) {
    std::vector<OfferedRelease> offered;
    for (auto const& record : records) {
        if (record.source_tag || !record.asset || record.prerelease || versions::is_launcher_tag(record.tag) ||
            versions::compare_version_tags(record.tag, "v0.2.97") != std::strong_ordering::greater) {
            continue;
        }
        offered.push_back({record.tag, std::nullopt});
    }
    return offered;
}

std::vector<OfferedRelease> offered_releases(std::span<ReleaseRecord const> records) {
    auto stable = stable_offered_releases(records);
    if (!stable.empty()) return stable;
    struct Pick {
        std::string tag;
        std::string date;
    };
    // The keys are zero-padded with the year first, so descending text order is descending date
    // order.
    std::map<std::string, Pick, std::greater<>> weeks;
    for (auto const& record : records) {
        if (!record.source_tag || !record.asset) continue;
        auto date = versions::nightly_date(record.tag);
        if (!date) continue;
        auto monday = week_monday(*date);
        if (!monday) continue;
        auto [it, added] = weeks.try_emplace(*monday, Pick{record.tag, *date});
        // The comparison is strict, so a later record of the same date doesn't replace the first.
        if (!added && *date > it->second.date) it->second = Pick{record.tag, *date};
    }
    std::vector<OfferedRelease> offered;
    for (auto const& [monday, pick] : weeks) offered.push_back({pick.tag, monday});
    return offered;
}

std::optional<ReleaseRecord> latest_offered_release(std::span<ReleaseRecord const> records) {
    auto offered = offered_releases(records);
    if (offered.empty()) return std::nullopt;
    auto found = std::find_if(records.begin(), records.end(),
                              [&](ReleaseRecord const& record) { return record.tag == offered.front().tag; });
    return found == records.end() ? std::nullopt : std::optional<ReleaseRecord>(*found);
}

}  // namespace varneth::release_selection
