#include "window/scenery/scene/scene.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "window/scenery/colour/colour.hpp"

namespace varneth::scenery::scene {
namespace {

TEST(SceneLayout, WindowSizesGiveTheirLandmarks) {
    struct Case {
        double width, height;
        double cell;
        std::int32_t cols, rows, skyline, sun_radius, sun_col, sun_row, haze_top, haze_bottom;
        std::size_t stars, fireflies;
    };
    std::vector<Case> cases = {
        {1280, 800, 4, 320, 200, 167, 26, 230, 153, 156, 183, 164, 9},
        {800, 600, 3, 267, 200, 167, 24, 134, 156, 157, 177, 0, 7},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.width);
        auto layout = generate_layout(c.width, c.height);
        EXPECT_EQ(layout.cell, c.cell);
        EXPECT_EQ(layout.cols, c.cols);
        EXPECT_EQ(layout.rows, c.rows);
        EXPECT_EQ(layout.sun_col, c.sun_col);
        if (c.width != 1280) continue;  // the other figures are the known window's
        EXPECT_EQ(layout.skyline_row, c.skyline);
        EXPECT_EQ(layout.sun_radius, c.sun_radius);
        EXPECT_EQ(layout.sun_row, c.sun_row);
        EXPECT_EQ(layout.haze_top, c.haze_top);
        EXPECT_EQ(layout.haze_bottom, c.haze_bottom);
        EXPECT_EQ(layout.stars.size(), c.stars);
        EXPECT_EQ(layout.fireflies.size(), c.fireflies);
        EXPECT_EQ(layout.clouds.size(), 8u);
        ASSERT_EQ(layout.ridges.size(), 3u);
        for (auto const& ridge : layout.ridges) EXPECT_EQ(ridge.heights.size(), 360u);
        EXPECT_FALSE(layout.ridges[2].trees.empty());
        EXPECT_TRUE(layout.ridges[0].trees.empty());
    }
    EXPECT_EQ(generate_layout(1870, 900).cell, 6);
    EXPECT_EQ(generate_layout(1280, 800), generate_layout(1280, 800));  // bit for bit
}

TEST(SceneLayout, DegenerateSizesGiveAnEmptyLandscapeThatStillBakes) {
    for (double side : {0.0, -5.0, std::nan("")}) {
        SCOPED_TRACE(side);
        auto layout = generate_layout(side, side);
        EXPECT_EQ(layout.cols, 0);
        EXPECT_TRUE(layout.stars.empty());
        auto baked = bake_layers({}, false, static_cast<float>(side), static_cast<float>(side), 1);
        EXPECT_EQ(baked.sky->width, 3u);
        EXPECT_GE(baked.glow->width, 1u);
        auto still = compose_still(layout, 24);
        EXPECT_EQ(still.cols, 0u);
        EXPECT_EQ(sample_backdrop(still, false, 10, 10), (std::array<float, 3>{0, 0, 0}));
    }
}

TEST(SceneAnimation, FramesAreFunctionsOfTheMoment) {
    auto layout = generate_layout(1280, 800);
    // No meteor at t = 0: the earliest start in a period is 1 s.
    for (auto const& quad : frame_quads(layout, 0, 0, {})) EXPECT_NE(quad.width, 1.5f);
    EXPECT_EQ(frame_quads(layout, 13.37, 0.2, {}), frame_quads(layout, 13.37, 0.2, {}));
    EXPECT_EQ(frame_runs(layout, 13.37, 0.2, {}), frame_runs(layout, 13.37, 0.2, {}));
    EXPECT_EQ(frame_fireflies(layout, 13.37, 0.2), frame_fireflies(layout, 13.37, 0.2));

    // Some moment in the first minutes has a meteor: 74 dots 1.5 px wide.
    std::size_t meteor_dots = 0;
    for (double t = 0; t < 90 && meteor_dots == 0; t += 0.1) {
        for (auto const& quad : frame_quads(layout, t, 0, {})) meteor_dots += quad.width == 1.5f ? 1 : 0;
    }
    EXPECT_EQ(meteor_dots, 74u);

    // The parallax: stars 4 px left at ox = 1, fireflies 8 cells.
    auto still = frame_quads(layout, 2, 0, {});
    auto moved = frame_quads(layout, 2, 1, {});
    ASSERT_FALSE(still.empty());
    EXPECT_FLOAT_EQ(moved[0].left, still[0].left - 4);
    auto lit = frame_fireflies(layout, 5, 0), lit_moved = frame_fireflies(layout, 5, 0.25);
    ASSERT_FALSE(lit.empty());
    EXPECT_EQ(lit_moved[0].column, lit[0].column - 2);

    // The sun's top 20 rows (l ≤ 0.38) are never cut by a stripe.
    for (double t : {0.0, 0.7, 1.9}) {
        std::set<std::int32_t> sun_rows;
        for (auto const& run : frame_runs(layout, t, 0, {})) {
            if (run.y >= layout.sun_row - layout.sun_radius && run.y < layout.sun_row - layout.sun_radius + 20) sun_rows.insert(run.y);
        }
        EXPECT_EQ(sun_rows.size(), 20u) << t;
    }
    // Tinted runs are the plain ones recoloured.
    Tint tint{1, 0x2EA043};
    auto plain = frame_runs(layout, 3, 0, {}), tinted = frame_runs(layout, 3, 0, tint);
    ASSERT_EQ(plain.size(), tinted.size());
    EXPECT_NE(plain[0].colour, tinted[0].colour);
}

// Frames in a row that keep their clouds' and the sun's runs give the runs computed
// afresh: clouds standing still or moving a cell, the sun's stripes moving, a jump back
// in time, the pointer moving both, clouds side by side (where a cloud's first run may
// join the last one before it), and a tint.
TEST(SceneAnimation, RunsKeptFromFrameToFrameAreTheRunsComputedAfresh) {
    struct Moment {
        double t, ox;
        Tint tint;
    };
    std::vector<Moment> moments;
    for (int i = 0; i < 90; ++i) moments.push_back({3 + i * 0.031, 0, {}});
    for (double t : {3.0, 3.0, 0.0, 41.7, 41.7}) moments.push_back({t, 0, {}});
    for (double ox : {0.3, 0.3, -1.0, 1.0}) moments.push_back({12, ox, {}});
    moments.push_back({12, 1, {1, 0x2EA043}});
    for (auto [width, height] : {std::pair{1280.0, 800.0}, {800.0, 600.0}, {2560.0, 1440.0}}) {
        SCOPED_TRACE(width);
        auto layout = generate_layout(width, height);
        RunCache cache;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < moments.size(); ++i) {
            SCOPED_TRACE(i);
            auto const& m = moments[i];
            auto before = cache.clouds;
            EXPECT_EQ(frame_runs(layout, m.t, m.ox, m.tint, cache), frame_runs(layout, m.t, m.ox, m.tint));
            for (std::size_t k = 0; k < before.size(); ++k) kept += before[k].kept && before[k].left == cache.clouds[k].left;
        }
        // Most frames in a row reuse most clouds.
        EXPECT_GT(kept, moments.size() * layout.clouds.size() / 2);
    }
    // Two clouds on one row, the second starting where the first ends in the same colour:
    // plotted in a row, they make one run.
    SceneLayout layout;
    layout.cols = 40;
    layout.rows = 10;
    layout.glow_weights.assign(40, 0);
    Cloud cloud;
    cloud.mask = {1, 1, 1};
    cloud.width = 3;
    cloud.height = 1;
    cloud.row = 2;
    cloud.colour = 0x808080;
    layout.clouds = {cloud, cloud};
    // Its first column is start_x − width − 8 at t 0.
    layout.clouds[0].start_x = 11 + 5;
    layout.clouds[1].start_x = 11 + 8;
    RunCache cache;
    auto fresh = frame_runs(layout, 0, 0, {});
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(fresh[0].length, 6u);
    EXPECT_EQ(frame_runs(layout, 0, 0, {}, cache), fresh);
    EXPECT_EQ(frame_runs(layout, 0, 0, {}, cache), fresh);
}

