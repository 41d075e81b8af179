/*
 * Builds widgets inside a `TestWindow` and reads back what the frame produced: resolved styles,
 * bounds, drawn glyphs, hover and focus. Time moves only when a test advances the window's clock,
 * and input shows in the elements after another `draw`, so the order of send, advance and draw is
 * part of each hover test. The look and the hover record are shared between tests, so those that
 * change the look put it back at the end, and the fade tests clear the record before and after.
 * The "nord" theme stands for the blocks look and an unset theme for the glass look.
 */
#include "window/kit/widgets/widgets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "services/settings/settings.hpp"
#include "support/both_looks.hpp"
#include "window/kit/blocks/blocks.hpp"
#include "window/kit/palette/palette.hpp"
#include "window/scenery/colour/colour.hpp"
#include "window/kit/glass_ui/look.hpp"
#include "support/test_frame.hpp"
#include "window/kit/shell/shell.hpp"
#include "window/kit/widgets/hover.hpp"

namespace varneth::widgets {
namespace {

// The tests that hold in both looks: each runs once in the glass look and once in the blocks look.
class SectionHeadingLooks : public testing::LookTest {};
INSTANTIATE_TEST_SUITE_P(BothLooks, SectionHeadingLooks, testing::k_both_looks, testing::look_name);

// An empty optional means that `type_text` left the property unset for the parent to decide, which
// is a different result from setting a default face or weight.
TEST(TypeText, SizesFamiliesAndWeights) {
    struct Case {
        char const* token;
        float line_height;
        std::optional<std::string> family;
        std::optional<ui::FontWeight> weight;
    };
    // The heights are rounded products: 11 * 1.5 = 16.5 gives 17, 13 * 1.5 = 19.5 gives 20, and 12
    // * 1.4 = 16.8 gives 17. "night-title" has weight 700 in the table and still expects Medium,
    // because `type_text` goes no heavier.
    Case const cases[] = {
        {"micro", 17, "Geist Mono", std::nullopt},
        {"label", 20, std::nullopt, std::nullopt},
        {"heading", 26, "Bricolage Grotesque", ui::FontWeight::Medium},
        {"night-title", 25, "Bricolage Grotesque", ui::FontWeight::Medium},
        {"night-caption", 17, std::nullopt, std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.token);
        // The id goes on the styled element itself, not on the text child, so the lookup returns
        // exactly the style that `type_text` set.
        ui::testing::TestWindow frame([&](ui::Window&) { return type_text(c.token).id("t").child(ui::text("x")); });
        auto info = frame.window.find("t").value();
        EXPECT_EQ(info.style.text.line_height, ui::line_px(c.line_height));
        EXPECT_EQ(info.style.text.family, c.family);
        EXPECT_EQ(info.style.text.weight, c.weight);
    }
}

// The blocks shell styles a token its own way: always its face, the weight unchanged.
TEST(TypeText, TheBlocksShellKeepsItsFaceAndTheTokensWeight) {
    struct Case {
        TypeToken token;
        float line_height;
        char const* family;
        ui::FontWeight weight;
    };
    // `auto` drops the reference that `type_token` returns, so the new size goes into a copy and
    // the shared table keeps its value.
    auto sized = [](char const* name, float size) {
        auto token = type_token(name);
        token.size = size;
        return token;
    };
    // The pair at 56 and 55.9 pins the size at which the Display face takes over. Both have a line
    // height of 56, since 55.9 * 1.0 rounds up, so only the family tells them apart. "micro" shows
    // that the mono flag has no say here.
    Case const cases[] = {
        {type_token("night-caption"), 17, "Bricolage Grotesque", ui::FontWeight::Normal},
        {type_token("night-ui"), 20, "Bricolage Grotesque", ui::FontWeight::Medium},
        {type_token("night-title"), 25, "Bricolage Grotesque", ui::FontWeight::Bold},
        {type_token("night-display"), 56, "Bricolage Grotesque Display", ui::FontWeight::Bold},
        {sized("night-display", 55.9f), 56, "Bricolage Grotesque", ui::FontWeight::Bold},
        {type_token("micro"), 17, "Bricolage Grotesque", ui::FontWeight::Normal},
    };
    for (auto const& c : cases) {
        // The size is part of the trace because two cases share the name "night-display".
        SCOPED_TRACE(std::string(c.token.name) + " " + std::to_string(c.token.size));
        ui::testing::TestWindow frame([&](ui::Window&) { return shell::text(c.token, ui::Rgba{}).id("t").child(ui::text("x")); });
        auto info = frame.window.find("t").value();
        EXPECT_EQ(info.style.text.line_height, ui::line_px(c.line_height));
        EXPECT_EQ(info.style.text.family, c.family);
        EXPECT_EQ(info.style.text.weight, c.weight);
    }
}

// The same input is drawn in both looks, and the glyphs are compared as well as the style, since
// the capitals come from changing the string and not from a text style.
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
        // `label` takes no palette, so the shared flag is the only way to choose its look, and it
        // has to be set before the window builds its first frame.
        glass_ui::look().look_glass = c.glass;
        ui::testing::TestWindow frame([&](ui::Window&) { return ui::div().child(label("When it starts").id("l")); });
        auto info = frame.window.find("l").value();
        EXPECT_EQ(info.style.text.family, c.family);
        EXPECT_EQ(info.style.text.size, ui::Length(c.size));
        std::string text;  // the fixed text system's glyph ids are the code points
        for (auto const& primitive : frame.draw().primitives) {
            if (auto const* run = std::get_if<ui::GlyphRun>(&primitive)) {
                // Narrowing a glyph id to `char` works because this label is plain ASCII; a case
                // with accented letters would need real UTF-8 encoding here.
                for (auto const& glyph : run->glyphs) text += static_cast<char>(glyph.glyph_id);
            }
        }
        EXPECT_EQ(text, c.shown);
    }
    glass_ui::look().look_glass = false;
    // Upper-casing can lengthen the text, as one sharp s becomes two letters. The literal is split
    // before the "e" because a hex escape takes in every hex digit that follows, and "e" is one.
    EXPECT_EQ(blocks::upper_case("stra\xC3\x9F" "e \xC3\xA9t\xC3\xA9"), "STRASSE \xC3\x89T\xC3\x89");
}

