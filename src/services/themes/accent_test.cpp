// Reading and writing accents, and the accent a theme starts with.
#include "services/themes/accent.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/temp_root.hpp"
#include "services/themes/themes.hpp"

namespace varneth::themes {
namespace {

// Covers the reader's branches. Preset colours such as "#2563eb" must come back without `rgb`,
// while "#FF0000" keeps it beside hue 0. The degree cases wrap from both sides: -30 gives 330 and
// 725 gives 5.
TEST(Accent, ReadsNamesColoursAndHues) {
    struct Case {
        std::string text;
        // Unset means that the text must be refused.
        std::optional<Accent> expected;
    } cases[] = {
        {" Violet ", Accent{}},
        {"PURPLE", Accent{}},
        {"default", Accent{}},
        {"#6b4bff", Accent{}},
        {"#6B4BFF", Accent{}},
        {"blue", Accent{212.0f, std::nullopt}},
        {"#2563eb", Accent{212.0f, std::nullopt}},
        {"#bE185d", Accent{322.0f, std::nullopt}},
        {"#FF0000", Accent{0.0f, 0xFF0000}},
        {"#00ff00", Accent{120.0f, 0x00FF00}},
        {"#808080", Accent{0.0f, 0x808080}},
        {"#ff00ff", Accent{300.0f, 0xFF00FF}},
        {"212", Accent{212.0f, std::nullopt}},
        {"-10", Accent{350.0f, std::nullopt}},
        {"-30", Accent{330.0f, std::nullopt}},
        {"725", Accent{5.0f, std::nullopt}},
        {"720", Accent{0.0f, std::nullopt}},
        {"400", Accent{40.0f, std::nullopt}},
        {"+12.5", Accent{12.5f, std::nullopt}},
        {"#12345", std::nullopt},
        {"#1234567", std::nullopt},
        {"#12345g", std::nullopt},
        {"orange", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"1e50", std::nullopt},
        {"0x10", std::nullopt},
        {"+-5", std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        auto read = accent_color_from_name(c.text);
        if (c.expected) {
            // Must be an ASSERT, since the next line dereferences the result.
            ASSERT_TRUE(read) << read.error();
            EXPECT_EQ(*read, *c.expected);
        } else {
            ASSERT_FALSE(read);
            // The message quotes the text as given, before trimming and lower-casing, so the case
            // of three spaces expects those spaces in front of the colon.
            EXPECT_EQ(read.error(), c.text + ": a colour name or a hue in degrees");
        }
    }
}

// The accents with `rgb` carry the hue the reader would compute, or the way back would not match:
// 0x123456 has blue as its largest part, and (18 - 52) / 68 + 4 = 3.5 sectors gives 210 degrees.
TEST(Accent, SettingText) {
    struct Case {
        Accent accent;
        std::string text;
    } cases[] = {
        {Accent{}, "violet"},
        {Accent{356.0f, std::nullopt}, "red"},
        {Accent{246.0f, std::nullopt}, "246"},
        {Accent{12.5f, std::nullopt}, "12.5"},
        {Accent{212.5f, std::nullopt}, "212.5"},
        {Accent{200.0f, 0x00AAFF}, "#00aaff"},
        {Accent{36.0f, std::nullopt}, "amber"},
        {Accent{210.0f, 0x123456}, "#123456"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        // An exact colour wins over its hue, so 0x00AAFF is written as a colour and not as "200".
        EXPECT_EQ(accent_setting_text(c.accent), c.text);
        // Every written text reads back as the same accent.
        EXPECT_EQ(accent_color_from_name(c.text).value(), c.accent);
    }
}

// Joining the names checks their spelling, number and order in one comparison.
TEST(Accent, PresetNames) {
    EXPECT_EQ(fmt::format("{}", fmt::join(accent_preset_names(), ", ")), "violet, blue, teal, green, amber, red, pink");
}

// Goes through the sources of a theme's accent: the remembered one, the preset's own, and the
// default for an unknown or unset theme.
TEST(Themes, AccentATheme) {
    // "nord" has its own entry here, and "varneth" is the key that unknown themes fall back to.
    std::map<std::string, Accent> remembered = {
        {"nord", Accent{100.0f, std::nullopt}},
        {"varneth", Accent{20.0f, 0xFF5500}},
    };
    EXPECT_EQ(theme_accent("taiga", {}), accent_from_rgb(0x2B7690));
    // 0x2B7690 is not one of the accent presets, so the exact colour survives the conversion.
    EXPECT_EQ(theme_accent("taiga", {}).rgb, 0x2B7690u);
    EXPECT_EQ(theme_accent("first_light", {}), (Accent{246.0f, std::nullopt}));
    EXPECT_EQ(theme_accent("nord", remembered), (Accent{100.0f, std::nullopt}));
    // An unknown id takes the accent remembered under "varneth", not the plain default.
    EXPECT_EQ(theme_accent("no_such_theme", remembered), (Accent{20.0f, 0xFF5500}));
    EXPECT_EQ(theme_accent(std::nullopt, {}), Accent{});
    // Ids are matched byte for byte.
    EXPECT_EQ(theme_accent("Taiga", {}), Accent{});
    // The key falls back in the same way as the accent, so an accent remembered for an unknown id
    // belongs to the default theme.
    EXPECT_EQ(theme_key(std::optional<std::string>("Taiga")), "varneth");
    EXPECT_EQ(theme_key(std::optional<std::string>("hypr_neon")), "hypr_neon");
}

// The names fail at different steps: "backgroundX" lacks the hyphen of the prefix, the path with
// slashes is not a single name, and the missing file and the folder pass the name checks but are
// not regular files. "background-x" shows that the part after the prefix need not look like a
// digest.
TEST(Themes, BackgroundPictureNameStaysABareFileInTheDataFolder) {
    varneth::testing::TempRoot root;
    auto home = root.launcher_home();
    root.write("launcher/background-0123456789ab.png", "picture");
    root.write("launcher/background-x", "short name");
    root.write("outside/background-0123456789ab.png", "picture");
    std::filesystem::create_directories(home / "background-folder");
    struct Case {
        std::optional<std::string> name;
        bool found;
    } cases[] = {
        {std::nullopt, false},
        {"background-0123456789ab.png", true},
        {"background-x", true},
        {"background-", false},
        {"backgroundX0123456789ab.png", false},
        {"background-missing.png", false},
        {"background-folder", false},
        {"background-/../../outside/background-0123456789ab.png", false},
        {"background-\\x.png", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name.value_or("(unset)"));
        auto path = background_picture_name(home, c.name);
        EXPECT_EQ(path.has_value(), c.found);
        if (path) {
            // The result is the plain join of folder and name, with no links resolved.
            EXPECT_EQ(*path, home / *c.name);
        }
    }
}

}  // namespace
}  // namespace varneth::themes
