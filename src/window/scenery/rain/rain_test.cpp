#include "window/scenery/rain/rain.hpp"

#include <gtest/gtest.h>

#include "support/test_frame.hpp"
#include "window/scenery/colour/motion.hpp"

namespace varneth::scenery {
namespace {

KeepOutRects nothing_kept_out() { return {}; }

ui::Rgba end_colour(ui::Quad const& quad) {
    if (auto const* g = std::get_if<ui::LinearGradient>(&quad.background)) return g->stops[1].color;
    return std::get<ui::Rgba>(quad.background);
}

TEST(Rain, DropsArePlacedByIndexAndTime) {
    ui::Bounds window{{0, 0}, {1280, 800}};
    auto at_seven = rain_quads(window, nothing_kept_out(), 0x6B4BFF, 7);
    EXPECT_EQ(at_seven, rain_quads(window, nothing_kept_out(), 0x6B4BFF, 7));
    EXPECT_NE(at_seven, rain_quads(window, nothing_kept_out(), 0x6B4BFF, 7.5f));
    // Without keep-out rectangles every drop is drawn, splashes after their near drops.
    std::vector<ui::Quad> drops;
    for (auto const& quad : at_seven) {
        if (std::holds_alternative<ui::LinearGradient>(quad.background)) drops.push_back(quad);
    }
    ASSERT_EQ(drops.size(), 130u);
    for (std::size_t i : {4u, 13u, 22u}) EXPECT_EQ(end_colour(drops[i]), ui::Rgba::hex(0x7AA2FF, i % 3 == 1 ? 0.28f : i % 3 == 2 ? 0.5f : 0.16f)) << i;
    for (std::size_t i : {7u, 16u, 25u}) EXPECT_EQ(end_colour(drops[i]).r, 1.0f) << i;
    EXPECT_EQ(end_colour(drops[0]), ui::Rgba::hex(0x6B4BFF, 0.16f));
    EXPECT_EQ(drops[2].bounds.size, (ui::Size{1.5f, 36}));
}

TEST(Rain, KeepOutRectanglesHideDropsButNotThoseTouchingTheirEdges) {
    ui::Bounds window{{0, 0}, {1280, 800}};
    auto all = rain_quads(window, nothing_kept_out(), 0x6B4BFF, 3);
    auto first = all[0].bounds;
    // A rectangle over the first drop hides it; one whose edge touches its right side
    // does not.
    KeepOutRects over{};
    over[0] = {{first.origin.x - 1, first.origin.y - 1}, {first.size.width + 2, first.size.height + 2}};
    EXPECT_NE(rain_quads(window, over, 0x6B4BFF, 3)[0], all[0]);
    KeepOutRects touching{};
    touching[2] = {{first.origin.x + first.size.width, first.origin.y}, {50, 50}};
    EXPECT_EQ(rain_quads(window, touching, 0x6B4BFF, 3)[0], all[0]);
    // The window's own rectangles leave the lower right of a wide window open on
    // pages other than home, and nothing of the page area on them.
    auto rects = keep_out_rects(1280, 800, false);
    EXPECT_EQ(rects[3], (ui::Bounds{{94, 102}, {1186, 698}}));
    EXPECT_EQ(keep_out_rects(1280, 800, true)[3], (ui::Bounds{{94, 400}, {1186, 400}}));
    EXPECT_EQ(keep_out_rects(100, 50, true)[3].size.height, 0);
}

TEST(Rain, SplashesGrowAndFadeAsTheNearDropPassesTheBottom) {
    ui::Bounds window{{0, 0}, {640, 480}};
    int splashes = 0;
    for (float t = 0; t < 3; t += 0.05f) {
        for (auto const& quad : rain_quads(window, nothing_kept_out(), 0x6B4BFF, t)) {
            auto const* fill = std::get_if<ui::Rgba>(&quad.background);
            if (!fill) continue;
            ++splashes;
            EXPECT_GE(quad.bounds.size.width, 4);
            EXPECT_LT(quad.bounds.size.width, 14);
            EXPECT_FLOAT_EQ(quad.bounds.origin.y, 477);
            EXPECT_NEAR(fill->a, 0.45f * (1 - (quad.bounds.size.width - 4) / 10), 1e-4);
        }
    }
    EXPECT_GT(splashes, 0);
}

// The quads of the frame, in drawing order.
std::vector<ui::Quad> quads_of(ui::DisplayList const& frame) {
    std::vector<ui::Quad> quads;
    for (auto const& primitive : frame.primitives) {
        if (auto const* quad = std::get_if<ui::Quad>(&primitive)) quads.push_back(*quad);
    }
    return quads;
}

TEST(Rain, TheViewStandsStillWithMotionReducedAndIsEmptyWhenOff) {
    if (motion_env_override()) GTEST_SKIP() << "VARNETH_LAUNCHER_MOTION decides here";
    ui::testing::TestWindow frame([](ui::Window&) { return ui::div(); }, {640, 480});
    auto rain = ui::Entity<Rain>::make(frame.clock.now());
    frame.root = [rain](ui::Window&) { return ui::div().id("root").size_full().child(ui::view(rain)); };
    rain.update([](Rain& r) { r.set_inputs(true, 0x6B4BFF, nothing_kept_out()); });
    ui::Bounds window{{0, 0}, {640, 480}};

    set_motion_setting(true);
    auto still = quads_of(frame.draw());
    EXPECT_EQ(still, rain_quads(window, nothing_kept_out(), 0x6B4BFF, 7));  // where they are at 7 s
    EXPECT_FALSE(rain.read().animating());
    EXPECT_FALSE(frame.window.needs_frame());
    frame.clock.advance(std::chrono::milliseconds(2500));
    EXPECT_EQ(quads_of(frame.draw()), still);

    // With motion the drops fall with the clock and ask for the next frame.
    set_motion_setting(false);
    auto falling = quads_of(frame.draw());
    EXPECT_EQ(falling, rain_quads(window, nothing_kept_out(), 0x6B4BFF, 2.5f));
    EXPECT_TRUE(rain.read().animating());
    EXPECT_TRUE(frame.window.needs_frame());

    rain.update([](Rain& r) { r.set_inputs(false, 0x6B4BFF, nothing_kept_out()); });
    frame.window.refresh();  // as the window does when it hands the rain new inputs
    EXPECT_TRUE(quads_of(frame.draw()).empty());
    EXPECT_FALSE(rain.read().animating());
    EXPECT_FALSE(frame.window.needs_frame());
    set_motion_setting(std::nullopt);
}

// The window that is not the active one lets its rain stand; a pointer moving over it
// lets the rain paint again where the drops have got to, and nothing while it is off.
TEST(Rain, APointerMoveLetsTheRainOfAnInactiveWindowPaintAgain) {
    if (motion_env_override()) GTEST_SKIP() << "VARNETH_LAUNCHER_MOTION decides here";
    set_motion_setting(false);
    ui::testing::TestWindow frame([](ui::Window&) { return ui::div(); }, {640, 480});
    auto rain = ui::Entity<Rain>::make(frame.clock.now());
    frame.root = [rain](ui::Window&) { return ui::div().id("root").size_full().child(ui::view(rain)); };
    rain.update([](Rain& r) { r.set_inputs(true, 0x6B4BFF, nothing_kept_out()); });
    frame.window.set_active(false);
    ui::Bounds window{{0, 0}, {640, 480}};
    frame.clock.advance(std::chrono::milliseconds(1000));
    EXPECT_EQ(quads_of(frame.draw()), rain_quads(window, nothing_kept_out(), 0x6B4BFF, 1));
    EXPECT_FALSE(frame.window.needs_frame());
    frame.clock.advance(std::chrono::milliseconds(500));
    rain.update([](Rain& r) { r.pointer_moved(); });
    EXPECT_TRUE(frame.window.needs_frame());
    EXPECT_EQ(quads_of(frame.draw()), rain_quads(window, nothing_kept_out(), 0x6B4BFF, 1.5f));
    EXPECT_FALSE(frame.window.needs_frame());

    rain.update([](Rain& r) { r.set_inputs(false, 0x6B4BFF, nothing_kept_out()); });
    frame.window.refresh();
    EXPECT_TRUE(quads_of(frame.draw()).empty());
    rain.update([](Rain& r) { r.pointer_moved(); });
    EXPECT_FALSE(frame.window.needs_frame());
    set_motion_setting(std::nullopt);
}

}  // namespace
}  // namespace varneth::scenery
