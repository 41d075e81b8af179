/*
 * Checks the hue arithmetic on its own, then draws the bar in a test window and measures the quads
 * that come out. The slices are expected before the marker, so index 60 is the marker when there
 * is one.
 */
#include "window/kit/widgets/hue_strip.hpp"

#include <gtest/gtest.h>

#include "support/test_frame.hpp"

namespace varneth::widgets::hue_strip {
namespace {

TEST(HueStrip, SlicesFollowTheSectors) {
    using Rgb = std::array<std::uint8_t, 3>;
    // Red channel: (0.558 + 0.271) * 255 = 211.4, rounded to 0xD3. The other two hold only the
    // offset: 0.271 * 255 = 69.1, or 0x45.
    EXPECT_EQ(slice_colour(0), (Rgb{0xD3, 0x45, 0x45}));
    EXPECT_EQ(slice_colour(360), slice_colour(0));
    EXPECT_EQ(slice_colour(-120), slice_colour(240));
    auto green = slice_colour(120);
    EXPECT_GT(green[1], green[0]);
    EXPECT_GT(green[1], green[2]);
    auto blue = slice_colour(240);
    EXPECT_GT(blue[2], blue[0]);
    EXPECT_GT(blue[2], blue[1]);
}

TEST(HueStrip, SixtySlicesAndAMarkerCentredOnTheHue) {
    HueStrip strip{.marked = true, .hue = 360, .marker_colour = ui::Rgba::hex(0xFFFFFF)};
    ui::testing::TestWindow window([&](ui::Window&) {
        // The paint callback holds the strip by reference, so the later changes to its fields show
        // in the next draw without a new window.
        return ui::div().child(ui::canvas([](ui::Bounds, ui::Window&) { return 0; },
                                          [&](ui::Bounds bounds, int&, ui::Painter& painter) { paint(strip, bounds, painter); })
                                   .w(30).h(10));
    });
    auto quads = [&](ui::DisplayList const& frame) {
        std::vector<ui::Quad> out;
        for (auto const& primitive : frame.primitives) {
            if (auto const* quad = std::get_if<ui::Quad>(&primitive)) out.push_back(*quad);
        }
        return out;
    };
    auto drawn = quads(window.draw());
    ASSERT_EQ(drawn.size(), 61u);  // a 30 px strip still gets its 60 half-pixel slices
    EXPECT_FLOAT_EQ(drawn[1].bounds.size.width, 0.5f);
    // Measured from the first slice, so the result doesn't depend on where the window places the
    // canvas.
    EXPECT_FLOAT_EQ(drawn[60].bounds.origin.x - drawn[0].bounds.origin.x, 30 - 1.5f);
    strip.hue = 0;
    drawn = quads(window.draw());
    EXPECT_FLOAT_EQ(drawn[60].bounds.origin.x - drawn[0].bounds.origin.x, -1.5f);
    strip.marked = false;
    EXPECT_EQ(quads(window.draw()).size(), 60u);
}

}  // namespace
}  // namespace varneth::widgets::hue_strip
