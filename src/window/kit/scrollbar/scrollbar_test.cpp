#include "window/kit/scrollbar/scrollbar.hpp"

#include <gtest/gtest.h>

#include "services/settings/settings.hpp"
#include "support/both_looks.hpp"
#include "support/test_frame.hpp"

namespace varneth::scrollbar {
namespace {

// The tests that hold in both looks: each runs once in the glass look and once in the blocks look.
class ScrollbarLooks : public testing::LookTest {};
INSTANTIATE_TEST_SUITE_P(BothLooks, ScrollbarLooks, testing::k_both_looks, testing::look_name);

palette::Palette look(bool glass) {
    settings::Settings settings;
    if (!glass) settings.theme = "nord";
    auto palette = palette::build_palette(settings, palette::WindowAppearance::Dark);
    EXPECT_EQ(palette.glass, glass);
    return palette;
}

// A 400 × 200 window whose area holds `rows` rows of 20 px.
struct Area {
    ScrollbarState state;
    palette::Palette palette;
    int rows;
    ui::testing::TestWindow frame;
    Area(bool glass, int rows)
        : palette(look(glass)), rows(rows), frame([this](ui::Window&) { return root(); }, {400, 200}) {
        frame.draw();  // the handle knows its limits from the first layout on
    }
    ui::Element root() {
        auto list = ui::div().id("list").flex_col();
        for (int i = 0; i < rows; ++i) list = std::move(list).child(ui::div().id("row-" + std::to_string(i)).h(20).w_full());
        return ui::div().id("root").flex_col().size_full().child(scrollbar(state, std::move(list), palette).flex_1());
    }
    float offset() const { return state.handle.offset().y; }
    void press(float y) { frame.send(ui::MouseDownEvent{ui::MouseButton::Left, {392, y}, {}, 1}); }
    void drag(float y) { frame.send(ui::MouseMoveEvent{{392, y}, ui::MouseButton::Left, {}}); }
    void release(float y) { frame.send(ui::MouseUpEvent{ui::MouseButton::Left, {392, y}, {}, 1}); }
};

TEST(Scrollbar, ThumbGeometry) {
    struct Case {
        char const* name;
        float track, viewport, max_scroll, offset;
        bool visible;
        float length, thumb_offset;
    };
    Case const cases[] = {
        {"nothing to scroll", 200, 200, 0, 0, false, 0, 0},
        {"no height", 0, 200, 100, 0, false, 0, 0},
        {"half the content shows", 200, 200, 200, 0, true, 100, 0},
        {"scrolled to the end", 200, 200, 200, -200, true, 100, 100},
        {"a long list stops at 32 px", 200, 200, 100000, -50000, true, 32, 84},
        {"a short track stops at half", 40, 40, 100000, 0, true, 20, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = thumb_geometry({{0, 0}, {12, c.track}}, c.viewport, c.max_scroll, c.offset);
        EXPECT_EQ(g.visible, c.visible);
        if (!g.visible) continue;
        EXPECT_NEAR(g.length, c.length, 0.01f);
        EXPECT_NEAR(g.offset, c.thumb_offset, 0.01f);
    }
}

TEST(Scrollbar, PressBesideTheThumbJumpsAndDragsWithoutAJump) {
    Area area(true, 20);  // 400 px of rows in 200: thumb 100 px, travel 100 px
    ASSERT_EQ(area.state.handle.max_offset().y, 200);
    area.press(125);  // below the thumb: its middle comes under the pointer
    EXPECT_TRUE(area.state.drag->dragging);
    EXPECT_NEAR(area.offset(), -150, 0.01f);
    area.drag(126);  // held at its middle: one pixel more moves the view by two
    EXPECT_NEAR(area.offset(), -152, 0.01f);
    area.drag(-40);  // above the track clamps to the top
    EXPECT_NEAR(area.offset(), 0, 0.01f);
    area.drag(500);
    EXPECT_NEAR(area.offset(), -200, 0.01f);
    area.release(500);
    EXPECT_FALSE(area.state.drag->dragging);
    area.frame.send(ui::MouseMoveEvent{{392, 20}, std::nullopt, {}});
    EXPECT_NEAR(area.offset(), -200, 0.01f);

    // Grabbed on the thumb: the view stays until the pointer moves.
    area.press(150);
    EXPECT_NEAR(area.state.drag->grab, 50, 0.01f);
    EXPECT_NEAR(area.offset(), -200, 0.01f);
    // The button came up outside the window: the first move without it ends the drag.
    area.frame.send(ui::MouseMoveEvent{{392, 10}, std::nullopt, {}});
    EXPECT_FALSE(area.state.drag->dragging);
    EXPECT_NEAR(area.offset(), -200, 0.01f);
}

TEST_P(ScrollbarLooks, NothingToScrollLetsPressesThroughAndBlocksKeepsRowsClear) {
    bool glass = GetParam();
    Area area(glass, 5);
    area.press(50);
    EXPECT_FALSE(area.state.drag->dragging);
    auto row = area.frame.window.find("root/list/row-0")->bounds;
    EXPECT_EQ(row.size.width, (testing::EachLook<float>{.glass = 400, .blocks = 384}.in(glass)));
}

}  // namespace
}  // namespace varneth::scrollbar
