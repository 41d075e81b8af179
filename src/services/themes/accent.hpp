// The accent colour of the launcher's look: the default violet, a hue in degrees, or a
// colour the user typed (kept exactly, with its hue). This module reads an accent from
// the text a user or `settings.json` gives and writes it back as text; the colour
// arithmetic of the palette builds on the same record.
// Thread rule: pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace varneth::themes {

struct Accent {
    // Degrees in [0, 360); none for the default violet.
    std::optional<float> hue;
    // An exact colour 0xRRGGBB the user chose; its hue is kept in `hue`.
    std::optional<std::uint32_t> rgb;

    bool operator==(Accent const&) const = default;
};

// Reads an accent: a preset name ("violet", "purple" and "default" are the default;
// "blue", "teal", "green", "amber", "red", "pink"), "#" and six hexadecimal digits, or a
// finite number of degrees taken modulo 360. Surrounding white space and the case of
// ASCII letters do not matter. A refusal is "{text}: a colour name or a hue in degrees".
Result<Accent> accent_color_from_name(std::string_view text);

// The accent of an exact colour: a preset's colour gives that preset, any other the
// colour with its HSV hue (0 for a grey).
Accent accent_from_rgb(std::uint32_t rgb);

// The accent as `settings.json` keeps it and the settings listing shows it: "#" and six
// upper-case hexadecimal digits for a chosen colour, a preset's name for a preset hue,
// else the hue in the shortest form that reads back to the same value, and "violet" for
// the default.
std::string accent_setting_text(Accent const& accent);

// The names of the seven preset accents in the order the settings page shows them.
std::span<std::string_view const> accent_preset_names();

}  // namespace varneth::themes