// Two buttons of the same kind and look differ only in id and position, so a hover stored without
// regard to the id would light both and fail here.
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
    // The target point is taken from the drawn frame, so the test doesn't depend on how wide the
    // labels turn out.
    auto at = frame.middle("first");
    frame.send(ui::MouseMoveEvent{at, std::nullopt, {}});
    frame.draw();
    // Hover is checked in two places that could drift apart: the widgets' own record, kept by id
    // through `record_hover`, and the window's flag on the element.
    EXPECT_TRUE(is_hovered("first"));
    EXPECT_FALSE(is_hovered("second"));
    EXPECT_TRUE(frame.window.find("first")->hovered);
    EXPECT_FALSE(frame.window.find("second")->hovered);
}


// The fading fill layer of a blocks button in the last frame, if one is built.
std::optional<ui::ElementInfo> button_fill(ui::testing::TestWindow& frame, std::string const& id) {
    auto record = hover_record();
    auto origin = glass_ui::transition_origin(frame.clock.now());
    // The record has one slot for the button entered and one for the button left. The entering
    // layer is tried first, and an empty slot or one that belongs to another button is passed
    // over.
    for (auto [slot, suffix] : {std::pair{record.entered, "in"}, std::pair{record.left, "out"}}) {
        if (!slot || slot->id != id) continue;
        if (auto found = frame.window.find(id + "/" + transition_id(id, origin, suffix, slot->at).to_string())) return found;
    }
    return std::nullopt;
}

