/*
 * Looks up built-in themes in a constant table and decides which accent a theme takes, and checks
 * the stored name of the background picture. theme_key and theme_accent both go through
 * theme_preset and send an unset or unknown theme to the same "varneth" key, so that accents are
 * saved and found under one name.
 */
#include "services/themes/themes.hpp"

#include <array>
#include <cmath>

#include "base/relative_path.hpp"

namespace varneth::themes {

namespace {

// The built-in presets in the theme list's order; the default theme is not one.
constexpr std::array<ThemePreset, 10> s_presets = {{
    {"sunrise", 0xC2366F},
    {"hypr_neon", 0x3FE0FF},
    {"deep_ocean", 0x2CC4D6},
    {"autumn_forest", 0xE0782A},
    {"cherry_blossom", 0xF59AC0},
    {"midnight_aurora", 0x4FE0A0},
    {"overworld", 0x5FAE3C},
    {"taiga", 0x2B7690},
    {"first_light", std::nullopt, 246.0f},
    {"nord", 0x88C0D0},
}};

Accent preset_accent(ThemePreset const& preset) {
    if (preset.colour) {
        return accent_from_rgb(*preset.colour);
    }
    // Brings a negative hue into the positive range: -30 becomes 330.
    float hue = std::fmod(preset.hue, 360.0f);
    return Accent{hue < 0 ? hue + 360.0f : hue, std::nullopt};
}

}  // namespace

// The pointer leads into the constant table, so it stays valid for the whole run; null means no
// such preset.
ThemePreset const* theme_preset(std::string_view id) {
    for (auto const& preset : s_presets) {
        if (preset.id == id) {
            return &preset;
        }
    }
    return nullptr;
}

std::string_view theme_key(std::optional<std::string> const& theme) {
    if (theme) {
        if (auto const* preset = theme_preset(*theme)) {
            // Returns the table's own id, not a view of the argument, so the result outlives
            // `theme`.
            return preset->id;
        }
    }
    return default_theme_key;
}

Accent theme_accent(std::optional<std::string_view> theme,
                    std::map<std::string, Accent> const& theme_accents) {
    auto const* preset = theme ? theme_preset(*theme) : nullptr;
    auto key = preset ? preset->id : default_theme_key;
    // The remembered accent comes before the preset's own, so a user's choice survives a switch of
    // themes.
    if (auto remembered = theme_accents.find(std::string(key)); remembered != theme_accents.end()) {
        return remembered->second;
    }
    return preset ? preset_accent(*preset) : Accent{};
}

std::optional<std::filesystem::path> background_picture_name(std::filesystem::path const& launcher_home,
                                                             std::optional<std::string> const& name) {
    if (!name || name->size() <= 10 || !name->starts_with("background-") || !base::is_single_folder_name(*name)) {
        return std::nullopt;
    }
    auto path = launcher_home / *name;
    std::error_code error;
    // With an error code the check does not throw; a path that can't be examined counts as no
    // picture.
    if (!std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    return path;
}

}  // namespace varneth::themes