// Frames in a row that keep the sky under the ridges paint the cells painted afresh:
// the glow's opacity changing or standing while the runs move, the runs moving a little
// or far, the ridges shifted by the pointer and back at rest.
TEST(SceneBake, CellsKeptFromFrameToFrameAreTheCellsPaintedAfresh) {
    auto baked = bake_layers({}, false, 1280, 800, 1);
    auto const& layout = *baked.layout;
    auto kept = cell_sky(baked, 1280, 800);
    ASSERT_GT(kept.cols, 0);
    auto shifted = stack_ridges(baked.ridges, std::vector<std::array<std::int32_t, 2>>(baked.ridges.size(), {3, -1}));
    ASSERT_TRUE(shifted.image);
    auto pulse = [](double t) { return static_cast<float>(0.9 + 0.1 * std::sin(0.9 * t)); };
    struct Moment {
        double t;
        RidgeStack const* ridges;
        float opacity;
    };
    auto const* rest = &baked.ridge_stack;
    for (auto const& m : {Moment{2, rest, pulse(2)}, {2.03, rest, pulse(2.03)}, {2.5, rest, pulse(2.5)},
                          {2.6, rest, pulse(2.5)}, {40, rest, pulse(2.5)}, {40.03, rest, pulse(40.03)},
                          {3, &shifted, pulse(3)}, {3.1, &shifted, pulse(3)}, {4, rest, pulse(4)}}) {
        SCOPED_TRACE(m.t);
        auto runs = frame_runs(layout, m.t, 0, {});
        auto opacity = m.opacity;
        paint_cells(kept, opacity, runs, *m.ridges);
        auto const& bgra = kept.painted.bgra;
        auto const& covered = kept.painted.covered;
        // The layers one over the other: the sky, the glow, the runs, the ridges.
        auto cols = std::size_t(kept.cols), rows = std::size_t(kept.rows);
        auto sky = kept.sky;
        std::vector<std::uint8_t> fills(cols * rows, 0);
        for (std::size_t at = 0; at < sky.size(); at += 4) {
            float keep = 1 - kept.glow[at + 3] * opacity / 255;
            for (std::size_t c = 0; kept.glow[at + 3] != 0 && c < 3; ++c) {
                sky[at + c] = static_cast<std::uint8_t>(std::clamp(std::round(sky[at + c] * keep + kept.glow[at + c] * opacity), 0.0f, 255.0f));
            }
        }
        for (auto const& run : runs) {
            for (std::size_t x = run.x; run.y >= 0 && std::size_t(run.y) < rows && x < std::size_t(run.x) + run.length && x < cols; ++x) {
                auto cell = std::size_t(run.y) * cols + x;
                for (int c = 0; c < 3; ++c) sky[cell * 4 + std::size_t(c)] = std::uint8_t(run.colour >> (8 * c));
                sky[cell * 4 + 3] = 255;
                fills[cell] = 1;
            }
        }
        auto const& stack = *m.ridges->image;
        for (std::size_t j = 0; j < stack.height; ++j) {
            for (std::size_t i = 0; i < stack.width; ++i) {
                auto row = std::int64_t(m.ridges->top) + std::int64_t(j), col = std::int64_t(m.ridges->left) + std::int64_t(i);
                auto const* p = stack.rgba.data() + (j * stack.width + i) * 4;
                if (row < 0 || col < 0 || row >= std::int64_t(rows) || col >= std::int64_t(cols) || p[3] != 255) continue;
                auto cell = std::size_t(row) * cols + std::size_t(col);
                std::copy(p, p + 4, sky.begin() + std::ptrdiff_t(cell * 4));
                fills[cell] = 1;
            }
        }
        EXPECT_TRUE(bgra == sky);
        EXPECT_TRUE(covered == fills);
    }
}

