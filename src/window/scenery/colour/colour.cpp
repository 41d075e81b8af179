/*
 * Unpacks colours into float or double channels, does the arithmetic there and packs the result
 * back through one rounding and clamping step. Oklab mixes first undo the sRGB curve and reapply
 * it at the end, while the plain mixes and scalings work on the encoded bytes directly. The accent
 * set and the base palette are built from these helpers, and some of their fields are computed
 * from fields filled just before, so the order of assignments matters. Nothing here keeps state
 * between calls.
 */
#include "window/scenery/colour/colour.hpp"

#include <algorithm>
#include <cmath>

namespace varneth::scenery {

namespace {

std::uint32_t channel(std::uint32_t rgb, int shift) { return (rgb >> shift) & 0xff; }

std::uint32_t byte_of(float value) {
    float rounded = std::round(value);  // halves away from zero
    return static_cast<std::uint32_t>(std::clamp(rounded, 0.0f, 255.0f));
}

// Each channel is clamped to a byte before the shift, so an overflowing one cannot spill into its
// neighbour.
std::uint32_t pack(float r, float g, float b) { return (byte_of(r) << 16) | (byte_of(g) << 8) | byte_of(b); }

float decode(std::uint32_t byte) {
    float c = static_cast<float>(byte) / 255.0f;
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// Out-of-range mixes can arrive negative; they take the linear branch, so pow never sees a
// negative base, and the clamp then brings them to 0.
float encode(float linear) {
    float c = linear <= 0.0031308f ? 12.92f * linear : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
    return std::clamp(c, 0.0f, 1.0f) * 255.0f;
}

// The threshold differs from the one in decode, but both lie between 10/255 and 11/255, so the two
// functions take the same branch for every byte value.
float wcag_linear(std::uint32_t byte) {
    float c = static_cast<float>(byte) / 255.0f;
    return c <= 0.03928f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

}  // namespace

Oklab oklab_from_rgb(std::uint32_t rgb) {
    float r = decode(channel(rgb, 16)), g = decode(channel(rgb, 8)), b = decode(channel(rgb, 0));
    float l = std::cbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
    float m = std::cbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
    float s = std::cbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
    return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
            1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
            0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

// Runs oklab_from_rgb backwards: cubing undoes the cube root, and encode clamps colours that sRGB
// cannot show.
std::uint32_t rgb_from_oklab(Oklab lab) {
    float l = lab.l + 0.3963377774f * lab.a + 0.2158037573f * lab.b;
    float m = lab.l - 0.1055613458f * lab.a - 0.0638541728f * lab.b;
    float s = lab.l - 0.0894841775f * lab.a - 1.2914855480f * lab.b;
    l = l * l * l;
    m = m * m * m;
    s = s * s * s;
    return pack(encode(4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s),
                encode(-1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s),
                encode(-0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s));
}

std::uint32_t mix_rgb(std::uint32_t a, std::uint32_t b, float t) {
    Oklab x = oklab_from_rgb(a), y = oklab_from_rgb(b);
    return rgb_from_oklab({x.l * t + y.l * (1 - t), x.a * t + y.a * (1 - t), x.b * t + y.b * (1 - t)});
}

// Blends the encoded bytes without linearising: 0xFF and 0x00 at weight 0.5 give 127.5, which
// rounds to 0x80.
std::uint32_t lerp_rgb(std::uint32_t a, std::uint32_t b, float t) {
    auto mix = [&](int shift) {
        return static_cast<float>(channel(a, shift)) * t + static_cast<float>(channel(b, shift)) * (1 - t);
    };
    return pack(mix(16), mix(8), mix(0));
}

std::uint32_t scale_rgb(std::uint32_t rgb, float factor, float add) {
    auto scaled = [&](int shift) { return static_cast<float>(channel(rgb, shift)) * factor + add; };
    return pack(scaled(16), scaled(8), scaled(0));
}

float relative_luminance(std::uint32_t rgb) {
    return 0.2126f * wcag_linear(channel(rgb, 16)) + 0.7152f * wcag_linear(channel(rgb, 8)) +
           0.0722f * wcag_linear(channel(rgb, 0));
}

float contrast_ratio(std::uint32_t a, std::uint32_t b) {
    float ya = relative_luminance(a), yb = relative_luminance(b);
    // Taking the larger luminance on top makes the argument order irrelevant and the result at
    // least 1; black against white gives 1.05 / 0.05 = 21.
    return (std::max(ya, yb) + 0.05f) / (std::min(ya, yb) + 0.05f);
}

Hsl hsl_from_rgb(std::uint32_t rgb) {
    float r = channel(rgb, 16) / 255.0f, g = channel(rgb, 8) / 255.0f, b = channel(rgb, 0) / 255.0f;
    float high = std::max({r, g, b}), low = std::min({r, g, b});
    float d = high - low;
    Hsl out;
    out.l = (high + low) / 2;
    // Greys keep hue and saturation 0; this also avoids dividing by zero below, for black and
    // white as well.
    if (d == 0) return out;
    out.s = out.l >= 0.5f ? d / (2 - 2 * out.l) : d / (2 * out.l);
    float h = 0;
    if (high == r) {
        // Hue is counted in sixths of a turn. For 0xFF00FF this gives -1, which wraps to 5 and
        // ends as 5/6.
        h = std::fmod((g - b) / d, 6.0f);
        if (h < 0) h += 6;
    } else if (high == g) {
        h = (b - r) / d + 2;
    } else {
        h = (r - g) / d + 4;
    }
    out.h = h / 6;
    return out;
}

std::uint32_t rgb_from_hsl(Hsl hsl) {
    float c = (1 - std::fabs(2 * hsl.l - 1)) * hsl.s;
    // Hue wraps, so -0.25 and 0.75 name the same colour.
    float h = std::fmod(hsl.h, 1.0f);
    if (h < 0) h += 1;
    h *= 6;
    float x = c * (1 - std::fabs(std::fmod(h, 2.0f) - 1));
    // Lifts the smallest channel from 0 to where the lightness comes out at hsl.l.
    float m = hsl.l - c / 2;
    float r = 0, g = 0, b = 0;
    if (h < 1) r = c, g = x;
    else if (h < 2) r = x, g = c;
    else if (h < 3) g = c, b = x;
    else if (h < 4) g = x, b = c;
    else if (h < 5) r = x, b = c;
    else r = c, b = x;
    return pack((r + m) * 255, (g + m) * 255, (b + m) * 255);
}

AccentSet accent_set_from(std::uint32_t accent, float frost, float blur) {
    AccentSet set;
    set.accent = accent;
    // The weight belongs to the first argument, so the accent contributes only the remaining 0.1.
    set.deep = mix_rgb(0x14111D, accent, 0.9f);
    set.soft = mix_rgb(0xFFFFFF, accent, 0.48f);
    float y = relative_luminance(accent);
    // 0.0042617 is the relative luminance of 0x100A1F, written out to spare computing it on each
    // call. A white accent scores about 19.4 with ink against 1 with white and gets ink; a tie
    // goes to white.
    float with_ink = (std::max(y, 0.0042617f) + 0.05f) / (std::min(y, 0.0042617f) + 0.05f);
    float with_white = (1.0f + 0.05f) / (y + 0.05f);
    set.on_accent = with_ink > with_white ? 0x100A1F : 0xFFFFFF;
    float k = (1 - frost) * 0.22f;
    // Folds two layers into one: white at alpha frost over the deep colour at alpha 0.22. With
    // frost 0.06, k is 0.2068 and the combined alpha 0.2668.
    set.frost_alpha = frost + k;
    auto tint = [&](int shift) {
        // Dividing by the combined alpha yields an unpremultiplied colour; set.deep must already
        // be filled.
        float v = (frost + k * (channel(set.deep, shift) / 255.0f)) / set.frost_alpha;
        if (v < 0) return 0.0f;
        if (v > 1) return 255.0f;
        return v * 255;
    };
    set.frost_tint = pack(tint(16), tint(8), tint(0));
    set.frost = frost;
    set.blur = blur;
    return set;
}

AccentSet default_accent_set() { return accent_set_from(default_accent, 0.06f, 24); }

BasePalette base_palette(ThemeBase const& p) {
    BasePalette c;
    c.background = p.base;
    c.background_deep = p.base_deep;
    c.surface_solid = lerp_rgb(p.glass_base, p.base, p.glass_mix);
    c.surface = lerp_rgb(p.surface_base, p.base, p.surface_mix);
    // Reads c.surface, so it must follow that assignment; hover and the panel bevel depend on
    // c.surface_solid likewise.
    c.surface_raised = lerp_rgb(p.tint, c.surface, 0.1f);
    c.bevel_light = lerp_rgb(p.tint, c.surface, 0.24f);
    c.panel_bevel_light = lerp_rgb(p.tint, c.surface_solid, 1.5f * p.tint_mix);
    // Dark themes darken their own base for wells and edges, while light ones mix in glass_base or
    // the tint.
    if (p.dark) {
        c.well = scale_rgb(p.base_deep, 0.7f);
        c.bevel_shadow = scale_rgb(p.base, 0.55f);
        c.border = scale_rgb(p.base, 0.4f);
    } else {
        c.well = lerp_rgb(p.glass_base, p.base_deep, 0.7f);
        c.bevel_shadow = lerp_rgb(p.tint, p.base, 0.18f);
        c.border = lerp_rgb(p.tint, p.base, 0.28f);
    }
    c.hover = lerp_rgb(p.tint, c.surface_solid, p.hairline_mix);
    c.text = p.text;
    c.text_secondary = p.text_secondary;
    c.text_muted = p.text_muted;
    c.accent_text = p.accent_text_seed;
    c.accent = p.accent;
    // 56.1 is 22 % of 255, so this equals mixing 22 % white into the accent: 0x5B becomes 127.08,
    // hence 0x7F.
    c.accent_bevel_light = scale_rgb(p.accent, 0.78f, 56.1f);
    c.accent_bevel_shadow = scale_rgb(p.accent, 0.65f);
    c.on_accent = p.on_accent;
    c.danger = p.danger;
    c.success = p.success;
    c.warning = p.warning;
    c.dark = p.dark;
    return c;
}

Channels channels_of(std::uint32_t rgb) {
    return {channel(rgb, 16) / 255.0, channel(rgb, 8) / 255.0, channel(rgb, 0) / 255.0};
}

Channels tint_channels(Channels colour, Channels tint) {
    auto lum = [](Channels c) { return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b; };
    double d = lum(colour) - lum(tint);
    // An equal shift of all channels gives the tint the colour's luminosity, as the weights sum to
    // 1, but may push channels out of range.
    Channels c{tint.r + d, tint.g + d, tint.b + d};
    double l = lum(c);
    double n = std::min({c.r, c.g, c.b});
    double x = std::max({c.r, c.g, c.b});
    auto scale = [&](double factor) {
        c = {l + (c.r - l) * factor, l + (c.g - l) * factor, l + (c.b - l) * factor};
    };
    // Pulls channels towards l until the lowest reaches 0, leaving luminosity unchanged; the next
    // line does the same for a highest channel above 1.
    if (n < 0) scale(l / (l - n));
    if (x > 1) scale((1 - l) / (x - l));
    return c;
}

std::uint32_t tint_colour_of(std::uint32_t colour, std::uint32_t mode, std::uint32_t tint) {
    if (mode != 1) return colour;
    auto c = tint_channels(channels_of(colour), channels_of(tint));
    auto to_byte = [](double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0) * 255.0); };
    return pack(to_byte(c.r), to_byte(c.g), to_byte(c.b));
}

}  // namespace varneth::scenery
