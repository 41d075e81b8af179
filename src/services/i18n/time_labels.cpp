#include "services/i18n/time_labels.hpp"

#include <array>
#include <ctime>
#include <optional>

#include "services/i18n/i18n.hpp"

namespace varneth::i18n {

namespace {

std::tm local_time(TimePoint point) {
    auto seconds = std::chrono::system_clock::to_time_t(point);
    std::tm out{};
    ::localtime_r(&seconds, &out);
    return out;
}

// Whole calendar days from the point's local date to today's.
long day_distance(TimePoint point, TimePoint now) {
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
    auto elapsed = point >= now ? 0 : std::chrono::duration_cast<std::chrono::seconds>(now - point).count();
    if (elapsed <= 59) {
        return std::string(tr("just now"));
    }
    if (elapsed <= 3599) {
        return tr_with("{count} min ago", {{"count", std::to_string(elapsed / 60)}});
    }
    if (elapsed <= 7199) {
        return std::string(tr("1 hour ago"));
    }
    if (elapsed <= 86399) {
        return tr_with("{count} hours ago", {{"count", std::to_string(elapsed / 3600)}});
    }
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
    return tr_with("{count} hours", {{"count", std::to_string(seconds / 3600)}});
}

std::string format_month_day(std::string_view date) {
    static constexpr std::array<std::string_view, 12> k_months{tr_key("Jan"), tr_key("Feb"), tr_key("Mar"), tr_key("Apr"),
                                                               tr_key("May"), tr_key("Jun"), tr_key("Jul"), tr_key("Aug"),
                                                               tr_key("Sep"), tr_key("Oct"), tr_key("Nov"), tr_key("Dec")};
    auto digits = [&](std::size_t from, std::size_t count) -> std::optional<unsigned> {
        unsigned value = 0;
        for (auto c : date.substr(from, count)) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        return value;
    };
    if (date.size() != 10 || date[4] != '-' || date[7] != '-' || !digits(0, 4)) return std::string(date);
    auto month = digits(5, 2);
    auto day = digits(8, 2);
    if (!month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31) return std::string(date);
    return tr_with("{month} {day}", {{"month", std::string(tr(k_months[*month - 1]))}, {"day", std::to_string(*day)}});
}

}  // namespace varneth::i18n