TEST(SceneBake, PicturesHaveTheirSizesAndPlaces) {
    auto fine = bake_layers({}, false, 1280, 800, 1);
    EXPECT_EQ(fine.sky->width, 642u);
    EXPECT_EQ(fine.sky->height, 402u);
    auto coarse = bake_layers({}, true, 1280, 800, 1);
    EXPECT_EQ(coarse.sky->width, 322u);
    EXPECT_EQ(coarse.sky->height, 202u);
    EXPECT_EQ(fine.glow->width, 252u);
    EXPECT_EQ(fine.glow->height, 252u);
    EXPECT_FLOAT_EQ(fine.glow_rect.size.width, 500);
    EXPECT_NEAR(fine.glow_rect.origin.x, 920 - 249.6, 1e-3);
    EXPECT_NEAR(fine.glow_rect.origin.y, 612 - 249.6, 1e-3);
    ASSERT_EQ(fine.ridges.size(), 3u);
    EXPECT_EQ(fine.ridges[0].image->width, 360u);
    EXPECT_EQ(fine.key, (BakeKey{1280, 800, 100}));
    EXPECT_EQ(fine.image_ids().size(), 6u);  // sky, glow, three ridges and their stack
    // A 5K window at scale 2 asks a ridge strip wider than the largest side.
    auto wide = bake_layers({}, false, 5120, 2880, 2);
    for (auto const& ridge : wide.ridges) EXPECT_LE(ridge.image->width, art::k_default_max_side);

    auto layout = generate_layout(1280, 800);
    auto ridge = bake_ridge(layout, 0, 0);
    auto highest = *std::min_element(layout.ridges[0].heights.begin(), layout.ridges[0].heights.end());
    EXPECT_EQ(ridge.top, highest);  // no trees on the far ridge
    // Below the skyline the sky is the ramp's twelfth colour, with halo and haze.
    auto below = sky_colour(layout, 10, 900);
    EXPECT_EQ(below, sky_colour(layout, 10, 2000));
}

