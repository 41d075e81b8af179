// Time and duration labels at their boundaries, in a fixed time zone.
#include "services/i18n/time_labels.hpp"

#include <gtest/gtest.h>

#include <ctime>

#include "support/temp_root.hpp"

namespace varneth::i18n {
namespace {

using namespace std::chrono_literals;

// 2026-03-10 00:01 UTC.
TimePoint const k_now = std::chrono::sys_days(std::chrono::year(2026) / 3 / 10) + 1min;

struct InUtc {
    testing::ScopedEnv env;
    // localtime_r isn't required to reread TZ, so the new zone takes effect for certain only once
    // tzset has run.
    InUtc() {
        env.set("TZ", "UTC");
        ::tzset();
    }
    ~InUtc() { ::tzset(); }
};

// k_now is one minute past midnight, so two minutes earlier is already the day before. 13 and 14
// days back are the two sides of the change from a count to a date.
TEST(TimeLabels, DayLabels) {
    InUtc utc;
    EXPECT_EQ(relative_day_label(k_now + 5min, k_now), "today");
    EXPECT_EQ(relative_day_label(k_now - 2min, k_now), "yesterday");
    EXPECT_EQ(relative_day_label(k_now - 13 * 24h, k_now), "13 days ago");
    EXPECT_EQ(relative_day_label(k_now - 14 * 24h, k_now), "2026-02-24");
}

TEST(TimeLabels, TimeLabels) {
    InUtc utc;
    struct Case {
        std::chrono::seconds ago;
        char const* text;
    };
    // The rows sit on both sides of the limits at 60, 3600 and 7200 seconds, plus the last second
    // before 24 hours; -60s is a point in the future.
    for (auto const& each : std::vector<Case>{{0s, "just now"}, {59s, "just now"}, {60s, "1 min ago"},
                                              {119s, "1 min ago"}, {3599s, "59 min ago"}, {3600s, "1 hour ago"},
                                              {7199s, "1 hour ago"}, {7200s, "2 hours ago"},
                                              {86399s, "23 hours ago"}, {-60s, "just now"}}) {
        SCOPED_TRACE(each.text);
        EXPECT_EQ(relative_time_label(k_now - each.ago, k_now), each.text);
    }
    // Read at 01:00, thirty hours back is 19:00 two days before: the date.
    auto one_am = k_now + 59min;
    EXPECT_EQ(relative_time_label(one_am - 30h, one_am), "2026-03-08");
    // Also thirty hours back, but read at 23:00 it lands at 17:00 the day before, so the date
    // decides and not the elapsed time.
    EXPECT_EQ(relative_time_label(one_am + 22h - 30h, one_am + 22h), "yesterday");
}

// No fixed zone is needed, because a duration depends on neither the clock nor the zone.
TEST(TimeLabels, Durations) {
    struct Case {
        std::uint64_t seconds;
        char const* text;
    };
    for (auto const& each : std::vector<Case>{
             {0, "under a minute"}, {60, "1 min"}, {3600, "1 hour"}, {7200, "2 hours"}, {90000, "25 hours"}}) {
        SCOPED_TRACE(each.text);
        EXPECT_EQ(duration_label(each.seconds), each.text);
    }
}

}  // namespace
}  // namespace varneth::i18n
