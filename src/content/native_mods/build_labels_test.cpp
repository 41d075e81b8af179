// Labels of Varneth builds in native-mod notices.
#include "content/native_mods/build_labels.hpp"

#include <gtest/gtest.h>

#include "game/versions/release_cache.hpp"

namespace varneth::native_mods {
namespace {

TEST(BuildLabels, ByVersionOrInWords) {
    std::string commit(40, 'a');
    EXPECT_EQ(game_build_label(commit, std::nullopt), "your Varneth version");
    EXPECT_EQ(other_build_label(commit), "another Varneth version");
    EXPECT_EQ(game_build_label("whatever", std::string("v0.5.0")), "v0.5.0");
    EXPECT_EQ(game_build_label("x", std::string("nightly-2026-10-12-1a2b3c4")), "the Oct 12 update");
    EXPECT_EQ(other_build_label("1a2b3c4d5e"), "1a2b3c4");
    EXPECT_EQ(other_build_label("abc"), "abc");
    EXPECT_EQ(other_build_label("abcdef\xc3\xa9x"), "abcdef\xc3\xa9x");
    EXPECT_FALSE(is_full_commit(std::string(40, 'A')));
}

TEST(BuildLabels, ANightlySharingItsDayWithAnotherIsToldApartByItsTime) {
    versions::detail::reset_release_cache();
    std::vector<versions::ReleaseDate> dates{{"nightly-2026-10-12-aaaaaaa", "2026-10-12", "04:12"},
                                             {"nightly-2026-10-12-bbbbbbb", "2026-10-12", "18:40"},
                                             {"nightly-2026-10-13-ccccccc", "2026-10-13", "09:00"}};
    versions::merge_release_dates(dates);
    EXPECT_EQ(version_label("nightly-2026-10-12-aaaaaaa"), "the Oct 12, 04:12 UTC update");
    EXPECT_EQ(version_label("nightly-2026-10-12-bbbbbbb"), "the Oct 12, 18:40 UTC update");
    EXPECT_EQ(version_label("nightly-2026-10-13-ccccccc"), "the Oct 13 update");
    EXPECT_EQ(version_label("nightly-2026-10-14-ddddddd"), "the Oct 14 update");
    EXPECT_EQ(update_day_label("v0.5.0"), std::nullopt);
    EXPECT_EQ(version_label("v0.5.0"), "v0.5.0");
    versions::detail::reset_release_cache();
}

}  // namespace
}  // namespace varneth::native_mods
