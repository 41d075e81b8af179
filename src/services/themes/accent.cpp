/*
 * Turns accent text into an Accent and an Accent back into text, with both directions using one
 * table of presets. Reading tries a "#" colour, then the other names of the default, then the
 * preset names, and last a number of degrees. A colour equal to a preset's becomes that preset's
 * hue with no exact colour, so `rgb` is set here just for colours outside the table. Writing looks
 * at `rgb` first, then for a preset with the same hue, and falls back to the number.
 */
#include "services/themes/accent.hpp"

#include <fmt/core.h>

#include <array>
#include <charconv>
#include <cmath>

#include "base/text.hpp"

namespace varneth::themes {

namespace {

// An unset `hue` marks the default accent. `rgb` serves to recognise a typed colour and is not
// copied into the Accent.
struct Preset {
    std::string_view name;
    std::optional<float> hue;
    std::uint32_t rgb;
};

// The seven preset accents in the order the settings page shows them.
constexpr std::array<Preset, 7> s_accent_presets = {{
    {"violet", std::nullopt, 0x6B4BFF},
    {"blue", 212.0f, 0x2563EB},
    {"teal", 176.0f, 0x0F766E},
    {"green", 140.0f, 0x15803D},
    {"amber", 36.0f, 0xC2410C},
    {"red", 356.0f, 0xDC2626},
    {"pink", 322.0f, 0xBE185D},
}};

// Built at compile time in static storage, so the span from accent_preset_names stays valid for
// the whole run.
constexpr std::array<std::string_view, s_accent_presets.size()> s_preset_names = [] {
    std::array<std::string_view, s_accent_presets.size()> names{};
    for (std::size_t at = 0; at < s_accent_presets.size(); ++at) {
        names[at] = s_accent_presets[at].name;
    }
    return names;
}();

// Knows lower-case letters only, so the caller must lower-case the text first; -1 marks any other
// byte.
int hex_digit(char byte) {
    if (byte >= '0' && byte <= '9') {
        return byte - '0';
    }
    if (byte >= 'a' && byte <= 'f') {
        return byte - 'a' + 10;
    }
    return -1;
}

// Brings degrees into [0, 360); -0 and a sum that rounds up to 360 become 0.
float wrap_degrees(float degrees) {
    // fmod keeps the sign of its input: -10 stays -10 here and becomes 350 below, while 725 gives
    // 5.
    float hue = std::fmod(degrees, 360.0f);
    if (hue < 0) {
        hue += 360.0f;
    }
    if (hue >= 360.0f || hue == 0) {
        hue = 0;
    }
    return hue;
}

// A finite decimal number written as a whole text: digits with an optional sign,
// fraction and exponent.
std::optional<float> read_degrees(std::string_view text) {
    // from_chars takes a minus but no plus, so one plus is removed by hand. The second check stops
    // "+-5" from reading as -5.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-') || text.starts_with('+')) {
            return std::nullopt;
        }
    }
    float value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses "0x10", where parsing stops after the 0. "1e50" overflows a float and
    // sets the error, while "nan" and "inf" parse and need the finite check.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

Accent accent_from_rgb(std::uint32_t rgb) {
    // The table must come before the arithmetic: blue's 0x2563EB has a computed hue of about 221,
    // not the preset's 212.
    for (auto const& preset : s_accent_presets) {
        if (preset.rgb == rgb) {
            return Accent{preset.hue, std::nullopt};
        }
    }
    float r = static_cast<float>((rgb >> 16) & 0xFF) / 255.0f;
    float g = static_cast<float>((rgb >> 8) & 0xFF) / 255.0f;
    float b = static_cast<float>(rgb & 0xFF) / 255.0f;
    float max = std::max({r, g, b});
    float delta = max - std::min({r, g, b});
    float hue = 0;
    if (delta != 0) {
        if (max == r) {
            // The 6 keeps the sector positive when blue exceeds green: 0xFF00FF gives -1 + 6 = 5,
            // so 300 degrees.
            hue = 60.0f * ((g - b) / delta + (g < b ? 6.0f : 0.0f));
        } else if (max == g) {
            hue = 60.0f * ((b - r) / delta + 2.0f);
        } else {
            hue = 60.0f * ((r - g) / delta + 4.0f);
        }
    }
    return Accent{wrap_degrees(hue), rgb};
}

Result<Accent> accent_color_from_name(std::string_view text) {
    auto word = base::ascii_lower(base::trim_white_space(text));
    if (word.starts_with('#')) {
        std::uint32_t rgb = 0;
        bool valid = word.size() == 7;
        for (std::size_t at = 1; valid && at < word.size(); ++at) {
            int digit = hex_digit(word[at]);
            // A bad digit ends the loop through `valid`, so the -1 shifted into `rgb` is never
            // used.
            valid = digit >= 0;
            rgb = rgb << 4 | static_cast<std::uint32_t>(digit);
        }
        if (valid) {
            return accent_from_rgb(rgb);
        }
    } else if (word == "purple" || word == "default") {
        return Accent{};
    } else {
        for (auto const& preset : s_accent_presets) {
            if (preset.name == word) {
                return Accent{preset.hue, std::nullopt};
            }
        }
        if (auto degrees = read_degrees(word)) {
            return Accent{wrap_degrees(*degrees), std::nullopt};
        }
    }
    return fail("{}: a colour name or a hue in degrees", text);
}

namespace {

// The text of an accent without a chosen colour: a preset's name, the hue, or the
// default's name.
std::string hue_text(Accent const& accent) {
    if (!accent.hue) {
        return "violet";
    }
    // The comparison is exact, so 212 is written as "blue" but 212.5 as a number.
    for (auto const& preset : s_accent_presets) {
        if (preset.hue == accent.hue) {
            return std::string(preset.name);
        }
    }
    // fmt writes the shortest text that reads back to the same float.
    return fmt::format("{}", *accent.hue);
}

}  // namespace

std::string accent_setting_text(Accent const& accent) {
    if (accent.rgb) {
        // The mask keeps the text at six digits, and the padding keeps leading zeros: 0x00AAFF
        // becomes "#00aaff".
        return fmt::format("#{:06x}", *accent.rgb & 0xFFFFFF);
    }
    return hue_text(accent);
}

std::span<std::string_view const> accent_preset_names() {
    return s_preset_names;
}

}  // namespace varneth::themes
