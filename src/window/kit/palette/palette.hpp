// The look of the window: the `Palette` every component paints with, built from the
// settings by `build_palette`. A look preset (the built-in light or dark one, or the
// selected theme's) gives base colours, the accent choice re-hues them, they become 26
// named colours of the blocks look, and the glass look replaces most of those with
// inks at fixed alphas. The names the window's builders use (`ink`, `hover_fill`,
// `window_base`, ...) are accessors over the same 26 colours, beside the few colours
// only the window's pieces paint with. The look's sizes, weights and marks are its
// `Metrics` (metrics.hpp), one record per look, which `Palette::metrics` hands out: a
// piece reads its radius or gap there instead of asking which look it is in.
// Thread rule: pure values and functions; the window builds and reads it on the UI thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "window/kit/palette/metrics.hpp"
#include "window/scenery/colour/colour.hpp"
#include "services/settings/settings.hpp"
#include "services/themes/accent.hpp"
#include "ui/display_list.hpp"

namespace varneth::palette {

using scenery::AccentSet;
using scenery::BasePalette;
using scenery::ThemeBase;

// One colour of the palette: 0xRRGGBB with its alpha.
struct Colour {
    std::uint32_t rgb = 0;
    float alpha = 0;

    ui::Rgba rgba() const { return ui::Rgba::hex(rgb, alpha); }
    ui::Rgba with_alpha(float a) const { return ui::Rgba::hex(rgb, alpha * a); }
    bool operator==(Colour const&) const = default;
};
constexpr Colour opaque(std::uint32_t rgb) { return {rgb, 1.0f}; }

// Light and dark built-in presets, then the ten themes' presets in list order.
ThemeBase const& light_preset();
ThemeBase const& dark_preset();

// The look a theme draws: glass, whose panels are frosted with the accent, or sample
// the sky (with the scene's glow in a dark preset, or without it), or the blocks look.
enum class Look : std::uint8_t { Glass, GlowingSkyGlass, SkyGlass, Blocks };

struct Theme {
    std::optional<std::uint32_t> accent;
    std::string_view id;
    std::string_view name;
    std::string_view description;
    std::array<std::uint32_t, 6> swatches{};
    ThemeBase const* preset = nullptr;
    Look look = Look::Glass;
};
std::span<Theme const> themes();
Theme const* theme_by_id(std::string_view id);

// The accent colour of a choice: the chosen colour, a preset hue's colour, any other
// hue at full brightness, or 0x6B4BFF.
std::uint32_t accent_rgb(themes::Accent const& choice);
BasePalette accent_shades(themes::Accent const& choice, BasePalette base);

struct Palette {
    themes::Accent accent_choice;
    std::optional<std::uint32_t> scene_glow;
    ThemeBase preset;
    AccentSet accent_set;

    Colour background, surface, surface_raised, surface_solid, hover, text, text_secondary, text_muted;
    Colour accent_text, on_accent, danger, success, warning, background_deep, panel, control, control_raised;
    Colour bevel_light, well, panel_bevel_light, bevel_shadow, border, accent, accent_bevel_light;
    Colour accent_bevel_shadow, accent_label;
    // The window's pieces' own: a field's placeholder, a control that can't be used now,
    // a hint quieter than the body but louder than a caption, a small tag's fill and
    // ink, a picture tile's ground, a screenshot's ground while it is decoded, and the
    // scroll bar's track and thumb, the large icon of an empty list, and the veil a
    // dialog lays over the page.
    Colour placeholder_ink, disabled_ink, hint_ink, tag_fill, tag_ink, tile_fill, thumbnail_fill;
    Colour scrollbar_track, scrollbar_thumb, emblem_ink, dialog_scrim;

    bool dark = false;
    bool glass = false;
    bool accent_frost = false;

    // The window's names for the same colours.
    Colour ink() const { return text; }
    Colour ink_soft() const { return text_secondary; }
    Colour ink_muted() const { return text_muted; }
    Colour ink_faint() const { return well; }
    Colour fill_subtle() const { return control; }
    Colour hover_fill() const;
    Colour border_ink() const;
    Colour bar_line() const { return glass ? Colour{} : border; }
    Colour accent_ink() const { return accent_text; }
    Colour window_base() const { return background_deep; }
    Colour panel_fill() const { return panel; }
    Colour control_fill() const { return control; }
    Colour edge() const { return border; }
    Colour control_ink() const { return text; }
    Colour quiet_ink() const { return text_secondary; }
    Colour caption_ink() const { return text_muted; }
    Colour primary_fill() const { return accent; }
    Colour primary_ink() const { return accent_label; }
    // Whether panels stay glass in the dark look: every theme but those whose glass
    // samples the sky, which draw solid panels at night.
    bool night_glass() const { return !accent_set.sky_glass; }
    std::optional<float> blur() const { return accent_set.blur; }
    ThemeBase const& theme_base() const { return preset; }
    // The look's sizes, weights and marks.
    Metrics const& metrics() const { return glass ? k_glass_metrics : k_blocks_metrics; }
};

Palette derive_palette_colours(BasePalette const& base, ThemeBase const& preset, themes::Accent const& accent);
Palette glass_palette_colours(Palette const& blocks, themes::Accent const& accent);

// The window's appearance as the toolkit reports it; it is consulted only when no
// override asks otherwise, and the launcher's preference is dark.
enum class WindowAppearance : std::uint8_t { Unknown, Light, Dark };

Palette build_palette(settings::Settings const& settings, WindowAppearance appearance);

// The frost (0..0.16) and blur (0..48) the "glass" and "blur" settings ask for.
float glass_frost(std::optional<float> glass);
float glass_blur(std::optional<float> blur);

}  // namespace varneth::palette
