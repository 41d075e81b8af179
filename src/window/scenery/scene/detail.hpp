// Helpers the landscape's generator, animation and bakes share.
// Thread rule: pure functions; any thread.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "window/scenery/scene/scene.hpp"

namespace varneth::scenery::scene::detail {

// The mulberry32 stream: one draw in [0, 1) per call, all arithmetic wrapping.
struct Stream {
    std::uint32_t state = 0;
    double next() {
        state += 0x6D2B79F5u;
        std::uint32_t t = state;
        t = (t ^ (t >> 15)) * (t | 1u);
        t ^= t + (t ^ (t >> 7)) * (t | 61u);
        return static_cast<double>(t ^ (t >> 14)) / 4294967296.0;
    }
};

// floor(v + 0.5) as a saturating 32-bit integer; not-a-number gives 0.
inline std::int32_t rnd(double v) {
    if (std::isnan(v)) return 0;
    double r = std::floor(v + 0.5);
    if (r >= 2147483647.0) return 2147483647;
    if (r <= -2147483648.0) return -2147483647 - 1;
    return static_cast<std::int32_t>(r);
}

// A division that gives 0 where the divisor is 0 (degenerate window sizes).
inline double ratio(double a, double b) { return b == 0 ? 0 : a / b; }

inline double red(std::uint32_t c) { return (c >> 16) & 0xff; }
inline double green(std::uint32_t c) { return (c >> 8) & 0xff; }
inline double blue(std::uint32_t c) { return c & 0xff; }

// A byte from a channel value, truncated and kept in 0..255.
inline std::uint32_t truncated(double v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0, 255.0)); }
inline std::uint32_t pack(double r, double g, double b) {
    return (truncated(r) << 16) | (truncated(g) << 8) | truncated(b);
}
// Each channel moved toward `target` by `amount`, truncated.
inline std::uint32_t toward(std::uint32_t c, std::uint32_t target, double amount) {
    return pack(red(c) + (red(target) - red(c)) * amount, green(c) + (green(target) - green(c)) * amount,
                blue(c) + (blue(target) - blue(c)) * amount);
}

inline constexpr std::array<std::uint32_t, 15> k_sky_ramp{0x0A0919, 0x0F0C28, 0x151136, 0x1D1444, 0x281850,
                                                          0x361B5B, 0x481E66, 0x5D236E, 0x752873, 0x902F76,
                                                          0xAB3A75, 0xC64A71, 0xDE5F6A, 0xEF7C63, 0xF89D62};
inline constexpr std::uint32_t k_haze = 0xE0697C;

inline double glow_weight(SceneLayout const& layout, std::int64_t column) {
    if (layout.glow_weights.empty()) return 0;
    auto last = static_cast<std::int64_t>(layout.glow_weights.size()) - 1;
    return layout.glow_weights[static_cast<std::size_t>(std::clamp<std::int64_t>(column, 0, last))];
}

// The haze band around the skyline: a cell in it moves toward the haze colour.
inline std::uint32_t hazed(SceneLayout const& layout, std::int64_t column, std::int32_t row, std::uint32_t colour) {
    if (row < std::max(layout.haze_top, 0) || row >= std::min(layout.haze_bottom, layout.rows)) return colour;
    double h = row < layout.skyline_row
                   ? ratio(row - layout.haze_top, layout.skyline_row - layout.haze_top)
                   : 1 - ratio(row - layout.skyline_row, layout.haze_bottom - layout.skyline_row);
    double o = (0.3 * glow_weight(layout, column) + 0.16) * h * h;
    return toward(colour, k_haze, o);
}

}  // namespace varneth::scenery::scene::detail
