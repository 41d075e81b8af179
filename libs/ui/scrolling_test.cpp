#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "support/test_frame.hpp"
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

// Tab and Shift+Tab bring the control they reach into view in every scrolling box
// around it (a sideways row inside a page, a page kept by its id without a handle),
// with room for its focus ring, and move no box whose view already shows it.
TEST(Scrolling, TabBringsTheFocusedControlIntoEveryScrollingBoxAroundIt) {
    ScrollHandle tabs;
    TestWindow ui([&](Window&) {
        std::vector<Element> items;
        for (int i = 0; i < 5; ++i) items.push_back(div().id(ElementId("tab", i)).w(60).h(20).flex_shrink_0().tab_index(0));
        std::vector<Element> buttons;
        for (int i = 0; i < 6; ++i) buttons.push_back(div().id(ElementId("button", i)).h(30).flex_shrink_0().mt(20).tab_index(0));
        return div().id("root").child(
            div().id("page").flex_col().w(200).h(100).overflow_y_scroll()
                .children(std::move(buttons))
                .child(div().id("tabs").flex_row().w(100).h(20).mt(20).flex_shrink_0().overflow_x_scroll().track_scroll(tabs)
                           .children(std::move(items))));
    });
    auto shows = [&](std::string const& id) {
        auto control = ui.window.find(id);
        auto page = ui.window.find("page");
        auto row = ui.window.find("tabs");
        if (!control || !page || !row) return false;
        auto inside = [](Bounds inner, Bounds outer) {
            return inner.origin.x >= outer.origin.x && inner.origin.y >= outer.origin.y &&
                   inner.origin.x + inner.size.width <= outer.origin.x + outer.size.width &&
                   inner.origin.y + inner.size.height <= outer.origin.y + outer.size.height;
        };
        if (!inside(control->bounds, page->bounds)) return false;
        return !id.starts_with("tab") || inside(control->bounds, row->bounds);
    };
    struct Step {
        bool back;
        char const* reached;
        float page_y;  // the page's offset after the press
        float tabs_x;
    };
    // Buttons 30 px high, 20 px apart, from 20 px down, in a page 100 px high; the row
    // of tabs under them, 100 px wide, ends the page 240 px past its view.
    Step const steps[] = {
        {false, "button#0", 0, 0},       // in view: nothing moves
        {false, "button#1", -8, 0},      // its bottom 8 px over the view's end
        {false, "button#2", -58, 0},
        {false, "button#5", -208, 0},    // (three presses)
        {false, "tab#0", -240, 0},       // the page as far as it goes
        {false, "tab#2", -240, -88},     // the row sideways, the page as it was
        {false, "tab#4", -240, -200},    // as far as the row goes
        {true, "tab#3", -240, -172},     // back: the tab's start 8 px in
        {true, "button#4", -212, 0},     // the row back to its start, the button's top 8 px in
    };
    for (auto const& step : steps) {
        SCOPED_TRACE(step.reached);
        do {
            Modifiers modifiers;
            modifiers.shift = step.back;
            ui.key("tab", modifiers);
        } while (!ui.window.find(step.reached)->focused);
        EXPECT_TRUE(shows(step.reached));
        EXPECT_FLOAT_EQ(tabs.offset().x, step.tabs_x);
        EXPECT_FLOAT_EQ(ui.window.find("button#0")->bounds.origin.y, 20 + step.page_y);
    }
}

