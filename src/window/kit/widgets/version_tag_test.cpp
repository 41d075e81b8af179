#include "window/kit/widgets/version_tag.hpp"

#include <gtest/gtest.h>

#include "game/versions/release_cache.hpp"

namespace varneth::widgets {
namespace {

TEST(VersionTag, DisplayNames) {
    struct Case {
        char const* tag;
        char const* shown;
    };
    Case const cases[] = {
        {"v1.4.2", "v1.4.2"},
        {"1.0", "1.0"},
        {"nightly-2026-10-12", "Oct 12 update"},
        {"nightly-2026-10-12-1a2b3c4", "Oct 12 update"},
        {"nightly-2026-1x-12", "nightly-2026-1x-12"},  // no date: shown as it is
        {"imported-2026-03-04-ab12", "Imported \xC2\xB7 2026-03-04"},
        {"v", "v"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(version_display_name(c.tag), c.shown);
    }
}

// Two Nightlies of one day are told apart by their publication time; one alone on its
// day is named by the day.
TEST(VersionTag, ANightlyIsNamedByItsDayAndTimeWhenItSharesTheDay) {
    versions::detail::reset_release_cache();
    std::vector<versions::ReleaseDate> dates{{"nightly-2026-11-10", "2026-11-10", "04:12"},
                                             {"nightly-2026-11-10-b", "2026-11-10", "19:40"},
                                             {"nightly-2026-11-11", "2026-11-11", "08:00"}};
    versions::remember_nightlies(dates);
    EXPECT_EQ(version_display_name("nightly-2026-11-10"), "Nov 10, 04:12 UTC update");
    EXPECT_EQ(version_display_name("nightly-2026-11-10-b"), "Nov 10, 19:40 UTC update");
    EXPECT_EQ(missing_version_label("nightly-2026-11-11"), "Nov 11 update");
    EXPECT_EQ(missing_version_label("v1.0"), "v1.0");
    versions::detail::reset_release_cache();
}

}  // namespace
}  // namespace varneth::widgets
