/*
 * Samples one track by finding the key at or before the requested time and blending from it to the
 * next. Time is first brought into the emote's length, by wrapping or by clamping. Keys are then
 * flattened to seven floats, so that a single formula per ease covers offset, rotation and scale
 * alike.
 */
#include "cosmetic_items/emote.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace varneth::cosmetic_items {

namespace {

using Values = std::array<float, 7>;

Values values_of(EmoteKey const& key) {
    return {key.offset[0], key.offset[1], key.offset[2], key.rotation[0], key.rotation[1], key.rotation[2], key.scale};
}

EmoteSample sample_of(Values const& v) {
    return {{v[0], v[1], v[2]}, {v[3], v[4], v[5]}, v[6]};
}

}  // namespace

EmoteSample sample_emote(EmoteTrack const& track, bool loop, float time, float length) {
    auto const& keys = track.keys;
    if (keys.empty()) {
        return {};
    }
    std::size_t n = keys.size();
    float x = 0;
    if (loop) {
        x = std::fmod(time, length);
        // fmod keeps the sign of the time, so -3 in a length of 10 gives -3 and is moved to 7.
        if (x < 0) {
            x += std::fabs(length);
        }
    } else {
        x = std::clamp(time, 0.0f, length);
    }
    std::optional<std::size_t> found;
    // Searching from the back finds the latest key that has been reached; this relies on the keys
    // being in time order.
    for (std::size_t i = n; i-- > 0;) {
        if (keys[i].t <= x) {
            found = i;
            break;
        }
    }
    std::size_t h = 0;
    if (found) {
        if (*found == n - 1 && !loop) {
            return sample_of(values_of(keys[n - 1]));
        }
        h = *found;
    } else if (loop) {
        // Before the first key, a loop is still on its way from the last key of the previous
        // round.
        h = n - 1;
    } else {
        return sample_of(values_of(keys[0]));
    }
    std::size_t k = h + 1 < n ? h + 1 : 0;
    float a = keys[h].t;
    float b = keys[k].t;
    // The span crosses the loop's end, so the times are unrolled. With length 20, keys at 4 and 16
    // and x = 2, the span runs from 16 to 24, x becomes 22 and u is 0.75.
    if (h == n - 1) {
        b += length;
        if (x < a) {
            x += length;
        }
    }
    float u = b - a > 0 ? std::clamp((x - a) / (b - a), 0.0f, 1.0f) : 0.0f;
    Values p1 = values_of(keys[h]);
    Values p2 = values_of(keys[k]);
    Values out{};
    switch (keys[h].ease) {
        case Ease::Step:
            out = p1;
            break;
        case Ease::Linear:
            for (std::size_t i = 0; i < 7; ++i) out[i] = p1[i] + (p2[i] - p1[i]) * u;
            break;
        case Ease::InOut: {
            // This curve starts and ends with zero slope: u = 0.25 gives about 0.156.
            float s = (3 - 2 * u) * u * u;
            for (std::size_t i = 0; i < 7; ++i) out[i] = p1[i] + (p2[i] - p1[i]) * s;
            break;
        }
        case Ease::Smooth: {
            // The spline needs a neighbour on each side. A loop wraps round for it; otherwise the
            // end key is repeated. The curve passes exactly through p1 at u = 0 and p2 at u = 1.
            std::size_t before = loop ? (h + n - 1) % n : (h == 0 ? 0 : h - 1);
            std::size_t after = loop ? (h + 2) % n : std::min(h + 2, n - 1);
            Values p0 = values_of(keys[before]);
            Values p3 = values_of(keys[after]);
            for (std::size_t i = 0; i < 7; ++i) {
                out[i] = 0.5f * (2 * p1[i] + (p2[i] - p0[i]) * u + (2 * p0[i] - 5 * p1[i] + 4 * p2[i] - p3[i]) * u * u +
                                 (3 * p1[i] - p0[i] - 3 * p2[i] + p3[i]) * u * u * u);
            }
            break;
        }
    }
    return sample_of(out);
}

}  // namespace varneth::cosmetic_items
