/*
 * Turns a preset's base colours and an accent choice into the finished palette. The accent first
 * re-hues the base, the result is laid out as the blocks look, and the glass look is then painted
 * over a copy of that. `build_palette` runs this chain for the built-in preset, lets the selected
 * theme adjust or replace the outcome, and last settles the accent set with the frost and blur
 * settings. Contrast is restored by stepping lightness until a ratio is met, and these searches
 * are bounded, so they end even when no step satisfies them.
 */
#include "window/kit/palette/palette.hpp"

#include <algorithm>
#include <cmath>

namespace varneth::palette {

using scenery::contrast_ratio;
using scenery::Hsl;
using scenery::hsl_from_rgb;
using scenery::mix_rgb;
using scenery::rgb_from_hsl;

namespace {

constexpr std::uint32_t k_light_ink = 0x100A1F;

// White on a dark look, a near-black on a light one; glass surfaces and texts differ mainly in the
// alpha they pass here.
Colour glass_ink(bool dark, float alpha) { return {dark ? 0xFFFFFFu : k_light_ink, std::clamp(alpha, 0.0f, 1.0f)}; }

// On a light look the accent is darkened in small Oklab steps until it reads on white.
std::uint32_t readable_on_white(std::uint32_t colour) {
    // A colour that already reaches 4.5 against white is returned untouched. The cap of 60 steps
    // ends the loop whatever the colour.
    for (int step = 0; step < 60 && contrast_ratio(colour, 0xFFFFFF) < 4.5f; ++step) {
        colour = mix_rgb(colour, 0x000000, 0.95f);
    }
    return colour;
}

// Rebuilds the set around the darkened accent so that the colours derived from it follow. `soft`
// becomes that same accent because the glass look uses it for accent text, and `sky_glass` is
// copied by hand. A frost tint or alpha set earlier is not carried over, so set those afterwards.
AccentSet contrast_step(AccentSet const& set) {
    auto readable = readable_on_white(set.accent);
    auto rebuilt = scenery::accent_set_from(readable, set.frost, set.blur);
    rebuilt.soft = readable;
    rebuilt.sky_glass = set.sky_glass;
    return rebuilt;
}

// Lightness steps of one hue until `good` holds or the lightness leaves 0..1.
std::uint32_t search_lightness(float hue, float saturation, float lightness, float step, auto good) {
    // The starting lightness is tried first, so a colour that already passes keeps it. If the
    // steps run out of range, the result is the clamped end, black or white, and may still fail
    // `good`; callers get no sign of that.
    for (int round = 0; round < 100; ++round) {
        if (lightness < 0 || lightness > 1) break;
        auto colour = rgb_from_hsl({hue, saturation, lightness});
        if (good(colour)) return colour;
        lightness += step;
    }
    return rgb_from_hsl({hue, saturation, std::clamp(lightness, 0.0f, 1.0f)});
}

}  // namespace

float glass_frost(std::optional<float> glass) {
    // The finite check matters because a NaN would pass through the clamp unchanged. The setting
    // is a percentage: 10 gives 0.10, and 40 is held to 0.16.
    if (!glass || !std::isfinite(*glass)) return 0.06f;
    return std::clamp(*glass, 0.0f, 16.0f) / 100.0f;
}

float glass_blur(std::optional<float> blur) {
    // An unset or non-finite value gives 24, while 60 is held to 48.
    if (!blur || !std::isfinite(*blur)) return 24.0f;
    return std::clamp(*blur, 0.0f, 48.0f);
}

std::uint32_t accent_rgb(themes::Accent const& choice) {
    // An explicit colour wins over a hue, and a choice with neither takes the default accent.
    if (choice.rgb) return *choice.rgb;
    if (!choice.hue) return scenery::default_accent;
    float hue = *choice.hue;
    struct Named {
        float hue;
        std::uint32_t rgb;
    };
    constexpr Named named[] = {{212, 0x2563EB}, {176, 0x0F766E}, {140, 0x15803D},
                               {36, 0xC2410C},  {356, 0xDC2626}, {322, 0xBE185D}};
    for (auto const& n : named) {
        // The match is exact: 212 gives the listed blue, while 212.5 goes on to the computed
        // wheel.
        if (hue == n.hue) return n.rgb;
    }
    float h = std::fmod(hue, 360.0f);
    // `fmod` keeps the sign of its input, so -30 has to be lifted to 330 before the sector is
    // taken.
    if (h < 0) h += 360;
    float sector = h / 60;
    float c = 180;
    // Hue 90 lies at sector 1.5, so x is 180 × 0.5 = 90; red takes 90 and green 180. With the 75
    // added below, the channels are 165, 255 and 75, or 0xA5FF4B.
    float x = c * (1 - std::fabs(std::fmod(sector, 2.0f) - 1));
    float r = 0, g = 0, b = 0;
    // The remainder guards the case where a tiny negative hue plus 360 rounds to exactly 360:
    // sector 6 then counts as 0.
    switch (static_cast<int>(sector) % 6) {
    case 0: r = c, g = x; break;
    case 1: r = x, g = c; break;
    case 2: g = c, b = x; break;
    case 3: g = x, b = c; break;
    case 4: r = x, b = c; break;
    default: r = c, b = x; break;
    }
    auto byte = [](float v) { return static_cast<std::uint32_t>(std::lround(v + 75)); };
    return (byte(r) << 16) | (byte(g) << 8) | byte(b);
}

// Moves the accent, its bevels and the accent text to the chosen hue, keeping each one's own
// saturation. Only a hue does this; a choice holding just an explicit colour leaves the base as it
// was.
BasePalette accent_shades(themes::Accent const& choice, BasePalette base) {
    if (!choice.hue) return base;
    float hue = std::fmod(*choice.hue, 360.0f) / 360.0f;
    if (hue < 0) hue += 1;
    auto own = hsl_from_rgb(base.accent);
    auto on = base.on_accent;
    // The label colour stays fixed and the accent moves away from it: a dark label makes the
    // accent lighter, a light label makes it darker.
    float step = contrast_ratio(on, 0xFFFFFF) > contrast_ratio(on, 0x000000) ? 0.01f : -0.01f;
    base.accent = search_lightness(hue, own.s, own.l, step,
                                   [&](std::uint32_t c) { return contrast_ratio(c, on) >= 4.5f; });
    // Read back after the search, since the bevels must stand off from the lightness the accent
    // ended on.
    float lightness = hsl_from_rgb(base.accent).l;
    auto bevel_light = hsl_from_rgb(base.accent_bevel_light);
    // The light bevel keeps its own lightness unless that is less than 0.08 above the accent, and
    // the shadow below likewise with 0.12. For an accent at 0.50, a light bevel at 0.55 rises to
    // 0.58 and a shadow at 0.45 drops to 0.38. The bounds 0.92 and 0.05 win over these distances.
    base.accent_bevel_light = rgb_from_hsl({hue, bevel_light.s, std::min(std::max(bevel_light.l, lightness + 0.08f), 0.92f)});
    auto bevel_shadow = hsl_from_rgb(base.accent_bevel_shadow);
    base.accent_bevel_shadow = rgb_from_hsl({hue, bevel_shadow.s, std::max(std::min(bevel_shadow.l, lightness - 0.12f), 0.05f)});
    auto text = hsl_from_rgb(base.accent_text);
    std::uint32_t const grounds[] = {base.background, base.surface, base.surface_raised, base.surface_solid, base.well};
    // One text colour serves all five grounds, so it must reach 3.2 on each of them, growing
    // lighter on a dark base and darker on a light one.
    base.accent_text = search_lightness(hue, text.s, text.l, base.dark ? 0.01f : -0.01f, [&](std::uint32_t c) {
        return std::all_of(std::begin(grounds), std::end(grounds),
                           [&](std::uint32_t g) { return contrast_ratio(c, g) >= 3.2f; });
    });
    return base;
}

// On glass this is fainter than the `hover` field, which holds 8 percent there.
Colour Palette::hover_fill() const { return glass ? glass_ink(dark, 0.06f) : hover; }
// The glass look empties its `border` field, so the outline ink has to be made here.
Colour Palette::border_ink() const { return glass ? glass_ink(dark, 0.08f) : border; }

// Lays out the blocks look. The accent choice is only recorded, so the base must already have been
// through `accent_shades`, and the accent set is a default that the caller replaces.
Palette derive_palette_colours(BasePalette const& base, ThemeBase const& preset, themes::Accent const& accent) {
    Palette p;
    p.accent_choice = accent;
    p.preset = preset;
    p.accent_set = scenery::default_accent_set();
    p.background = opaque(base.background);
    p.surface = opaque(base.surface);
    p.surface_raised = opaque(base.surface_raised);
    p.surface_solid = opaque(base.surface_solid);
    p.hover = opaque(base.hover);
    p.text = opaque(base.text);
    p.text_secondary = opaque(base.text_secondary);
    p.text_muted = opaque(base.text_muted);
    p.accent_text = opaque(base.accent_text);
    p.on_accent = opaque(base.on_accent);
    p.danger = opaque(base.danger);
    p.success = opaque(base.success);
    p.warning = opaque(base.warning);
    p.background_deep = opaque(base.background_deep);
    p.panel = opaque(base.surface_solid);
    p.control = opaque(base.surface);
    p.control_raised = opaque(base.surface_raised);
    p.bevel_light = opaque(base.bevel_light);
    p.well = opaque(base.well);
    p.panel_bevel_light = opaque(base.panel_bevel_light);
    p.bevel_shadow = opaque(base.bevel_shadow);
    p.border = opaque(base.border);
    p.accent = opaque(base.accent);
    p.accent_bevel_light = opaque(base.accent_bevel_light);
    p.accent_bevel_shadow = opaque(base.accent_bevel_shadow);
    p.accent_label = opaque(base.on_accent);
    p.placeholder_ink = {base.text, 0.45f};
    // From here on, several colours copy fields filled above, so they must stay below those
    // assignments.
    p.disabled_ink = p.text_muted;
    p.hint_ink = p.text_muted;
    p.tag_fill = p.control;
    p.tag_ink = p.text_secondary;
    p.tile_fill = p.well;
    p.thumbnail_fill = p.well;
    p.scrollbar_track = p.well;
    p.scrollbar_thumb = p.text_muted;
    p.emblem_ink = p.text_muted;
    p.dialog_scrim = {base.surface, 0xCC / 255.0f};
    p.dark = base.dark;
    p.glass = false;
    p.accent_frost = true;
    return p;
}

// Starts from a copy of the blocks palette, so whatever is not replaced carries over: the preset,
// the darkness, the window's backgrounds and `surface_solid`.
Palette glass_palette_colours(Palette const& blocks, themes::Accent const& accent) {
    Palette p = blocks;
    p.accent_choice = accent;
    p.glass = true;
    bool dark = blocks.dark;
    auto set = scenery::accent_set_from(accent_rgb(accent), 0.06f, 24);
    // Must come before the set is read below, as accent text, fill and label all take their
    // colours from it.
    if (!dark) set = contrast_step(set);
    p.accent_set = set;
    p.accent_text = opaque(set.soft);
    p.surface = glass_ink(dark, 0.06f);
    p.surface_raised = glass_ink(dark, 0.08f);
    p.hover = glass_ink(dark, 0.08f);
    p.text = glass_ink(dark, 1.0f);
    p.text_secondary = glass_ink(dark, 0.75f);
    p.text_muted = glass_ink(dark, 0.55f);
    p.on_accent = opaque(set.on_accent);
    p.danger = opaque(dark ? 0xFF8A8A : 0xDC2626);
    p.success = opaque(dark ? 0x4ADE80 : 0x15803D);
    p.warning = opaque(dark ? 0xF2C46B : 0xB45309);
    p.panel = glass_ink(dark, 0.04f);
    p.control = glass_ink(dark, 0.06f);
    p.control_raised = glass_ink(dark, 0.08f);
    p.well = glass_ink(dark, 0.07f);
    // An empty colour has alpha 0, so bevels and borders vanish on glass.
    p.bevel_light = p.panel_bevel_light = p.bevel_shadow = p.border = Colour{};
    p.accent_bevel_light = p.accent_bevel_shadow = Colour{};
    p.accent = opaque(set.accent);
    p.accent_label = opaque(set.on_accent);
    p.placeholder_ink = glass_ink(dark, 0.4f);
    p.disabled_ink = glass_ink(dark, 0.4f);
    p.hint_ink = glass_ink(dark, 0.6f);
    p.tag_fill = glass_ink(dark, 0.07f);
    p.tag_ink = glass_ink(dark, 0.6f);
    p.tile_fill = glass_ink(dark, 0.08f);
    p.thumbnail_fill = glass_ink(dark, 0.05f);
    p.scrollbar_track = Colour{};
    p.scrollbar_thumb = glass_ink(dark, 0.14f);
    p.emblem_ink = glass_ink(dark, 0.45f);
    p.dialog_scrim = {0x07050F, dark ? 0.5f : 0.2f};
    return p;
}

Palette build_palette(settings::Settings const& settings, WindowAppearance) {
    // The launcher prefers dark; only the environment's override turns the look light.
    bool dark = settings::appearance_from_environment(settings::Appearance::Dark) != settings::Appearance::Light;
    auto const& accent = settings.accent;
    auto glass_look = [&](ThemeBase const& preset) {
        auto base = accent_shades(accent, scenery::base_palette(preset));
        return glass_palette_colours(derive_palette_colours(base, preset, accent), accent);
    };
    Palette palette = glass_look(dark ? dark_preset() : light_preset());
    // Kept because a blocks theme takes its accent choice, frost and blur from the built-in look
    // after `palette` has been overwritten.
    Palette const default_palette = palette;
    if (settings.theme) {
        // An unknown id leaves the built-in look in place.
        if (auto const* theme = theme_by_id(*settings.theme)) {
            if (!theme->preset) {
                // A theme without a preset changes only the sky's colours.
                palette.preset.sky_stops = theme->swatches;
            } else if (theme->look == Look::Blocks) {
                auto base = accent_shades(palette.accent_choice, scenery::base_palette(*theme->preset));
                palette = derive_palette_colours(base, *theme->preset, default_palette.accent_choice);
                // `derive_palette_colours` leaves a default accent set, so the chosen accent is
                // put in here.
                palette.accent_set = scenery::accent_set_from(accent_rgb(palette.accent_choice),
                                                              default_palette.accent_set.frost,
                                                              default_palette.accent_set.blur);
                if (!theme->preset->dark) palette.accent_set = contrast_step(palette.accent_set);
            } else {
                palette = glass_look(*theme->preset);
                if (theme->look == Look::GlowingSkyGlass && theme->preset->dark) {
                    palette.scene_glow = scenery::lerp_rgb(theme->preset->tint, theme->preset->glass_base,
                                                           theme->preset->tint_mix);
                }
                if (theme->look == Look::GlowingSkyGlass || theme->look == Look::SkyGlass) {
                    // These two flags steer the frost branches at the end of the function.
                    palette.accent_frost = false;
                    palette.accent_set.sky_glass = true;
                }
            }
        }
    }
    // Must run before the sky flag is read below. A dark sky theme then has neither kind of frost
    // and ends with the solid tint.
    if (settings.performance.value_or(false)) {
        palette.preset.sky_effect = 0;
        palette.accent_set.sky_glass = false;
    }
    // The theme's frost flag rides in `sky_glass` (themes whose glass samples the sky).
    bool theme_frost = palette.accent_set.sky_glass;
    // Rebuilt so that the user's frost and blur take effect; `soft` and `sky_glass` are not among
    // the arguments and are put back by hand.
    auto finished = scenery::accent_set_from(palette.accent_set.accent, glass_frost(settings.glass),
                                             glass_blur(settings.blur));
    finished.soft = palette.accent_set.soft;
    finished.sky_glass = theme_frost;
    // Folds a white layer of alpha f and a layer of the colour with weight t into one tint and
    // alpha. At f = 0.06, t is 0.799 and the alpha 0.859; a channel of 0 becomes 18 and one of 255
    // stays. As f lies within 0 to 0.16, the divisor is never zero.
    auto frost_through = [&](std::uint32_t colour) {
        float f = finished.frost;
        float t = (1 - f) * 0.85f;
        auto channel = [&](int shift) {
            float c = static_cast<float>((colour >> shift) & 0xff);
            return static_cast<std::uint32_t>(std::lround((f + t * c / 255) / (f + t) * 255));
        };
        finished.frost_tint = (channel(16) << 16) | (channel(8) << 8) | channel(0);
        finished.frost_alpha = f + t;
    };
    if (theme_frost) {
        if (!palette.dark) {
            // Done before the frost is worked out, because the rebuild would drop the tint and
            // alpha.
            auto contrasted = contrast_step(finished);
            contrasted.sky_glass = true;
            finished = contrasted;
        }
        frost_through(palette.preset.glass_base);
    } else if (palette.dark && palette.accent_frost) {
        frost_through(finished.deep);
    } else if (palette.dark) {
        // Full alpha makes these panels solid, in the preset's own glass base.
        finished.frost_tint = palette.preset.glass_base;
        finished.frost_alpha = 1.0f;
    } else {
        finished = contrast_step(finished);
    }
    palette.accent_set = finished;
    return palette;
}

}  // namespace varneth::palette
