/*
 * Builds small elements in a test window, then reads back their resolved text style, the glyphs
 * drawn or the hover state. The two table tests make a fresh window for each row and find the
 * element by its id. The label test also switches the shared look, so it puts the blocks look back
 * before it ends.
 */
#include "window/widgets/widgets.hpp"

#include <gtest/gtest.h>

#include "window/blocks/blocks.hpp"
#include "window/glass_ui/look.hpp"
#include "support/test_frame.hpp"
#include "window/widgets/hover.hpp"

namespace varneth::widgets {
namespace {

TEST(TypeText, SizesFamiliesAndWeights) {
    struct Case {
        char const* token;
        float line_height;
        std::optional<std::string> family;
        std::optional<ui::FontWeight> weight;
    };
    // The `nullopt` entries are checked as well: those tokens must leave the family or weight
    // unset.
    Case const cases[] = {
        {"micro", 17, "Geist Mono", std::nullopt},
        {"label", 20, std::nullopt, std::nullopt},
        {"heading", 26, "Bricolage Grotesque", ui::FontWeight::Medium},
        {"night-title", 25, "Bricolage Grotesque", ui::FontWeight::Medium},
        {"night-caption", 17, std::nullopt, std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.token);
        ui::testing::TestWindow frame([&](ui::Window&) { return type_text(c.token).id("t").child(ui::text("x")); });
        auto info = frame.window.find("t").value();
        EXPECT_EQ(info.style.text.line_height, ui::line_px(c.line_height));
        EXPECT_EQ(info.style.text.family, c.family);
        EXPECT_EQ(info.style.text.weight, c.weight);
    }
}

TEST(Label, CapitalsInTheBlocksLook) {
    struct Case {
        bool glass;
        char const* shown;
        std::optional<std::string> family;
        float size;
    };
    Case const cases[] = {
        {false, "WHEN IT STARTS", "Geist Mono", 11},
        {true, "When it starts", "Geist", 13},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.glass);
        // Set before the window is made, so that the label is built and drawn under the look this
        // row expects.
        glass_ui::look().glass = c.glass;
        ui::testing::TestWindow frame([&](ui::Window&) { return ui::div().child(label("When it starts").id("l")); });
        auto info = frame.window.find("l").value();
        EXPECT_EQ(info.style.text.family, c.family);
        EXPECT_EQ(info.style.text.size, ui::Length(c.size));
        std::string text;  // the fixed text system's glyph ids are the code points
        for (auto const& primitive : frame.draw().primitives) {
            if (auto const* run = std::get_if<ui::GlyphRun>(&primitive)) {
                // Narrowing a glyph id to `char` keeps the text intact only because the labels
                // here are plain ASCII.
                for (auto const& glyph : run->glyphs) text += static_cast<char>(glyph.glyph_id);
            }
        }
        EXPECT_EQ(text, c.shown);
    }
    glass_ui::look().glass = false;
    // The literal is split after `\x9F` because a hex escape takes in every hex digit that
    // follows, and the "e" would join it. The sharp s must grow into "SS", and the accented
    // letters must keep their accents.
    EXPECT_EQ(blocks::upper_case("stra\xC3\x9F" "e \xC3\xA9t\xC3\xA9"), "STRASSE \xC3\x89T\xC3\x89");
}

TEST(Buttons, HoverLightsOnlyTheHoveredButton) {
    settings::Settings settings;
    settings.theme = "nord";
    auto palette = palette::build_palette(settings, palette::WindowAppearance::Dark);
    ui::testing::TestWindow frame(
        [&](ui::Window&) {
            return ui::div().id("root").flex_row().gap(20).size_full()
                .child(widgets::button("first", "First", ButtonKind::Secondary, palette))
                .child(widgets::button("second", "Second", ButtonKind::Secondary, palette));
        },
        {400, 100});
    auto at = frame.middle("first");
    // The pointer moves to the middle of the first button, and the frame is drawn again before
    // hover is read. Both the widgets' own `is_hovered` and the window's flag are checked, on each
    // button, so a highlight that spreads to the neighbour fails.
    frame.send(ui::MouseMoveEvent{at, std::nullopt, {}});
    frame.draw();
    EXPECT_TRUE(is_hovered("first"));
    EXPECT_FALSE(is_hovered("second"));
    EXPECT_TRUE(frame.window.find("first")->hovered);
    EXPECT_FALSE(frame.window.find("second")->hovered);
}

}  // namespace
}  // namespace varneth::widgets
