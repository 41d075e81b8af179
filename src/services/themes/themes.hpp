// The built-in themes of the launcher's look, as far as the settings need them: each
// theme's id and the accent it starts with, and which accent a theme takes when the
// user switches to it (the one last used under it, else its own); and where the
// picture behind Home lies.
// Thread rule: pure functions over a constant table; `background_picture_name` reads
// the file system.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "services/themes/accent.hpp"

namespace varneth::themes {

// The key the default theme's remembered accent is kept under.
inline constexpr std::string_view default_theme_key = "varneth";

struct ThemePreset {
    std::string_view id;
    // The theme's own accent: an exact colour, or a hue when `colour` is unset.
    std::optional<std::uint32_t> colour;
    float hue = 0;
};

// The preset whose id equals the text byte for byte; the default theme is no preset.
ThemePreset const* theme_preset(std::string_view id);

// The preset's id, or "varneth" when the theme is unset or names no preset.
std::string_view theme_key(std::optional<std::string> const& theme);

// The accent a theme starts with: its remembered accent in `theme_accents` when there
// is one, else the preset's own; for no preset, the one remembered under "varneth",
// else the default accent.
Accent theme_accent(std::optional<std::string_view> theme,
                    std::map<std::string, Accent> const& theme_accents);

// The full path of the picture behind Home that the stored name names, or nothing. The
// name must begin "background-", be longer than 10 bytes and hold no "/", backslash or NUL,
// so it stays a bare name inside the data folder; the path must be a regular file.
std::optional<std::filesystem::path> background_picture_name(std::filesystem::path const& launcher_home,
                                                             std::optional<std::string> const& name);

}  // namespace varneth::themes
