#include <gtest/gtest.h>

#include <functional>

#include "ui/test_frame.hpp"
#include "ui/virtual_list.hpp"

namespace varneth::ui {
namespace {

using namespace std::chrono_literals;
using testing::TestWindow;

Rgba const kRow = Rgba::hex(0x202020);
Rgba const kThumb = Rgba::hex(0x808080);

std::vector<Element> rows(int count, float height) {
    std::vector<Element> out;
    for (int i = 0; i < count; ++i) out.push_back(div().id(ElementId("row", i)).h(height).flex_shrink_0().bg(kRow));
    return out;
}

TEST(Scrolling, AnEasedWheelGlidesTowardsItsTargetWhileAskingForFrames) {
    ScrollHandle scroll = ScrollHandle().ease_wheel(150ms);
    TestWindow ui([&](Window&) {
        return div().id("root").child(
            div().id("list").flex_col().w(200).h(100).overflow_y_scroll().track_scroll(scroll).children(rows(10, 20)));
    });
    struct Step {
        char const* name;
        Duration advance;
        float lines;  // 0: no wheel
        float offset, target;
        bool moving;
    };
    std::vector<Step> steps = {
        {"the frame of the turn starts from the old offset", 0ms, -2, 0, -40, true},
        {"half way, ease-out-quint has covered most of it", 75ms, 0, -38.75f, -40, true},
        {"a turn during the glide adds to its target", 0ms, -2, -38.75f, -80, true},
        {"the glide ends on its target and stops asking for frames", 150ms, 0, -80, -80, false},
        {"a target past the end is clamped", 0ms, -10, -80, -100, true},
        {"and reached", 200ms, 0, -100, -100, false},
    };
    for (auto const& step : steps) {
        SCOPED_TRACE(step.name);
        ui.clock.advance(step.advance);
        if (step.lines != 0) ui.window.dispatch(ScrollWheelEvent{{10, 10}, {0, step.lines}, WheelUnit::Lines, {}});
        ui.draw();
        EXPECT_FLOAT_EQ(scroll.offset().y, step.offset);
        EXPECT_FLOAT_EQ(ui.window.find("row#0")->bounds.origin.y, step.offset);
        EXPECT_FLOAT_EQ(scroll.target_offset().y, step.target);
        EXPECT_EQ(ui.window.needs_frame(), step.moving);
    }

    // With reduced motion the wheel jumps, and setting the offset ends a glide at once.
    ui.window.set_reduced_motion(true);
    ui.send(ScrollWheelEvent{{10, 10}, {0, 3}, WheelUnit::Lines, {}});
    EXPECT_FLOAT_EQ(scroll.offset().y, -40);
    EXPECT_FALSE(ui.window.needs_frame());
    ui.window.set_reduced_motion(false);
    ui.send(ScrollWheelEvent{{10, 10}, {0, 1}, WheelUnit::Lines, {}});
    EXPECT_TRUE(scroll.is_gliding());
    scroll.set_offset({0, -60});
    ui.draw();
    EXPECT_FALSE(scroll.is_gliding());
    EXPECT_FLOAT_EQ(ui.window.find("row#0")->bounds.origin.y, -60);
    EXPECT_FALSE(ui.window.needs_frame());
}

// The thumbs painted this frame, in paint order, with their place in the list.
std::vector<std::pair<std::size_t, Bounds>> thumbs(DisplayList const& list) {
    std::vector<std::pair<std::size_t, Bounds>> out;
    for (std::size_t i = 0; i < list.primitives.size(); ++i) {
        auto const* quad = std::get_if<Quad>(&list.primitives[i]);
        if (quad && quad->background == Background{kThumb}) out.emplace_back(i, quad->bounds);
    }
    return out;
}

std::size_t last_row_quad(DisplayList const& list) {
    std::size_t last = 0;
    for (std::size_t i = 0; i < list.primitives.size(); ++i) {
        auto const* quad = std::get_if<Quad>(&list.primitives[i]);
        if (quad && quad->background == Background{kRow}) last = i;
    }
    return last;
}

TEST(Scrolling, TheOverlayThumbIsSizedByTheVisibleShareAndFollowsTheOffset) {
    ScrollHandle scroll;
    int row_count = 10;
    TestWindow ui([&](Window&) {
        return div().id("root").child(div().id("list").flex_col().w(200).h(100).overflow_y_scroll().track_scroll(scroll)
                                          .scrollbar(kThumb).children(rows(row_count, 40)));
    });
    // 400 of content in 100 of view: a 96 track holds a thumb of 24 that travels 72.
    struct Case {
        char const* name;
        float offset;
        float thumb_y;
    };
    std::vector<Case> cases = {
        {"at the top", 0, 2},
        {"half way", -150, 38},
        {"at the end", -300, 74},
        {"past the end clamps with the offset", -1000, 74},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        scroll.set_offset({0, c.offset});
        auto const& list = ui.draw();
        auto found = thumbs(list);
        ASSERT_EQ(found.size(), 1u);  // nothing scrolls across, so no thumb there
        EXPECT_EQ(found[0].second, (Bounds{{192, c.thumb_y}, {6, 24}}));
        EXPECT_GT(found[0].first, last_row_quad(list));  // drawn above the content
    }
    row_count = 2;
    EXPECT_TRUE(thumbs(ui.draw()).empty());  // the content fits
}

TEST(Scrolling, DraggingTheThumbScrollsAndTheRowsBelowItNeverSeeThePress) {
    ScrollHandle scroll;
    int presses = 0;
    TestWindow ui([&](Window&) {
        std::vector<Element> children = rows(10, 40);
        for (auto& row : children) row = std::move(row).on_any_mouse_down([&presses](MouseDownEvent const&) { ++presses; });
        return div().id("root").child(div().id("list").flex_col().w(200).h(100).overflow_y_scroll().track_scroll(scroll)
                                          .scrollbar(kThumb).children(std::move(children)));
    });
    ui.send(MouseDownEvent{MouseButton::Left, {195, 14}, {}, 1});
    struct Step {
        char const* name;
        float pointer_y;
        float offset;
    };
    // Each pixel of the thumb's 72 of travel is 300 / 72 of content.
    std::vector<Step> steps = {
        {"half the travel scrolls half the content", 50, -150},
        {"back up past the start clamps at the top", -100, 0},
        {"far below clamps at the end", 500, -300},
    };
    for (auto const& step : steps) {
        SCOPED_TRACE(step.name);
        ui.send(MouseMoveEvent{{195, step.pointer_y}, MouseButton::Left, {}});
        EXPECT_FLOAT_EQ(scroll.offset().y, step.offset);
    }
    ui.send(MouseUpEvent{MouseButton::Left, {195, 500}, {}, 1});
    ui.send(MouseMoveEvent{{195, 14}, std::nullopt, {}});
    EXPECT_FLOAT_EQ(scroll.offset().y, -300);
    EXPECT_EQ(presses, 0);
    ui.send(MouseDownEvent{MouseButton::Left, {100, 50}, {}, 1});  // beside the thumb
    EXPECT_EQ(presses, 1);
}

TEST(VirtualList, BuildsOnlyTheRowsInViewAndMeasuresThemLazily) {
    VirtualListState state(20);
    int built = 0;
    TestWindow ui([&](Window&) {
        return div().id("root").child(virtual_list(state, 1000, [&built](std::size_t i, Window&) {
                                          ++built;
                                          return div().id(ElementId("row", i)).h(40);
                                      }).id("list").w(200).h(100));
    });
    // Before its first layout the list assumes the window's height: 300 of 20 each.
    EXPECT_EQ(state.built_rows(), (std::pair<std::size_t, std::size_t>{0, 15}));
    EXPECT_EQ(built, 15);
    EXPECT_TRUE(ui.window.needs_frame());  // the rows measured 40, not 20

    struct Step {
        char const* name;
        std::function<void()> act;
        std::size_t first, end;
        bool settled;  // no new measurement, no frame wanted
    };
    std::vector<Step> steps = {
        {"the next frame fits the real view with the measured rows", [] {}, 0, 3, true},
        {"an offset among unmeasured rows counts them at 20", [&] { state.scroll().set_offset({0, -1000}); }, 35, 40, false},
        {"once measured, fewer of them fill the view", [] {}, 35, 38, true},
        {"a reset counts every row at 20 again", [&] { state.reset_measurements(); }, 50, 55, false},
        {"bringing a row into view scrolls to it", [&] { state.scroll_to_row(0); }, 0, 5, false},
    };
    for (auto const& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        built = 0;
        ui.draw();
        EXPECT_EQ(state.built_rows(), (std::pair<std::size_t, std::size_t>{step.first, step.end}));
        EXPECT_EQ(built, static_cast<int>(step.end - step.first));
        EXPECT_EQ(ui.window.needs_frame(), !step.settled);
        ASSERT_TRUE(ui.window.find(ElementId("row", step.first).to_string()));
        EXPECT_FLOAT_EQ(ui.window.find(ElementId("row", step.first).to_string())->bounds.origin.y, 0);
        EXPECT_FALSE(ui.window.find(ElementId("row", step.end).to_string()));
    }
    EXPECT_EQ(state.measured_height(0), 40);
    EXPECT_FALSE(state.measured_height(20));
    // The content counts measured rows as measured and the rest as the estimate.
    EXPECT_FLOAT_EQ(state.scroll().max_offset().y, state.row_top(1000) - 100);
}

}  // namespace
}  // namespace varneth::ui
