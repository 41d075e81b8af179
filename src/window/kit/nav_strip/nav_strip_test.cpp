/*
 * Checks the tab strip's scrolling from three sides: the step an arrow click takes, which arrows
 * are wanted at a given offset, and how a drawn row follows a window resize. The first two work on
 * a state whose scroll geometry is filled in by hand, so they need no layout; the last draws real
 * frames and reads the bounds back. Offsets run from 0 at the row's start down to minus the
 * overflow at its end, so a click to the right makes the offset more negative.
 */
#include "window/kit/nav_strip/nav_strip.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "window/scenery/colour/motion.hpp"
#include "support/test_frame.hpp"

namespace varneth::nav_strip {
namespace {

using namespace std::chrono_literals;

// Sets the bounds, overflow and offset that a drawn row would otherwise supply. The offset is
// taken as given, so pass 0 or a negative value.
NavStripState strip(float visible_width, float overflow, float offset) {
    NavStripState state;
    state.scroll.state().bounds = {{0, 0}, {visible_width, 44}};
    state.scroll.state().max_offset = {overflow, 0};
    state.scroll.state().offset = {offset, 0};
    return state;
}

TEST(NavStrip, ArrowSteps) {
    struct Case {
        char const* name;
        float width, overflow, offset;
        Side side;
        float expected;
    };
    // The step is three quarters of the visible width but at least 32: a width of 30 would give
    // 22.5 and so steps 32, while 400 steps 300. From -500 a left click lands on -200, and with an
    // overflow of 100 a right click stops at -100.
    Case const cases[] = {
        {"narrow row steps 32", 30, 1000, 0, Side::Right, -32},
        {"wide row steps three quarters", 400, 1000, 0, Side::Right, -300},
        {"clamped to the end", 400, 100, 0, Side::Right, -100},
        {"left from the middle", 400, 1000, -500, Side::Left, -200},
        {"nothing left to go", 400, 1000, 0, Side::Left, 0},
    };
    ui::testing::TestWindow frame([](ui::Window&) { return ui::div(); });
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = strip(c.width, c.overflow, c.offset);
        *state.still = true;
        // With `still` set the click moves the offset at once, so no frame has to be advanced and
        // no glide is left running.
        scroll_by_arrow(state, c.side, frame.window);
        EXPECT_FLOAT_EQ(state.scroll.offset().x, c.expected);
        EXPECT_FALSE(state.motion->scroll.start);
    }
}

TEST(NavStrip, WantedArrowsAndEasedClicks) {
    struct Case {
        float offset;
        std::array<bool, 2> wanted;
    };
    // The pairs are left, then right. Less than half a pixel from an end counts as being there:
    // -0.4 wants no left arrow but -0.6 does, and -99.6 of 100 leaves only 0.4 to the right.
    Case const cases[] = {{0, {false, true}}, {-0.4f, {false, true}}, {-0.6f, {true, true}}, {-99.6f, {true, false}}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(wanted_arrows(strip(300, 100, c.offset).scroll), c.wanted);
    }
    EXPECT_EQ(wanted_arrows(strip(300, 0, 0).scroll), (std::array<bool, 2>{false, false}));

    // Two clicks within 240 ms add up; the glide ends on the target.
    ui::testing::TestWindow frame([](ui::Window&) { return ui::div(); });
    auto state = strip(400, 1000, 0);
    scroll_by_arrow(state, Side::Right, frame.window);
    frame.clock.advance(100ms);
    advance_scroll(state, frame.clock.now());
    EXPECT_LT(state.scroll.offset().x, 0);
    EXPECT_GT(state.scroll.offset().x, -300);
    // The second click adds its 300 to the first one's target of -300, not to the offset reached
    // midway, hence -600.
    scroll_by_arrow(state, Side::Right, frame.window);
    EXPECT_FLOAT_EQ(state.motion->scroll.to, -600);
    frame.clock.advance(240ms);
    advance_scroll(state, frame.clock.now());
    EXPECT_FLOAT_EQ(state.scroll.offset().x, -600);
    EXPECT_FALSE(state.motion->scroll.start);
}

// The current page's tab comes into view when the window narrows, from either side;
// between resizes the row stays where it was moved.
TEST(NavStrip, ANarrowerWindowKeepsTheLitTabInView) {
    struct Case {
        char const* name;
        std::size_t lit;
        float wide;   // the window before the resize
        float start;  // the row's offset there
    };
    // Eight tabs of 120 need at least 960, so they overflow at 700 and 500. The start of -10000
    // lies far past the end and relies on the draw to pull it back.
    Case const cases[] = {{"lit past the right edge", 7, 1200, 0}, {"lit before the left edge", 0, 700, -10000}, {"lit in view", 1, 1200, 0}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        NavStripState state;
        *state.still = true;
        auto root = [&](ui::Window& window) {
            auto row = ui::div().flex_row();
            for (int i = 0; i < 8; ++i) row = std::move(row).child(ui::div().id("tab-" + std::to_string(i)).w(120).h(32).flex_shrink_0());
            return ui::div().id("root").size_full().flex_row().child(
                pages(state, std::move(row).id("row"), palette::Palette{}, true, window, c.lit).id("strip"));
        };
        ui::testing::TestWindow frame(root, {c.wide, 200});
        state.scroll.set_offset({c.start, 0});
        frame.draw();
        if (c.start < 0) {
            // Beyond -120 the first tab is wholly hidden, so the resize really has something to
            // bring back.
            EXPECT_LT(state.scroll.offset().x, -120);
        }
        frame.window.resize({500, 200}, 1);
        for (int i = 0; i < 3; ++i) frame.draw();
        auto tab = frame.window.find("tab-" + std::to_string(c.lit)).value().bounds;
        auto box = state.scroll.bounds();
        EXPECT_GE(tab.origin.x, box.origin.x - 0.5f);
        EXPECT_LE(tab.origin.x + tab.size.width, box.origin.x + box.size.width + 0.5f);
        // The arrow moves the row on; the next frames keep it there.
        float moved = c.lit == 0 ? -1000.0f : 0.0f;
        state.scroll.set_offset({moved, 0});
        for (int i = 0; i < 3; ++i) frame.draw();
        // The clamp covers the -1000 case, which overshoots the row's end. Moving there, or to 0
        // with the last tab lit, hides the lit tab again, so a strip that followed it on each
        // frame would fail here.
        EXPECT_FLOAT_EQ(state.scroll.offset().x, std::clamp(moved, -state.scroll.max_offset().x, 0.0f));
    }
}

}  // namespace
}  // namespace varneth::nav_strip
