#include "window/scenery/scene/view/scene_view.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "support/test_frame.hpp"
#include "ui/tasks.hpp"
#include "window/scenery/colour/motion.hpp"
#include "window/scenery/glass/glass.hpp"

namespace varneth::scenery {
namespace {

using namespace std::chrono_literals;

// A Scene in a real element tree, its timers on the test's clock and its background
// work done at once.
struct SceneFrame {
    int redraws = 0;
    ui::testing::TestWindow frame{[](ui::Window&) { return ui::div(); }, {800, 600}};
    ui::TaskQueue tasks{frame.clock};
    ui::Entity<Scene> scene = ui::Entity<Scene>::make(SceneServices{&tasks, nullptr, [this] { ++redraws; }});
    SceneFrame() {
        scene.update([&](Scene& s) { s.set_self(scene.downgrade()); });
        frame.root = [scene = scene](ui::Window&) { return ui::div().id("root").size_full().child(ui::view(scene)); };
    }
    Scene const& read() const { return scene.read(); }
    ui::DisplayList const& draw() { return frame.draw(); }
};

TEST(SceneView, TheFirstRenderBakesAtOnceAndPublishesTheGlassBackdrop) {
    SceneFrame s;
    s.frame.window.resize({800, 600}, 1);
    s.draw();
    ASSERT_TRUE(s.read().has_baked());
    EXPECT_EQ(s.read().baked()->key, (scene::BakeKey{800, 600, 100}));
    EXPECT_FALSE(s.read().baked()->coarse);
    EXPECT_TRUE(glass::has_scene_backdrop());
    auto images = 0;
    for (auto const& p : s.frame.window.display_list().primitives) images += std::holds_alternative<ui::Image>(p);
    EXPECT_EQ(images, 5);  // sky, glow, three ridges

    // Widening the window bakes again before the frame: no stretched landscape.
    auto before = s.read().baked()->image_ids();
    s.frame.window.resize({1000, 600}, 1);
    s.draw();
    EXPECT_EQ(s.read().baked()->key.width, 1000u);
    // The old pictures leave with the next frame, not the one that replaced them.
    EXPECT_EQ(s.draw().released_images, before);
}

TEST(SceneView, PerformanceModeRepublishesOnTheRenderAfterItEnds) {
    SceneFrame s;
    s.draw();
    s.scene.update([](Scene& scene) { scene.set_performance_mode(true); });
    EXPECT_EQ(s.read().republish(), 2);
    s.draw();
    EXPECT_TRUE(s.read().baked()->coarse);
    EXPECT_EQ(s.read().republish(), 2);  // nothing is published in performance mode
    s.scene.update([](Scene& scene) {
        scene.set_performance_mode(false);
        scene.set_tint(1, 0x2EA043, 24);
    });
    EXPECT_EQ(s.read().republish(), 2);
    s.draw();
    EXPECT_EQ(s.read().republish(), 0);
    EXPECT_FALSE(s.read().baked()->coarse);
    EXPECT_EQ(s.read().published_key(), (PublishedKey{{800, 600, 100}, 24}));
    EXPECT_EQ(s.read().baked()->tint, (scene::Tint{1, 0x2EA043}));
}

// A background bake that lands after the tint changed again is dropped; the next
// render bakes the tint in force.
TEST(SceneView, ABakeForATintNoLongerWantedIsDropped) {
    ui::testing::TestWindow frame{[](ui::Window&) { return ui::div(); }, {800, 600}};
    ui::TaskQueue tasks{frame.clock};
    ui::Executor executor{tasks, 1};
    auto scene = ui::Entity<Scene>::make(SceneServices{&tasks, &executor, [] {}});
    scene.update([&](Scene& s) { s.set_self(scene.downgrade()); });
    frame.root = [scene](ui::Window&) { return ui::div().id("root").size_full().child(ui::view(scene)); };
    auto settle = [&] {
        for (int i = 0; i < 2000 && scene.read().bake_pending(); ++i) {
            tasks.run_due();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    frame.draw();
    ASSERT_TRUE(scene.read().has_baked());
    scene.update([](Scene& s) { s.set_tint(1, 0x2EA043, 24); });
    frame.draw();
    ASSERT_TRUE(scene.read().bake_pending());
    scene.update([](Scene& s) { s.set_tint(1, 0x1F6FEB, 24); });
    settle();
    EXPECT_NE(scene.read().baked()->tint, (scene::Tint{1, 0x2EA043}));
    frame.draw();
    settle();
    EXPECT_EQ(scene.read().baked()->tint, (scene::Tint{1, 0x1F6FEB}));
}

TEST(SceneView, TheClockRunsWithMotionAndStopsTenSecondsAfterTheWindowGoesQuiet) {
    if (motion_env_override()) GTEST_SKIP() << "VARNETH_LAUNCHER_MOTION decides here";
    set_motion_setting(false);  // full motion
    SceneFrame s;
    s.draw();
    EXPECT_TRUE(s.read().tick_pending());
    s.frame.clock.advance(31ms);
    s.tasks.run_due();
    EXPECT_FALSE(s.read().tick_pending());
    EXPECT_GT(s.redraws, 0);
    s.draw();
    EXPECT_NEAR(s.read().scene_time(s.frame.clock.now()), 0.031, 1e-9);

    s.frame.window.set_active(false);
    s.draw();
    s.frame.clock.advance(10s);
    s.draw();  // ten whole seconds inactive: the clock stops here
    double stopped = s.read().scene_time(s.frame.clock.now());
    s.frame.clock.advance(5s);
    EXPECT_EQ(s.read().scene_time(s.frame.clock.now()), stopped);
    s.frame.window.set_active(true);
    s.draw();
    s.frame.clock.advance(1s);
    EXPECT_NEAR(s.read().scene_time(s.frame.clock.now()), stopped + 1, 1e-9);  // no jump

    // Reduced motion: no time passes and the pointer is ignored.
    set_motion_setting(true);
    s.draw();
    double frozen = s.read().scene_time(s.frame.clock.now());
    s.scene.update([](Scene& scene) { scene.pointer_moved(800, 600, 800, 600); });
    s.frame.clock.advance(3s);
    s.draw();
    EXPECT_EQ(s.read().scene_time(s.frame.clock.now()), frozen);
    EXPECT_EQ(s.read().offset_x(), 0);
    set_motion_setting(std::nullopt);
}

TEST(SceneView, TheParallaxFollowsThePointerSmoothly) {
    if (motion_env_override()) GTEST_SKIP() << "VARNETH_LAUNCHER_MOTION decides here";
    set_motion_setting(false);
    SceneFrame s;
    s.draw();
    // A window of width 0 divides by 1 rather than by 0.
    s.scene.update([](Scene& scene) { scene.pointer_moved(0.5f, 0, 0, 0); });
    s.scene.update([](Scene& scene) { scene.pointer_moved(800, 300, 800, 600); });  // target x 1
    s.frame.clock.advance(50ms);
    s.draw();
    EXPECT_NEAR(s.read().offset_x(), 0.15, 1e-9);  // k = 0.05 × 3
    s.frame.clock.advance(1s);
    s.draw();  // the delta is capped at 0.1 s: k = 0.3
    EXPECT_NEAR(s.read().offset_x(), 0.15 + 0.3 * 0.85, 1e-9);
    set_motion_setting(std::nullopt);
}

// `VARNETH_LAUNCHER_MOTION` is read once per process, so each value is tried in a child
// of its own; the child's exit status carries the verdict, its standard error the why.
void expect_in_child_with_motion(char const* value, std::function<char const*()> const& body) {
    EXPECT_EXIT(
        {
            setenv("VARNETH_LAUNCHER_MOTION", value, 1);
            char const* fault = motion_mode() == (std::string_view(value) == "always" ? 2 : 0) ? body() : "mode";
            if (fault) std::fprintf(stderr, "%s\n", fault);
            std::_Exit(fault ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "")
        << value;
}

TEST(SceneView, TheMotionVariableKeepsAnInactiveWindowMovingOrStopsEverything) {
    expect_in_child_with_motion("always", []() -> char const* {
        SceneFrame s;
        s.frame.window.set_active(false);
        s.draw();
        for (int i = 0; i < 12; ++i) {
            s.frame.clock.advance(1s);
            s.tasks.run_due();
            s.draw();
        }
        if (s.read().scene_time(s.frame.clock.now()) < 11.9) return "the clock stopped";
        if (!s.read().tick_pending()) return "no next frame";
        return nullptr;
    });
    expect_in_child_with_motion("off", []() -> char const* {
        SceneFrame s;
        s.draw();
        s.scene.update([](Scene& scene) { scene.pointer_moved(800, 600, 800, 600); });
        s.frame.clock.advance(3s);
        s.draw();
        if (s.read().scene_time(s.frame.clock.now()) != 0) return "the clock ran";
        if (s.read().tick_pending()) return "a frame was asked for";
        if (s.read().offset_x() != 0) return "the pointer moved the landscape";
        return nullptr;
    });
}

}  // namespace
}  // namespace varneth::scenery
