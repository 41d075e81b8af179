/*
 * Draws the title bar and the resize areas in a 600 by 400 test window and checks which parts
 * exist as the window's state changes. Clicks go through the recording window operations, and the
 * next lookup shows what the frame made of them.
 */
#include "window/chrome/titlebar/titlebar.hpp"

#include <gtest/gtest.h>

#include "support/test_frame.hpp"

namespace varneth::titlebar {
namespace {

// `ops` and `palette` stand before `window` because the root builder reads both through `this`, so
// they must exist before the window can draw. The captured `this` also ties the window to this one
// object.
struct Frame {
    ui::RecordingWindowOps ops;
    palette::Palette palette = palette::build_palette({}, palette::WindowAppearance::Dark);
    ui::testing::TestWindow window{[this](ui::Window&) {
                                        auto root = ui::div().id("root").relative().flex_col().size_full();
                                        if (auto bar = title_bar(palette, ops)) root = std::move(root).child(std::move(*bar));
                                        if (auto areas = resize_areas(ops)) root = std::move(root).child(std::move(*areas));
                                        return root;
                                    },
                                    {600, 400}};
};

TEST(TitleBar, ButtonsAndAreasFollowTheWindow) {
    Frame frame;
    EXPECT_TRUE(frame.window.window.find("window-drag"));
    EXPECT_TRUE(frame.window.window.find("resize-bottom-right"));
    EXPECT_FALSE(frame.window.window.find("resize-top"));
    frame.window.click("window-minimize");
    frame.window.click("window-maximize");
    EXPECT_TRUE(frame.ops.maximized);
    EXPECT_FALSE(frame.window.window.find("resize-left"));  // maximized: no resize areas
    frame.window.click("window-close");
    EXPECT_EQ(frame.ops.requests, (std::vector<std::string>{"minimize", "zoom", "remove"}));

    // The clicks above needed no draw() before the next lookup; flags set straight on `ops` do.
    frame.ops.offered.minimize = false;
    frame.ops.server_side = false;
    frame.window.draw();
    EXPECT_FALSE(frame.window.window.find("window-minimize"));
    EXPECT_TRUE(frame.window.window.find("window-close"));
    frame.ops.server_side = true;
    frame.window.draw();
    EXPECT_FALSE(frame.window.window.find("titlebar"));
    EXPECT_FALSE(frame.window.window.find("resize-areas"));
}

}  // namespace
}  // namespace varneth::titlebar
