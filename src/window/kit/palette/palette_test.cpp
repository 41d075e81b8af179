/*
 * Checks what `build_palette` works out from the user's settings and the window's appearance:
 * default colours, clamped frost and blur, the look a theme brings, the light variant and the
 * accent of a hue. Light or dark hangs on an environment variable that the whole process shares,
 * so the tests that touch it also clear it.
 */
#include "window/kit/palette/palette.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace varneth::palette {
namespace {

TEST(Palette, DefaultsWithoutATheme) {
    // A value exported in the shell that runs the tests could otherwise turn this palette light.
    unsetenv("VARNETH_LAUNCHER_APPEARANCE");
    auto palette = build_palette({}, WindowAppearance::Light);
    EXPECT_TRUE(palette.glass);
    EXPECT_TRUE(palette.dark);  // the launcher's preference, whatever the window says
    EXPECT_EQ(palette.accent_set.accent, 0x6B4BFFu);
    EXPECT_EQ(palette.accent, opaque(0x6B4BFF));
    EXPECT_EQ(palette.danger, opaque(0xFF8A8A));
    EXPECT_EQ(palette.success, opaque(0x4ADE80));
    EXPECT_EQ(palette.warning, opaque(0xF2C46B));
    EXPECT_EQ(palette.ink(), (Colour{0xFFFFFF, 1.0f}));
    EXPECT_FLOAT_EQ(palette.accent_set.frost, 0.06f);
    EXPECT_FLOAT_EQ(palette.accent_set.blur, 24);
    EXPECT_EQ(palette.window_base(), opaque(0x0A0820));
    EXPECT_FALSE(palette.scene_glow);
}

TEST(Palette, FrostAndBlurSettingsAreClamped) {
    struct Case {
        std::optional<float> glass, blur;
        float frost, blur_out;
    };
    // Glass is a percentage and frost a fraction: 10 becomes 0.10, while 40 stops at the cap of
    // 0.16. NaN compares false with every bound, so a plain clamp would let it through; it has to
    // give the defaults.
    Case const cases[] = {
        {40.0f, 100.0f, 0.16f, 48},
        {-5.0f, -1.0f, 0.0f, 0},
        {std::nanf(""), std::nanf(""), 0.06f, 24},
        {10.0f, 12.0f, 0.10f, 12},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.frost);
        settings::Settings s;
        s.glass = c.glass;
        s.blur = c.blur;
        auto palette = build_palette(s, WindowAppearance::Dark);
        EXPECT_FLOAT_EQ(palette.accent_set.frost, c.frost);
        EXPECT_FLOAT_EQ(palette.accent_set.blur, c.blur_out);
    }
}

TEST(Palette, ThemesChooseTheLook) {
    settings::Settings s;
    s.theme = "nord";
    auto nord = build_palette(s, WindowAppearance::Dark);
    EXPECT_EQ(theme_by_id("nord")->look, Look::Blocks);
    EXPECT_FALSE(nord.glass);
    // The look's record comes with it: square corners, the blocks marks.
    EXPECT_EQ(nord.metrics().card_radius, 0);
    EXPECT_EQ(nord.metrics().world_icon, "image");
    EXPECT_EQ(nord.window_base(), opaque(0x292E39));
    EXPECT_EQ(nord.danger, opaque(0xEEB3B8));
    EXPECT_EQ(nord.ink(), opaque(0xECEFF4));

    s.theme = "hypr_neon";
    auto neon = build_palette(s, WindowAppearance::Dark);
    EXPECT_EQ(theme_by_id("hypr_neon")->look, Look::GlowingSkyGlass);
    EXPECT_TRUE(neon.glass);
    EXPECT_EQ(neon.metrics().card_radius, 12);
    EXPECT_EQ(neon.metrics().world_icon, "earth");
    EXPECT_EQ(neon.scene_glow, scenery::lerp_rgb(0xFF4FD8, 0x07060D, 0.24f));
    EXPECT_TRUE(neon.accent_set.sky_glass);

    // An unknown id falls back to the default accent. Ids are matched by case, so `Nord` finds
    // nothing.
    s.theme = "no-such-theme";
    EXPECT_EQ(build_palette(s, WindowAppearance::Dark).accent_set.accent, 0x6B4BFFu);
    EXPECT_EQ(theme_by_id("Nord"), nullptr);
}

TEST(Palette, LightOnlyThroughTheEnvironment) {
    struct Case {
        char const* value;
        bool dark;
    };
    // Of these values only the exact lower-case `light` gives a light palette, although the window
    // is dark each time.
    Case const cases[] = {{"light", false}, {"dark", true}, {"system", true}, {"Light", true}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.value);
        // The final 1 overwrites; with 0 the first case's `light` would stay set for the others.
        setenv("VARNETH_LAUNCHER_APPEARANCE", c.value, 1);
        auto palette = build_palette({}, WindowAppearance::Dark);
        EXPECT_EQ(palette.dark, c.dark);
        if (!c.dark) {
            EXPECT_EQ(palette.danger, opaque(0xDC2626));
            EXPECT_GE(scenery::contrast_ratio(palette.accent_set.accent, 0xFFFFFF), 4.5f);
        }
    }
    unsetenv("VARNETH_LAUNCHER_APPEARANCE");
}

TEST(Palette, AccentOfAChoice) {
    EXPECT_EQ(accent_rgb({}), 0x6B4BFFu);
    EXPECT_EQ(accent_rgb({.hue = 212.0f, .rgb = std::nullopt}), 0x2563EBu);
    EXPECT_EQ(accent_rgb({.hue = 0.0f, .rgb = std::nullopt}), 0xFF4B4Bu);
    EXPECT_EQ(accent_rgb({.hue = 120.0f, .rgb = std::nullopt}), 0x4BFF4Bu);
    // Channels run from 0x4B (75) to 0xFF (255). Hue 246 is 6 of the 60 degrees from blue towards
    // magenta, so red is 75 + 180 × 6 / 60 = 93, or 0x5D.
    EXPECT_EQ(accent_rgb({.hue = 246.0f, .rgb = std::nullopt}), 0x5D4BFFu);
    // A preset hue matches exactly: 212.5 is a hue of its own, not blue.
    EXPECT_NE(accent_rgb({.hue = 212.5f, .rgb = std::nullopt}), 0x2563EBu);
    // An explicit colour wins over the hue.
    EXPECT_EQ(accent_rgb({.hue = 10.0f, .rgb = 0x123456u}), 0x123456u);
}

}  // namespace
}  // namespace varneth::palette
