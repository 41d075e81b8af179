// The rules that move `selected` and `following`.
#include "game/versions/version_choice.hpp"

#include <gtest/gtest.h>

namespace varneth::versions {
namespace {

using Tags = std::vector<std::string>;

// Leaves the other fields at their defaults, so comparing whole `Settings` values also shows that
// nothing besides the two tags changed.
settings::Settings choice(std::optional<std::string> selected, std::optional<std::string> following) {
    settings::Settings s;
    s.selected = std::move(selected);
    s.following = std::move(following);
    return s;
}

// The imported, developer, native and snapshot rows use an empty list on purpose: a Nightly or a
// release is the newest there, so a false answer can only come from the kind of the tag. The last
// row covers a release beside nothing but a Nightly, where the other channel must not count
// against it.
TEST(VersionChoice, NewestOfChannel) {
    struct Case {
        std::optional<std::string> selected;
        Tags list;
        bool expected;
    } cases[] = {
        {std::nullopt, {"v1.0.0"}, true},
        {"imported-v2", {}, false},
        {"developer-x", {}, false},
        {"native-0123abc-0123456789ab", {}, false},
        {"native-0123abc-0123456789ab", {"v1.0.0"}, false},
        {"snapshot-2026", {}, false},
        {"nightly-2026-02-01", {}, true},
        {"nightly-2026-02-01", {"nightly-2026-02-01", "v9.0.0"}, true},
        {"nightly-2026-01-01", {"nightly-2026-02-01", "nightly-2026-01-01"}, false},
        {"v1.2.0", {"nightly-2026-02-01", "v1.2.0", "v1.1.0"}, true},
        {"v1.1.0", {"v1.2.0", "v1.1.0"}, false},
        {"v1.1.0", {"nightly-2026-02-01"}, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.selected.value_or("(none)") + " in " + ::testing::PrintToString(c.list));
        // The view borrows the string of `c`, which outlives the call.
        auto selected = c.selected ? std::optional<std::string_view>(*c.selected) : std::nullopt;
        EXPECT_EQ(is_newest_of_channel(selected, c.list), c.expected);
    }
}

// Several rows are pairs that differ in one input. The second and third differ in `following`:
// with it unset, v1.2.0 is judged against v1.2.1 and stays; with it set, v1.3.0 at the front takes
// over. The "chosen install" and "held by an instance" rows differ in `instance_uses`: unset
// selects v1.1.0 and ends following, false leaves the installed v1.2.0 alone.
TEST(VersionChoice, ChooseAfterAnInstall) {
    struct Case {
        std::string name;
        settings::Settings before;
        std::string tag;
        // Both newest first; `installed` is `earlier` with `tag` put in its place.
        Tags earlier, installed;
        bool only_if_newest;
        // False in the versions page row still selects and follows, because nothing was selected
        // that could be held.
        std::optional<bool> instance_uses;
        // The expected return value, checked apart from the fields so that a wrong report can't
        // hide behind right settings.
        bool changed;
        settings::Settings after;
    } cases[] = {
        {"update past the newest selection",
         choice("v1.2.0", std::nullopt),
         "v1.3.0",
         {"v1.2.0", "v1.1.0"},
         {"v1.3.0", "v1.2.0", "v1.1.0"},
         true,
         std::nullopt,
         true,
         choice("v1.3.0", "v1.3.0")},
        {"update while an older one is selected",
         choice("v1.2.0", std::nullopt),
         "v1.3.0",
         {"v1.2.1", "v1.2.0"},
         {"v1.3.0", "v1.2.1", "v1.2.0"},
         true,
         std::nullopt,
         false,
         choice("v1.2.0", std::nullopt)},
        {"following the selection",
         choice("v1.2.0", "v1.2.0"),
         "v1.3.0",
         {"v1.2.1", "v1.2.0"},
         {"v1.3.0", "v1.2.1", "v1.2.0"},
         true,
         std::nullopt,
         true,
         choice("v1.3.0", "v1.3.0")},
        {"a chosen install",
         choice("v1.2.0", "v1.2.0"),
         "v1.1.0",
         {"v1.2.0"},
         {"v1.2.0", "v1.1.0"},
         false,
         std::nullopt,
         true,
         choice("v1.1.0", std::nullopt)},
        {"an install from the versions page",
         choice(std::nullopt, std::nullopt),
         "v1.1.0",
         {},
         {"v1.1.0"},
         false,
         false,
         true,
         choice("v1.1.0", "v1.1.0")},
        {"held by an instance",
         choice("v1.2.0", "v1.2.0"),
         "v1.1.0",
         {"v1.2.0"},
         {"v1.2.0", "v1.1.0"},
         false,
         false,
         false,
         choice("v1.2.0", "v1.2.0")},
        {"a newer Nightly for an instance on the followed one",
         choice("nightly-2026-01-01", "nightly-2026-01-01"),
         "nightly-2026-02-01",
         {"nightly-2026-01-01"},
         {"nightly-2026-02-01", "nightly-2026-01-01"},
         false,
         true,
         true,
         choice("nightly-2026-02-01", "nightly-2026-02-01")},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, since the rows are read through a const reference and `choose_version` writes to
        // its argument.
        settings::Settings settings = c.before;
        EXPECT_EQ(choose_version(settings, c.tag, c.earlier, c.installed, c.only_if_newest,
                                 c.instance_uses),
                  c.changed);
        EXPECT_EQ(settings, c.after);
    }
}

// Covers the functions that change the two fields outside an install.
TEST(VersionChoice, DefaultsMigrationAndCopies) {
    // v1.0.0 is older than v1.2.0 but installed, so it stays selected and `following` stays unset.
    auto kept = choice("v1.0.0", std::nullopt);
    select_default_version(kept, Tags{"v1.2.0", "v1.0.0"}, versions::FollowNightlies::No);
    EXPECT_EQ(kept, choice("v1.0.0", std::nullopt));

    // v0.9.0 is not in the list, so its higher number doesn't help: both fields move to v0.2.100.
    auto gone = choice("v0.9.0", "v0.9.0");
    select_default_version(gone, Tags{"v0.2.100", "v0.2.99"}, versions::FollowNightlies::No);
    EXPECT_EQ(gone, choice("v0.2.100", "v0.2.100"));
    // Goes on from the result above. With nothing installed there is no default, and both fields
    // are cleared instead of keeping v0.2.100.
    select_default_version(gone, Tags{}, versions::FollowNightlies::No);
    EXPECT_EQ(gone, choice(std::nullopt, std::nullopt));

    // The third row already follows v1.0.0 and must keep it although its selection is the first
    // Nightly. The fourth has no Nightly in its list, so there is nothing to match.
    struct Case {
        settings::Settings before;
        Tags list;
        settings::Settings after;
    } migrations[] = {
        {choice("nightly-2026-02-01", std::nullopt),
         {"nightly-2026-02-01", "v1.0.0"},
         choice("nightly-2026-02-01", "nightly-2026-02-01")},
        // Only the first Nightly of the list counts.
        {choice("nightly-2026-01-01", std::nullopt),
         {"nightly-2026-02-01", "nightly-2026-01-01"},
         choice("nightly-2026-01-01", std::nullopt)},
        {choice("nightly-2026-02-01", "v1.0.0"),
         {"nightly-2026-02-01"},
         choice("nightly-2026-02-01", "v1.0.0")},
        {choice("v1.0.0", std::nullopt), {"v1.0.0"}, choice("v1.0.0", std::nullopt)},
    };
    for (auto const& c : migrations) {
        SCOPED_TRACE(::testing::PrintToString(c.list));
        settings::Settings settings = c.before;
        migrate_following(settings, c.list);
        EXPECT_EQ(settings, c.after);
    }

    // Copying doesn't look at the tags, so plain letters do. The source's `following` is unset to
    // show that this clears "b" instead of leaving it.
    settings::Settings destination = choice("a", "b");
    // Lies outside the version choice; a copy of the whole settings would risk losing it.
    destination.welcomed = true;
    copy_version_choice(destination, choice("c", std::nullopt));
    EXPECT_EQ(destination.selected, "c");
    EXPECT_EQ(destination.following, std::nullopt);
    EXPECT_TRUE(destination.welcomed);
}

}  // namespace
}  // namespace varneth::versions
