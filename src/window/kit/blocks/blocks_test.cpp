/*
 * Checks the blocks pieces by laying them out in a test window and reading back resolved bounds
 * and styles, so a case covers both the builder and the layout it ends up in. Elements are found
 * by id, which is why the cases attach ids such as "t" or "tile" to what the builders return.
 * Palettes come from one helper that pins the look, and only the panel case runs in both looks.
 * The tile letter cases need no window and compare plain strings.
 */
#include "support/both_looks.hpp"
#include "window/kit/blocks/blocks.hpp"

#include <gtest/gtest.h>

#include "support/test_frame.hpp"

namespace varneth::blocks {
namespace {

// The tests that hold in both looks: each runs once in the glass look and once in the blocks look.
class BlocksPiecesLooks : public testing::LookTest {};
// Runs the suite's cases once per look; the name function labels the look in the test's name.
INSTANTIATE_TEST_SUITE_P(BothLooks, BlocksPiecesLooks, testing::k_both_looks, testing::look_name);

// Builds a palette that doesn't hang on the settings' default look: the theme is named and `glass`
// is turned off after the build. `dark` is set after the build too, so it changes the flag the
// builders read, while the colours stay those of the theme built for the dark appearance.
palette::Palette blocks_palette(bool dark) {
    settings::Settings settings;
    settings.theme = "nord";
    auto palette = palette::build_palette(settings, palette::WindowAppearance::Dark);
    palette.glass = false;
    palette.dark = dark;
    return palette;
}

// Pins the rounding of 1.2 × size: 12 gives 14.4 and so 14, 16 gives 19.2 and so 19, while 15 and
// 17.5 come out whole at 18 and 21.
TEST(BlocksPieces, TextLineHeights) {
    struct Case {
        float size, line_height;
    };
    Case const cases[] = {{12, 14}, {15, 18}, {16, 19}, {17.5f, 21}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.size);
        ui::testing::TestWindow frame([&](ui::Window&) { return text(c.size, ui::FontWeight::Medium).id("t"); });
        auto info = frame.window.find("t").value();
        EXPECT_EQ(info.style.text.line_height, ui::line_px(c.line_height));
        EXPECT_EQ(info.style.text.family, "Bricolage Grotesque");
    }
}

// Only the dark edge follows `depth`. In the 40 px high parent a depth of 4 must put its top at
// 36, which shows that the edge is anchored to the bottom.
TEST(BlocksPieces, Bevel) {
    for (float depth : {2.0f, 4.0f}) {
        SCOPED_TRACE(depth);
        ui::testing::TestWindow frame([&](ui::Window&) {
            auto [light, dark] = bevel(ui::Rgba::hex(0xFFFFFF), ui::Rgba::hex(0), depth);
            // The parent is relative and has a fixed size because the two edges are placed against
            // it.
            return ui::div().relative().w(100).h(40).child(std::move(light).id("light")).child(std::move(dark).id("dark"));
        });
        EXPECT_FLOAT_EQ(frame.window.find("light")->bounds.size.height, 2);  // the top edge is always 2 px
        EXPECT_FLOAT_EQ(frame.window.find("dark")->bounds.size.height, depth);
        EXPECT_FLOAT_EQ(frame.window.find("dark")->bounds.origin.y, 40 - depth);
    }
}

TEST_P(BlocksPiecesLooks, Panel) {
    bool glass = GetParam();
    // The glass panel is round and keeps only its own hairline; the blocks panel is square
    // inside its 2 px border.
    struct Shape {
        float radius;
        bool border;
    };
    // No corner is passed to `panel`, so the glass radius of 16 is the look's own default. The
    // border is compared as a yes or no against 2 px, so the glass hairline may have another width
    // without failing here.
    auto const shape = testing::EachLook<Shape>{.glass = {16, false}, .blocks = {0, true}}.in(glass);
    auto palette = blocks_palette(true);
    palette.glass = glass;
    ui::testing::TestWindow frame([&](ui::Window&) { return ui::div().child(panel(palette).id("panel").h(40)); });
    auto info = frame.window.find("panel").value();
    EXPECT_EQ(info.style.corner_radii.top_left, shape.radius);
    EXPECT_EQ(info.style.border_widths.top == 2, shape.border);
}

// The fill's alpha is a share of the colour's own alpha, 0.14 in the dark and 0.12 in the light,
// and not a fixed value. A colour at 0.5 in the dark must therefore give 0.5 × 0.14 = 0.07.
TEST(Badge, FillIsAFractionOfTheColour) {
    struct Case {
        bool dark;
        float colour_alpha;
        float fill_alpha;
    };
    Case const cases[] = {{true, 1, 0.14f}, {false, 1, 0.12f}, {true, 0.5f, 0.07f}, {false, 0.5f, 0.06f}};
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.dark) + " " + std::to_string(c.colour_alpha));
        auto colour = ui::Rgba::hex(0x4ADE80, c.colour_alpha);
        auto palette = blocks_palette(c.dark);
        ui::testing::TestWindow frame([&](ui::Window&) {
            return ui::div().flex_col().child(badge("Installed", colour, palette).id("badge"));
        });
        auto info = frame.window.find("badge").value();
        auto fill = std::get<ui::Rgba>(info.style.background.value());
        EXPECT_FLOAT_EQ(fill.a, c.fill_alpha);
        // The fill keeps the hue and changes only in alpha; the red channel stands in for the
        // colour here.
        EXPECT_EQ(fill.r, colour.r);
        EXPECT_FLOAT_EQ(info.bounds.size.height, 22);
        EXPECT_EQ(info.style.border_widths, (ui::EdgeValues<float>{2, 2, 2, 2}));
    }
}

