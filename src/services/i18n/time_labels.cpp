/*
 * Turns points in time, lengths in seconds and date texts into short translated labels. The day
 * labels compare calendar dates in the local time zone, while the time labels count elapsed
 * seconds for the first 24 hours and switch to calendar dates after that. Each label function
 * tests its upper limits in ascending order, so a branch relies on the ones before it having
 * returned. The forms without `now` just add the system clock's time.
 */
#include "services/i18n/time_labels.hpp"

#include <array>
#include <ctime>
#include <optional>

#include "services/i18n/i18n.hpp"

namespace varneth::i18n {

namespace {

// localtime_r fills the caller's struct, so threads don't share a result buffer as they would with
// localtime.
std::tm local_time(TimePoint point) {
    auto seconds = std::chrono::system_clock::to_time_t(point);
    std::tm out{};
    ::localtime_r(&seconds, &out);
    return out;
}

// Whole calendar days from the point's local date to today's.
long day_distance(TimePoint point, TimePoint now) {
    // tm_year counts from 1900 and tm_mon from 0. Subtracting dates rather than hours makes 23:59
    // and 00:01 one day apart, and a 23- or 25-hour day still counts as one.
    auto days_of = [](std::tm const& local) {
        return std::chrono::sys_days(std::chrono::year(local.tm_year + 1900) / (local.tm_mon + 1) / local.tm_mday);
    };
    return (days_of(local_time(now)) - days_of(local_time(point))).count();
}

std::string local_date(TimePoint point) {
    auto local = local_time(point);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

}  // namespace

std::string relative_day_label(TimePoint point, TimePoint now) {
    auto days = day_distance(point, now);
    // A point in the future gives 0 or a negative distance and also reads as "today".
    if (days < 1) {
        return std::string(tr("today"));
    }
    if (days == 1) {
        return std::string(tr("yesterday"));
    }
    if (days <= 13) {
        return tr_with("{days} days ago", {{"days", std::to_string(days)}});
    }
    return local_date(point);
}

std::string relative_day_label(TimePoint point) { return relative_day_label(point, std::chrono::system_clock::now()); }

std::string relative_time_label(TimePoint point, TimePoint now) {
    // A future point, as after a clock was set back, counts as no time elapsed.
    auto elapsed = point >= now ? 0 : std::chrono::duration_cast<std::chrono::seconds>(now - point).count();
    if (elapsed <= 59) {
        return std::string(tr("just now"));
    }
    if (elapsed <= 3599) {
        // Division rounds down, so 119 seconds is still 1 minute.
        return tr_with("{count} min ago", {{"count", std::to_string(elapsed / 60)}});
    }
    if (elapsed <= 7199) {
        return std::string(tr("1 hour ago"));
    }
    if (elapsed <= 86399) {
        return tr_with("{count} hours ago", {{"count", std::to_string(elapsed / 3600)}});
    }
    // When the clocks go back, a date lasts 25 hours and 24 hours can pass within it, so the
    // distance can be 0 here as well as 1.
    if (day_distance(point, now) < 2) {
        return std::string(tr("yesterday"));
    }
    return local_date(point);
}

std::string relative_time_label(TimePoint point) { return relative_time_label(point, std::chrono::system_clock::now()); }

std::string duration_label(std::uint64_t seconds) {
    if (seconds <= 59) {
        return std::string(tr("under a minute"));
    }
    if (seconds <= 3599) {
        return tr_with("{count} min", {{"count", std::to_string(seconds / 60)}});
    }
    if (seconds <= 7199) {
        return std::string(tr("1 hour"));
    }
    // Hours are the largest unit: 90,000 seconds gives "25 hours".
    return tr_with("{count} hours", {{"count", std::to_string(seconds / 3600)}});
}

std::string format_month_day(std::string_view date) {
    // Each month's label is its own text, so a language can put the day before the month.
    static constexpr std::array<std::string_view, 12> k_months{
        tr_key("Jan {day}"), tr_key("Feb {day}"), tr_key("Mar {day}"), tr_key("Apr {day}"),
        tr_key("May {day}"), tr_key("Jun {day}"), tr_key("Jul {day}"), tr_key("Aug {day}"),
        tr_key("Sep {day}"), tr_key("Oct {day}"), tr_key("Nov {day}"), tr_key("Dec {day}")};
    // The month's second digit is at index 6, so fewer than 7 bytes can't hold it.
    if (date.size() < 7) return std::string(date);
    auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!is_digit(date[5]) || !is_digit(date[6])) return std::string(date);
    int month = (date[5] - '0') * 10 + (date[6] - '0');
    if (month < 1 || month > 12) return std::string(date);
    auto index = static_cast<std::size_t>(month - 1);
    // A date cut short, or a day of "00", leaves the day out rather than the month.
    std::string day;
    // Both day digits are needed, at indexes 8 and 9. Leading zeros are dropped, so "05" becomes
    // "5", and "00" leaves nothing.
    if (date.size() >= 10) {
        auto digits = date.substr(8, 2);
        auto first = digits.find_first_not_of('0');
        if (first != std::string_view::npos) day = std::string(digits.substr(first));
    }
    return tr_with(k_months[index], {{"day", day}});
}

}  // namespace varneth::i18n