TEST(SceneBackdrop, BlurSpreadsLightAndKeepsItsSum) {
    // One lit cell in a 9 × 9 grid: the blur spreads it evenly about itself and keeps
    // the total (no edge is reached at sigma 1).
    std::vector<Rgb> grid(81);
    grid[40] = {1, 1, 1};
    auto blurred = blur_grid(grid, 9, 9, 4, 4);
    double sum = 0;
    for (auto const& c : blurred) sum += c.r;
    EXPECT_NEAR(sum, 1, 1e-5);
    EXPECT_NEAR(blurred[40].r, 1 / (2 * M_PI) / 1.0, 0.01);
    EXPECT_NEAR(blurred[39].r, blurred[41].r, 1e-7);
    EXPECT_NEAR(blurred[31].r, blurred[49].r, 1e-7);
    EXPECT_GT(blurred[40].r, blurred[39].r);
    EXPECT_EQ(blur_grid(grid, 9, 9, 4, 0), grid);

    auto layout = generate_layout(1280, 800);
    auto sharp = compose_still(layout, 0);
    EXPECT_TRUE(sharp.nearest);
    EXPECT_EQ(sharp.light, sharp.heavy);
    EXPECT_EQ(sharp.cols * sharp.rows, 64000u);
    // A grey stays grey under the saturation; heavy panels are darker by 0.62.
    BlurredBackdrop grey = blurred_backdrop(std::vector<Rgb>(4, {0.5, 0.5, 0.5}), 2, 2, 4, 0);
    auto light = sample_backdrop(grey, false, 3, 3), heavy = sample_backdrop(grey, true, 3, 3);
    EXPECT_NEAR(light[0], 0.5f, 1e-4);
    EXPECT_NEAR(light[2], 0.5f, 1e-4);
    EXPECT_NEAR(heavy[1], 0.31f, 1e-4);
    attach_tint(grey, {1, 0xFF0000});
    EXPECT_GT(sample_backdrop(grey, false, 3, 3)[0], sample_backdrop(grey, false, 3, 3)[1]);
}

TEST(SceneBake, EverySkyPixelIsTheSkysColourThere) {
    // The bake shares work between pixels and threads; each pixel must still be the
    // sky's own colour at its place, whichever side of the sun it lies on, at sizes
    // that put the sun's column on and off the sampled columns.
    struct Case {
        float width, height;
        Tint tint;
        bool coarse;
    };
    std::vector<Case> cases = {
        {640, 400, {}, false}, {801, 603, {}, false}, {1000, 650, {1, 0x3366CC}, false}, {999, 611, {}, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.width);
        auto baked = bake_layers(c.tint, c.coarse, c.width, c.height, 1);
        auto const& sky = *baked.sky;
        double step = c.coarse ? 4 : 2;
        auto cols = std::int64_t(sky.width) - 2, rows = std::int64_t(sky.height) - 2;
        auto byte = [](double v) { return static_cast<std::uint8_t>(std::round(std::clamp(v, 0.0, 1.0) * 255)); };
        std::size_t wrong = 0;
        for (std::int64_t j = 0; j < rows + 2; ++j) {
            double y = (static_cast<double>(std::clamp<std::int64_t>(j, 1, rows)) - 0.5) * step;
            for (std::int64_t i = 0; i < cols + 2; ++i) {
                double x = (static_cast<double>(std::clamp<std::int64_t>(i, 1, cols)) - 0.5) * step;
                auto colour = sky_colour(*baked.layout, x, y);
                Channels want{colour.r, colour.g, colour.b};
                if (c.tint.mode == 1) want = tint_channels(want, channels_of(c.tint.colour));
                auto const* at = sky.rgba.data() + (std::size_t(j) * sky.width + std::size_t(i)) * 4;
                wrong += at[0] != byte(want.b) || at[1] != byte(want.g) || at[2] != byte(want.r) || at[3] != 255;
            }
        }
        EXPECT_EQ(wrong, 0u);
    }
}

TEST(SceneBake, PicturesAndBlursKeepTheirBytes) {
    // The bake and the blurs are tuned for speed; this pins what they draw, bit for bit,
    // at an odd size that leaves the wide loops a remainder, plain and tinted.
    std::uint64_t hash = 14695981039346656037ull;
    auto mix = [&](void const* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) hash = (hash ^ static_cast<unsigned char const*>(data)[i]) * 1099511628211ull;
    };
    for (auto [tint, coarse] : {std::pair{Tint{}, false}, std::pair{Tint{1, 0x3366CC}, true}}) {
        auto baked = bake_layers(tint, coarse, 1283, 797, 1);
        mix(baked.sky->rgba.data(), baked.sky->rgba.size());
        mix(baked.glow->rgba.data(), baked.glow->rgba.size());
        for (auto const& ridge : baked.ridges) mix(ridge.image->rgba.data(), ridge.image->rgba.size());
        auto still = compose_still(*baked.layout, 24);
        mix(still.light.data(), still.light.size() * sizeof still.light[0]);
        mix(still.heavy.data(), still.heavy.size() * sizeof still.heavy[0]);
    }
    EXPECT_EQ(hash, 7463713253009750609ull);
}

}  // namespace
}  // namespace varneth::scenery::scene
