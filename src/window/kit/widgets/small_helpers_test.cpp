/*
 * Checks the small helpers, mostly with tables of input and expected result run in one loop, where
 * `SCOPED_TRACE` names the failing row. The path cases pass their home folder to
 * `display_path_under`, so they do not depend on the machine's own. The logo mark and the line
 * blocks are drawn in a test window and judged by the primitives or text that come out.
 */
#include "window/kit/widgets/small_helpers.hpp"

#include <gtest/gtest.h>

#include "support/test_frame.hpp"

namespace varneth::widgets {
namespace {

TEST(DisplayPath, HomeByWholeComponents) {
    struct Case {
        char const* path;
        std::optional<std::filesystem::path> home;
        char const* shown;
    };
    // The rows cover a path below the home, the home itself with and without a trailing separator,
    // a sibling that shares only leading letters, a path elsewhere, a home that is absent or
    // empty, and a byte that is not valid UTF-8, shown as U+FFFD (the bytes EF BF BD).
    Case const cases[] = {
        {"/home/ann/Games/shot.png", "/home/ann", "~/Games/shot.png"},
        {"/home/ann", "/home/ann", "~/"},
        {"/home/ann/", "/home/ann/", "~/"},
        {"/home/anna/x", "/home/ann", "/home/anna/x"},
        {"/srv/data", "/home/ann", "/srv/data"},
        {"/srv/data", std::nullopt, "/srv/data"},
        {"/srv/data", std::filesystem::path(), "/srv/data"},
        {"/home/ann/bad\xff", "/home/ann", "~/bad\xef\xbf\xbd"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(display_path_under(c.path, c.home), c.shown);
    }
}

TEST(Megabytes, DecimalAndRounded) {
    struct Case {
        std::uint64_t bytes;
        char const* text;
    };
    // The pairs sit on the borders: 999,999 is the last count below the limit and 1,000,000 the
    // first at it, while 1,499,999 is the largest that still rounds down to 1.
    Case const cases[] = {
        {0, "under 1 MB"}, {999'999, "under 1 MB"}, {1'000'000, "1 MB"}, {1'499'999, "1 MB"}, {2'600'000, "3 MB"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(megabytes(c.bytes), c.text);
    }
}

TEST(SmallHelpers, ToggleOpenIdAndTrimmed) {
    struct Case {
        std::optional<std::string> open;
        char const* clicked;
        std::optional<std::string> result;
    };
    Case const cases[] = {
        {std::nullopt, "a", "a"},
        {"a", "a", std::nullopt},
        {"a", "b", "b"},
    };
    for (auto const& c : cases) EXPECT_EQ(toggle_open_id(c.open, c.clicked), c.result);
    EXPECT_EQ(trimmed("   "), "");
    // U+3000 is the ideographic space, so this row fails if only ASCII white space is cut.
    EXPECT_EQ(trimmed("\u3000 name\t\n"), "name");
}

TEST(LogoMark, FiveBarsWithTheAccentLineOnTop) {
    auto palette = palette::build_palette({}, palette::WindowAppearance::Dark);
    ui::testing::TestWindow frame([&](ui::Window&) { return ui::div().child(logo_mark(32, palette)); });
    std::vector<ui::Quad> quads;
    // The quads are kept in the order they were drawn, which the indexes below rely on. Text and
    // other primitives are skipped.
    for (auto const& primitive : frame.draw().primitives) {
        if (auto const* quad = std::get_if<ui::Quad>(&primitive)) quads.push_back(*quad);
    }
    // An assertion rather than an expectation: the test has to stop here, as the checks below
    // index up to 4. The count also shows that the containers, which have no background, draw no
    // quad.
    ASSERT_EQ(quads.size(), 5u);
    auto ink = palette.ink().rgba();
    struct Case {
        float x, y, w, h;
        float alpha;
    };
    // Unit 2 px; the accent line comes last, so it lies over the bars.
    Case const cases[] = {{8, 6, 4, 8, ink.a}, {20, 6, 4, 8, ink.a}, {8, 16, 4, 8, ink.a * 0.36f}, {20, 16, 4, 8, ink.a * 0.36f}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(quads[i].bounds, (ui::Bounds{{cases[i].x, cases[i].y}, {cases[i].w, cases[i].h}}));
        EXPECT_EQ(std::get<ui::Rgba>(quads[i].background), (ui::Rgba{ink.r, ink.g, ink.b, cases[i].alpha}));
    }
    // From the bar {1, 7, 14, 1} at 2 px a unit: left 2, top 14, width 28, height 2.
    EXPECT_EQ(quads[4].bounds, (ui::Bounds{{2, 14}, {28, 2}}));
    EXPECT_EQ(std::get<ui::Rgba>(quads[4].background), palette.accent_ink().rgba());
}

// The monospaced views show a text as one block per line, carriage returns kept.
TEST(TextLineBlocks, OneBlockPerLine) {
    struct Case {
        char const* text;
        std::size_t blocks;
        char const* drawn;  // the runs drawn, each ended by "|"; an empty line draws none
    };
    // "a\n" and "\n\n" tell the block count from the drawn runs: they make 2 and 3 blocks but draw
    // one run and none.
    for (auto const& c : std::vector<Case>{{"", 1, ""}, {"one", 1, "one|"}, {"a\r\nb", 2, "a\r|b|"},
                                           {"a\n", 2, "a|"}, {"\n\n", 3, ""}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(text_line_blocks(c.text).size(), c.blocks);
        ui::testing::TestWindow frame([&](ui::Window&) { return ui::div().flex_col().children(text_line_blocks(c.text)); });
        EXPECT_EQ(ui::testing::drawn_text(frame.draw()), c.drawn);
    }
}

TEST(GroupDigits, CommasBetweenThousands) {
    // 999 and 1000 lie on either side of the first comma; 1234567 needs two, with a single digit
    // in the leading group.
    std::pair<std::uint64_t, char const*> const cases[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}};
    for (auto const& [count, text] : cases) {
        SCOPED_TRACE(count);
        EXPECT_EQ(group_digits(count), text);
    }
}

}  // namespace
}  // namespace varneth::widgets