// `current` is matched against a choice's value and not its place in the row: 0 picks "Resource
// packs" at position 2, and 2 picks "Mods" at position 0. A value such as 9, which no choice has,
// must leave the whole row unselected.
TEST(Segmented, TheChosenSegmentStandsUp) {
    struct Case {
        std::uint8_t current;
        int selected;  // position in the table, -1 for none
    };
    Case const cases[] = {{0, 2}, {2, 0}, {4, 4}, {9, -1}};
    auto palette = blocks_palette(true);
    for (auto const& c : cases) {
        SCOPED_TRACE(int(c.current));
        ui::testing::TestWindow frame(
            [&](ui::Window&) {
                // The handler is empty, so the row has to build without one.
                return ui::div().flex_col().child(segmented(k_mods_kind_prefix, k_mods_kind_choices, c.current, palette, {}));
            },
            {1000, 200});
        std::optional<float> bottom;
        for (std::size_t i = 0; i < std::size(k_mods_kind_choices); ++i) {
            auto const& choice = k_mods_kind_choices[i];
            SCOPED_TRACE(std::string(choice.label));
            // The element id is the prefix, a dash and the untranslated label, so the lookup
            // doesn't depend on the language.
            auto info = frame.window.find("mods-kind-" + std::string(choice.label)).value();
            bool selected = int(i) == c.selected;
            EXPECT_FLOAT_EQ(info.bounds.size.height, selected ? 42 : 38);
            // The chosen segment reaches 2 px past the row's bottom, the width of the border it
            // covers on a panel below. Without a bottom border and with the panel's fill, it reads
            // as one piece with that panel.
            EXPECT_EQ(info.style.margin.bottom, ui::Length(selected ? -2 : 0));
            EXPECT_EQ(info.style.border_widths, (ui::EdgeValues<float>{2, 2, 0, 2}));
            EXPECT_EQ(std::get<ui::Rgba>(info.style.background.value()),
                      selected ? palette.panel.rgba() : palette.background_deep.rgba());
            if (!selected) {
                float own_bottom = info.bounds.origin.y + info.bounds.size.height;
                // The first unselected segment sets the line, and later ones are compared with it.
                // The chosen one is left out because its negative margin moves its bottom edge.
                if (bottom) {
                    EXPECT_FLOAT_EQ(own_bottom, *bottom);  // the others share one bottom line
                }
                bottom = own_bottom;
            }
        }
    }
}

