/*
 * Pins the colour arithmetic to exact packed results and to properties that hold across inputs,
 * such as symmetry, round trips and kept luminosity. Expected palette values come from small
 * hand-filled presets, so a change to a weight or to the rounding shows up here.
 */
#include "window/scenery/colour/colour.hpp"

#include <gtest/gtest.h>

namespace varneth::scenery {
namespace {

// Sets just the fields the light-palette checks need; the others stay zero, and dark stays false,
// which selects the light branch of base_palette.
ThemeBase light_preset() {
    ThemeBase p;
    p.base = 0xE9E6F6, p.base_deep = 0xE1DDF1, p.glass_base = 0xFDFCFF, p.glass_mix = 0.86f;
    p.surface_base = 0xFFFFFF, p.surface_mix = 0.94f, p.tint = 0x3B2F78, p.tint_mix = 0.12f, p.hairline_mix = 0.1f;
    p.accent = 0x5B3FD6;
    return p;
}

TEST(Colour, DefaultAccentSet) {
    auto set = default_accent_set();
    EXPECT_EQ(set.accent, 0x6B4BFFu);
    EXPECT_EQ(set.soft, 0xA9A9FFu);
    EXPECT_EQ(set.deep, 0x1B1830u);
    EXPECT_EQ(set.on_accent, 0xFFFFFFu);
    // Red of deep is 0x1B, so (0.06 + 0.2068 * 27 / 255) / 0.2668 * 255 is about 78.3, hence 0x4E.
    EXPECT_EQ(set.frost_tint, 0x4E4C5Fu);
    EXPECT_NEAR(set.frost_alpha, 0.2668f, 1e-4f);
    EXPECT_FALSE(set.sky_glass);
    EXPECT_EQ(accent_set_from(0xFFFFFF, 0.06f, 24).on_accent, 0x100A1Fu);
    EXPECT_EQ(accent_set_from(0x000000, 0.06f, 24).on_accent, 0xFFFFFFu);
}

TEST(Colour, MixesAndContrast) {
    EXPECT_FLOAT_EQ(contrast_ratio(0x000000, 0xFFFFFF), 21);
    EXPECT_FLOAT_EQ(contrast_ratio(0x6B4BFF, 0x6B4BFF), 1);
    EXPECT_FLOAT_EQ(contrast_ratio(0x123456, 0xABCDEF), contrast_ratio(0xABCDEF, 0x123456));
    EXPECT_EQ(lerp_rgb(0xFF0000, 0x0000FF, 0.5f), 0x800080u);
    // Weights 1 and 0 still pass through Oklab and back, so these also check that the round trip
    // restores the exact bytes.
    EXPECT_EQ(mix_rgb(0x6B4BFF, 0x102030, 1), 0x6B4BFFu);
    EXPECT_EQ(mix_rgb(0x6B4BFF, 0x102030, 0), 0x102030u);
    EXPECT_EQ(rgb_from_hsl(hsl_from_rgb(0x88C0D0)), 0x88C0D0u);
}

TEST(Colour, TintKeepsLuminosityAndTakesTheTintsHue) {
    for (std::uint32_t colour : {0x000000u, 0xFFFFFFu, 0x3F1F5Cu, 0xF89D62u}) {
        SCOPED_TRACE(colour);
        EXPECT_EQ(tint_colour_of(colour, 0, 0x2EA043), colour);
        EXPECT_EQ(tint_colour_of(colour, 2, 0x2EA043), colour);
    }
    for (std::uint32_t tint : {0x2EA043u, 0xFF0000u, 0x767676u}) {
        SCOPED_TRACE(tint);
        // At luminosity 1 or 0 the clipping factor becomes 0, collapsing the channels to white or
        // black whatever the tint.
        EXPECT_EQ(tint_colour_of(0xFFFFFF, 1, tint), 0xFFFFFFu);
        EXPECT_EQ(tint_colour_of(0x000000, 1, tint), 0x000000u);
    }
    // A grey takes the tint's hue at its own luminosity: 0.3 R + 0.59 G + 0.11 B holds.
    auto tinted = channels_of(tint_colour_of(0x808080, 1, 0x2040C0));
    // Packing moves each channel by at most half a step, well within the two steps allowed.
    EXPECT_NEAR(0.3 * tinted.r + 0.59 * tinted.g + 0.11 * tinted.b, 128 / 255.0, 2 / 255.0);
    EXPECT_GT(tinted.b, tinted.r);
    // A grey tint leaves no hue: the result is the grey of the colour's luminosity.
    EXPECT_EQ(tint_colour_of(0xFF0000, 1, 0x767676), 0x4D4D4Du);
}

TEST(Colour, BasePaletteOfTheBuiltInPresets) {
    auto light = base_palette(light_preset());
    EXPECT_EQ(light.surface_solid, 0xFAF9FEu);
    // Red: 0x3B * 0.28 + 0xE9 * 0.72 = 184.28, hence 0xB8.
    EXPECT_EQ(light.border, 0xB8B3D3u);
    EXPECT_EQ(light.accent_bevel_light, 0x7F69DFu);
    EXPECT_EQ(light.accent_bevel_shadow, 0x3B298Bu);
    EXPECT_FALSE(light.dark);

    ThemeBase dark;
    dark.base = 0x0E0B26, dark.base_deep = 0x0A0820, dark.glass_base = 0x15112E, dark.glass_mix = 0.84f;
    dark.dark = true;
    auto colours = base_palette(dark);
    EXPECT_EQ(colours.surface_solid, 0x14102Du);
    // Base_deep scaled by 0.7: 10, 8 and 32 become 7, 5.6 and 22.4, rounded to 7, 6 and 22.
    EXPECT_EQ(colours.well, 0x070616u);
    EXPECT_TRUE(colours.dark);
}

}  // namespace
}  // namespace varneth::scenery
