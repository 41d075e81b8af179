/*
 * Computes the quads of the moving sky effects, a back layer and a front layer, from nothing but
 * the theme, the time `f`, the bounds and, in front, the keep-out rectangles. No state is kept
 * between calls: a particle's place is worked out afresh from its index, hashed into fixed
 * random-looking numbers, and from `f`, so equal inputs give equal quads. The painters work in
 * coordinates relative to the view, and `Quads::add` shifts them by its origin. Quads are appended
 * in painting order, a shadow or larger square before what lies on it.
 */
#include <cmath>
#include <numbers>

#include "window/scenery/sky/sky.hpp"

namespace varneth::scenery::sky {

namespace {

// Rounds to the nearest multiple of 4, so 5 gives 4 and 6 gives 8; particles therefore move in
// steps of one art pixel.
float snap4(float v) { return std::round(v / 4) * 4; }

// Both sides of the last XOR fit in 24 bits, so a float holds the result exactly and the scaled
// value runs from 0 to just under 1.
float effect_unit(std::uint32_t v) {
    v ^= 0x85EBCA6Bu;
    v ^= v >> 15;
    v *= 0x2C1B3C6Du;
    return static_cast<float>((v & 0xFFFFFFu) ^ (v >> 12)) * (1.0f / 16777216.0f);
}

struct Quads {
    ui::Bounds bounds;
    std::vector<ui::Quad> out;
    void add(float x, float y, float w, float h, ui::Background fill) {
        out.push_back(ui::Quad{{{bounds.origin.x + x, bounds.origin.y + y}, {w, h}}, fill});
    }
};

ui::Background fade(std::uint32_t colour, float top, float bottom) {
    return ui::LinearGradient{180, {{{ui::Rgba::hex(colour, top), 0}, {ui::Rgba::hex(colour, bottom), 1}}}};
}

}  // namespace

std::vector<ui::Quad> paint_effect_back(ThemeBase const& theme, float f, ui::Bounds bounds) {
    Quads q{bounds, {}};
    float w = bounds.size.width, h = bounds.size.height;
    auto const& c = theme.sky_effect_colours;
    switch (static_cast<SkyEffect>(theme.sky_effect)) {
        case SkyEffect::LightShafts: {
            constexpr float widths[6] = {23.5017f, 32.5012f, 26.8663f, 31.2133f, 27.1827f, 35.5844f};
            for (int k = 0; k < 6; ++k) {
                // The left edges rest at the middles of six equal columns, for `w` = 1200 at 100,
                // 300 and so on to 1100, and sway up to 24 pixels either way.
                float x = snap4(24 * std::sin(0.4f * f + 1.9f * k) + w * (2 * k + 1) / 12);
                float a = 0.1f + 0.05f * std::sin(0.7f * f + k);
                q.add(x, 0, widths[k], 0.8f * h, fade(c[0], a, 0));
            }
            break;
        }
        case SkyEffect::Aurora: {
            if (!(w > 0)) break;
            constexpr float base[3] = {0.08f, 0.15f, 0.22f}, phase[3] = {0, 2.1f, 4.2f}, s[3] = {0, 1, 2},
                            qb[3] = {0, 1.3f, 2.6f};
            for (int b = 0; b < 3; ++b) {
                for (float x = 0; x < w; x += 16) {
                    float y = std::sin(0.006f * x + 0.25f * f + phase[b]) * 0.07f * h + base[b] * h;
                    float l = (std::abs(std::sin(0.011f * x - 0.18f * f + s[b])) * 0.1f + 0.2f) * h;
                    float a = std::sin(0.004f * x + 0.4f * f + qb[b]) * 0.1f + 0.2f;
                    // The upper 40 % of a column fades in to alpha `a` and the lower 60 % fades
                    // out from it, so the curtain is brightest where the two meet.
                    q.add(snap4(x), snap4(y), 16, 0.4f * l, fade(c[b], 0, a));
                    q.add(snap4(x), snap4(y + 0.4f * l), 16, 0.6f * l, fade(c[b], a, 0));
                }
            }
            break;
        }
        case SkyEffect::Neon: q.add(0, 0.45f * h, w, 0.55f * h, fade(c[0], 0, 0.24f)); break;
        default: break;
    }
    return q.out;
}

std::vector<ui::Quad> paint_effect_front(ThemeBase const& theme, float f, ui::Bounds bounds, KeepOutRects const& keep_out) {
    Quads q{bounds, {}};
    float w = bounds.size.width, h = bounds.size.height;
    auto const& c = theme.sky_effect_colours;
    auto effect = static_cast<SkyEffect>(theme.sky_effect);
    if (effect == SkyEffect::Neon) {
        // `p` climbs from 0 to 1 every 2 units of `f`. When it wraps, line `k` has just reached
        // the place where line `k + 1` began, so the five lines flow on without a jump.
        float p = f / 2 - std::trunc(f / 2);
        for (int k = 0; k < 5; ++k) {
            float u = (k + p) / 5;
            q.add(0, (h - 30) + 30 * u * u, w, 1, ui::Rgba::hex(c[1], 0.12f + 0.3f * u));
        }
        for (int i = -16; i <= 16; ++i) {
            float x0 = 0.72f * w + 22 * i, d = 42.0f * i;
            // A line that slants `d` pixels over the bottom 30 is drawn as three upright pieces,
            // each at the slant's x halfway down that piece. For `i` = 2, `d` is 84 and the pieces
            // stand 14, 42 and 70 pixels right of `x0`.
            for (auto [x, y] : {std::pair{x0 + d / 6, h - 30}, {x0 + d / 2, h - 20}, {x0 + 5 * d / 6, h - 10}}) {
                if (x >= 0 && x < w) q.add(x, y, 1, 10, ui::Rgba::hex(c[1], 0.28f));
            }
        }
        return q.out;
    }
    if (effect != SkyEffect::LightShafts && effect != SkyEffect::Leaves && effect != SkyEffect::Petals &&
        effect != SkyEffect::Snow) {
        return q.out;
    }
    int count = effect == SkyEffect::Snow ? 72 : 28;
    // The path is 20 pixels longer than the view at both ends, so a particle wraps round while it
    // is out of sight.
    float loop = h + 40;
    // `fmod` by 0 would give NaN, hence the guard.
    auto m = [&](float v) { return loop > 0 ? std::fmod(v, loop) : 0.0f; };
    for (int i = 0; i < count; ++i) {
        std::uint32_t s = 0x78DDE6E4u + static_cast<std::uint32_t>(i) * 0x1715609Du;
        float ux = effect_unit(s + 0x255992D5u), ug = effect_unit(s), uo = effect_unit(s + 0x61C88647u),
              uv = effect_unit(s - 0x3C6EF372u);
        float g = 2 * std::numbers::pi_v<float> * ug;
        float x = 0, y = 0;
        switch (effect) {
            case SkyEffect::LightShafts:
                x = ux * w + 8 * std::sin(g + 1.4f * f);
                // Subtracting the travelled distance makes these rise, while the other effects
                // fall.
                y = (h + 20) - m(uo * loop + (40 + 40 * uv) * f);
                break;
            case SkyEffect::Leaves:
                x = ux * w + 20 * std::sin(g + 1.6f * f);
                y = m(uo * loop + (45 + 45 * uv) * f) - 20;
                break;
            case SkyEffect::Petals:
                x = ux * w + 32 * std::sin(g + 1.2f * f);
                y = m(uo * loop + (32 + 32 * uv) * f) - 20;
                break;
            default:
                x = ux * w + 12 * std::sin(g + 0.9f * f);
                y = m(uo * loop + (26 + 26 * uv) * f) - 20;
                break;
        }
        // A particle counts as a 12 × 12 box at its unsnapped position, whatever it draws. The
        // comparisons are strict, so a rectangle that only touches the box hides nothing.
        bool hidden = std::any_of(keep_out.begin(), keep_out.end(), [&](ui::Bounds const& r) {
            return r.origin.x < x + 12 && r.origin.y < y + 12 && x < r.origin.x + r.size.width && y < r.origin.y + r.size.height;
        });
        if (hidden) continue;
        float px = snap4(x), py = snap4(y);
        switch (effect) {
            case SkyEffect::LightShafts: {
                bool big = i % 3 == 0;
                float n = big ? 8 : 4;
                q.add(px, py, n, n, ui::Rgba::hex(c[1], 0.55f));
                if (big) q.add(px, py, 4, 4, ui::Rgba::hex(c[2], 0.8f));
                break;
            }
            case SkyEffect::Leaves: {
                auto colour = ui::Rgba::hex(c[static_cast<std::size_t>(i % 3)]);
                // The parity of `n` picks one of two mirrored diagonals, so a leaf flips 1.5 times
                // per unit of `f`; `ug` staggers the flips between leaves.
                auto n = static_cast<std::int32_t>(std::floor(4 * ug + 1.5f * f));
                if (n % 2 != 0) {
                    q.add(snap4(x), py, 8, 4, colour);
                    q.add(snap4(x + 4), snap4(y + 4), 8, 4, colour);
                } else {
                    q.add(snap4(x + 4), py, 8, 4, colour);
                    q.add(snap4(x), snap4(y + 4), 8, 4, colour);
                }
                break;
            }
            case SkyEffect::Petals: {
                auto colour = ui::Rgba::hex(c[static_cast<std::size_t>(i % 2)], 0.9f);
                q.add(px, py, 4, 4, colour);
                // `ug` rounds to 0 or 1, which puts the second square 4 or 8 pixels to the right
                // and gives petals two fixed shapes.
                q.add(snap4(x + 4 * (std::round(ug) + 1)), snap4(y + 4), 4, 4, colour);
                break;
            }
            default: {
                float n = i % 4 == 0 ? 8 : 4;
                q.add(px, snap4(y + 4), n, n, ui::Rgba::hex(c[1], 0.45f));
                q.add(px, py, n, n, ui::Rgba::hex(c[0]));
                break;
            }
        }
    }
    return q.out;
}

}  // namespace varneth::scenery::sky