TEST(Buttons, BlocksHoverFillFadesInAndOutOnTheQuickToken) {
    using namespace std::chrono_literals;
    // An entry left by an earlier test could pass for a hover on "first", and the check that no
    // layer exists at the start would fail.
    glass_ui::clear_hover_record();
    settings::Settings settings;
    settings.theme = "nord";
    auto palette = palette::build_palette(settings, palette::WindowAppearance::Dark);
    // With a glass palette `button` would hand over to the glass component, and the layer measured
    // here would not be the one under test.
    ASSERT_FALSE(palette.glass);
    ui::testing::TestWindow frame(
        [&](ui::Window&) {
            return ui::div().id("root").flex_row().gap(20).size_full()
                .child(widgets::button("first", "First", ButtonKind::Secondary, palette))
                .child(widgets::button("second", "Second", ButtonKind::Ghost, palette));
        },
        {400, 100});
    EXPECT_FALSE(button_fill(frame, "first"));
    // The 0.35 repeats the Secondary tint in `translated_button`; the two have to be changed
    // together.
    float full = palette.panel_bevel_light.with_alpha(0.35f).a;
    frame.send(ui::MouseMoveEvent{frame.middle("first"), std::nullopt, {}});
    frame.draw();
    auto fill = button_fill(frame, "first");
    ASSERT_TRUE(fill);
    // No time has passed since the pointer entered, so progress is 0 and the layer exists with an
    // alpha of nothing. This shows that the fill starts from zero and doesn't jump in.
    EXPECT_NEAR(std::get<ui::Rgba>(fill->style.background.value()).a, 0, 1e-4);
    EXPECT_EQ(fill->bounds.size.width, frame.window.find("first")->bounds.size.width - 4);  // inside its 2 px border
    // The fade has to be complete within these 150 ms, since the next frame expects full alpha. A
    // longer "quick" token would fail here.
    frame.clock.advance(150ms);
    frame.draw();
    fill = button_fill(frame, "first");
    ASSERT_TRUE(fill);
    EXPECT_NEAR(std::get<ui::Rgba>(fill->style.background.value()).a, full, 1e-4);
    // Checked while "first" is fully lit: a button that was never entered gets no layer at all,
    // not merely a transparent one.
    EXPECT_FALSE(button_fill(frame, "second"));

    // Onto the ghost button: the first fades out from full, the ghost's control fill comes in.
    frame.send(ui::MouseMoveEvent{frame.middle("second"), std::nullopt, {}});
    // A second move without a frame in between takes the pointer to an empty corner of the 400 by
    // 100 window. The next frame must still build a layer for the ghost button, although the
    // pointer no longer rests on it.
    frame.send(ui::MouseMoveEvent{{395, 95}, std::nullopt, {}});
    frame.draw();
    EXPECT_TRUE(button_fill(frame, "second"));
    // Once the fade out has run its course, neither button keeps a layer, so an idle page carries
    // no leftover elements.
    frame.clock.advance(150ms);
    frame.draw();
    EXPECT_FALSE(button_fill(frame, "first"));
    EXPECT_FALSE(button_fill(frame, "second"));
    glass_ui::clear_hover_record();
}

