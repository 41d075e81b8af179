/*
 * Tests the edge fade and the motion tokens on made-up time points, so no case waits for a real
 * clock. The fade cases check single moments and then a chain of changing targets; the others
 * check the curves and the switch that turns motion off.
 */
#include "window/kit/glass_ui/edge_fade.hpp"

#include <gtest/gtest.h>

#include "window/scenery/colour/motion.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"

namespace varneth::glass_ui {
namespace {

using namespace std::chrono_literals;

// The quick token lasts 150 ms here, so 75 ms is t = 0.5 and a fade exactly 150 ms old already
// counts as ended.
TEST(EdgeFade, ProgressOnTheQuickCurve) {
    ui::TimePoint now{10s};
    struct Case {
        char const* name;
        EdgeFade fade;
        FadeProgress progress;
    };
    Case const cases[] = {
        {"at rest, shown", {std::nullopt, 0, 0, true}, {false, 1}},
        {"at rest, hidden", {std::nullopt, 1, 1, false}, {false, 0}},
        {"ended exactly", {now - 150ms, 0, 1, true}, {false, 1}},
        {"ended long ago", {now - 3s, 1, 0, false}, {false, 0}},
        {"half way", {now - 75ms, 0, 1, true}, {true, k_quick.curve.ease(0.5f)}},
        {"half way back", {now - 75ms, 1, 0, false}, {true, 1 - k_quick.curve.ease(0.5f)}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto progress = ease_progress(c.fade, now);
        EXPECT_EQ(progress.running, c.progress.running);
        EXPECT_FLOAT_EQ(progress.value, c.progress.value);
    }
}

// Turns the fade round at 75 ms of 150. The new fade must start from the value shown at that
// moment, or the indicator would jump.
TEST(EdgeFade, NewTargetsStartFromWhereTheFadeStands) {
    ui::TimePoint now{10s};
    EdgeFade fade;
    set_edge_target(fade, true, now, true);
    EXPECT_EQ(fade.from, 0);
    EXPECT_EQ(fade.to, 1);
    float midway = ease_progress(fade, now + 75ms).value;
    set_edge_target(fade, false, now + 75ms, true);
    EXPECT_FLOAT_EQ(fade.from, midway);
    EXPECT_EQ(fade.to, 0);
    set_edge_target(fade, true, now + 80ms, false);  // no animation: straight to the end
    EXPECT_EQ(ease_progress(fade, now + 80ms), (FadeProgress{false, 1}));
}

TEST(MotionAnimation, MotionOffShowsTheEndStateAtOnce) {
    scenery::set_motion_setting(true);
    // The mode can be overridden from the environment, and then the setting made above has no
    // effect to test.
    if (scenery::motion_mode() != 0) GTEST_SKIP() << "VARNETH_LAUNCHER_MOTION overrides the setting";
    auto animation = motion_animation(std::chrono::milliseconds(260), ui::bezier_easing(k_page.curve));
    EXPECT_EQ(animation.duration, std::chrono::milliseconds(260));
    // With motion off the curve is at its end from t = 0, while the duration stays as it was asked
    // for.
    EXPECT_EQ(animation.easing(0), 1);
    scenery::set_motion_setting(false);
    EXPECT_EQ(motion_animation(std::chrono::milliseconds(260), ui::bezier_easing(k_page.curve)).easing(0), 0);
    // The setting is shared by the whole process, so it is cleared for the tests that follow.
    scenery::set_motion_setting(std::nullopt);
}

// Overshooting curves pass 1 on the way, so their users have to bear values above 1, but they must
// still end exactly on target.
TEST(MotionTokens, OvershootersRiseAboveOneAndEndExactlyAtOne) {
    for (auto const* token : {&k_spring, &k_seg_slide, &k_rail}) {
        SCOPED_TRACE(token->name);
        float highest = 0;
        // Samples only inside the range, so the peak found is a real overshoot and not an
        // endpoint.
        for (int i = 1; i < 100; ++i) highest = std::max(highest, ui::bezier_easing(token->curve)(i / 100.0f));
        EXPECT_GT(highest, 1);
        EXPECT_EQ(ui::bezier_easing(token->curve)(1), 1);
        EXPECT_EQ(ui::bezier_easing(token->curve)(0), 0);
    }
    for (auto const* token : {&k_quick, &k_slide, &k_pop, &k_page, &k_move, &k_sheen}) {
        SCOPED_TRACE(token->name);
        for (int i = 0; i <= 100; ++i) EXPECT_LE(ui::bezier_easing(token->curve)(i / 100.0f), 1);
    }
    // Quick shares its curve with slide, and pop with page; one uneven sample point is compared
    // for each pair.
    EXPECT_EQ(ui::bezier_easing(k_quick.curve)(0.37f), ui::bezier_easing(k_slide.curve)(0.37f));
    EXPECT_EQ(ui::bezier_easing(k_pop.curve)(0.37f), ui::bezier_easing(k_page.curve)(0.37f));
}

}  // namespace
}  // namespace varneth::glass_ui
