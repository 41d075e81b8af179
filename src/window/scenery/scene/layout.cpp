/*
 * Builds the whole landscape from the window's width and height. The size first fixes the cell,
 * the grid, the skyline, the sun and the haze; stars, clouds, ridges, trees and fireflies are then
 * placed against those figures. Stars, clouds, trees and fireflies share one random stream, so a
 * draw added or removed early changes what comes after it, while each ridge's outline has a seed
 * of its own. Stars are placed in pixels, the rest in cells.
 */
#include <cmath>
#include <numbers>
#include <string_view>

#include "window/scenery/scene/detail.hpp"
#include "window/scenery/scene/scene.hpp"

namespace varneth::scenery::scene {

using detail::ratio;
using detail::rnd;
using detail::Stream;

namespace {

struct CloudDraw {
    double y = 0, w = 0, h = 0, speed = 0, drift = 0;
};

// Fills rows bottom first, one or two at a time, narrowing the span each step: a
// stepped heap, flat at the bottom.
void fill_cloud(Cloud& cloud, std::int32_t start, std::int32_t end, Stream& stream) {
    std::int32_t n = cloud.height;
    if (n <= 0) return;
    while (end - start > 3) {
        auto d = static_cast<std::int32_t>(std::floor(2 * stream.next()));
        std::int32_t rows = std::min(n, d + 1);
        for (std::int32_t k = 0; k < rows; ++k) {
            std::int32_t row = n - 1 - k;
            for (std::int32_t x = start; x < end; ++x) cloud.mask[std::size_t(row) * cloud.width + x] = 1;
        }
        n -= rows;
        // Both insets are shares of the span before either is applied: a span of 40 and a draw of
        // 0.5 give 0.16 × 40 = 6.4, so 6 cells.
        std::int32_t a = rnd((0.06 + 0.2 * stream.next()) * (end - start));
        std::int32_t b = rnd((0.06 + 0.2 * stream.next()) * (end - start));
        if (n <= 0) return;
        // At least one cell goes from each side, so every step is narrower than the one below and
        // the loop ends.
        start += std::max(a, 1);
        end -= std::max(b, 1);
    }
}

Cloud make_cloud(SceneLayout const& layout, CloudDraw draw, Stream& stream) {
    Cloud cloud;
    cloud.start_x = stream.next() * (draw.w + layout.cols);
    cloud.speed = draw.speed;
    cloud.drift = draw.drift;
    cloud.width = std::max(rnd(draw.w), 0);
    cloud.height = std::max(rnd(draw.h), 0);
    cloud.mask.assign(std::size_t(cloud.width) * cloud.height, 0);
    fill_cloud(cloud, 0, cloud.width, stream);
    // A wide cloud may get a second heap over the first. Narrow ones skip the draw altogether, so
    // width also decides how far the stream advances.
    if (cloud.width > 24 && stream.next() < 0.75) {
        double r2 = stream.next(), r3 = stream.next();
        // At width 40 with both draws 0.5, the second heap fills columns 12 to 29. Start and
        // length can add up to 1.05 widths, hence the cut at the cloud's edge.
        std::int32_t v = rnd((0.1 + 0.4 * r2) * cloud.width);
        fill_cloud(cloud, v, std::min(cloud.width, v + rnd((0.35 + 0.2 * r3) * cloud.width)), stream);
    }
    for (std::int32_t row = 0; row < cloud.height; ++row) {
        for (std::int32_t x = 0; x < cloud.width; ++x) {
            auto& cell = cloud.mask[std::size_t(row) * cloud.width + x];
            if (!cell) continue;
            // The bottom row wins over the top edge, so a cloud one row high is all underside.
            if (row == cloud.height - 1) cell = 2;
            else if (row == 0 || !cloud.mask[std::size_t(row - 1) * cloud.width + x]) cell = 3;
        }
    }
    double sky = layout.skyline_row;
    // Place in the sky ramp, 0 at the window's top and 11 at the skyline. Halfway down, 0.5^2.3 ×
    // 11 ≈ 2.23: colour 2 blended 23% towards colour 3.
    double m = std::pow(std::clamp(ratio(draw.y, sky), 0.0, 1.0), 2.3) * 11;
    auto k = static_cast<std::size_t>(std::clamp(std::floor(m), 0.0, 13.0));
    double f = m - static_cast<double>(k);
    auto const& ramp = detail::k_sky_ramp;
    auto base = [&](auto channel) {
        return static_cast<double>(detail::truncated(channel(ramp[k]) + (channel(ramp[std::min<std::size_t>(k, 13) + 1]) - channel(ramp[k])) * f));
    };
    // 0 down to 45% of the way to the skyline, then rising to 1 there, so low clouds take a warmer
    // target colour and more light.
    double d = std::clamp(ratio(draw.y - 0.45 * sky, 0.55 * sky), 0.0, 1.0);
    double targets[3] = {std::trunc(95 + 106 * d * d), std::trunc(44 + 45 * d * d), std::trunc(124 + 9 * d * d)};
    double c[3] = {base(detail::red), base(detail::green), base(detail::blue)};
    cloud.colour = detail::pack(c[0] + (targets[0] - c[0]) * 0.55, c[1] + (targets[1] - c[1]) * 0.55,
                                c[2] + (targets[2] - c[2]) * 0.55);
    cloud.light = 0.15 + 0.35 * d;
    cloud.row = rnd(draw.y);
    return cloud;
}

// Base and amplitude are in bands, the wavelength in logical pixels, the step in cells. `centre`
// is the share of the amplitude left at the sun's column.
struct RidgeSpec {
    std::uint32_t seed;
    std::int32_t step;
    std::uint32_t body, rim;
    double base_bands, amplitude_bands, wavelength, centre, parallax, rim_strength;
};
// The order matters: `generate_layout` plants its trees on the last of these.
constexpr RidgeSpec k_ridges[3] = {
    {11, 2, 0x3F1F5C, 0xC45A7F, 0, 0.30, 170, 0.20, 0.25, 1.0},
    {23, 3, 0x25123E, 0x7A3068, 0.22, 0.36, 130, 0.35, 0.55, 0.8},
    {37, 4, 0x100A1F, 0x2C1640, 0.5, 0.38, 100, 0.5, 1.0, 0.6},
};

Ridge make_ridge(SceneLayout const& layout, double band, RidgeSpec const& spec) {
    std::array<float, 256> lattice{};
    Stream stream{spec.seed};
    for (auto& value : lattice) value = static_cast<float>(stream.next());
    auto noise = [&](double v) {
        double i = std::floor(v);
        double f = v - i;
        auto at = [&](double index) {
            // The strip starts left of the window, so indices can be negative and % keeps their
            // sign: −1 becomes 255.
            auto wrapped = static_cast<std::int64_t>(index) % 256;
            return static_cast<double>(lattice[static_cast<std::size_t>(wrapped < 0 ? wrapped + 256 : wrapped)]);
        };
        // Smoothstep weight, flat at both lattice points, so neighbouring stretches join without a
        // kink.
        return at(i) + (at(i + 1) - at(i)) * (3 - 2 * f) * f * f;
    };
    Ridge ridge;
    ridge.parallax = spec.parallax;
    ridge.rim_strength = spec.rim_strength;
    ridge.body = spec.body;
    ridge.rim = spec.rim;
    std::int32_t strip = std::max(layout.cols, 0) + 40;
    ridge.heights.assign(std::size_t(strip), 0);
    double base = layout.skyline_row + spec.base_bands * band;
    double amplitude = spec.amplitude_bands * band;
    for (std::int32_t g = 0; g < strip; g += spec.step) {
        double x = g - 20 + spec.step / 2.0;
        // Measured in pixels, so hills keep their width on screen whatever the cell size.
        double u = layout.cell * x / spec.wavelength;
        double sum = 0.5 * noise(u) + 0.25 * noise(2.1 * u) + 0.125 * noise(4.41 * u) + 0.0625 * noise(9.261 * u);
        // 0.9375 is the sum of the four weights. The middle of the range, 0.2 to 0.8, is then
        // stretched to 0 to 1.
        double n = std::clamp((sum / 0.9375 - 0.2) / 0.6, 0.0, 1.0);
        // With no columns this is infinite, as x is never 0 at steps 2, 3 or 4; the cap on `e`
        // turns it into 1.
        double d = std::abs(x - layout.sun_col) / (layout.cols / 2.0);
        double e = std::min(1.8 * d * d, 1.0);
        // Smaller y is higher. Hills are lowest around the sun, leaving it a valley, and reach
        // full height about three quarters of a half-window away.
        double y = base - amplitude * n * (spec.centre + (1 - spec.centre) * e);
        // Snapped to the step, so the outline is made of square blocks: y 151.3 at step 4 gives
        // 152.
        std::int32_t height = rnd(y / spec.step) * spec.step;
        for (std::int32_t k = g; k < std::min(g + spec.step, strip); ++k) ridge.heights[std::size_t(k)] = height;
    }
    return ridge;
}

}  // namespace

SceneLayout generate_layout(double width, double height) {
    // A size that is not a number, or below 0, is a window of no size.
    if (!(width > 0)) width = 0;
    if (!(height > 0)) height = 0;
    SceneLayout layout;
    layout.width = width;
    layout.cell = std::clamp(rnd(width / 340), 3, 6);
    double cell = layout.cell;
    // Rounded up to cover a partial last cell, and capped before the cast, which is undefined for
    // values beyond int32.
    layout.cols = static_cast<std::int32_t>(std::min(std::ceil(width / cell), 1e6));
    layout.rows = static_cast<std::int32_t>(std::min(std::ceil(height / cell), 1e6));
    // The unit for vertical distances: 30% of the height, held to 180 to 320 pixels, in cells.
    // 1280 × 800 gives 240 / 4 = 60, and a skyline at 200 − 33 = 167.
    double band = std::clamp(0.3 * height, 180.0, 320.0) / cell;
    layout.skyline_row = rnd(layout.rows - 0.55 * band);
    bool wide = width >= 1024;
    double radius_factor = wide ? 1.1 : 1.0, sun_position = wide ? 0.72 : 0.5, sun_depth = wide ? 0.55 : 0.45;
    layout.sun_radius = rnd(0.4 * band * radius_factor);
    layout.sun_col = rnd(sun_position * layout.cols);
    layout.sun_row = rnd(layout.skyline_row - layout.sun_radius * sun_depth);
    layout.haze_top = rnd(layout.skyline_row - 0.18 * band);
    layout.haze_bottom = rnd(layout.skyline_row + 0.26 * band);
    layout.glow_weights.resize(std::size_t(layout.cols));
    for (std::int32_t c = 0; c < layout.cols; ++c) {
        // 1 at the sun's column, about 0.37 at 30% of the columns away.
        double v = (c - layout.sun_col) / (0.3 * layout.cols);
        layout.glow_weights[std::size_t(c)] = std::exp(-v * v);
    }

    Stream stream{7};
    double sky_pixels = cell * layout.skyline_row;
    // One star per 5200 square pixels of sky. In a very low window the skyline row is negative,
    // and the count is held at 0.
    std::int32_t star_count = std::max(rnd(width * sky_pixels / 5200), 0);
    layout.stars.reserve(std::size_t(star_count));
    for (std::int32_t i = 0; i < star_count; ++i) {
        Star star;
        star.x = stream.next() * width;
        // The power crowds stars towards the top: a draw of 0.5 lands about 22% of the way down to
        // the skyline.
        star.y = std::pow(stream.next(), 1.8) * sky_pixels * 0.75 + 2;
        star.size = stream.next() < 0.15 ? 1.8 : 1 + 0.4 * stream.next();
        bool bright = stream.next() < 0.1;
        double r = stream.next();
        star.base = bright ? 0.8 + 0.2 * r : 0.25 + 0.4 * r;
        star.phase = 2 * std::numbers::pi * stream.next();
        star.speed = 0.5 + 2 * stream.next();
        star.sparkle = stream.next() < 0.06;
        star.lavender = stream.next() < 0.35;
        layout.stars.push_back(star);
    }

    for (int i = 0; i < 3; ++i) {
        CloudDraw draw;
        draw.w = (120 + 140 * stream.next()) / cell;
        draw.y = layout.skyline_row - (0.45 + 0.25 * stream.next()) * band;
        draw.h = (0.2 + 0.06 * stream.next()) * draw.w;
        draw.speed = 0.5 + 0.8 * stream.next();
        draw.drift = 0.4;
        layout.clouds.push_back(make_cloud(layout, draw, stream));
    }
    for (int i = 0; i < 5; ++i) {
        CloudDraw draw;
        draw.y = layout.skyline_row - 5 - 0.4 * stream.next() * band;
        draw.w = (0.08 + 0.12 * stream.next()) * layout.cols;
        draw.h = 3 + 3 * stream.next();
        draw.speed = 1 + 1.6 * stream.next();
        draw.drift = 0.8;
        layout.clouds.push_back(make_cloud(layout, draw, stream));
    }

    for (auto const& spec : k_ridges) layout.ridges.push_back(make_ridge(layout, band, spec));
    // This reference holds only while no further ridge is pushed.
    auto& near = layout.ridges[2];
    // Strip columns: 20 is the window's left edge. Trees stand 14 to 43 columns apart and run up
    // to 12 columns past the right edge.
    for (auto s = static_cast<std::int32_t>(20 + std::floor(12 * stream.next())); s < layout.cols + 32;) {
        near.trees.push_back({s, static_cast<std::uint32_t>(std::floor(3 * stream.next()))});
        s += static_cast<std::int32_t>(std::floor(30 * stream.next())) + 14;
    }

    std::int32_t firefly_count = std::max(rnd(layout.cols / 36.0), 0);
    for (std::int32_t i = 0; i < firefly_count; ++i) {
        Firefly firefly;
        firefly.x = layout.cols * stream.next();
        firefly.y = layout.skyline_row + (0.3 + 0.6 * stream.next()) * band;
        firefly.phase = 2 * std::numbers::pi * stream.next();
        firefly.speed = 0.6 + 0.9 * stream.next();
        layout.fireflies.push_back(firefly);
    }
    return layout;
}

}  // namespace varneth::scenery::scene