// A row of tabs wider than its box scrolls sideways under the wheel, plain or with
// Shift, and once at its end hands a plain turn on to the page around it; Shift turns
// the page's own wheel sideways, so the page stays.
TEST(Scrolling, ARowThatScrollsOnlySidewaysTakesTheWheelSidewaysUntilItsEnd) {
    ScrollHandle page;
    ScrollHandle tabs;
    TestWindow ui([&](Window&) {
        std::vector<Element> items;
        for (int i = 0; i < 5; ++i) items.push_back(div().id(ElementId("tab", i)).w(60).h(20).flex_shrink_0().bg(kRow));
        return div().id("root").child(
            div().id("page").flex_col().w(200).h(100).overflow_y_scroll().track_scroll(page)
                .child(div().id("tabs").flex_row().w(100).h(20).flex_shrink_0().overflow_x_scroll().track_scroll(tabs).children(std::move(items)))
                .children(rows(10, 20)));
    });
    struct Step {
        char const* label;
        Point at;
        float lines;
        bool shift;
        float tabs_x;
        float page_y;
    };
    // A wheel line is the window's 20 px here: the row moves 200 px at most.
    Step const steps[] = {
        {"a plain turn over the row moves it", {10, 10}, -3, false, -60, 0},
        {"so does a turn with Shift", {10, 10}, -2, true, -100, 0},
        {"and back the other way", {10, 10}, 1, false, -80, 0},
        {"as far as its end", {10, 10}, -7, false, -200, 0},
        {"where it stays, and the page moves", {10, 10}, -1, false, -200, -20},
        {"Shift over the page moves no box sideways that can't", {150, 60}, -1, true, -200, -20},
    };
    for (auto const& step : steps) {
        SCOPED_TRACE(step.label);
        Modifiers modifiers;
        modifiers.shift = step.shift;
        ui.send(ScrollWheelEvent{step.at, {0, step.lines}, WheelUnit::Lines, modifiers});
        EXPECT_FLOAT_EQ(tabs.offset().x, step.tabs_x);
        EXPECT_FLOAT_EQ(page.offset().y, step.page_y);
    }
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

RowSlot row(std::size_t i) { return {RowSlot::Kind::Row, i, 0}; }
RowSlot spacer(float height) { return {RowSlot::Kind::Spacer, 0, height}; }

TEST(VirtualList, Plans) {
    std::vector<std::size_t> const never;
    struct Case {
        char const* name;
        Bounds container;
        float offset;
        std::size_t count;
        std::vector<std::size_t> keep;
        float gap;
        std::vector<RowSlot> expected;
    };
    std::vector<RowSlot> first_frame;
    for (std::size_t i = 0; i <= 16; ++i) first_frame.push_back(row(i));
    first_frame.push_back(spacer(23 * 96));
    Case const cases[] = {
        {"never laid out: -800 to 1600", {}, 0, 40, never, 0, first_frame},
        {"empty", {{0, 0}, {200, 100}}, 0, 0, never, 0, {}},
        {"a kept far row splits the spacer", {{0, 0}, {200, 100}}, -960, 100, {50}, 0,
         {spacer(8 * 96), row(8), row(9), row(10), row(11), row(12), spacer(37 * 96), row(50), spacer(49 * 96)}},
        {"kept rows in any order, twice, and in the window", {{0, 0}, {200, 100}}, -960, 100, {50, 9, 50, 2}, 0,
         {spacer(2 * 96), row(2), spacer(5 * 96), row(8), row(9), row(10), row(11), row(12), spacer(37 * 96), row(50),
          spacer(49 * 96)}},
        {"the gap counts in every slot, both bounds inclusive", {{0, 0}, {200, 100}}, 0, 10, never, 4,
         {row(0), row(1), row(2), spacer(7 * 100)}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ListState list;
        ScrollHandle scroll;
        scroll.state().bounds = c.container;
        scroll.state().offset = {0, c.offset};
        EXPECT_EQ(plan_rows(list, scroll, c.count, c.keep, c.gap), c.expected);
        EXPECT_EQ(list.cell().heights.size(), c.count);
    }
}

TEST(VirtualList, ASmallerReachBuildsLessBeyondTheView) {
    // 10 px rows in a 100 px box scrolled to 200: a quarter reach builds 175 to 325.
    ListState list = ListState::with_estimate(10, 0.25f);
    ScrollHandle scroll;
    scroll.state().bounds = {{0, 0}, {200, 100}};
    scroll.state().offset = {0, -200};
    std::vector<RowSlot> expected{spacer(170)};
    for (std::size_t i = 17; i <= 32; ++i) expected.push_back(row(i));
    expected.push_back(spacer(670));
    EXPECT_EQ(plan_rows(list, scroll, 100, {}, 0), expected);
    // Laid out, a spacer asks for a frame only when it meets -25 to 125 in the window.
    EXPECT_TRUE(record_heights(list, {spacer(10)}, scroll, {{{0, 120}, {200, 10}}}));
    EXPECT_FALSE(record_heights(list, {spacer(10)}, scroll, {{{0, 130}, {200, 10}}}));
}

TEST(VirtualList, HeightCache) {
    std::vector<std::size_t> const never;
    ListState list = ListState::with_estimate(32);
    ScrollHandle scroll;
    scroll.state().bounds = {{0, 0}, {200, 100}};
    auto slots = plan_rows(list, scroll, 10, never, 0);
    ASSERT_EQ(slots.front(), row(0));

    // Half a pixel is no change; more than that asks for a frame.
    struct Measure {
        float height;
        bool changed;
    };
    Measure const measures[] = {{32.5f, false}, {33.01f, true}, {33.01f, false}};
    for (auto const& m : measures) {
        SCOPED_TRACE(m.height);
        std::vector<Bounds> children{{{0, 0}, {200, m.height}}};
        EXPECT_EQ(record_heights(list, {row(0)}, scroll, children), m.changed);
    }
    EXPECT_FLOAT_EQ(list.cell().heights[0], 33.01f);

    // Growing keeps what was measured, shrinking drops the tail, a new width forgets all.
    plan_rows(list, scroll, 12, never, 0);
    EXPECT_FLOAT_EQ(list.cell().heights[0], 33.01f);
    EXPECT_FLOAT_EQ(list.cell().heights[11], 32);
    plan_rows(list, scroll, 5, never, 0);
    EXPECT_EQ(list.cell().heights.size(), 5u);
    EXPECT_FLOAT_EQ(list.cell().heights[0], 33.01f);
    scroll.state().bounds.size.width = 300;
    plan_rows(list, scroll, 5, never, 0);
    EXPECT_FLOAT_EQ(list.cell().heights[0], 32);

    // A spacer that meets the build window asks for a frame too.
    EXPECT_TRUE(record_heights(list, {spacer(64)}, scroll, {{{0, 150}, {300, 64}}}));
    EXPECT_FALSE(record_heights(list, {spacer(64)}, scroll, {{{0, 400}, {300, 64}}}));

    reset_list(list);
    EXPECT_TRUE(list.cell().heights.empty());
    EXPECT_EQ(list.cell().estimate, 32);
}

// The plan as the build window's rule reads, row by row, to hold the halving plan to.
std::vector<RowSlot> walked_plan(std::vector<float> const& heights, float top, float window_top, float window_bottom,
                                 std::vector<std::size_t> const& keep) {
    std::vector<RowSlot> slots;
    for (std::size_t i = 0; i < heights.size(); ++i) {
        float bottom = top + heights[i];
        if ((bottom >= window_top && top <= window_bottom) || std::find(keep.begin(), keep.end(), i) != keep.end()) {
            slots.push_back(row(i));
        } else if (!slots.empty() && slots.back().kind == RowSlot::Kind::Spacer) {
            slots.back().height += heights[i];
        } else {
            slots.push_back(spacer(heights[i]));
        }
        top = bottom;
    }
    return slots;
}

TEST(VirtualList, PlansAsTheRowByRowWalkWhateverTheHeights) {
    struct Case {
        char const* name;
        std::function<float(std::size_t)> height;  // written into the cache from outside
        float offset;
        std::vector<std::size_t> keep;
    };
    Case const cases[] = {
        {"whole pixels", [](std::size_t i) { return 30.0f + float(i % 7); }, -5000, {}},
        {"a row ending at the window's top, one starting at its bottom", [](std::size_t) { return 40.0f; }, -4000, {}},
        {"sixteenths, a kept row far above", [](std::size_t i) { return 20.0f + float(i % 5) / 16; }, -12000.5f, {3}},
        {"thirds of a pixel walk the rows", [](std::size_t i) { return 18.0f + float(i % 3) / 3; }, -3000.3f, {}},
        {"a fractional offset walks the rows", [](std::size_t) { return 44.0f; }, -0.37f, {}},
        {"zero heights", [](std::size_t i) { return i % 4 == 0 ? 0.0f : 24.0f; }, -900, {}},
        {"scrolled past every row", [](std::size_t) { return 10.0f; }, -100000, {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ListState list;
        ScrollHandle scroll;
        scroll.state().bounds = {{0, 50}, {300, 400}};
        scroll.state().offset = {0, c.offset};
        list.cell().measured_width = 300;
        list.cell().content_top = 50;
        std::vector<float> heights(2000);
        for (std::size_t i = 0; i < heights.size(); ++i) heights[i] = c.height(i);
        list.cell().heights = heights;
        float top = c.offset + 50;
        EXPECT_EQ(plan_rows(list, scroll, heights.size(), c.keep, 0), walked_plan(heights, top, -350, 850, c.keep));

        // Heights measured after layout move the sums with them, rows added and dropped too.
        auto slots = plan_rows(list, scroll, heights.size(), c.keep, 0);
        std::vector<Bounds> children;
        for (auto const& slot : slots) {
            float h = slot.kind == RowSlot::Kind::Row ? heights[slot.row] + 3 : slot.height;
            if (slot.kind == RowSlot::Kind::Row) heights[slot.row] += 3;
            children.push_back({{0, 0}, {300, h}});
        }
        record_heights(list, slots, scroll, children);
        list.cell().content_top = 50;
        list.cell().measured_offset = 0;
        heights.resize(2100, 96);
        EXPECT_EQ(plan_rows(list, scroll, 2100, c.keep, 0), walked_plan(heights, top, -350, 850, c.keep));
        heights.resize(1500);
        EXPECT_EQ(plan_rows(list, scroll, 1500, c.keep, 0), walked_plan(heights, top, -350, 850, c.keep));
    }
}

TEST(VirtualList, SettlesInTheWindowAndStaysAtTheEnd) {
    ListState list;
    ScrollHandle page;
    int built = 0;
    std::size_t count = 200;
    TestWindow ui([&](Window&) {
        return div().id("root").child(
            div().id("page").w(200).h(100).flex_col().overflow_y_scroll().track_scroll(page).child(virtual_list(
                list, page, count, {},
                [&built](std::size_t i) {
                    ++built;
                    return div().id(ElementId("row", i)).h(40);
                },
                0)));
    });
    // The first frame builds rows 0 to 16 at 96 px each; measured at 40 they ask again.
    EXPECT_EQ(built, 17);
    EXPECT_TRUE(ui.window.needs_frame());
    ui.draw();
    ui.draw();
    EXPECT_FALSE(ui.window.needs_frame());
    built = 0;
    ui.draw();
    EXPECT_EQ(built, 6);  // -100 to 200: rows 0 to 5, the last starting at 200 px
    EXPECT_TRUE(ui.window.find(ElementId("row", 0).to_string()));
    EXPECT_FALSE(ui.window.find(ElementId("row", 30).to_string()));

    page.scroll_to_bottom();
    for (int i = 0; i < 6; ++i) ui.draw();
    EXPECT_NEAR(page.offset().y, -page.max_offset().y, 0.5f);
    EXPECT_TRUE(ui.window.find(ElementId("row", 199).to_string()));
}

// Rows kept between frames draw, hover and answer queries as rows built every frame do,
// and are built again after `rows_changed`, or every frame while they hold something
// made each frame. Rows without a hover style or a hook after layout are passed by
// where they stand, and take a colour that the pointer gives the list.
TEST(VirtualList, KeptRowsDrawAsRowsBuiltEveryFrame) {
    std::vector<std::string> labels;
    for (int i = 0; i < 300; ++i) labels.push_back("row " + std::to_string(i));
    struct Side {
        ListState list;
        ScrollHandle page;
        int built = 0;
        std::vector<std::pair<std::size_t, Bounds>> told;  // what the rows' hooks heard
        std::optional<TestWindow> ui;
    };
    auto make = [&labels](Side& side) {
        side.ui.emplace([&labels, &side](Window&) {
            auto row = [&labels, &side](std::size_t i) {
                ++side.built;
                auto label = labels[i];
                auto out = div().id(ElementId("row", i)).flex().gap(4).h(18 + float(i % 3) * 5)
                               .child(text(label))
                               .child(div().id("badge").size(8).bg(Rgba::hex(0x808000)));
                if (i % 2 == 0) out = std::move(out).hover([](Style& s) { s.background = Rgba::hex(0x305030); });
                if (i % 5 == 1) {
                    out = std::move(out).on_layout([&side, i](Bounds b, Window&) { side.told.emplace_back(i, b); });
                }
                // A row holding a deferred child is built again every frame.
                if (i % 7 == 3) out = std::move(out).child(deferred_child([&labels, i](Window&) { return text(labels[i]); }));
                return out;
            };
            return div().id("root").child(div().id("page").w(200).h(200).flex_col().overflow_y_scroll()
                                              .track_scroll(side.page).child(
                                                  div().text_color(Rgba::hex(0xd0d0d0))
                                                      .hover([](Style& s) { s.text.color = Rgba::hex(0xffe0a0); })
                                                      .child(virtual_list(side.list, side.page, labels.size(), {40},
                                                                          row, 2)))
                                              // Meets row 15 on its path, after it: the later one
                                              // gets the suffix, so the row's path must be taken.
                                              .child(div().id(ElementId("row", 15)).h(4)));
        });
    };
    Side fresh, kept;
    kept.list.rows_changed();
    make(fresh);
    make(kept);
    struct Step {
        char const* name;
        std::function<void()> change;
    };
    Step const steps[] = {
        {"settled", [] {}},
        {"scrolled down", [&] { for (auto* side : {&fresh, &kept}) side->page.set_offset({0, -230}); }},
        {"the pointer over a row",
         [&] {
             for (auto* side : {&fresh, &kept}) side->ui->window.dispatch(MouseMoveEvent{{50, 40}, std::nullopt, {}});
         }},
        {"scrolled under the pointer", [&] { for (auto* side : {&fresh, &kept}) side->page.set_offset({0, -251}); }},
        {"a row changed and the list told", [&] {
             labels[15] = "changed";
             kept.list.rows_changed();
         }},
        {"a row with a deferred child changed untold", [&] { labels[17] = "seventeen"; }},
        {"the pointer beside the page", [&] {
             for (auto* side : {&fresh, &kept}) side->ui->window.dispatch(MouseMoveEvent{{300, 100}, std::nullopt, {}});
         }},
        {"the pointer back over the rows", [&] {
             for (auto* side : {&fresh, &kept}) side->ui->window.dispatch(MouseMoveEvent{{60, 120}, std::nullopt, {}});
         }},
        {"the pointer under the page, over a row the page hides", [&] {
             Point at{};
             for (std::size_t i = 1; i < labels.size(); i += 2) {
                 auto row = fresh.ui->window.find(ElementId("row", i).to_string());
                 if (row && i % 5 != 1 && i % 7 != 3 && row->bounds.origin.y > 200 && row->bounds.origin.y < 270) {
                     at = center(row->bounds);
                     break;
                 }
             }
             ASSERT_GT(at.y, 200);
             for (auto* side : {&fresh, &kept}) side->ui->window.dispatch(MouseMoveEvent{at, std::nullopt, {}});
         }},
        {"the pointer over the badge of a row without a hover style", [&] {
             auto at = fresh.ui->middle("row#13/badge");
             for (auto* side : {&fresh, &kept}) side->ui->window.dispatch(MouseMoveEvent{at, std::nullopt, {}});
         }},
        {"the pointer out of the window", [&] {
             for (auto* side : {&fresh, &kept}) side->ui->window.dispatch(MouseExitEvent{{0, 0}, {}});
         }},
        {"far down, past the kept row", [&] { for (auto* side : {&fresh, &kept}) side->page.set_offset({0, -3000}); }},
        {"back to the top", [&] { for (auto* side : {&fresh, &kept}) side->page.set_offset({0, 0}); }},
    };
    for (auto const& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        for (int frame = 0; frame < 3; ++frame) {
            auto const& a = fresh.ui->draw();
            auto const& b = kept.ui->draw();
            ASSERT_EQ(testing::frame_digest(a), testing::frame_digest(b));
            EXPECT_EQ(fresh.page.offset(), kept.page.offset());
            ASSERT_EQ(fresh.told, kept.told);
            fresh.told.clear();
            kept.told.clear();
        }
        for (std::size_t i = 0; i < labels.size(); ++i) {
            for (std::string id : {ElementId("row", i).to_string(), ElementId("row", i).to_string() + "/badge",
                                   ElementId("row", i).to_string() + "~2"}) {
                auto a = fresh.ui->window.find(id);
                auto b = kept.ui->window.find(id);
                ASSERT_EQ(a.has_value(), b.has_value()) << id;
                if (a) {
                    EXPECT_EQ(a->bounds, b->bounds) << id;
                    EXPECT_EQ(a->hovered, b->hovered) << id;
                    EXPECT_EQ(a->text, b->text) << id;
                    EXPECT_EQ(a->text_color, b->text_color) << id;
                }
            }
        }
    }
    // Only rows new to the build window were built again, and the rows with deferred
    // children, each frame.
    EXPECT_LT(kept.built * 2, fresh.built);
}

// Kept rows are held in runs of neighbours, each taken over and placed as one while it
// holds the same rows. Rows off the pixel grid, scrolled by steps off it, with rows
// kept far from the others splitting a run, a row changed out of sight, the list made
// narrower and the focus moved by Tab onto rows of a run, still stand to the bit where
// rows built every frame stand, draw the same and are told of the same heights.
TEST(VirtualList, KeptRowsInRunsStandWhereRowsBuiltEveryFrameStand) {
    std::vector<std::string> labels;
    for (int i = 0; i < 400; ++i) labels.push_back("row " + std::to_string(i) + std::string(std::size_t(i % 4) * 9, 'w'));
    float width = 240;
    struct Side {
        ListState list;
        ScrollHandle page;
        std::optional<TestWindow> ui;
    };
    auto make = [&](Side& side) {
        side.ui.emplace([&labels, &width, &side](Window&) {
            auto row = [&labels](std::size_t i) {
                auto out = div().id(ElementId("row", i)).flex_col().pt(0.3f + float(i % 3) * 0.7f).min_h(3.1f);
                if (i % 4 == 1) out = std::move(out).child(text(labels[i]).id("label"));
                if (i % 11 == 7) {
                    out = std::move(out).tab_index(0).focus_visible([](Style& s) { s.background = Rgba::hex(0x8080c0); });
                }
                return std::move(out).child(div().h(float(i % 5) * 2.35f).bg(Rgba::hex(0x406040)));
            };
            return div().id("root").child(div().id("page").w(width).h(300).flex_col().overflow_y_scroll()
                                              .track_scroll(side.page).child(virtual_list(
                                                  side.list, side.page, labels.size(), {3, 40, 41, 250}, row, 1.85f)));
        });
    };
    Side fresh, kept;
    kept.list.rows_changed();
    make(fresh);
    make(kept);
    auto same = [&](char const* where) {
        SCOPED_TRACE(where);
        for (int frame = 0; frame < 2; ++frame) {
            ASSERT_EQ(testing::frame_digest(fresh.ui->draw()), testing::frame_digest(kept.ui->draw()));
            ASSERT_EQ(fresh.page.offset(), kept.page.offset());
        }
        ASSERT_EQ(fresh.list.cell().heights, std::vector<float>(kept.list.cell().heights.begin(), kept.list.cell().heights.end()));
        for (std::size_t i = 0; i < labels.size(); ++i) {
            for (std::string id : {ElementId("row", i).to_string(), ElementId("row", i).to_string() + "/label"}) {
                auto a = fresh.ui->window.find(id);
                auto b = kept.ui->window.find(id);
                ASSERT_EQ(a.has_value(), b.has_value()) << id;
                if (a) {
                    ASSERT_EQ(a->bounds, b->bounds) << id;
                    ASSERT_EQ(a->focused, b->focused) << id;
                }
            }
        }
    };
    same("settled");
    // Down, then from far down where no row was measured back up, so that rows come in
    // above the others at their own heights rather than the estimate's, and move those
    // below them.
    for (int step = 0; step < 90; ++step) {
        for (auto* side : {&fresh, &kept}) {
            side->page.set_offset({0, step == 50 ? -5000.0f : side->page.offset().y + (step < 50 ? -29.37f : 41.13f)});
        }
        same(("step " + std::to_string(step)).c_str());
        if (step == 30) {
            labels[5] = "changed while out of sight, and longer than before, so that it wraps";
            kept.list.rows_changed();
        }
        if (step == 40) width = 199.5f;
        if (step % 10 == 3) {
            for (auto* side : {&fresh, &kept}) side->ui->key("tab");
        }
    }
}

}  // namespace
}  // namespace varneth::ui
