/*
 * Runs hand-built records through the offer functions, once with a stable release that passes the
 * filter and once with none, so that both branches are taken. Two helpers build the records.
 */
#include "game/release_selection/offered.hpp"

#include <gtest/gtest.h>

namespace varneth::release_selection {
namespace {

ReleaseRecord stable(std::string tag, bool asset = true, bool prerelease = false) {
    ReleaseRecord record;
    record.tag = std::move(tag);
    if (asset) record.asset = ReleaseAsset{"https://example.invalid/a.tar.gz", 1};
    record.prerelease = prerelease;
    return record;
}

// The value of `source_tag` doesn't matter to the selection, only that it is set; that is what
// makes a record a candidate for a week.
ReleaseRecord nightly(std::string tag, bool asset = true) {
    auto record = stable(std::move(tag), asset, true);
    record.source_tag = "nightly";
    return record;
}

TEST(OfferedReleases, StableReleasesWinOverNightlies) {
    // Around "v0.3.0" stand a Nightly, a record without an archive, a prerelease, a launcher tag
    // and the boundary version "v0.2.97", which is itself left out.
    std::vector<ReleaseRecord> records{
        nightly("nightly-2026-03-09"), stable("v0.4.0", false), stable("v0.3.1-rc.1", true, true),
        stable("v0.3.0"),             stable("launcher@1.0.0"),  stable("v0.2.97"),
    };
    EXPECT_EQ(offered_releases(records), (std::vector<OfferedRelease>{{"v0.3.0", std::nullopt}}));
    EXPECT_EQ(latest_offered_release(records)->tag, "v0.3.0");
}

// One Nightly a week, the newest of its week, weeks newest first; a Monday and the
// Sunday after share a week, and a week may start in the year before.
TEST(OfferedReleases, OneNightlyAWeek) {
    // "v0.2.97" fails the stable filter, so the weekly choice runs. The week of 2026-03-09 gets no
    // entry: one record has no archive and the other no `source_tag`.
    std::vector<ReleaseRecord> records{
        nightly("nightly-2026-03-02-aaaaaaa"), nightly("nightly-2026-03-08"), nightly("nightly-2026-03-08-bbbbbbb"),
        nightly("nightly-2026-03-09", false),  nightly("nightly-2026-02-30"), stable("nightly-2026-03-10", true, true),
        nightly("nightly-2026-01-01"),         stable("v0.2.97"),
    };
    EXPECT_EQ(offered_releases(records), (std::vector<OfferedRelease>{{"nightly-2026-03-08", "2026-03-02"},
                                                                      {"nightly-2026-01-01", "2025-12-29"}}));
    EXPECT_EQ(latest_offered_release(records)->tag, "nightly-2026-03-08");
    EXPECT_FALSE(latest_offered_release(std::vector<ReleaseRecord>{stable("v0.2.1")}));
}

}  // namespace
}  // namespace varneth::release_selection