// The blocks shell's push button: its size and fill by kind (any byte above 2 is the
// ghost), and the secondary's hover tint fading in to 6 % of its ink.
TEST(Buttons, ShellButtonsByKindAndTheirHoverTint) {
    using namespace std::chrono_literals;
    glass_ui::clear_hover_record();
    settings::Settings settings;
    settings.theme = "nord";
    auto palette = palette::build_palette(settings, palette::WindowAppearance::Dark);
    ui::testing::TestWindow frame(
        [&](ui::Window&) {
            // The three buttons cover the large primary size, the toolbar size and a kind outside
            // the named values, made by casting 3.
            return ui::div().id("root").flex_row().gap(20).size_full()
                .child(shell::button("big", shell::ShellButtonKind::Primary, palette).child(ui::text("Play")))
                .child(shell::toolbar_button("tool", "Open folder", palette))
                .child(shell::button("odd", static_cast<shell::ShellButtonKind>(3), palette).child(ui::text("Odd")));
        },
        {600, 100});
    EXPECT_EQ(frame.window.find("big")->bounds.size.height, 56);
    auto tool = frame.window.find("tool").value();
    EXPECT_EQ(tool.bounds.size.height, 34);
    // The resting fill is read before the pointer moves, so the hover tint has no part in it.
    EXPECT_EQ(std::get<ui::Rgba>(tool.style.background.value()), palette.control_fill().rgba());
    auto odd = frame.window.find("odd").value();
    // The cast kind must come out without any background and with the quiet ink, which shows that
    // an unexpected value still gives a usable button.
    EXPECT_FALSE(odd.style.background);
    EXPECT_EQ(odd.style.text.color, palette.quiet_ink().rgba());

    frame.send(ui::MouseMoveEvent{frame.middle("tool"), std::nullopt, {}});
    frame.draw();
    frame.clock.advance(150ms);
    frame.draw();
    // `button_fill` works for shell buttons too, because their hover goes through the same record
    // and the same layer ids.
    auto fill = button_fill(frame, "tool");
    ASSERT_TRUE(fill);
    // The alpha is held in whole steps of 1/255: 6 % of 255 is 15.3, which becomes 15, so the test
    // compares with 15/255 and not with 0.06.
    EXPECT_NEAR(std::get<ui::Rgba>(fill->style.background.value()).a, 15.0f / 255.0f, 1e-4);
    glass_ui::clear_hover_record();
}

TEST(SettingRows, LeadingMarkAndChoiceListInBothForms) {
    settings::Settings settings;
    settings.theme = "nord";
    auto palette = palette::build_palette(settings, palette::WindowAppearance::Dark);
    // The palette stays the same for both rounds and only the shared flag changes, because the
    // rows follow `settings_rows` and not `palette.glass`.
    for (bool rows : {false, true}) {
        SCOPED_TRACE(rows);
        glass_ui::look().settings_rows = rows;
        ui::testing::TestWindow frame(
            [&](ui::Window&) {
                auto body = ui::div().id("body").flex_row().gap(8);
                // Twelve boxes of 60 px with 8 px gaps need 12 * 60 + 11 * 8 = 808 px, far more
                // than the 400 px column. Less 16 px on each side there is room for five in a
                // line, so a wrapping body has to take several lines.
                for (int i = 0; i < 12; ++i) body = std::move(body).child(ui::div().id("c" + std::to_string(i)).w(60).h(20));
                return ui::div().id("root").flex_col().w(400)
                    .child(setting_row(ui::div().id("mark").w(24).h(24), "Language", std::string("Shown everywhere"),
                                       std::nullopt, palette).id("row"))
                    .child(choice_list(std::nullopt, "Accent", std::nullopt, std::move(body), palette).id("list"));
            },
            {400, 400});
        // Paths are made of the ids from the root down, so the lookup also shows that the caller's
        // "row" id lands on the outermost element and that the mark sits inside it.
        auto mark = frame.window.find("root/row/mark");
        ASSERT_TRUE(mark);
        auto row = frame.window.find("root/row")->bounds;
        EXPECT_EQ(mark->bounds.origin.x, row.origin.x + (rows ? 16 : 18));  // padding, and the blocks panel's border
        auto body = frame.window.find("root/list/body");
        ASSERT_TRUE(body);
        auto list = frame.window.find("root/list")->bounds;
        if (rows) {
            // The mark has no rounding when it is passed in, so the 8 px must have come from the
            // glass form of the row.
            EXPECT_EQ(mark->style.corner_radii.top_left, 8);
            // Under the row, wrapped onto more lines, 16 px in.
            EXPECT_GT(body->bounds.size.height, 20);
            EXPECT_EQ(frame.window.find("root/list/body/c0")->bounds.origin.x, list.origin.x + 16);
        } else {
            // At the end of a panel row the body isn't told to wrap, so the same twelve boxes stay
            // on a single 20 px line.
            EXPECT_EQ(body->bounds.size.height, 20);
        }
    }
    glass_ui::look().settings_rows = false;
}

