// Labels of Varneth builds in native-mod notices.
#include "content/native_mods/build_labels.hpp"

#include <gtest/gtest.h>

#include "game/versions/installed_versions.hpp"
#include "game/versions/release_cache.hpp"
#include "support/temp_root.hpp"

namespace varneth::native_mods {
namespace {

// Covers both sources of a label: a version passed in, which is used without looking at the
// revision, and the fallback in words when nothing names the build.
TEST(BuildLabels, ByVersionOrInWords) {
    testing::TempRoot root;
    std::string commit(40, 'a');
    EXPECT_EQ(game_build_label(commit, std::nullopt), "your Varneth version");
    EXPECT_EQ(other_build_label(commit), "another Varneth version");
    EXPECT_EQ(game_build_label("whatever", std::string("v0.5.0")), "v0.5.0");
    EXPECT_EQ(game_build_label("x", std::string("nightly-2026-10-12-1a2b3c4")), "the Oct 12 update");
    // Ten characters are no full commit, so the label is the first seven of them; the
    // three-character text below is shorter than that and stays whole.
    EXPECT_EQ(other_build_label("1a2b3c4d5e"), "1a2b3c4");
    EXPECT_EQ(other_build_label("abc"), "abc");
    // The two bytes of é sit at positions six and seven, so a cut after seven bytes would split
    // the character; the text is expected back whole.
    EXPECT_EQ(other_build_label("abcdef\xc3\xa9x"), "abcdef\xc3\xa9x");
    EXPECT_FALSE(is_full_commit(std::string(40, 'A')));
}

// A build is named by the release its kept SDK index names, else by an installed
// Nightly of its commit.
TEST(BuildLabels, ABuildIsNamedByItsRelease) {
    testing::TempRoot root;
    versions::detail::reset_release_cache();
    // Seven known characters and 33 fillers make the 40 a full commit needs; the release name in
    // the record ends with the same seven.
    std::string kept = "0a1b2c3" + std::string(33, 'd');
    root.write(root.launcher_home() / "native/sdk" / kept / "sdk.json",
               R"({"schema": 1, "build": {"commit": ")" + kept +
                   R"(", "game": "26.3", "date": "2026-10-15", "nightly": "nightly-2026-10-15-0a1b2c3"}})");
    EXPECT_EQ(release_tag_of_build(kept), "nightly-2026-10-15-0a1b2c3");
    EXPECT_EQ(game_build_label(kept, std::nullopt), "the Oct 15 update");

    std::string installed = "4e5f6a7" + std::string(33, 'e');
    // Neither an index nor an installed Nightly names this commit yet. The `.installed` file
    // written next is what makes the Nightly count.
    EXPECT_EQ(release_tag_of_build(installed), std::nullopt);
    root.write(versions::version_dir("nightly-2026-10-16-4e5f6a7") / ".installed", "");
    EXPECT_EQ(release_tag_of_build(installed), "nightly-2026-10-16-4e5f6a7");
    EXPECT_EQ(other_build_label(installed), "the Oct 16 update");
    // The installed Nightly ends with exactly this text, yet a bare prefix is refused because the
    // lookup takes full commits.
    EXPECT_EQ(release_tag_of_build("4e5f6a7"), std::nullopt);
}

TEST(BuildLabels, ANightlySharingItsDayWithAnotherIsToldApartByItsTime) {
    // The remembered releases outlive a single test, so they are dropped here and again at the
    // end.
    versions::detail::reset_release_cache();
    std::vector<versions::ReleaseDate> dates{{"nightly-2026-10-12-aaaaaaa", "2026-10-12", "04:12"},
                                             {"nightly-2026-10-12-bbbbbbb", "2026-10-12", "18:40"},
                                             {"nightly-2026-10-13-ccccccc", "2026-10-13", "09:00"}};
    versions::remember_nightlies(dates);
    EXPECT_EQ(version_label("nightly-2026-10-12-aaaaaaa"), "the Oct 12, 04:12 UTC update");
    EXPECT_EQ(version_label("nightly-2026-10-12-bbbbbbb"), "the Oct 12, 18:40 UTC update");
    EXPECT_EQ(version_label("nightly-2026-10-13-ccccccc"), "the Oct 13 update");
    // This Nightly is not among the remembered ones, so its day comes from the name alone and no
    // time is added.
    EXPECT_EQ(version_label("nightly-2026-10-14-ddddddd"), "the Oct 14 update");
    EXPECT_EQ(update_day_label("v0.5.0"), std::nullopt);
    EXPECT_EQ(version_label("v0.5.0"), "v0.5.0");
    versions::detail::reset_release_cache();
}

}  // namespace
}  // namespace varneth::native_mods
