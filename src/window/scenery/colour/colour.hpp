// The colour arithmetic the whole window shares: accent sets derived from one accent,
// mixes in Oklab and in plain sRGB, the WCAG contrast ratio, and the base palette of a
// look preset. Colours are 24-bit sRGB packed as 0xRRGGBB; every channel written back
// rounds half away from zero and saturates to 0..255.
// Thread rule: pure functions, any thread.
#pragma once

#include <array>
#include <cstdint>

namespace varneth::scenery {

struct AccentSet {
    std::uint32_t accent = 0;
    std::uint32_t soft = 0;       // 52 % accent, 48 % white (Oklab)
    std::uint32_t deep = 0;       // 10 % accent, 90 % 0x14111D (Oklab)
    std::uint32_t on_accent = 0;  // 0x100A1F or white, whichever contrasts more
    std::uint32_t frost_tint = 0;
    float frost_alpha = 0;
    float frost = 0;
    float blur = 0;
    bool sky_glass = false;  // the panels sample the sky instead of the scene

    bool operator==(AccentSet const&) const = default;
};

AccentSet accent_set_from(std::uint32_t accent, float frost, float blur);
// The set of the default accent 0x6B4BFF, frost 0.06, blur 24.
AccentSet default_accent_set();
inline constexpr std::uint32_t default_accent = 0x6B4BFF;

struct Oklab {
    float l = 0, a = 0, b = 0;
};
Oklab oklab_from_rgb(std::uint32_t rgb);
std::uint32_t rgb_from_oklab(Oklab lab);

// `t` is the weight of `a`.
std::uint32_t mix_rgb(std::uint32_t a, std::uint32_t b, float t);
std::uint32_t lerp_rgb(std::uint32_t a, std::uint32_t b, float t);
// Every channel multiplied by `factor`, then `add` added (0..255 scale).
std::uint32_t scale_rgb(std::uint32_t rgb, float factor, float add = 0);

float relative_luminance(std::uint32_t rgb);
float contrast_ratio(std::uint32_t a, std::uint32_t b);

// HSL with hue, saturation and lightness each 0..1 (hue a fraction of a turn).
struct Hsl {
    float h = 0, s = 0, l = 0;
};
Hsl hsl_from_rgb(std::uint32_t rgb);
std::uint32_t rgb_from_hsl(Hsl hsl);

// A theme's base colours and mixing factors, 46 words in this order: the sky view's
// landscape (words 0-26), then what `base_palette` reads (27-45).
struct ThemeBase {
    std::uint32_t sky_style = 0;
    std::array<std::uint32_t, 3> sky_style_colours{};
    std::uint32_t sky_effect = 0;
    std::array<std::uint32_t, 3> sky_effect_colours{};
    std::array<std::uint32_t, 3> sun_colours{};
    std::uint32_t far_hill_colour = 0;
    std::uint32_t near_hill_colour = 0;
    std::array<std::uint32_t, 3> cloud_body{};
    std::array<std::uint32_t, 3> cloud_shade{};
    std::uint32_t cloud_under = 0;
    std::uint32_t star_colour = 0;
    std::array<std::uint32_t, 6> sky_stops{};
    std::uint32_t base = 0;
    std::uint32_t base_deep = 0;
    std::uint32_t glass_base = 0;
    float glass_mix = 0;
    std::uint32_t surface_base = 0;
    float surface_mix = 0;
    std::uint32_t tint = 0;
    float tint_mix = 0;
    float hairline_mix = 0;
    std::uint32_t text = 0, text_secondary = 0, text_muted = 0;
    std::uint32_t accent = 0;
    std::uint32_t accent_text_seed = 0;
    std::uint32_t on_accent = 0;
    std::uint32_t success = 0, warning = 0, danger = 0;
    bool dark = false;

    bool operator==(ThemeBase const&) const = default;
};
static_assert(sizeof(ThemeBase) == 46 * 4, "a theme's base is 46 words");

// The surface colours a theme's base derives, before the accent is chosen.
struct BasePalette {
    std::uint32_t background = 0, background_deep = 0, surface_solid = 0, surface = 0, surface_raised = 0;
    std::uint32_t bevel_light = 0, well = 0, panel_bevel_light = 0, bevel_shadow = 0, border = 0, hover = 0;
    std::uint32_t text = 0, text_secondary = 0, text_muted = 0, accent_text = 0, accent = 0;
    std::uint32_t accent_bevel_light = 0, accent_bevel_shadow = 0, on_accent = 0;
    std::uint32_t danger = 0, success = 0, warning = 0;
    bool dark = false;
};

BasePalette base_palette(ThemeBase const& preset);

// Channels 0..1, for colours still being computed (sky samples, blurred backdrops).
struct Channels {
    double r = 0, g = 0, b = 0;
    bool operator==(Channels const&) const = default;
};
Channels channels_of(std::uint32_t rgb);
// The scene's recolouring: under mode 1 the colour keeps its luminosity and takes hue
// and saturation from the tint (the "color" blend mode of CSS compositing, clipped
// into range); any other mode leaves it as it is.
std::uint32_t tint_colour_of(std::uint32_t colour, std::uint32_t mode, std::uint32_t tint);
// The same blend on unrounded channels.
Channels tint_channels(Channels colour, Channels tint);

}  // namespace varneth::scenery