TEST_P(SectionHeadingLooks, IconOnlyInTheBlocksLook) {
    // The parameter is true for glass. Leaving the theme unset is what gives the glass palette
    // below.
    bool glass = GetParam();
    settings::Settings settings;
    if (!glass) settings.theme = "nord";
    auto palette = palette::build_palette(settings, palette::WindowAppearance::Dark);
    // `section_heading` picks its form from the shared look and not from the palette it receives,
    // so the two must be made to agree before the frame is built.
    glass_ui::look().look_glass = palette.glass;
    ui::testing::TestWindow frame(
        [&](ui::Window&) { return ui::div().id("root").child(section_heading("Browse modpacks", "search", palette).id("h")); });
    // Searches the drawn glyphs and not the element tree, so the title has to reach the screen,
    // with its capitals unchanged in both looks.
    auto text = ui::testing::drawn_text(frame.draw());
    EXPECT_NE(text.find("Browse modpacks"), std::string::npos);
    auto heading = frame.window.find("root/h")->bounds;
    // Glass: 12 px above the section label; blocks: the 18 px title's line beside a 20 px icon.
    EXPECT_GE(heading.size.height, (testing::EachLook<float>{.glass = 12, .blocks = 22}.in(glass)));
    glass_ui::look().look_glass = false;
}

