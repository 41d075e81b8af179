// The form's value rules: typed memory and window sizes, the version tags a choice
// offers, and the names the form makes unique.
#include "window/instances/instance_form/instance_form.hpp"

#include <gtest/gtest.h>

namespace varneth::instance_form {
namespace {

TEST(InstanceForm, MemoryReadsSuffixesAndRefusesTheRest) {
    using K = Memory::Kind;
    struct Case {
        std::string text;
        Memory expected;
    };
    // The edges matter most here: "0" is a valid number of MB and not the empty default,
    // "4194304g" is 4294967296 MB and so one past 32 bits, and "g" and "+" have no digits left
    // once suffix or sign is gone.
    for (auto const& c : {Case{"8G", {K::Megabytes, 8192}}, Case{"8 gb", {K::Megabytes, 8192}},
                          Case{"8192m", {K::Megabytes, 8192}}, Case{"+8192", {K::Megabytes, 8192}},
                          Case{" 6144 MB ", {K::Megabytes, 6144}}, Case{"0", {K::Megabytes, 0}},
                          Case{"off", {}}, Case{"OFF", {}}, Case{"", {}}, Case{"  ", {}},
                          Case{"8.5g", {K::Invalid, 0}}, Case{"-8", {K::Invalid, 0}},
                          Case{"4194304g", {K::Invalid, 0}}, Case{"6 G B", {K::Invalid, 0}},
                          Case{"g", {K::Invalid, 0}}, Case{"+", {K::Invalid, 0}},
                          Case{"4294967296", {K::Invalid, 0}}}) {
        // A failed EXPECT_EQ does not stop the loop, so the trace tells which text it was.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_memory(c.text), c.expected);
    }
}

TEST(InstanceForm, WindowSizeNeedsBothOrNeither) {
    using K = WindowSize::Kind;
    struct Case {
        std::string width, height;
        WindowSize expected;
    };
    // A field of spaces counts as empty, so " " with "" is no size at all, while "1280" with "" is
    // an error. Unlike memory, a typed 0 is refused.
    for (auto const& c : {Case{"", "", {}}, Case{" ", "", {}}, Case{"+800", "600", {K::Size, 800, 600}},
                          Case{"1280", "", {K::Error, 0, 0}}, Case{"0", "600", {K::Error, 0, 0}},
                          Case{"80x", "600", {K::Error, 0, 0}}, Case{"-1", "600", {K::Error, 0, 0}}}) {
        SCOPED_TRACE(c.width + "/" + c.height);
        EXPECT_EQ(parse_window_size(c.width, c.height), c.expected);
    }
}

TEST(InstanceForm, ChoosableTagsTakeBuildsFirstThenInstalledOnce) {
    release_selection::ReleaseRecord with_build{.tag = "v3", .asset = release_selection::ReleaseAsset{"https://x/a", 1}};
    // No asset, so the release list does not offer "v2"; it appears in the result only because it
    // is installed, and therefore after "v1".
    release_selection::ReleaseRecord without{.tag = "v2"};
    release_selection::ReleaseRecord other{.tag = "v1", .asset = release_selection::ReleaseAsset{"https://x/b", 1}};
    EXPECT_EQ(choosable_version_tags({with_build, without, other}, {"v1", "v2", "local"}),
              (std::vector<std::string>{"v3", "v1", "v2", "local"}));
}

TEST(InstanceForm, UniqueNamesCountOnPastTakenOnes) {
    // The taken "my varneth" blocks the base although its case differs, and "My Varneth 2" blocks
    // the first number, which leaves 3.
    EXPECT_EQ(unique_instance_name("My Varneth", {"my varneth", "My Varneth 2"}), "My Varneth 3");
    EXPECT_EQ(unique_instance_name("Vanilla 1.21.1", {"Fabric 1.21.1"}), "Vanilla 1.21.1");
    EXPECT_EQ(loader_label(chosen_loader(k_modded, 1), "1.21.1"), "Quilt 1.21.1");
    // The same loader code 1 as above has no effect for a vanilla instance.
    EXPECT_EQ(loader_label(chosen_loader(k_vanilla, 1), "1.21.1"), "Vanilla 1.21.1");
    EXPECT_EQ(loader_label(instances::LoaderKind::Neoforge, "1.21.4"), "NeoForge 1.21.4");
}

TEST(InstanceForm, StableChannelTakesReleasesElseOneNightlyAWeek) {
    struct Case {
        char const* name;
        std::vector<std::string> tags;
        std::vector<StablePick> picks;
    };
    // 2026-01-19 is a Monday and starts its own week; the 13th and 15th share the week of the
    // 12th, where the later tag wins. In the first case one stable release hides the Nightly, and
    // "v0.2.97" itself is not after the limit.
    Case const cases[] = {
        {"stable releases after v0.2.97", {"nightly-2026-01-15-b2", "v0.3.0", "v0.2.97", "v0.3.1-rc1"}, {{"v0.3.0", {}}}},
        {"the newest Nightly of each week",
         {"nightly-2026-01-13-a1", "nightly-2026-01-15-b2", "nightly-2026-01-19", "v0.2.90"},
         {{"nightly-2026-01-19", "2026-01-19"}, {"nightly-2026-01-15-b2", "2026-01-12"}}},
        {"a Sunday belongs to the week before", {"nightly-2026-01-18"}, {{"nightly-2026-01-18", "2026-01-12"}}},
        {"nothing", {}, {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stable_channel_versions(c.tags), c.picks);
    }
    EXPECT_EQ(nightly_suffix("nightly-2026-01-15-b2"), "b2");
    EXPECT_EQ(nightly_suffix("nightly-2026-01-15"), std::nullopt);
    // With 19 characters this tag has the "-" but nothing behind it, which counts as no suffix and
    // not as an empty one.
    EXPECT_EQ(nightly_suffix("nightly-2026-01-15-"), std::nullopt);
    EXPECT_EQ(nightly_suffix("v0.3.0"), std::nullopt);
    // A month that can't be read leaves the text as it was, while a good month with a missing or
    // zero day still gives the month's name and a space.
    struct Day {
        std::string_view date;
        std::string label;
    } days[] = {{"2026-01-12", "Jan 12"}, {"2026-03-07", "Mar 7"}, {"2026-12-10", "Dec 10"},
                {"2026-13-01", "2026-13-01"}, {"2026-03", "Mar "}, {"2026-03-00", "Mar "},
                {"2026", "2026"}, {"2026-xx-01", "2026-xx-01"}};
    for (auto const& day : days) {
        EXPECT_EQ(format_month_day(day.date), day.label) << day.date;
    }
}

}  // namespace
}  // namespace varneth::instance_form
