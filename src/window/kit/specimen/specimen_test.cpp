/*
 * Drives the specimen sheet through real frames and checks its motion by element position and its
 * colours by pixel. A test window calls `sheet` on each draw, and time moves when a test advances
 * the clock and draws again. The motion setting, the hover record and the chooser's choice live
 * outside the window, so the fixture resets the first two and the pill test puts the choice back
 * itself. The last case renders the display list to a picture instead of reading element styles.
 */
#include "window/kit/specimen/specimen.hpp"

#include <gtest/gtest.h>

#include "window/scenery/colour/motion.hpp"
#include "window/kit/glass_ui/look.hpp"
#include "window/kit/glass_ui/transitions.hpp"
#include "ui/render/testing/offscreen.hpp"
#include "ui/shaping/font_collection.hpp"
#include "ui/shaping/shaping_text_system.hpp"
#include "support/test_frame.hpp"

namespace varneth::specimen {
namespace {

using namespace std::chrono_literals;

class Specimen : public ::testing::Test {
protected:
    // False forces full motion on, whatever the machine prefers; the slide and lift cases need it.
    // The hover record is cleared because it outlives the window that filled it.
    void SetUp() override {
        scenery::set_motion_setting(false);
        glass_ui::clear_hover_record();
        m_palette = palette::build_palette({}, palette::WindowAppearance::Dark);
    }
    // An empty value lifts the override, which would otherwise stay in force for later tests in
    // the process.
    void TearDown() override { scenery::set_motion_setting(std::nullopt); }
    ui::Element sheet(ui::Window&) {
        return ui::div().id("root").flex_col().size_full().child(motion_specimen(m_palette));
    }
    palette::Palette m_palette;
};

// The test window has already drawn one frame when its constructor returns. The pill takes its
// place from a segment's laid-out box, so it can first appear on the second draw.
TEST_F(Specimen, PillAppearsOnTheSecondFrameAndSlides) {
    ui::testing::TestWindow frame([this](ui::Window& w) { return sheet(w); }, {1180, 760});
    EXPECT_FALSE(frame.window.find("spec-seg/spec-seg-pill"));
    frame.draw();
    // Both helpers measure from the chooser's left edge, so a pill and a segment compare directly
    // wherever the sheet puts the chooser.
    auto segment_x = [&](char const* label) {
        return frame.window.find(std::string("spec-seg-") + label)->bounds.origin.x -
               frame.window.find("spec-seg")->bounds.origin.x;
    };
    auto pill_x = [&] {
        return frame.window.find("spec-seg/spec-seg-pill")->bounds.origin.x - frame.window.find("spec-seg")->bounds.origin.x;
    };
    ASSERT_TRUE(frame.window.find("spec-seg/spec-seg-pill"));
    EXPECT_FLOAT_EQ(pill_x(), segment_x("One"));

    frame.click("spec-seg-Three");
    EXPECT_EQ(selected_segment(), 2);
    frame.draw();  // the box of "Three" is the target from here
    EXPECT_FLOAT_EQ(pill_x(), segment_x("One"));
    // Part of the way through the slide the pill has left "One"; the exact place depends on the
    // curve, so only the direction is checked.
    frame.clock.advance(100ms);
    frame.draw();
    EXPECT_GT(pill_x(), segment_x("One"));
    // A third choice within the slide jumps to the last target and slides from there.
    frame.click("spec-seg-Two");
    frame.draw();
    EXPECT_FLOAT_EQ(pill_x(), segment_x("Three"));
    // After 280 ms the slide is over and the pill stands exactly on its target.
    frame.clock.advance(280ms);
    frame.draw();
    EXPECT_FLOAT_EQ(pill_x(), segment_x("Two"));
    EXPECT_EQ(frame.window.find("spec-seg-Two")->text_color, glass_ui::ink(1));
    // The pill is painted over the chosen label, yet a press there still reaches its segment.
    select_segment(0, frame.window);
    frame.click("spec-seg-Two");
    EXPECT_EQ(selected_segment(), 1);
    // The choice is process-wide and the first check above expects the pill at "One", so it must
    // go back to 0 for a repeated run.
    select_segment(0, frame.window);
}

// A lifting card hears the pointer itself and rises while it is on it.
TEST_F(Specimen, CardRisesUnderThePointer) {
    ui::testing::TestWindow frame([this](ui::Window& w) { return sheet(w); }, {1180, 760});
    auto rest = frame.window.find("spec-card-a")->bounds.origin.y;
    frame.send(ui::MouseMoveEvent{frame.middle("spec-card-a"), std::nullopt, {}});
    EXPECT_TRUE(glass_ui::is_hovered("spec-card-a"));
    frame.clock.advance(1s);
    frame.draw();
    // y grows downwards, so a rise of 3 px is a smaller y. The second card keeps its place: the
    // lift moves nothing around it.
    EXPECT_FLOAT_EQ(frame.window.find("spec-card-a")->bounds.origin.y, rest - 3);
    EXPECT_FLOAT_EQ(frame.window.find("spec-card-b")->bounds.origin.y, rest);
    frame.send(ui::MouseMoveEvent{{4, 750}, std::nullopt, {}});
    EXPECT_FALSE(glass_ui::is_hovered("spec-card-a"));
}

TEST_F(Specimen, RendersDarkGlassWithTheAccent) {
    auto fonts = ui::shaping::FontCollection::create();
    ASSERT_TRUE(fonts) << fonts.error();
    auto offscreen = ui::render::OffscreenRenderer::create(**fonts);
    // A machine on which no off-screen renderer can be made skips the case instead of failing it.
    if (!offscreen) GTEST_SKIP() << offscreen.error();
    ui::shaping::ShapingTextSystem text(**fonts);
    ui::ManualClock clock;
    ui::WindowOptions options;
    options.viewport = {1180, 760};
    options.text_system = &text;
    options.clock = &clock;
    ui::Window window(options);
    auto root = [this](ui::Window& w) { return sheet(w); };
    // The first draw lays out the segments and the second one has the pill, so the list of the
    // second is rendered.
    window.draw(root);
    auto const& list = window.draw(root);
    auto picture = (*offscreen)->render(list);
    ASSERT_TRUE(picture) << picture.error();
    auto pixel = [&](ui::Point p) {
        // Four bytes a pixel, row after row: in a picture 1180 wide the point (4, 2) starts at
        // byte (2 × 1180 + 4) × 4 = 9456. Alpha is left out to compare with 0xRRGGBB values.
        auto const* at = &picture->rgba[(std::size_t(p.y) * picture->width + std::size_t(p.x)) * 4];
        return (std::uint32_t(at[0]) << 16) | (std::uint32_t(at[1]) << 8) | at[2];
    };
    auto within = [](int tolerance) {
        return [tolerance](std::uint32_t a, std::uint32_t b) {
            // Channels are compared one by one: 0x6B4BFF and 0x7050FF differ by 5, 5 and 0, so
            // they are near at a tolerance of 6.
            for (int shift : {16, 8, 0}) {
                if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > tolerance) return false;
            }
            return true;
        };
    };
    auto near = within(6);
    auto set = scenery::default_accent_set();
    auto page = window.find("specimen")->bounds;
    EXPECT_PRED2(near, pixel({page.origin.x + 4, page.size.height - 4}), set.deep);
    // The primary button's gradient starts at the accent at its left end.
    auto primary = window.find("spec-primary")->bounds;
    EXPECT_PRED2(within(48), pixel({primary.origin.x + 3, primary.origin.y + primary.size.height / 2}), 0x6B4BFFu);
    // The pill: accent at 0.2 over the track, its 1 px edge at 0.6.
    auto pill = window.find("spec-seg/spec-seg-pill")->bounds;
    // Three px in from the bottom left corner is inside the 1 px edge and away from the label's
    // letters.
    auto inside = pixel({pill.origin.x + 3, pill.origin.y + pill.size.height - 3});
    EXPECT_GT(inside & 0xff, (inside >> 16) & 0xff);  // blue above red: the accent shows
    EXPECT_NE(inside, pixel({page.origin.x + 4, page.size.height - 4}));
}

}  // namespace
}  // namespace varneth::specimen
