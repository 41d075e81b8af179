#include "window/kit/plate/plate.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "support/test_frame.hpp"

namespace varneth::plate {
namespace {

constexpr ui::Rgba k_face{0.2f, 0.3f, 0.4f, 1};
constexpr ui::Rgba k_edge{1, 0, 0, 1};

// One edge of a quad: measured from the near side (left, top) or from the far side.
using Edge = std::pair<bool, float>;
Edge n(float offset) { return {false, offset}; }
Edge f(float offset) { return {true, offset}; }
AnchoredQuad edges(Edge left, Edge right, Edge top, Edge bottom, ui::Rgba colour) {
    return {left.first, left.second, right.first, right.second, top.first, top.second, bottom.first, bottom.second, colour};
}

// The quads a plate paints when laid out at `size`, 10 px from the window's corner, in
// painting order.
std::vector<ui::Quad> painted(std::function<ui::Element()> const& build, ui::Size size) {
    ui::testing::TestWindow frame(
        [&](ui::Window&) { return ui::div().id("root").p(10).child(build().id("plate").w(size.width).h(size.height)); },
        {400, 300});
    std::vector<ui::Quad> quads;
    for (auto const& primitive : frame.draw().primitives) {
        if (auto const* quad = std::get_if<ui::Quad>(&primitive)) quads.push_back(*quad);
    }
    return quads;
}

ui::Bounds box(float x, float y, float width, float height) { return {{x, y}, {width, height}}; }

// The counts of stepped plates, the plain plate without steps, and the insets of two
// steps of 2 px.
TEST(PlateQuads, FaceThenBorderStepTheCorners) {
    struct Case {
        std::uint32_t steps;
        std::size_t face, border;
    };
    for (auto c : {Case{0, 1, 4}, Case{1, 3, 12}, Case{3, 7, 28}}) {
        SCOPED_TRACE(c.steps);
        EXPECT_EQ(plate_quads(c.steps, k_face, std::nullopt, 2).size(), c.face);
        EXPECT_EQ(plate_quads(c.steps, std::nullopt, Border{k_edge, 2}, 2).size(), c.border);
        EXPECT_EQ(plate_quads(c.steps, k_face, Border{k_edge, 2}, 2).size(), c.face + c.border);
        EXPECT_TRUE(plate_quads(c.steps, std::nullopt, std::nullopt, 2).empty());
    }
    EXPECT_EQ(plate_quads(0, k_face, std::nullopt, 2), (std::vector<AnchoredQuad>{edges(n(0), f(0), n(0), f(0), k_face)}));
    EXPECT_EQ(plate_quads(0, std::nullopt, Border{k_edge, 3}, 2),
              (std::vector<AnchoredQuad>{edges(n(0), f(0), n(0), n(3), k_edge), edges(n(0), f(0), f(3), f(0), k_edge),
                                         edges(n(0), n(3), n(3), f(3), k_edge), edges(f(3), f(0), n(3), f(3), k_edge)}));
    // The face comes first, so the border paints over it.
    auto both = plate_quads(2, k_face, Border{k_edge, 1}, 2);
    EXPECT_EQ(both[0], edges(n(4), f(4), n(0), n(2), k_face));
    EXPECT_EQ(both[1], edges(n(4), f(4), f(2), f(0), k_face));
    EXPECT_EQ(both[2], edges(n(2), f(2), n(2), n(4), k_face));
    EXPECT_EQ(both[4], edges(n(0), f(0), n(4), f(4), k_face));
    auto border = std::vector(both.begin() + 5, both.end());
    // The straight left and right strips stop w + c before the top and bottom.
    EXPECT_EQ(border[2], edges(n(0), n(1), n(5), f(5), k_edge));
    EXPECT_EQ(border[3], edges(f(1), f(0), n(5), f(5), k_edge));
    // The first step's top-left riser, then its tread.
    EXPECT_EQ(border[4], edges(n(4), n(5), n(1), n(3), k_edge));
    EXPECT_EQ(border[5], edges(n(2), n(4), n(2), n(3), k_edge));
    // The last step's bottom-right corner.
    EXPECT_EQ(border[18], edges(f(3), f(2), f(5), f(3), k_edge));
    EXPECT_EQ(border[19], edges(f(2), f(0), f(5), f(4), k_edge));
}

// The list is resolved against the layer's bounds at paint time, so one list fits any
// size.
TEST(PlateQuads, PlacedAgainstTheLayer) {
    auto quads = plate_quads(2, k_face, Border{k_edge, 1}, 2);
    for (auto layer : {box(10, 20, 100, 40), box(0, 0, 37, 19)}) {
        auto band = place(quads[4], layer);
        EXPECT_EQ(band, box(layer.origin.x, layer.origin.y + 4, layer.size.width, layer.size.height - 8));
        auto right = place(quads[8], layer);
        EXPECT_EQ(right, box(layer.origin.x + layer.size.width - 1, layer.origin.y + 5, 1, layer.size.height - 10));
    }
    // Edges that cross give nothing to paint.
    EXPECT_EQ(place(quads[4], box(0, 0, 20, 6)).size.height, 0);
}

// What the plates of the shell paint: no fill and no border paints nothing but still
// gives the box its layer; square corners with a 1 px border paint four strips, the
// side ones 1 px short of the top and bottom, over the face.
TEST(Plate, PaintsTheFaceAndFourStripsWithSquareCorners) {
    EXPECT_TRUE(painted([] { return plate(2, std::nullopt, std::nullopt, 0); }, {100, 40}).empty());
    ui::testing::TestWindow bare([](ui::Window&) { return ui::div().id("root").child(plate(2, std::nullopt, std::nullopt, 0).id("plate").w(80).h(30)); });
    ASSERT_TRUE(bare.window.find("plate"));
    EXPECT_EQ(bare.window.find("plate")->bounds.size, (ui::Size{80, 30}));

    auto quads = painted([] { return plate(2, k_face, Border{k_edge, 1}, 0); }, {100, 40});
    ASSERT_EQ(quads.size(), 5u);
    EXPECT_EQ(quads[0].bounds, box(10, 10, 100, 40));
    EXPECT_EQ(std::get<ui::Rgba>(quads[0].background), k_face);
    std::vector<ui::Bounds> strips;
    for (std::size_t i = 1; i < quads.size(); ++i) {
        EXPECT_EQ(std::get<ui::Rgba>(quads[i].background), k_edge);
        strips.push_back(quads[i].bounds);
    }
    EXPECT_EQ(strips, (std::vector<ui::Bounds>{box(10, 10, 100, 1), box(10, 49, 100, 1), box(10, 11, 1, 38),
                                               box(109, 11, 1, 38)}));
}

}  // namespace
}  // namespace varneth::plate
