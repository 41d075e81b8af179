// Short words for when something happened and how long it lasted ("yesterday",
// "5 min ago", "2 hours"), translated into the interface language. Calendar days are
// those of the computer's time zone.
// Thread rule: any thread; reads only the clock and the time zone.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace varneth::i18n {

using TimePoint = std::chrono::system_clock::time_point;

// "today", "yesterday", "{days} days ago" up to 13 days, then the date as "%Y-%m-%d".
std::string relative_day_label(TimePoint point);
std::string relative_day_label(TimePoint point, TimePoint now);

// "just now", "{count} min ago", "1 hour ago", "{count} hours ago", then by day.
std::string relative_time_label(TimePoint point);
std::string relative_time_label(TimePoint point, TimePoint now);

// "under a minute", "{count} min", "1 hour", "{count} hours".
std::string duration_label(std::uint64_t seconds);

// "Jan 12" of "2026-01-12", each month's label translated with its day; the day is
// left empty when the text stops before it or it is "00", and a text without a month
// 01 to 12 at its sixth and seventh bytes comes back unchanged.
std::string format_month_day(std::string_view date);

}  // namespace varneth::i18n
