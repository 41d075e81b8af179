/*
 * Pins the sky's art to exact pixels and counts, then checks the effects, the snapshot grid and
 * the timing of `SkyView`. The art tests call pure functions with one made-up theme. The view
 * tests put a `SkyView` into a test window, hand it inputs, draw, and move the window's clock by
 * hand, so wakes and sky time can be compared without real waiting. Tests that depend on motion
 * set the process-wide setting first and clear it at the end, and they skip when the environment
 * overrides it.
 */
#include "window/scenery/sky/sky.hpp"

#include <gtest/gtest.h>

#include "support/test_frame.hpp"
#include "ui/tasks.hpp"
#include "window/scenery/colour/motion.hpp"

namespace varneth::scenery::sky {
namespace {

using namespace std::chrono_literals;

// The style and effect colours all differ, so a colour read back from a picture shows which entry
// it came from.
ThemeBase theme(SkyStyle style, SkyEffect effect = SkyEffect::None, bool dark = true) {
    ThemeBase t;
    t.sky_style = static_cast<std::uint32_t>(style);
    t.sky_style_colours = {0x111111, 0x222222, 0x333333};
    t.sky_effect = static_cast<std::uint32_t>(effect);
    t.sky_effect_colours = {0xAA0000, 0x00AA00, 0x0000AA};
    t.sun_colours = {0xFFE28C, 0xFFBF66, 0xFF944F};
    t.far_hill_colour = 0x3A1F5E;
    t.near_hill_colour = 0x150F2E;
    t.cloud_body = {0x3B2869, 0x6E3A7E, 0xC96A86};
    t.cloud_shade = {0x5A3F8A, 0x9C5A92, 0xF7A98A};
    t.cloud_under = 0x2A1A4C;
    t.star_colour = 0xF4F2FF;
    t.sky_stops = {0x000000, 0x140F38, 0x2A1656, 0x5B2A78, 0xB0477D, 0xF08A5D};
    t.dark = dark;
    return t;
}

// Exact numbers guard the generator: a changed seed, draw order or keep rule would move the stars.
// Of 240 draws, 60 per group, 155 remain.
TEST(SkyArt, TheStarTableAndTheBands) {
    auto const& stars = star_field();
    ASSERT_EQ(stars.size(), 155u);
    std::array<int, 4> groups{};
    int big = 0;
    for (auto const& star : stars) {
        ++groups[star.group];
        big += star.big;
    }
    EXPECT_EQ(groups, (std::array<int, 4>{36, 39, 41, 39}));
    EXPECT_EQ(big, 8);
    EXPECT_EQ(stars[0].group, 0u);
    EXPECT_EQ(stars[0].x, 844);
    EXPECT_NEAR(stars[0].y, 0.54533f, 1e-5);
    EXPECT_TRUE(stars[0].big);
    EXPECT_EQ(stars[3].group, 3u);
    EXPECT_EQ(stars[3].x, 2);

    // 400 pixels are 100 rows, so the first stretch has 20 rows and its four bands 5 rows, or 20
    // pixels, each.
    auto bands = sky_bands(theme(SkyStyle::Rimmed), 400);
    ASSERT_EQ(bands.size(), 21u);
    EXPECT_EQ(bands[0], (Band{0, 20, 0x000000}));
    EXPECT_EQ(bands[1].top, 20);
    EXPECT_EQ(bands[4].top, 80);    // the second stop's band starts at row 20
    EXPECT_EQ(bands[20], (Band{340, 60, 0xF08A5D}));  // 15 rows to the bottom
    // Black under 55 % white: 0.55 × 255 is 140, which is 0x8C.
    EXPECT_EQ(sky_bands(theme(SkyStyle::Plain, SkyEffect::None, false), 400)[0].colour, 0x8C8C8Cu);  // washed
    // Even without height the last band keeps its minimum of 4 rows of 4 pixels.
    auto flat = sky_bands(theme(SkyStyle::Rimmed), 0);
    EXPECT_EQ(flat.back().height, 16);
}

TEST(SkyArt, HillsTreesAndTheSun) {
    auto far = hill_band_image(Hills::Far, theme(SkyStyle::Plain));
    EXPECT_EQ(far.width, 204u);
    // The tower at column 32 stands on the higher of its two runs: rows 0 to 6.
    EXPECT_EQ(far.alpha(32, 0), 255);
    EXPECT_EQ(far.alpha(33, 0), 0);  // "#.#"
    // The ground there starts at row 12 and the pine is 6 rows high; its tip is the middle of five
    // columns.
    EXPECT_EQ(far.alpha(118 + 2, 6), 255);  // the pine's top at row 6
    EXPECT_EQ(far.alpha(118 + 2, 5), 0);
    // This tower stands on ground that starts at row 9, so its 7 rows begin at row 2.
    EXPECT_EQ(far.alpha(176, 2), 255);
    EXPECT_EQ(far.alpha(176, 1), 0);
    auto forest = hill_band_image(Hills::Far, theme(SkyStyle::Forest));
    EXPECT_EQ(forest.alpha(32, 0), 0);   // no tower in a forest
    // The first forest pine covers columns 0 to 4 over ground at row 12, and with 9 rows its tip
    // is at column 2, row 3.
    EXPECT_EQ(forest.colour(2, 3), 0x111111u);  // the rim on the first pine's top
    auto blocky = hill_band_image(Hills::Near, theme(SkyStyle::Blocky));
    // The first near run is 7 high in 18 rows, and its top row takes the near hilltop colour.
    EXPECT_EQ(blocky.colour(0, 18 - 7), 0x333333u);

    auto sun = sun_image(theme(SkyStyle::Plain));
    // The two stripes are gaps, transparent over the whole width.
    for (std::uint32_t row : {9u, 12u}) {
        for (std::uint32_t x = 0; x < 30; ++x) EXPECT_EQ(sun.alpha(x, row), 0) << row;
    }
    // The top row is 4 columns wide on either side of the middle, so it starts at column 11.
    EXPECT_EQ(sun.alpha(15 - 4, 0), 255);
    EXPECT_EQ(sun.alpha(15 - 5, 0), 0);
    EXPECT_EQ(sun.colour(15, 6), 0xFFBF66u);

    auto clouds = cloud_band_image(1, theme(SkyStyle::Rimmed));
    EXPECT_EQ(clouds.width, 380u);
    // The shape lies at row 4 and its first row opens with six empty cells, so column 306 is its
    // first body pixel.
    EXPECT_EQ(clouds.alpha(300 + 6, 4), 255);  // shape A at column 300 ends inside the band
}

TEST(SkyArt, EffectsAndTheirKeepOut) {
    ui::Bounds view{{0, 0}, {800, 600}};
    KeepOutRects none{};
    auto neon = paint_effect_front(theme(SkyStyle::Rimmed, SkyEffect::Neon), 0, view, none);
    std::vector<float> lines;
    // The five flowing lines come before the slanted ones in the list. At time 0 they lie 30 × (k
    // / 5)² pixels below 570, so `k` = 2 gives 574.8.
    for (int k = 0; k < 5; ++k) lines.push_back(neon[std::size_t(k)].bounds.origin.y);
    EXPECT_EQ(lines, (std::vector<float>{570, 571.2f, 574.8f, 580.8f, 589.2f}));
    // The slanted lines fan out far beyond the view, and pieces outside its width must be dropped.
    for (auto const& q : neon) EXPECT_LT(q.bounds.origin.x, 800);
    EXPECT_TRUE(paint_effect_back(theme(SkyStyle::Rimmed, SkyEffect::Aurora), 3, {{0, 0}, {0, 600}}).empty());

    auto snow = paint_effect_front(theme(SkyStyle::Rimmed, SkyEffect::Snow), 0, view, none);
    // 72 flakes with two quads each, the shadow first, so index 1 is the first flake itself.
    ASSERT_EQ(snow.size(), 144u);
    EXPECT_EQ(snow[1].bounds.size.width, 8);  // the first flake is big
    // A rectangle over the first flake hides it and its shadow; one touching it does not.
    auto first = snow[1].bounds;
    KeepOutRects over{};
    // The drawn position is snapped to within 2 pixels of the one the hiding test uses, so even a
    // rectangle this small meets the flake's 12 × 12 box.
    over[0] = {{first.origin.x, first.origin.y}, {2, 2}};
    // Two quads fewer: the flake goes together with its shadow, and no other flake is lost.
    EXPECT_EQ(paint_effect_front(theme(SkyStyle::Rimmed, SkyEffect::Snow), 0, view, over).size(), 142u);
}

TEST(SkySnapshot, CellsForTheWindow) {
    auto t = theme(SkyStyle::Rimmed);
    // 1001 / 4 is 250.25, and the partly covered column counts as a whole one.
    EXPECT_EQ(sky_snapshot(t, 1001, 800).cols, 251u);
    auto empty = sky_snapshot(t, 0, 0);
    EXPECT_EQ(empty.cols * empty.rows, 1u);
    // The far hills start at -612: the left edge shows the far band's column 102,
    // whatever the width, and the band repeats every 1224 pixels.
    Pixels band{std::vector<std::uint8_t>(204 * 4, 255), 204, 1};
    // Red holds the column's number, so a cell's colour tells which column was sampled.
    for (std::uint32_t x = 0; x < 204; ++x) band.rgba[x * 4] = static_cast<std::uint8_t>(x);
    // 40 pixels are less than one band of 204 × 6 = 1224 pixels, while 2000 hold a repeat, 306
    // cells on.
    for (float width : {40.0f, 2000.0f}) {
        Snapshot grid{std::vector<scene::Rgb>(std::size_t(std::ceil(width / 4))), static_cast<std::uint32_t>(std::ceil(width / 4)), 1};
        // Shifted by -612 at 6 pixels a column, the left edge falls on column 612 / 6 = 102.
        blit_band_wrapped(grid, band, 6, -612, 0);
        EXPECT_NEAR(grid.cells[0].r * 255, 102, 1e-9);
        EXPECT_NEAR(grid.cells[1].r * 255, 103, 1e-9);  // x 6 falls in column 103
        if (grid.cols > 306) { EXPECT_EQ(grid.cells[306], grid.cells[0]); }  // 1224 pixels on
    }
    auto backdrop = sky_backdrop(t, 800, 600, 0);
    EXPECT_TRUE(backdrop.nearest);
    EXPECT_EQ(backdrop.cell, 4);
}

TEST(SkyView, TwinklesAndWakesAtTheNextVisibleChange) {
    if (motion_env_override()) GTEST_SKIP() << "VARNETH_LAUNCHER_MOTION decides here";
    set_motion_setting(false);
    for (bool effect : {false, true}) {
        SCOPED_TRACE(effect);
        ui::testing::TestWindow frame([](ui::Window&) { return ui::div(); }, {800, 600});
        // The queue shares the window's clock, so advancing that one clock moves both drawing and
        // wakes.
        ui::TaskQueue tasks(frame.clock);
        int redraws = 0;
        auto view = ui::Entity<SkyView>::make(&tasks, [&] { ++redraws; });
        // The view needs a weak handle to itself, which can only be made once the entity exists.
        view.update([&](SkyView& v) { v.set_self(view.downgrade()); });
        frame.root = [view](ui::Window&) { return ui::div().id("root").size_full().child(ui::view(view)); };
        frame.draw();
        EXPECT_FALSE(view.read().wake_at());  // no inputs, nothing scheduled
        auto t = theme(SkyStyle::Rimmed, effect ? SkyEffect::Snow : SkyEffect::None);
        view.update([&](SkyView& v) { v.set_inputs(t, {}, 800, 600, 1.25f); });
        frame.draw();
        // The next visible change is a twelfth of a second away with snow and half a second away
        // without an effect; the wake is set 5 ms later than that.
        auto expected = effect ? 1.0 / 12 + 0.005 : 0.505;
        ASSERT_TRUE(view.read().wake_at());
        EXPECT_NEAR(std::chrono::duration<double>(*view.read().wake_at() - frame.clock.now()).count(), expected, 1e-4);
        // A scale of 1.254 is the same 125 hundredths: no new bake.
        view.update([&](SkyView& v) { v.set_inputs(t, {}, 800, 600, 1.254f); });
        frame.draw();
        EXPECT_EQ(view.read().bakes(), 1u);
        view.update([&](SkyView& v) { v.set_inputs(t, {}, 800, 600, 1.26f); });
        auto const& list = frame.draw();
        EXPECT_EQ(view.read().bakes(), 2u);
        // The frame that swaps the pictures does not yet release the old ones. The next frame
        // does, all six: three clouds, two hill bands and the sun.
        EXPECT_TRUE(list.released_images.empty());
        EXPECT_EQ(frame.draw().released_images.size(), 6u);
    }
    // The setting outlives this test, so it is cleared for those that follow.
    set_motion_setting(std::nullopt);
}

TEST(SkyView, GoesOnForTenSecondsAfterTheWindowLosesTheFocusThenAsksNoFrame) {
    if (motion_env_override()) GTEST_SKIP() << "VARNETH_LAUNCHER_MOTION decides here";
    set_motion_setting(false);
    ui::testing::TestWindow frame([](ui::Window&) { return ui::div(); }, {800, 600});
    ui::TaskQueue tasks(frame.clock);
    int redraws = 0;
    auto view = ui::Entity<SkyView>::make(&tasks, [&] { ++redraws; });
    view.update([&](SkyView& v) { v.set_self(view.downgrade()); });
    frame.root = [view](ui::Window&) { return ui::div().id("root").size_full().child(ui::view(view)); };
    view.update([&](SkyView& v) { v.set_inputs(theme(SkyStyle::Rimmed, SkyEffect::Snow), {}, 800, 600, 1); });
    frame.draw();
    ASSERT_TRUE(view.read().wake_at());
    frame.window.set_active(false);
    // Taken before the draw, since the ten seconds are measured from here.
    auto lost = frame.clock.now();
    frame.draw();
    // Still moving: the next change is asked for, never later than the ten seconds' end.
    ASSERT_TRUE(view.read().wake_at());
    EXPECT_LE(*view.read().wake_at(), lost + std::chrono::seconds(10) + std::chrono::milliseconds(5));
    frame.clock.advance(std::chrono::seconds(9));
    frame.draw();
    EXPECT_GT(view.read().sky_time(frame.clock.now()), 8.9f);
    frame.clock.advance(std::chrono::seconds(1));
    frame.draw();  // ten whole seconds inactive: the clock stops here
    float stopped = view.read().sky_time(frame.clock.now());
    EXPECT_NEAR(stopped, 10.0f, 1e-3);
    EXPECT_FALSE(view.read().wake_at());
    // Counting starts again, so only a wake left over after the stop could raise it.
    redraws = 0;
    frame.clock.advance(std::chrono::seconds(20));
    tasks.run_due();
    EXPECT_EQ(redraws, 0);
    frame.draw();
    EXPECT_EQ(view.read().sky_time(frame.clock.now()), stopped);
    EXPECT_FALSE(view.read().wake_at());
    frame.window.set_active(true);
    frame.draw();
    EXPECT_TRUE(view.read().wake_at());
    // The sky goes on from where it stopped; the 20 seconds in between are not made up with a
    // jump.
    EXPECT_EQ(view.read().sky_time(frame.clock.now()), stopped);
    set_motion_setting(std::nullopt);
}

TEST(SkyView, NoBandIsMadeWiderThanTheLargestPictureSide) {
    ui::testing::TestWindow frame([](ui::Window&) { return ui::div(); }, {800, 600});
    // Only the size of the pictures matters here, so the view gets no task queue and a redraw that
    // does nothing.
    auto view = ui::Entity<SkyView>::make(nullptr, [] {});
    view.update([&](SkyView& v) { v.set_self(view.downgrade()); });
    frame.root = [view](ui::Window&) { return ui::div().id("root").size_full().child(ui::view(view)); };
    // The farthest cloud band is 460 × 4 = 1840 pixels wide at scale 1.
    view.update([&](SkyView& v) {
        v.set_max_image_side(1024);
        v.set_inputs(theme(SkyStyle::Rimmed), {}, 800, 600, 1);
    });
    std::uint32_t widest = 0;
    for (auto const& primitive : frame.draw().primitives) {
        if (auto const* image = std::get_if<ui::Image>(&primitive)) widest = std::max(widest, image->data->width);
    }
    // Equality shows that the band was made at the limit, not left out or shrunk further.
    EXPECT_EQ(widest, 1024u);
}

}  // namespace
}  // namespace varneth::scenery::sky
