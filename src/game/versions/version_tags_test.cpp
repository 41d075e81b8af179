// Tag parsing, ordering, channels, the default choice and the installed list.
#include "game/versions/version_tags.hpp"

#include <gtest/gtest.h>

#include "game/versions/installed_versions.hpp"
#include "game/versions/release_cache.hpp"
#include "support/temp_root.hpp"

namespace varneth::versions {
namespace {

// The chains cover numeric order (3 below 10), prerelease precedence and the order of the kinds.
// In the last chain "v0.2" and "v0.3" have only two numbers, so both are loose and stand below the
// release "v0.2.97".
TEST(VersionTags, OrderedLists) {
    // Each list is strictly increasing.
    std::vector<std::vector<std::string>> chains = {
        {"v1.2.3", "v1.2.10"},
        {"v1.2.3-alpha", "v1.2.3-alpha.1", "v1.2.3-alpha.beta", "v1.2.3-beta", "v1.2.3-beta.2",
         "v1.2.3-beta.11", "v1.2.3-rc.1", "v1.2.3"},
        // Loose below releases below Nightlies; a too-large major is loose.
        {"1.2.3", "v1000.0.0", "v0.0.1", "launcher@0.3.0", "nightly-2026-03-01",
         "nightly-2026-03-02"},
        {"v0.2", "v0.3", "v0.2.97", "v0.2.98"},
    };
    for (auto const& chain : chains) {
        // Starts at 1 because each step compares a tag with the one before it. Both directions are
        // checked, so an order that isn't symmetric would show up.
        for (std::size_t index = 1; index < chain.size(); ++index) {
            SCOPED_TRACE(chain[index - 1] + " < " + chain[index]);
            EXPECT_EQ(compare_version_tags(chain[index - 1], chain[index]),
                      std::strong_ordering::less);
            EXPECT_EQ(compare_version_tags(chain[index], chain[index - 1]),
                      std::strong_ordering::greater);
        }
    }
    struct Equal {
        std::string left, right;
    } equal[] = {
        {"nightly-2026-03-01-abc", "nightly-2026-03-01"},
        {"1.2", "1.2.0"},
        {"v1.2.3+build", "1.2"},
        {"nightly-2026-3-01", "foo"},
        {"launcher-v1.2", "v1.2.0.0"},
        {"v+1.2.3", "v1.2.3"},
    };
    for (auto const& c : equal) {
        SCOPED_TRACE(c.left + " = " + c.right);
        EXPECT_EQ(compare_version_tags(c.left, c.right), std::strong_ordering::equal);
    }
}

// Checks which kind a tag becomes, apart from how it orders. std::get throws when the variant
// holds another kind, so the lines that use it check the kind as well.
TEST(VersionTags, ParsedKinds) {
    EXPECT_TRUE(std::holds_alternative<LooseTag>(parse_version_tag("v1000.0.0")));
    EXPECT_TRUE(std::holds_alternative<LooseTag>(parse_version_tag("v0.3")));
    // The dash promises a prerelease part, and an empty one disqualifies the tag as a release.
    EXPECT_TRUE(std::holds_alternative<LooseTag>(parse_version_tag("v1.2.3-")));
    EXPECT_TRUE(std::holds_alternative<LooseTag>(parse_version_tag("v1.2.3-a..b")));
    // The one-digit month breaks the date shape, so the tag is read loosely: the cut at the first
    // dash leaves "nightly", which counts as 0 and is then dropped.
    EXPECT_TRUE(std::get<LooseTag>(parse_version_tag("nightly-2026-3-01")).numbers.empty());
    EXPECT_EQ(std::get<LooseTag>(parse_version_tag("v1.2.3+build")).numbers,
              (std::vector<std::uint64_t>{1, 2}));
    // A number past 64 bits is no number: strict parsing fails and the piece counts 0.
    EXPECT_EQ(std::get<LooseTag>(parse_version_tag("v1.18446744073709551616.1")).numbers,
              (std::vector<std::uint64_t>{1, 0, 1}));
    auto release = std::get<ReleaseTag>(parse_version_tag("launcher@1.2.3-rc.7"));
    EXPECT_EQ(release.patch, 3u);
    EXPECT_FALSE(release.stable);
    // ASSERT rather than EXPECT, because the next line indexes into the list and must not run when
    // it is shorter.
    ASSERT_EQ(release.prerelease.size(), 2u);
    EXPECT_EQ(std::get<std::uint64_t>(release.prerelease[1]), 7u);
    // A prerelease part of "+" and digits is a number, a lone "+" or one past 64 bits
    // text; an empty part makes the tag no release.
    auto parts = std::get<ReleaseTag>(parse_version_tag("v1.2.3-+4.+.18446744073709551616")).prerelease;
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(std::get<std::uint64_t>(parts[0]), 4u);
    EXPECT_EQ(std::get<std::string>(parts[1]), "+");
    EXPECT_EQ(std::get<std::string>(parts[2]), "18446744073709551616");
    EXPECT_TRUE(std::holds_alternative<LooseTag>(parse_version_tag("v1.2.3-rc..1")));
    // The commit text after the date isn't kept in the parsed tag, so two builds of one day
    // compare equal.
    EXPECT_EQ(std::get<NightlyTag>(parse_version_tag("nightly-2026-03-01-4fd2a9c")).date,
              "2026-03-01");
}

// The date reader and the channel are separate questions: "nightly-x" has no date and still
// belongs to the Nightly channel.
TEST(VersionTags, NightlyDateAndChannels) {
    EXPECT_EQ(nightly_date("nightly-2026-03-01"), "2026-03-01");
    EXPECT_EQ(nightly_date("nightly-2026-03-01x"), "2026-03-01");
    EXPECT_EQ(nightly_date("nightly-2026-3-01"), std::nullopt);
    // One character short: 17 instead of the 18 that the prefix and a full date need.
    EXPECT_EQ(nightly_date("nightly-2026-03-0"), std::nullopt);
    EXPECT_EQ(nightly_date("Nightly-2026-03-01"), std::nullopt);
    EXPECT_EQ(release_channel_of_tag("nightly"), ReleaseKind::Nightly);
    EXPECT_EQ(release_channel_of_tag("nightly-x"), ReleaseKind::Nightly);
    // The channel word must stand alone or be followed by a dash, otherwise the tag counts as
    // Stable.
    EXPECT_EQ(release_channel_of_tag("nightlyX"), ReleaseKind::Stable);
    // Digits that look like a date don't matter here; only the leading word decides.
    EXPECT_EQ(release_channel_of_tag("v2026.10.12"), ReleaseKind::Stable);
    EXPECT_EQ(release_channel_of_tag("snapshot-x"), ReleaseKind::Snapshot);
    EXPECT_EQ(release_channel_of_tag("snapshots"), ReleaseKind::Stable);
}

// Each case stops at a different step of the choice. The case with "v0.3" shows that a two-number
// tag doesn't pass the stable cut-off, and the one that selects "v1.0.0-rc.1" shows that the
// selection is ignored when not following Nightlies, so the first tag wins.
TEST(VersionTags, DefaultChoice) {
    using Tags = std::vector<std::string>;
    struct Case {
        FollowNightlies follow;
        Tags tags;
        std::optional<std::string> selected;
        std::optional<std::string> expected;
    } cases[] = {
        {FollowNightlies::Yes, {"v0.2.108", "v0.2.100"}, std::nullopt, "v0.2.108"},
        {FollowNightlies::Yes, {"v0.2.108", "v0.2.100"}, "v0.2.100", "v0.2.100"},
        {FollowNightlies::Yes,
         {"v0.2.108", "nightly-2026-01-01", "nightly-2026-02-01"},
         "v0.2.108",
         "nightly-2026-02-01"},
        // Of equal Nightlies, the first in the list.
        {FollowNightlies::Yes,
         {"nightly-2026-02-01-b", "nightly-2026-02-01-a"},
         std::nullopt,
         "nightly-2026-02-01-b"},
        {FollowNightlies::No,
         {"nightly-2026-02-01", "v0.2.98", "v0.2.99"},
         std::nullopt,
         "v0.2.99"},
        // Nothing after the stable cut-off: the newest Nightly, else the first tag.
        {FollowNightlies::No,
         {"v0.2.97", "nightly-2026-02-01", "v0.3"},
         std::nullopt,
         "nightly-2026-02-01"},
        {FollowNightlies::No, {"v0.2.97", "v1.0.0-rc.1"}, "v1.0.0-rc.1", "v0.2.97"},
        {FollowNightlies::No, {}, std::nullopt, std::nullopt},
    };
    for (auto const& c : cases) {
        // Names the list in a failure message, since all cases share one assertion.
        SCOPED_TRACE(::testing::PrintToString(c.tags));
        EXPECT_EQ(default_version_tag(c.follow, c.tags, c.selected), c.expected);
    }
}

// Unlike the default choice, this one never falls back to the first tag: with only "v0.2.97" and
// "v0.2.96" and nothing preferred, the answer is none. "v0.2.99-rc1" is passed over as stable
// because of its dash, which leaves "v0.3.0" as the greatest.
TEST(VersionTags, FallbackChoice) {
    using Tags = std::vector<std::string>;
    struct Case {
        Tags tags;
        std::optional<std::string> preferred;
        std::optional<std::string> expected;
    } cases[] = {
        {{"nightly-2026-10-14", "nightly-2026-10-15"}, std::nullopt, "nightly-2026-10-15"},
        {{"nightly-2026-10-14", "nightly-2026-10-15"}, "v0.2.90", "nightly-2026-10-15"},
        // A preferred Nightly stands even when it is not installed.
        {{"nightly-2026-10-14", "nightly-2026-10-15"}, "nightly-2026-01-01", "nightly-2026-01-01"},
        {{"v0.2.98", "v0.3.0", "v0.2.99-rc1", "nightly-2026-10-15"}, "nightly-2026-01-01", "v0.3.0"},
        {{"v0.2.97", "v0.2.96"}, std::nullopt, std::nullopt},
        {{}, "v0.2.98", "v0.2.98"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.tags));
        EXPECT_EQ(fallback_version_tag(c.tags, c.preferred), c.expected);
    }
}

TEST(VersionTags, KnownBuildIds) {
    // Holds names that are no build identifiers on purpose, so that being listed is shown not to
    // be enough. In "nightly-2026-10-1x" the last place of the date is no digit.
    std::vector<std::string> const names{"v0.3.0",    "nightly-2026-10-15", "developer-1a2b3c", "developer",
                                         "imported-2026-10-15", "v",          "nightly-2026-10-1x"};
    struct Case {
        std::string_view name;
        bool known;
    } cases[] = {
        {"v0.3.0", true},
        {"nightly-2026-10-15", true},
        {"developer-1a2b3c", true},
        // Listed, but no build identifier.
        {"developer", false},
        {"imported-2026-10-15", false},
        {"v", false},
        {"nightly-2026-10-1x", false},
        // A build identifier the list doesn't hold, and one differing only in case.
        {"v0.3.1", false},
        {"Nightly-2026-10-15", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        EXPECT_EQ(is_known_build_id(names, c.name), c.known);
    }
}

// Goes through the real folder listing, so it covers both which folders count as installed and the
// order they come back in.
TEST(InstalledVersions, ListsMarkedFoldersNewestFirst) {
    testing::TempRoot root;
    EXPECT_TRUE(installed_versions().empty());
    for (auto name :
         {"v0.2.100", "nightly-2026-01-01", "v0.2.99", "imported-x", "nightly-2026-02-01", "1.2"}) {
        // The marker is empty because its presence alone is what counts.
        root.write(root.launcher_home() / "versions" / name / ".installed", "");
    }
    // No marker, a plain file, and a marker that is a folder (which still counts).
    std::filesystem::create_directories(root.launcher_home() / "versions/v0.2.200");
    root.write(root.launcher_home() / "versions/v0.2.300", "");
    std::filesystem::create_directories(root.launcher_home() / "versions/v0.2.50/.installed");
    // "1.2" and "imported-x" are both loose and follow the releases; "imported-x" has no numbers
    // and comes last. The two Nightlies have different days, so no publication stamp is needed to
    // order them.
    EXPECT_EQ(installed_versions(),
              (std::vector<std::string>{"nightly-2026-02-01", "nightly-2026-01-01", "v0.2.100",
                                        "v0.2.99", "v0.2.50", "1.2", "imported-x"}));
}

// The refused tags fail in different ways: nothing after the prefix, a version that starts with
// "v" instead of a digit, and no launcher prefix at all.
TEST(VersionTags, LauncherTagVersion) {
    struct Case {
        std::string tag;
        std::optional<std::string> version;
    };
    for (auto const& [tag, version] : std::vector<Case>{{"launcher@1.2.3", "1.2.3"},
                                                        {"launcher-v2.0", "2.0"},
                                                        {"launcher-v", std::nullopt},
                                                        {"launcher@", std::nullopt},
                                                        {"launcher@v1", std::nullopt},
                                                        {"v1.2.3", std::nullopt}}) {
        SCOPED_TRACE(tag);
        EXPECT_EQ(launcher_tag_version(tag), version);
        // The yes-or-no form has to agree with the version reader for every tag.
        EXPECT_EQ(is_launcher_tag(tag), version.has_value());
    }
}

TEST(VersionTags, ShortCommitLabel) {
    // Exactly 40 digits; the cases below take one away, add one, or swap the last for "g", and
    // each of those must come back unchanged.
    std::string const full = "4fd2a9c0e1b2c3d4e5f60718293a4b5c6d7e8f90";
    struct Case {
        std::string text;
        std::string label;
    };
    for (auto const& [text, label] : std::vector<Case>{
             {full, "4fd2a9c0e…"},
             {"4FD2A9C0E1B2C3D4E5F60718293A4B5C6D7E8F90", "4FD2A9C0E…"},
             {full.substr(0, 39), full.substr(0, 39)},
             {full + "1", full + "1"},
             {full.substr(0, 39) + "g", full.substr(0, 39) + "g"},
             {"v0.2.108", "v0.2.108"},
             {"", ""},
         }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(short_commit_label(text), label);
    }
}

// Two Nightlies of one day order by their publication times once the release list has
// told them; until then the installed list reads the release dates once, through the
// source set at start-up.
TEST(VersionTags, NightliesOfOneDayByPublicationTime) {
    // The cache is shared by the whole process, so stamps left by another test would change the
    // first sort.
    detail::reset_release_cache();
    std::vector<std::string> names{"nightly-2026-03-01-aaaaaaa", "v0.2.100", "nightly-2026-03-01-bbbbbbb",
                                   "nightly-2026-02-28-ccccccc"};
    auto sorted = names;
    // Without stamps the two builds of March 1 are ordered by name in reverse, "b" before "a", and
    // the result says that this is a guess.
    EXPECT_FALSE(sort_version_tags(sorted));
    EXPECT_EQ(sorted, (std::vector<std::string>{"nightly-2026-03-01-bbbbbbb", "nightly-2026-03-01-aaaaaaa",
                                                "nightly-2026-02-28-ccccccc", "v0.2.100"}));

    // The times run against the name order: "a" was published at 18:30, after "b" at 09:05, so a
    // sort that ignored the stamps would fail below.
    std::vector<ReleaseDate> dates{{"nightly-2026-03-01-aaaaaaa", "2026-03-01", "18:30"},
                                   {"nightly-2026-03-01-bbbbbbb", "2026-03-01", "09:05"},
                                   {"nightly-2026-02-28-ccccccc", "2026-2-28", "10:00"}};
    remember_nightlies(dates);
    EXPECT_EQ(release_stamp("nightly-2026-03-01-aaaaaaa"), "2026-03-01 18:30");
    // A date that isn't year-month-day is never cached.
    EXPECT_EQ(release_stamp("nightly-2026-02-28-ccccccc"), std::nullopt);
    // Starts again from the unsorted names, so the first result can't carry over.
    sorted = names;
    // True although the build of February 28 has no stamp, because no other Nightly shares its
    // day.
    EXPECT_TRUE(sort_version_tags(sorted));
    EXPECT_EQ(sorted, (std::vector<std::string>{"nightly-2026-03-01-aaaaaaa", "nightly-2026-03-01-bbbbbbb",
                                                "nightly-2026-02-28-ccccccc", "v0.2.100"}));

    // The listing asks the source once per process, whatever it answered.
    detail::reset_release_cache();
    testing::TempRoot root;
    for (auto const& name : names) {
        root.write(root.launcher_home() / "versions" / name / ".installed", "");
    }
    // Counts calls across both sources below, so the total shows whether either was asked twice.
    int asked = 0;
    set_release_dates_source([&]() -> std::optional<std::vector<ReleaseDate>> {
        ++asked;
        return dates;
    });
    EXPECT_EQ(installed_versions().front(), "nightly-2026-03-01-aaaaaaa");
    // Forgets that the dates were already asked for, so the next source gets its turn.
    detail::reset_release_cache();
    set_release_dates_source([&]() -> std::optional<std::vector<ReleaseDate>> {
        ++asked;
        return std::nullopt;
    });
    // The source had no answer, so the order falls back to the names and "b" leads again.
    EXPECT_EQ(installed_versions().front(), "nightly-2026-03-01-bbbbbbb");
    EXPECT_EQ(installed_versions().front(), "nightly-2026-03-01-bbbbbbb");
    // One call for each source: the second listing after the empty answer didn't ask again.
    EXPECT_EQ(asked, 2);
    // Leaves no stamps behind for tests that run later in the same process.
    detail::reset_release_cache();
}

}  // namespace
}  // namespace varneth::versions