// A button filled with the accent ("Try again") wears its ring in the ink colour, apart
// from the fill in every theme, where an accent ring would read as the fill grown by a
// few pixels (nord's accent ring is all but the fill's own colour).
TEST(Button, AFilledAccentButtonsRingStandsOutFromItsFill) {
    // The list starts with an empty entry for the default theme and then adds each theme by id, so
    // a new theme is tested without a change here.
    std::vector<std::optional<std::string>> ids{std::nullopt};
    for (auto const& theme : palette::themes()) ids.emplace_back(std::string(theme.id));
    for (auto const& id : ids) {
        SCOPED_TRACE(id.value_or("default"));
        settings::Settings values;
        values.theme = id;
        auto palette = palette::build_palette(values, palette::WindowAppearance::Dark);
        auto& look = glass_ui::look();
        // Resetting first keeps the previous theme's values out of this round; then the two fields
        // that the button and its ring may read are filled from the same palette.
        look = {};
        look.look_glass = palette.glass;
        look.look_accent = palette.accent_set;
        ui::testing::TestWindow frame([&](ui::Window&) {
            // The click handler matters even though nothing is clicked: without one the button is
            // no Tab stop, and the focus check below would stop the test.
            return ui::div().id("root").p(10).child(
                widgets::button("retry", "Try again", ButtonKind::Primary, palette).on_click([](ui::ClickEvent const&) {}));
        });
        frame.key("tab");
        auto retry = frame.window.find("retry").value();
        ASSERT_TRUE(retry.focused);
        // Asserted rather than expected, because the checks below index both shadows.
        ASSERT_EQ(retry.style.shadows.size(), 2u);
        // Packs a float colour into the 0xRRGGBB form that `contrast_ratio` takes. Each channel is
        // clamped and rounded, so 0.5 becomes 127.5 and then 128, and alpha is dropped.
        auto rgb = [](ui::Rgba c) {
            auto byte = [](float v) { return std::uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
            return (byte(c.r) << 16) | (byte(c.g) << 8) | byte(c.b);
        };
        // The two looks take the button's fill from different palette fields, so the comparison
        // has to follow the look.
        auto fill = palette.glass ? palette.accent_set.accent : palette.accent.rgb;
        // The ring apart from the fill, and a band of the page's colour between them.
        EXPECT_GE(scenery::contrast_ratio(rgb(retry.style.shadows[0].color), fill), 1.5f);
        EXPECT_GE(scenery::contrast_ratio(rgb(retry.style.shadows[1].color), fill), 3.0f);
    }
    glass_ui::look() = {};
}

// Every shared button is a Tab stop while it can be pressed and none once greyed out
// (faded, the arrow cursor, no click), in both looks: Tab walks past a busy page's
// dead buttons rather than stopping on them.
TEST(Button, AGreyedButtonIsNoTabStopInEitherLook) {
    using Make = std::function<ui::Element(std::string const&, palette::Palette const&)>;
    // One entry for each kind of shared button, behind a common signature of id and palette. A new
    // kind added here is covered in both looks, and the expected order adjusts by itself.
    std::vector<std::pair<char const*, Make>> const builders{
        {"button", [](auto const& id, auto const& p) { return widgets::button(id, "Install", ButtonKind::Secondary, p); }},
        {"soft", [](auto const& id, auto const& p) { return glass_ui::soft_button(id, std::nullopt, "Install", 36, p); }},
        {"icon", [](auto const& id, auto const& p) { return glass_ui::icon_button(id, "delete-02", false, p, 36, 17, 10); }},
        {"tile", [](auto const& id, auto const& p) { return glass_ui::tile_button(id, "puzzle", p); }},
        {"accent", [](auto const& id, auto const& p) { return glass_ui::accent_button(id, "Play", p, 44, 12); }},
        {"menu", [](auto const& id, auto const& p) { return glass_ui::menu_item(id, "delete-02", "Delete", true, p); }},
        {"plate", [](auto const& id, auto const& p) { return shell::button(id, shell::ShellButtonKind::Secondary, p); }},
        {"switch", [](auto const& id, auto const& p) { return widgets::toggle(id, true, p); }},
    };
    for (bool glass : {true, false}) {
        SCOPED_TRACE(glass ? "glass" : "blocks");
        settings::Settings values;
        if (!glass) values.theme = "nord";
        auto palette = palette::build_palette(values, palette::WindowAppearance::Dark);
        // Stops early if a theme no longer gives the look it stands for, as both rounds could
        // otherwise test the same one.
        ASSERT_EQ(palette.glass, glass);
        auto& look = glass_ui::look();
        look = {};
        look.look_glass = palette.glass;
        look.look_accent = palette.accent_set;
        ui::testing::TestWindow frame([&](ui::Window&) {
            auto row = ui::div().id("root").flex_row().flex_wrap().p(10).gap(10);
            for (auto const& [name, make] : builders) {
                // Each kind appears twice, side by side. The live one gets a click handler; the
                // greyed one gets none, and is faded with the arrow cursor, so a wrong Tab stop
                // would turn up right after its live twin.
                row = std::move(row)
                          .child(make(std::string(name) + "-live", palette).on_click([](ui::ClickEvent const&) {}))
                          .child(make(std::string(name) + "-greyed", palette).opacity(0.4f).cursor(ui::Cursor::Arrow));
            }
            return row;
        }, {900, 400});
        std::vector<std::string> reached;
        // Eight builders give sixteen presses, which is two rounds if only the eight live buttons
        // are stops. If a greyed one took focus, the sequence would shift and the comparison would
        // fail.
        for (std::size_t i = 0; i < 2 * builders.size(); ++i) {
            frame.key("tab");
            auto focused = frame.window.find_focused();
            // An empty string marks a press after which nothing had focus, so a gap in the Tab
            // order shows in the list instead of being skipped.
            reached.push_back(focused ? focused->path : "");
        }
        // One round over the live buttons, then the same again.
        std::vector<std::string> live;
        for (int round = 0; round < 2; ++round) {
            for (auto const& [name, make] : builders) live.push_back(std::string("root/") + name + "-live");
        }
        // Comparing whole lists checks three things at once: which buttons are reached, that the
        // order follows the layout, and that Tab goes from the last one back to the first.
        EXPECT_EQ(reached, live);
    }
    glass_ui::look() = {};
}

}  // namespace
}  // namespace varneth::widgets
