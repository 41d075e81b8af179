/*
 * Checks the tripled alpha as a number, then both hover styles on elements under a moving pointer.
 */
#include "window/kit/widgets/chrome_hover.hpp"

#include <gtest/gtest.h>

#include "support/test_frame.hpp"

namespace varneth::widgets {
namespace {

TEST(ChromeHover, Styles) {
    struct Case {
        float alpha;
        std::uint8_t tripled;
    };
    // In turn: 91.8 rounds up to 92, 306 is held at 255, and a clear border stays clear.
    Case const cases[] = {{0.12f, 92}, {0.4f, 255}, {0, 0}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.alpha);
        EXPECT_EQ(tripled_alpha(c.alpha), c.tripled);
    }
    ui::testing::TestWindow frame([](ui::Window&) {
        // The picker starts with a hover style of its own, so that its absence later shows the
        // style was replaced and not added to.
        auto picker = ui::div().id("picker").size(50).border(1).hover([](ui::Style& s) { s.opacity = 0.5f; });
        auto add = ui::div().id("add-instance").size(50).border(1).bg(ui::Rgba::hex(0x6B4BFF, 0.08f));
        return ui::div().id("root").flex_row().child(hover_border_tripled(std::move(picker), 0xFFFFFF, 0.12f))
            .child(hover_accent_fill(std::move(add), 0x6B4BFF));
    });
    frame.send(ui::MouseMoveEvent{frame.middle("picker"), std::nullopt, {}});
    auto picker = frame.window.find("picker").value();
    EXPECT_FLOAT_EQ(picker.style.border_color.a, 92 / 255.0f);
    EXPECT_FLOAT_EQ(picker.style.opacity, 1);  // the old hover style is gone
    // Moving to the second box puts its hover style in force; the style read back is the one the
    // frame resolved.
    frame.send(ui::MouseMoveEvent{frame.middle("add-instance"), std::nullopt, {}});
    auto add = frame.window.find("add-instance").value();
    EXPECT_EQ(std::get<ui::Rgba>(add.style.background.value()), ui::Rgba::hex(0x6B4BFF, 0.16f));
    EXPECT_FLOAT_EQ(add.style.border_color.a, 0.8f);
}

}  // namespace
}  // namespace varneth::widgets
