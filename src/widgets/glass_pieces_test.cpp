#include <gtest/gtest.h>

#include "colour/motion.hpp"
#include "glass_ui/glass_ui.hpp"
#include "ui/test_frame.hpp"

namespace varneth::glass_ui {
namespace {

using namespace std::chrono_literals;

TEST(GlassPieces, MenuWidth) {
    ui::testing::TestWindow frame([](ui::Window&) { return ui::div(); });
    // The fixed text system gives 8.4 px a character at 14 px: twelve make 100.8.
    EXPECT_FLOAT_EQ(menu_width(frame.window, {"abcdefghijkl", "short"}), 166);
    EXPECT_FLOAT_EQ(menu_width(frame.window, {}), 65);
}

TEST(GlassPieces, StaggeredEntrance) {
    scenery::set_motion_setting(false);
    struct Case {
        std::size_t position;
        std::chrono::milliseconds at;
        float opacity;  // -1: moving, neither 0 nor 1
    };
    Case const cases[] = {
        {0, 0ms, 0}, {0, 130ms, -1}, {0, 260ms, 1},
        {3, 119ms, 0}, {3, 200ms, -1}, {3, 380ms, 1},
        {20, 319ms, 0}, {20, 580ms, 1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.position) + " at " + std::to_string(c.at.count()));
        ui::testing::TestWindow frame([&](ui::Window&) {
            return ui::div().id("root").child(staggered_entrance("part", c.position, ui::div().h(20)));
        });
        frame.clock.advance(c.at);
        frame.draw();
        auto part = frame.window.find("part").value();
        if (c.opacity < 0) {
            EXPECT_GT(part.style.opacity, 0);
            EXPECT_LT(part.style.opacity, 1);
        } else {
            EXPECT_FLOAT_EQ(part.style.opacity, c.opacity);
            EXPECT_FLOAT_EQ(part.bounds.origin.y, (1 - c.opacity) * 12);
        }
    }
    scenery::set_motion_setting(true);
    ui::testing::TestWindow reduced([](ui::Window&) {
        return ui::div().id("root").child(staggered_entrance("part", 3, ui::div().id("part").h(20)));
    });
    EXPECT_FLOAT_EQ(reduced.window.find("part")->style.opacity, 1);
    scenery::set_motion_setting(std::nullopt);
}

}  // namespace
}  // namespace varneth::glass_ui