// The handler writes `current`, which the frame builder reads by reference, so a later build shows
// the new choice. That closes the loop a real caller has to close itself, since the switch keeps
// no state.
TEST(Segmented, ClicksReportTheirValue) {
    auto palette = blocks_palette(true);
    std::uint8_t current = 2;
    std::vector<int> heard;
    ui::testing::TestWindow frame(
        [&](ui::Window&) {
            return ui::div().flex_col().child(segmented(k_mods_kind_prefix, k_mods_kind_choices, current, palette,
                                                        [&](std::uint8_t value, ui::Window&) {
                                                            heard.push_back(value);
                                                            current = value;
                                                        }));
        },
        {1000, 200});
    frame.click("mods-kind-Modpacks");
    frame.click("mods-kind-Modpacks");  // the chosen one reports its value again
    frame.click("mods-kind-Data packs");
    EXPECT_EQ(heard, (std::vector<int>{1, 1, 4}));
    // The height of a chosen segment shows that the row was built again with the value the last
    // click reported.
    EXPECT_FLOAT_EQ(frame.window.find("mods-kind-Data packs")->bounds.size.height, 42);
}

// In a strip narrower than the row, the segments keep their width and their labels one
// line each: the strip scrolls sideways instead of breaking "Mods" over lines.
TEST(Segmented, ANarrowStripScrollsRatherThanSqueezingTheSegments) {
    auto palette = blocks_palette(true);
    // Measures the segments in display order for a strip of the given width; the window stays 1000
    // px wide, so only the strip differs.
    auto widths = [&](float strip) {
        ui::testing::TestWindow frame(
            [&](ui::Window&) {
                return ui::div().flex_col().w(strip).overflow_x_scroll().child(
                    segmented(k_mods_kind_prefix, k_mods_kind_choices, 2, palette, {}));
            },
            {1000, 200});
        std::vector<float> out;
        for (auto const& choice : k_mods_kind_choices) {
            out.push_back(frame.window.find("mods-kind-" + std::string(choice.label))->bounds.size.width);
        }
        return out;
    };
    // At 1000 px nothing presses on the row, so those widths are the natural ones. Equal widths at
    // 300 px mean that no segment shrank.
    auto wide = widths(1000), narrow = widths(300);
    EXPECT_EQ(narrow, wide);
}

TEST(IconTile, LetterOfTheName) {
    struct Case {
        char const* name;
        char const* letter;
    };
    // Leading spaces and punctuation are skipped, and a name without a letter or number falls back
    // to "?". The byte 0xFF can't occur in valid UTF-8 and is passed over too. Some literals are
    // split in two because a hex escape would otherwise swallow a following "e" or "b" as one more
    // digit.
    Case const cases[] = {
        {"-world", "W"}, {"42 things", "4"}, {"", "?"},   {"-!?.", "?"},      {"\xC3\x9F" "e", "SS"},
        {"   ", "?"},    {"  minecraft", "M"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\x89"},  {"\xD9\xA3x", "\xD9\xA3"},  {"\xFF" "b", "B"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tile_letter(c.name), c.letter);
    }
}

TEST(IconTile, PictureOrLetter) {
    auto palette = blocks_palette(true);
    // A 2 × 2 picture at four bytes a pixel needs 16 bytes.
    auto picture = std::make_shared<ui::ImageData const>(ui::ImageData{77, 2, 2, std::vector<std::uint8_t>(16, 255)});
    for (bool with_picture : {true, false}) {
        SCOPED_TRACE(with_picture);
        ui::testing::TestWindow frame([&](ui::Window&) {
            return ui::div().flex_col().child(icon_tile(with_picture ? picture : nullptr, "world", palette, 40).id("tile"));
        });
        auto info = frame.window.find("tile").value();
        EXPECT_FLOAT_EQ(info.bounds.size.width, 40);
        EXPECT_EQ(std::get<ui::Rgba>(info.style.background.value()),
                  with_picture ? palette.well.rgba() : palette.control.rgba());
        std::optional<ui::Bounds> image;
        // Looks through the drawn primitives because the picture has no id to find it by.
        for (auto const& primitive : frame.draw().primitives) {
            if (auto const* shown = std::get_if<ui::Image>(&primitive)) image = shown->bounds;
        }
        EXPECT_EQ(image.has_value(), with_picture);
        if (image) {
            // The tile's 2 px frame stays visible around the picture: 40 − 2 × 2 = 36 on each
            // side, starting 2 px in.
            EXPECT_FLOAT_EQ(image->size.width, 36);
            EXPECT_FLOAT_EQ(image->size.height, 36);
            EXPECT_FLOAT_EQ(image->origin.x - info.bounds.origin.x, 2);
        }
    }
}

}  // namespace
}  // namespace varneth::blocks
