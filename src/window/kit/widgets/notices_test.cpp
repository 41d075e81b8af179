/*
 * Draws the notices in a test window and checks what came out: element bounds by id path, glyphs
 * and their colours. The render callbacks capture their inputs by reference, so a test changes a
 * variable and draws again to get the next frame. The motion setting is shared beyond a single
 * test, so the tests that set it clear it again at their end.
 */
#include "window/kit/widgets/notices.hpp"

#include <gtest/gtest.h>

#include "window/scenery/colour/motion.hpp"
#include "window/kit/glass_ui/look.hpp"
#include "support/test_frame.hpp"

namespace varneth::widgets {
namespace {

using namespace std::chrono_literals;

TEST(Notices, OfflineSentence) {
    struct Case {
        std::string error;
        bool replaced;
    };
    // The near misses pin the prefix rule: one letter short and a lower-case first letter must
    // both come back unchanged.
    Case const cases[] = {
        {"No connection: x", true}, {"No connection", true}, {"No connectio", false},
        {"no connection: x", false}, {"Timed out", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.error);
        auto shown = offline_notice(c.error);
        EXPECT_EQ(shown, c.replaced ? "Varneth couldn't reach the internet. Check your connection, then try again." : c.error);
    }
}

// Gives the tests one fixed theme; expected colours are read from this same palette, so no colour
// values are repeated in the cases.
palette::Palette blocks_palette() {
    settings::Settings s;
    s.theme = "nord";
    return palette::build_palette(s, palette::WindowAppearance::Dark);
}

TEST(ProgressBar, GlidesToKnownValues) {
    scenery::set_motion_setting(true);  // the glide runs even with motion reduced
    auto palette = blocks_palette();
    std::optional<Progress> progress = Progress{0, 0};
    ui::testing::TestWindow frame(
        [&](ui::Window&) { return ui::div().id("root").w(200).flex_row().child(progress_bar(progress, palette).id("track")); },
        {400, 100});
    struct Step {
        std::optional<Progress> value;
        std::chrono::milliseconds advance;
        char const* id;
        float width;
    };
    // The order matters, since all steps share one window and its animations. On the 200 px track
    // 0 is raised to 2 %, 4 px; 1.7 is cut to 1, so the glide starts at 50 %, 100 px, and ends at
    // 200 px after its 240 ms. The last step would start at 20 px if a changed `from` restarted
    // the glide.
    Step const steps[] = {
        {Progress{0, 0}, 0ms, "bar#20", 4},           // 2 % at least
        {Progress{0.5f, 1.7f}, 0ms, "bar#1000", 100},  // from 50 %
        {Progress{0.5f, 1.7f}, 240ms, "bar#1000", 200},
        {Progress{0.1f, 1.0f}, 0ms, "bar#1000", 200},  // the same target keeps its finished glide
    };
    for (auto const& step : steps) {
        SCOPED_TRACE(step.id);
        // The value and the clock are both set before the draw, as the frame reads the value and
        // samples the glide at the clock's time.
        progress = step.value;
        frame.clock.advance(step.advance);
        frame.draw();
        auto fill = frame.window.find(std::string("track/") + step.id);
        ASSERT_TRUE(fill);
        EXPECT_NEAR(fill->bounds.size.width, step.width, 0.01);
    }
    scenery::set_motion_setting(std::nullopt);
}

TEST(ProgressBar, ShuttleOnlyWithMotion) {
    auto palette = blocks_palette();
    for (bool reduced : {false, true}) {
        SCOPED_TRACE(reduced);
        scenery::set_motion_setting(reduced);
        // A new window for each setting, so no animation from the previous round can be found or
        // counted.
        ui::testing::TestWindow frame(
            [&](ui::Window&) { return ui::div().id("root").w(200).flex_row().child(progress_bar(std::nullopt, palette).id("track")); },
            {400, 100});
        EXPECT_EQ(frame.window.find("track/shuttle").has_value(), !reduced);
        // Looks beyond the missing id: with motion reduced nothing at all may be animating, or the
        // window would go on drawing for a still bar.
        EXPECT_EQ(frame.window.is_animating(), !reduced);
    }
    scenery::set_motion_setting(std::nullopt);
}

TEST(Notices, SignInStatusLine) {
    auto palette = blocks_palette();
    struct Case {
        std::optional<std::string_view> step;
        std::optional<SignInResult> result;
        std::string text;
        palette::Colour colour;
    };
    // Covers each result, the state with neither input, and a step given together with a result,
    // where both the text and the colour must be the step's.
    Case const cases[] = {
        {"Signing out", SignInResult::SignInAgain, "Signing out", palette.ink_muted()},  // a step wins over a result
        {std::nullopt, SignInResult::Ready, "Ready for online play", palette.success},
        {std::nullopt, SignInResult::NeedsRefresh, "Needs refresh", palette.warning},
        {std::nullopt, SignInResult::SignInAgain, "Sign in again", palette.danger},
        {std::nullopt, SignInResult::CouldNotCheck, "Could not check sign-in", palette.warning},
        {std::nullopt, SignInResult::NeedsAttention, "Minecraft account needs attention", palette.danger},
        {std::nullopt, std::nullopt, "Sign-in not checked", palette.ink_muted()},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        ui::testing::TestWindow frame(
            [&](ui::Window&) { return ui::div().id("root").w(400).child(sign_in_status_line(c.step, c.result, palette)); },
            {400, 100});
        std::string shown;
        ui::Rgba colour{};
        // Rebuilds the text from the drawn glyphs, which relies on the test window's glyph ids
        // being character codes. The runs are joined, so any additional text on the line would
        // fail the comparison; the colour kept is that of the last run.
        for (auto const& primitive : frame.window.display_list().primitives) {
            if (auto const* run = std::get_if<ui::GlyphRun>(&primitive)) {
                for (auto const& glyph : run->glyphs) shown += char(glyph.glyph_id);
                colour = run->color;
            }
        }
        EXPECT_EQ(shown, c.text);
        EXPECT_EQ(colour, c.colour.rgba());
    }
}

}  // namespace
}  // namespace varneth::widgets

namespace varneth::widgets {
namespace {

TEST(Notices, NoteTooltipDrawsItsLinesOrOnlyItsPadding) {
    std::vector<std::string> lines;
    ui::testing::TestWindow window([&](ui::Window& w) {
        // The tooltip is called as a view here, which goes through its call operator to `render`;
        // the lines are copied in each frame, so the vector can be refilled between draws.
        return ui::div().flex_col().items_start().child(note_tooltip_lines(lines, ui::Rgba::hex(0x111111), ui::Rgba::hex(0xEEEEEE))(w));
    });
    // With no lines only the 8 px padding above and below remains, 16 px.
    EXPECT_FLOAT_EQ(window.window.find("note-tooltip")->bounds.size.height, 16);
    lines = {"Built 2 min ago", "Needs Varneth 0.4"};
    auto text = ui::testing::drawn_text(window.draw());
    // The bar after the text shows that the first line ends there and the second is drawn
    // separately.
    EXPECT_NE(text.find("Built 2 min ago|"), std::string::npos);
    // Line ids count from 0, so this is the second line.
    EXPECT_TRUE(window.window.find("note-tooltip/line#1"));
}

}  // namespace
}  // namespace varneth::widgets
