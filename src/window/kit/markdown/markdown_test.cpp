/*
 * Checks Markdown in two stages: text to blocks, then blocks to a drawn frame. The first test
 * compares parsed text with blocks built by the small helpers below. The second reads heights and
 * glyph positions from a test window to check fixed sizes. The last two compare digests of whole
 * display lists, one side drawn by a list view that keeps its rows between frames, the other by
 * one that builds them anew. Those pairs must get the same blocks, look, size and scroll offset,
 * or the digests differ for reasons unrelated to keeping rows.
 */
#include "window/kit/markdown/markdown.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "support/test_frame.hpp"

namespace varneth::markdown {
namespace {

using Kind = Block::Kind;
using Span = InlineSpan::Kind;

Block make(Kind kind, std::string text = {}) {
    Block b;
    b.kind = kind;
    b.text = std::move(text);
    return b;
}
// The level is the one expected after parsing, so it is at most 3 even where the source has five
// marks.
Block heading(int level, std::string text) {
    Block b = make(Kind::Heading, std::move(text));
    b.level = level;
    return b;
}
// Spans are half-open byte ranges into the text: {0, 2} over "go on" covers "go".
Block paragraph(std::string text, std::vector<InlineSpan> spans = {}) {
    Block b = make(Kind::Paragraph, std::move(text));
    b.spans = std::move(spans);
    return b;
}
// No number means a bullet; depth is 0 in an outermost list and grows by one for each list around
// it.
Block item(std::optional<std::uint32_t> number, int depth, std::string text) {
    Block b = make(Kind::ListItem, std::move(text));
    b.number = number;
    b.depth = depth;
    return b;
}
Block table(std::vector<std::vector<Cell>> rows) {
    Block b = make(Kind::Table);
    b.rows = std::move(rows);
    return b;
}

TEST(Markdown, Parse) {
    struct Case {
        char const* name;
        std::string text;
        std::vector<Block> expected;
    };
    // Expected spans stand in the order they close, not open: in "[**go** on]" the strong span
    // ends at byte 2 and the link at 5, so Strong comes first. The code case keeps its blank last
    // line, because trimming belongs to the drawing. In the loose item, "a" uses up the bullet,
    // which leaves "tail" a plain paragraph.
    Case const cases[] = {
        {"deep headings are level 3", "# One\n##### Five\n", {heading(1, "One"), heading(3, "Five")}},
        {"numbers from 7, a nested bullet", "7. a\n8. b\n   - c\n",
         {item(7, 0, "a"), item(8, 0, "b"), item(std::nullopt, 1, "c")}},
        {"loose text before a heading", "- a\n\n  tail\n# H\n", {item(std::nullopt, 0, "a"), paragraph("tail"), heading(1, "H")}},
        {"white space makes no block", "&#32;\n", {}},
        {"an image leaves its alt text", "see ![the alt](x.png)\n", {paragraph("see the alt")}},
        {"raw HTML adds nothing", "a <b>x</b> c\n", {paragraph("a x c")}},
        {"link text without its target", "[**go** on](https://example.org)\n",
         {paragraph("go on", {{0, 2, Span::Strong}, {0, 5, Span::Link}})}},
        {"inline code and entities", "`x` &amp; y\n", {paragraph("x & y", {{0, 1, Span::Code}})}},
        {"code and rule", "```\ncode\n\n```\n---\n", {make(Kind::CodeBlock, "code\n\n"), make(Kind::Rule)}},
        {"soft and hard breaks", "a\nb  \nc\n", {paragraph("a b\nc")}},
        {"a table", "| A | B |\n| --- | --- |\n| 1 | 2 |\n",
         {table({{Cell{"A", {}}, Cell{"B", {}}}, {Cell{"1", {}}, Cell{"2", {}}}})}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse(c.text), c.expected);
    }
}

// Settings are the defaults but for the theme. The light look used further down differs from this
// one only in its appearance argument.
palette::Palette blocks_palette() {
    settings::Settings s;
    s.theme = "nord";
    return palette::build_palette(s, palette::WindowAppearance::Dark);
}

TEST(Markdown, Drawing) {
    auto palette = blocks_palette();
    // Five marks become level 3, the heading with the smaller padding and text. Four columns are
    // the fewest that show the first width, two middle ones and the stretching last cell.
    auto blocks = parse("##### Five\n\n| A | B | C | D |\n| --- | --- | --- | --- |\n| 1 | 2 | 3 | 4 |\n\n```\nx\n\n\n```\n");
    ASSERT_EQ(blocks.size(), 3u);
    ui::testing::TestWindow frame(
        [&](ui::Window&) {
            // The starts expected below add up from the left: 180 + 16 = 196, 196 + 56 + 16 = 268,
            // 268 + 56 + 16 = 340. The counter restarts at each build, so a block keeps its id
            // from frame to frame.
            auto column = ui::div().id("root").w(600).flex_col();
            int n = 0;
            for (auto const& b : blocks) column = std::move(column).child(ui::div().id(ui::ElementId("b", n++)).child(block(b, palette)));
            return column;
        },
        {800, 600});
    auto head = frame.window.find("b#0").value();
    // The blocks hang in a plain column that sets no line height, hence the factor 1.3: 14 * 1.3 =
    // 18.2, and 24.2 with the padding.
    EXPECT_FLOAT_EQ(head.bounds.size.height, 6 + 14 * 1.3f);  // 6 px above, one 14 px line
    // Cells are 180, 56, 56 and the rest of 600 with 16 px gaps between them.
    float const expected[] = {0, 196, 268, 340};
    // The cells are found through the text of their runs in the display list.
    std::vector<float> starts;
    for (auto const& primitive : frame.window.display_list().primitives) {
        if (auto const* run = std::get_if<ui::GlyphRun>(&primitive)) {
            if (run->glyphs.empty()) continue;
            auto first = run->glyphs.front().glyph_id;
            // Comparing glyph ids with letters relies on the test window giving each of these
            // characters its own code as id. "Five" starts with F, outside A to D, so the heading
            // adds no fifth start.
            if (first >= 'A' && first <= 'D') starts.push_back(run->glyphs.front().position.x);
            if (first == 'x') {
                EXPECT_EQ(run->glyphs.size(), 1u);  // the trailing blank lines are gone
            }
        }
    }
    // Fatal on purpose: the loop below indexes four starts.
    ASSERT_EQ(starts.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(starts[i], expected[i]);
}

// The list view keeps its blocks from frame to frame; it draws what building every
// block every frame draws, across scrolling, a change of look and new notes.
TEST(Markdown, AKeptListViewDrawsAsBlocksBuiltEveryFrame) {
    std::string text;
    for (int i = 0; i < 40; ++i) {
        text += "## Section " + std::to_string(i) + "\n\nA paragraph with **bold**, `code` and [a link](x) that wraps over "
                "more than one line of the column.\n\n- an item\n  - a deeper one\n\n";
        // True for sections 4, 13, 22 and 31, which puts blocks of quite different heights among
        // the regular ones.
        if (i % 9 == 4) text += "```\ncode\n```\n\n---\n\n| A | B |\n| --- | --- |\n| 1 | 2 |\n\n";
    }
    auto blocks = std::make_shared<std::vector<Block> const>(parse(text));
    auto look = blocks_palette();
    // Each side has its own list state, scroll handle and window, so neither sees the other's
    // measurements. The window is optional because its builder needs the address of the finished
    // Side; as the last member it is also destroyed first.
    struct Side {
        ui::ListState list = ui::ListState::with_estimate(32);
        ui::ScrollHandle page;
        std::optional<ui::testing::TestWindow> frame;
    };
    Side fresh, kept;
    for (auto* side : {&fresh, &kept}) {
        // Blocks and look are captured by reference, so a step that assigns either one changes
        // what both windows build next.
        side->frame.emplace(
            [&blocks, &look, side](ui::Window&) {
                return ui::div().id("root").size_full().child(ui::div().id("page").size_full().flex_col().overflow_y_scroll()
                                                                  .track_scroll(side->page).child(list_view(blocks, side->list, side->page, look)));
            },
            ui::Size{500, 400});
    }
    settings::Settings light;
    light.theme = "nord";
    struct Step {
        char const* name;
        std::function<void()> change;
    };
    // The steps build on each other: each starts from the scroll place and look the one before
    // left. The new notes put one more heading in front, which shifts every block's index by one.
    Step const steps[] = {
        {"settled", [] {}},
        {"scrolled", [&] { for (auto* side : {&fresh, &kept}) side->page.set_offset({0, -700}); }},
        {"scrolled by a fraction", [&] { for (auto* side : {&fresh, &kept}) side->page.set_offset({0, -1333.5f}); }},
        {"the light look", [&] { look = palette::build_palette(light, palette::WindowAppearance::Light); }},
        {"new notes", [&] { blocks = std::make_shared<std::vector<Block> const>(parse("# One\n\n" + text)); }},
        {"back to the top", [&] { for (auto* side : {&fresh, &kept}) side->page.set_offset({0, 0}); }},
    };
    for (auto const& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        // The first frame draws the change itself, the next two draw with whatever the kept side
        // took over from it.
        for (int frame = 0; frame < 3; ++frame) {
            fresh.list.rows_changed();  // nothing is kept: every block is built again
            auto const& a = fresh.frame->draw();
            auto const& b = kept.frame->draw();
            ASSERT_EQ(ui::testing::frame_digest(a), ui::testing::frame_digest(b));
        }
    }
}

// Scrolled a little each frame, the kept blocks (their layout taken over, those out of
// sight left unplaced) draw what a new window laying out the same frame from nothing
// draws, given the same measured heights and place.
TEST(Markdown, AKeptListViewScrolledFrameByFrameDrawsAsAFreshLayout) {
    std::string text;
    for (int i = 0; i < 120; ++i) {
        // Four kinds of part in turn give 1, 1, 2 and 2 blocks, so 120 parts make 180 blocks.
        text += i % 4 == 0 ? "## Part " + std::to_string(i) + "\n\n"
                : i % 4 == 1 ? "A paragraph with **bold** and `code` that runs on over the width of the column and wraps.\n\n"
                : i % 4 == 2 ? "- an item\n  - a deeper one\n\n"
                             : "```\ncode " + std::to_string(i) + "\n```\n\n| A | B |\n| --- | --- |\n| 1 | 2 |\n\n";
    }
    auto blocks = std::make_shared<std::vector<Block> const>(parse(text));
    auto look = blocks_palette();
    // List and page are captured by value, which lets the same builder serve the kept window and
    // each fresh one with different handles.
    auto frame = [&blocks, &look](ui::ListState const& list, ui::ScrollHandle const& page) {
        return [&blocks, &look, list, page](ui::Window&) {
            return ui::div().id("root").size_full().child(ui::div().id("page").size_full().flex_col().overflow_y_scroll()
                                                              .track_scroll(page).child(list_view(blocks, list, page, look)));
        };
    };
    auto list = ui::ListState::with_estimate(32);
    ui::ScrollHandle page;
    ui::testing::TestWindow kept(frame(list, page), ui::Size{500, 400});
    // Lets measured heights replace the estimate of 32 before frames are compared.
    for (int settle = 0; settle < 3; ++settle) kept.draw();
    // Down by a step off the pixel grid, then back up by another.
    for (int step = 0; step < 90; ++step) {
        SCOPED_TRACE(step);
        // Sixty steps of -37.25 ask for -2235, then thirty of 61.5 lead back up to -390.
        page.set_offset({0, page.offset().y + (step < 60 ? -37.25f : 61.5f)});
        ui::ListState same;
        // Heights and place must be copied before the kept window draws, since that draw may
        // change them. Dropping the kept rows then forces the fresh side to build its own.
        same.cell() = list.cell();
        same.rows_changed();
        ui::ScrollHandle there;
        there.state() = page.state();
        auto const& drawn = kept.draw();
        ui::testing::TestWindow fresh(frame(same, there), ui::Size{500, 400});
        // The new window has drawn its first frame by the end of its constructor, so its display
        // list is read without a draw.
        ASSERT_EQ(ui::testing::frame_digest(drawn), ui::testing::frame_digest(fresh.window.display_list()));
    }
}

}  // namespace
}  // namespace varneth::markdown
