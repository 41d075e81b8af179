#include <gtest/gtest.h>

#include "support/test_frame.hpp"

namespace varneth::ui {
namespace {

using namespace std::chrono_literals;
using testing::TestWindow;

TEST(Easing, CurvesGiveTheirKnownValues) {
    struct Case {
        char const* name;
        Easing easing;
        float t, expected;
    };
    CubicBezier overshoot{0.34f, 1.56f, 0.64f, 1};
    std::vector<Case> cases = {
        {"quint at a half", ease_out_quint, 0.5f, 0.96875f},
        {"cubic at a half", ease_out_cubic, 0.5f, 0.875f},
        {"cubic clamps below 0", ease_out_cubic, -1, 0},
        {"cubic clamps above 1", ease_out_cubic, 3, 1},
        {"quad at a quarter", ease_in_out_quad, 0.25f, 0.125f},
        {"quad at a half", ease_in_out_quad, 0.5f, 0.5f},
        {"quad at three quarters", ease_in_out_quad, 0.75f, 0.875f},
        {"bezier of the line is the line", bezier_easing({0.25f, 0.25f, 0.75f, 0.75f}), 0.3f, 0.3f},
        {"bezier clamps below 0", bezier_easing(overshoot), -0.5f, 0},
        {"bezier clamps above 1", bezier_easing(overshoot), 2, 1},
        {"bezier ends exactly at 1", bezier_easing(overshoot), 1, 1},
        {"ease-in-out bezier is symmetric at a half", bezier_easing({0.42f, 0, 0.58f, 1}), 0.5f, 0.5f},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.easing(c.t), c.expected, 1e-5);
    }
}

TEST(Animation, ClocksAreKeyedByIdAndPlayOnceHoldsItsEnd) {
    std::string fade_id = "fade";
    Animation fade{200ms, Repeat::Once, linear};
    TestWindow ui([&](Window&) {
        return div().id("root").child(animate(div().size(10), fade_id, fade,
                                              [](Element e, float t) { return std::move(e).opacity(t); }));
    });
    struct Step {
        char const* name;
        std::chrono::milliseconds advance;
        std::string id;
        float opacity;
        bool moving;
    };
    std::vector<Step> steps = {
        {"a new id starts at 0", 0ms, "fade", 0, true},
        {"half way", 100ms, "fade", 0.5f, true},
        {"the end", 100ms, "fade", 1, false},
        {"play once holds its end", 500ms, "fade", 1, false},
        {"another id starts again", 0ms, "fade-2", 0, true},
        {"and moves on its own clock", 50ms, "fade-2", 0.25f, true},
    };
    for (auto const& step : steps) {
        SCOPED_TRACE(step.name);
        ui.clock.advance(step.advance);
        fade_id = step.id;
        ui.draw();
        EXPECT_NEAR(ui.window.find(step.id)->style.opacity, step.opacity, 1e-5);
        EXPECT_EQ(ui.window.is_animating(), step.moving);
        EXPECT_EQ(ui.window.needs_frame(), step.moving);
    }
}

TEST(Animation, RepeatingAnimationsWrapAndReducedMotionShowsTheEnd) {
    bool reduced = false;
    TestWindow ui([&](Window& window) {
        window.set_reduced_motion(reduced);
        return div().id("root").child(div().id("spinner").size(10).with_animation(
            "spin", Animation{1000ms, Repeat::Forever, linear}, [](Element e, float t) { return std::move(e).left(t * 100); }));
    });
    ui.clock.advance(1250ms);
    ui.draw();
    EXPECT_NEAR(ui.window.find("spinner")->bounds.origin.x, 25, 1e-3);
    EXPECT_TRUE(ui.window.is_animating());
    reduced = true;
    ui.draw();
    EXPECT_NEAR(ui.window.find("spinner")->bounds.origin.x, 100, 1e-3);
    EXPECT_FALSE(ui.window.is_animating());
}

TEST(Animation, AClockIsDroppedWhenItsElementIsNotDrawnAndStartsAgainAfter) {
    bool shown = true;
    TestWindow ui([&](Window&) {
        Element root = div().id("root");
        if (shown) {
            root = std::move(root).child(animate(div().id("pop").size(10), "pop", Animation{100ms, Repeat::Once, linear},
                                                 [](Element e, float t) { return std::move(e).opacity(t); }));
        }
        return root;
    });
    ui.clock.advance(100ms);
    ui.draw();
    EXPECT_EQ(ui.window.find("pop")->style.opacity, 1);
    shown = false;
    ui.draw();
    shown = true;
    ui.draw();
    EXPECT_EQ(ui.window.find("pop")->style.opacity, 0);
}

}  // namespace
}  // namespace varneth::ui
