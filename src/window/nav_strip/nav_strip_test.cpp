/*
 * Checks how far an arrow click moves the strip and which arrows its offset calls for. `strip`
 * sets the scroll geometry by hand, so no case depends on a layout. The first test sets `still`
 * and reads the result straight after the click; the second drives the glide with the test frame's
 * clock.
 */
#include "window/nav_strip/nav_strip.hpp"

#include <gtest/gtest.h>

#include "window/scenery/colour/motion.hpp"
#include "support/test_frame.hpp"

namespace varneth::nav_strip {
namespace {

using namespace std::chrono_literals;

// Offsets run from 0 at the start to minus `overflow` at the far end.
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
    // Three quarters of 400 is 300; of 30 it is 22.5, so the least step of 32 applies. From -500,
    // a left step of 300 gives -200.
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
    // An offset 0.4 from either end still counts as that end, while 0.6 does not.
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
    scroll_by_arrow(state, Side::Right, frame.window);
    // The second click adds to the first target, -300, not to the offset reached halfway.
    EXPECT_FLOAT_EQ(state.motion->scroll.to, -600);
    frame.clock.advance(240ms);
    advance_scroll(state, frame.clock.now());
    EXPECT_FLOAT_EQ(state.scroll.offset().x, -600);
    EXPECT_FALSE(state.motion->scroll.start);
}

}  // namespace
}  // namespace varneth::nav_strip
