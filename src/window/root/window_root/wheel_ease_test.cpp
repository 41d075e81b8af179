/*
 * Checks eased wheel scrolling on one scroll box in a test window whose clock moves only when a
 * test advances it. Each test sends notches at the box, advances the clock, draws, and reads the
 * offset from the shared scroll handle. Time alone moves nothing: an eased step needs a draw after
 * the advance.
 */
#include "window/root/window_root/wheel_ease.hpp"

#include <gtest/gtest.h>

#include "support/test_frame.hpp"

namespace varneth::window_root::wheel_ease {
namespace {

using namespace std::chrono_literals;

class WheelEase : public ::testing::Test {
protected:
    // The easing state belongs to the thread, not to a window, so a movement left over would leak
    // into the next test.
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // A 100 px box over 2000 px of content, 20 px a wheel line.
    ui::Window::RootFn page(bool enabled) {
        // Captures `this` for `m_scroll`, so the fixture must outlive the window. The listeners
        // last one frame, hence the install on each build.
        return [this, enabled](ui::Window& window) {
            install_listeners(window, enabled);
            return ui::div().id("root").size_full().child(ui::div().id("box").w(200).h(100).overflow_y_scroll()
                                                             .track_scroll(m_scroll).child(ui::div().h(2000)));
        };
    }
    // Negative scrolls down and makes the offset negative; with `Pixels`, `lines` holds pixels.
    void notch(ui::testing::TestWindow& frame, float lines, ui::WheelUnit unit = ui::WheelUnit::Lines) {
        frame.send(ui::ScrollWheelEvent{frame.middle("box"), {0, lines}, unit, {}});
    }
    ui::ScrollHandle m_scroll;
};

TEST_F(WheelEase, NotchesGlideAndAddUp) {
    ui::testing::TestWindow frame(page(true));
    notch(frame, -1);
    EXPECT_FLOAT_EQ(m_scroll.offset().y, 0);  // caught: no element saw the notch
    frame.clock.advance(10ms);
    frame.draw();
    EXPECT_LT(m_scroll.offset().y, 0);
    EXPECT_GT(m_scroll.offset().y, -20);
    for (int i = 0; i < 2; ++i) {
        notch(frame, -1);
        frame.clock.advance(30ms);
        frame.draw();
    }
    EXPECT_TRUE(frame.window.needs_frame());
    // The last loop pass already spent 30 ms after its notch: 30 + 209 = 239.
    frame.clock.advance(209ms);
    frame.draw();
    EXPECT_TRUE(frame.window.needs_frame());  // 239 ms after the last notch
    frame.clock.advance(1ms);
    frame.draw();
    EXPECT_FLOAT_EQ(m_scroll.offset().y, -60);
    frame.draw();
    EXPECT_FALSE(frame.window.needs_frame());
}

TEST_F(WheelEase, WhatScrollsAtOnce) {
    struct Case {
        char const* name;
        bool enabled;
        ui::WheelUnit unit;
        float lines;
        float offset;
    };
    Case const cases[] = {
        {"pixel deltas pass", true, ui::WheelUnit::Pixels, -7, -7},
        {"performance mode", false, ui::WheelUnit::Lines, -1, -20},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        m_scroll.set_offset({0, 0});
        ui::testing::TestWindow frame(page(c.enabled));
        notch(frame, c.lines, c.unit);
        // Read with no clock advance or draw, so only an immediate scroll passes.
        EXPECT_FLOAT_EQ(m_scroll.offset().y, c.offset);
    }
}

TEST_F(WheelEase, APressStopsTheMovement) {
    ui::testing::TestWindow frame(page(true));
    notch(frame, -5);
    frame.clock.advance(40ms);
    frame.draw();
    frame.send(ui::MouseDownEvent{ui::MouseButton::Left, frame.middle("box"), {}, 1});
    float stopped = m_scroll.offset().y;
    EXPECT_LT(stopped, 0);
    EXPECT_GT(stopped, -100);
    // Longer than a whole movement: one still running would reach -100.
    frame.clock.advance(300ms);
    frame.draw();
    frame.draw();
    EXPECT_FLOAT_EQ(m_scroll.offset().y, stopped);
}

}  // namespace
}  // namespace varneth::window_root::wheel_ease
