/*
 * Draws small element trees in a window whose text has a fixed width per character, then checks
 * the resulting boxes and paint list. Expected values come either from arithmetic done by hand or
 * from a second, new window that is given just the latest tree. Frame ties the clock, the text
 * system and the window together: a test draws into its window first and looks boxes up by id
 * afterwards. Tests that draw one Frame repeatedly exercise what layout carries over between
 * frames, so there the order of the draws is part of the test.
 */
#include <fmt/core.h>
#include <gtest/gtest.h>

#include "support/fixed_text_system.hpp"
#include "ui/window.hpp"

namespace varneth::ui {
namespace {

// Builds one frame of `root` in a window of `viewport` and returns the window so that
// the test can read the boxes.
struct Frame {
    // The clock and the text system are declared before the window because options() hands their
    // addresses to it. Members are built in this order and destroyed in reverse, so both exist for
    // the window's whole life.
    ManualClock clock;
    FixedTextSystem text{6};  // 6 px per character at size 10; text size 10 below
    Window window;
    // The window's initializer calls a member function of a half-built Frame. That works because
    // options() touches just the two members already constructed.
    explicit Frame(Size viewport = {400, 300})
        : window(options(viewport)) {}
    WindowOptions options(Size viewport) {
        WindowOptions o;
        o.viewport = viewport;
        o.text_system = &text;
        o.clock = &clock;
        return o;
    }
    // An unknown id records a failure but does not stop the test: the caller gets an empty Bounds
    // and goes on to compare it, so one missing element can show up as two failures.
    Bounds box(std::string_view id) const {
        auto info = window.find(id);
        EXPECT_TRUE(info) << id;
        return info ? info->bounds : Bounds{};
    }
};

// Takes the four numbers in the order x, y, width, height, which keeps the expected boxes in the
// tables short.
Bounds at(float x, float y, float w, float h) { return {{x, y}, {w, h}}; }

// Every element "{item}[i]{part}" for i below `count` has the same box in both windows,
// or is missing from both.
void expect_same_bounds(Window const& kept, Window const& fresh, char const* item, int count,
                        std::initializer_list<char const*> parts) {
    // An ASSERT in here leaves this helper, not the test that called it. The caller carries on
    // with its next step and the remaining indices of this call go unchecked.
    for (int i = 0; i < count; ++i) {
        for (char const* part : parts) {
            // Builds the id in the form find() is given elsewhere: item "row", index 3 and part
            // "/b" make "row#3/b". An empty part names the item itself.
            auto id = ElementId(item, static_cast<std::uint64_t>(i)).to_string() + part;
            auto expected = fresh.find(id);
            auto got = kept.find(id);
            // Comparing presence first lets callers pass index ranges with holes and parts that
            // some items lack. It also guards the dereference of `got` below, since `expected`
            // being set then means `got` is set too.
            ASSERT_EQ(got.has_value(), expected.has_value()) << id;
            // The boxes are compared exactly, with no tolerance: reused measurements have to give
            // the same floats as a layout from scratch.
            if (expected) { EXPECT_EQ(got->bounds, expected->bounds) << id; }
        }
    }
}

// One row of the table: a name for the failure trace, a function that builds the tree inside the
// draw call, and the boxes to check. Elements not listed in `expected` go unchecked.
struct Case {
    char const* name;
    std::function<Element()> tree;
    std::vector<std::pair<char const*, Bounds>> expected;
};

// Has no content, so its size comes from its style and its parent alone, and as a flex item it can
// shrink to nothing unless a minimum is set.
Element box(char const* id) { return div().id(id); }
// Sets its own text size and line height, so a line is 10 px high and a character 6 px wide
// whatever text size it would inherit.
Element label(char const* id, std::string words) { return text(std::move(words)).id(id).text_size(10).line_height(line_px(10)); }

// The root fills the 400 by 300 window on each axis where it sets no size. That is why items
// stretched in a root with just a width come out 300 high, and why a centred 100 px item starts at
// x = (400 - 100) / 2 = 150.
TEST(Layout, BoxesMatchHandComputedOnes) {
    // Worked sums for some cases. Grow: 300 - 60 leaves 240, shared 1 to 2 as 80 and 160. Shrink:
    // 100 too much is taken in proportion to 200 and 100, so 66.667 and 33.333. Percentages:
    // padding 20 leaves 360 by 260, of which 50% and 25% are 180 and 65. Absolute: the bottom
    // inset is 10% of 300, so y = 300 - 30 - 20 = 250. Longest word: "aaaaaa" needs 36 px, which
    // leaves 4 of the 40 px for the box.
    std::vector<Case> cases = {
        {"row with fixed sizes, gap and padding",
         [] { return div().id("root").flex().p(10).gap(5).child(box("a").w(50).h(20)).child(box("b").w(30).h(40)); },
         {{"a", at(10, 10, 50, 20)}, {"b", at(65, 10, 30, 40)}}},
        {"items stretch to the row's height by default",
         [] { return div().id("root").flex().h(100).child(box("a").w(50)); },
         {{"a", at(0, 0, 50, 100)}}},
        {"grow shares the free space by factor",
         [] { return div().id("root").flex().w(300).child(box("a").w(60)).child(box("b").grow(1)).child(box("c").grow(2)); },
         {{"a", at(0, 0, 60, 300)}, {"b", at(60, 0, 80, 300)}, {"c", at(140, 0, 160, 300)}}},
        {"shrink takes the overflow by factor times basis",
         [] { return div().id("root").flex().w(200).child(box("a").w(200)).child(box("b").w(100)); },
         {{"a", at(0, 0, 133.333f, 300)}, {"b", at(133.333f, 0, 66.667f, 300)}}},
        {"a minimum stops shrinking and the rest is taken elsewhere",
         [] { return div().id("root").flex().w(200).child(box("a").w(200).min_w(180)).child(box("b").w(100)); },
         {{"a", at(0, 0, 180, 300)}, {"b", at(180, 0, 20, 300)}}},
        {"column with centred items and justify end",
         [] { return div().id("root").flex_col().items_center().justify_end().child(box("a").w(100).h(50)); },
         {{"a", at(150, 250, 100, 50)}}},
        {"space between",
         [] { return div().id("root").flex().justify_between().w(100).child(box("a").size(10)).child(box("b").size(10)).child(box("c").size(10)); },
         {{"a", at(0, 0, 10, 10)}, {"b", at(45, 0, 10, 10)}, {"c", at(90, 0, 10, 10)}}},
        {"percent sizes of the parent's content box",
         [] { return div().id("root").p(20).child(box("a").w(pct(50)).h(pct(25))); },
         {{"a", at(20, 20, 180, 65)}}},
        {"rem sizes follow the window's rem",
         [] { return div().id("root").flex().child(box("a").w(rems(2)).h(rems(0.5f))); },
         {{"a", at(0, 0, 32, 8)}}},
        {"auto margins push an item to the end",
         [] { return div().id("root").flex().w(200).child(box("a").size(20)).child(box("b").size(20).ml(automatic())); },
         {{"a", at(0, 0, 20, 20)}, {"b", at(180, 0, 20, 20)}}},
        {"negative margins pull an item back",
         [] { return div().id("root").flex().child(box("a").size(20)).child(box("b").size(20).ml(-5).mt(-3)); },
         {{"b", at(15, -3, 20, 20)}}},
        {"wrap starts a new line with the row gap between lines",
         [] { return div().id("root").flex().flex_wrap().w(100).gap_x(10).gap_y(4).items_start().content_start()
                 .child(box("a").w(60).h(10)).child(box("b").w(50).h(20)).child(box("c").w(40).h(5)); },
         {{"a", at(0, 0, 60, 10)}, {"b", at(0, 14, 50, 20)}, {"c", at(60, 14, 40, 5)}}},
        {"absolute with insets and percent insets",
         [] { return div().id("root").relative().child(box("a").absolute().right(10).bottom(pct(10)).size(20))
                 .child(box("b").absolute().left(5).right(5).top(0).h(10)); },
         {{"a", at(370, 250, 20, 20)}, {"b", at(5, 0, 390, 10)}}},
        {"relative offsets move the box and leave its place",
         [] { return div().id("root").flex().child(box("a").size(10).top(5).left(-2)).child(box("b").size(10)); },
         {{"a", at(-2, 5, 10, 10)}, {"b", at(10, 0, 10, 10)}}},
        {"aspect ratio gives the missing side",
         [] { return div().id("root").flex().items_start().child(box("a").w(80).aspect_ratio(2)); },
         {{"a", at(0, 0, 80, 40)}}},
        {"max width caps growth",
         [] { return div().id("root").flex().child(box("a").grow().max_w(100).h(10)).child(box("b").grow().h(10)); },
         {{"a", at(0, 0, 100, 10)}, {"b", at(100, 0, 300, 10)}}},
        {"block children stack at full width; text wraps to it",
         [] { return div().id("root").w(60).child(label("t", "aaaa bbbb cccc")).child(box("a").h(7)); },
         {{"t", at(0, 0, 60, 20)}, {"a", at(0, 20, 60, 7)}}},
        {"text keeps its longest word as a flex item's minimum",
         [] { return div().id("root").flex().items_start().w(40).child(label("t", "aaaaaa bb")).child(box("a").w(40).h(5)); },
         {{"t", at(0, 0, 36, 20)}, {"a", at(36, 0, 4, 5)}}},
        {"minimum width 0 lets truncated text shrink to its ellipsis",
         [] { return div().id("root").flex().items_start().w(100).child(label("t", "aaaaaaaaaaaaaaaaaaaa").truncate().min_w(0)).child(box("a").w(70).h(5).flex_shrink_0()); },
         {{"t", at(0, 0, 30, 10)}, {"a", at(30, 0, 70, 5)}}},
        {"baseline alignment lines up first baselines",
         [] { return div().id("root").flex().items_baseline()
                 .child(text("x").id("small").text_size(10).line_height(line_px(10)))
                 .child(text("x").id("big").text_size(20).line_height(line_px(20))); },
         {{"small", at(0, 8, 6, 10)}, {"big", at(6, 0, 12, 20)}}},
        {"row reverse places the first item at the end",
         [] { return div().id("root").flex_row_reverse().w(100).child(box("a").size(10)).child(box("b").size(10)); },
         {{"a", at(90, 0, 10, 10)}, {"b", at(80, 0, 10, 10)}}},
        {"basis 0 with grow splits evenly, but not below the longest word",
         [] { return div().id("root").flex().w(100).child(label("t", "aaaaaaaaaa").flex_1()).child(box("a").flex_1()); },
         {{"t", at(0, 0, 60, 300)}, {"a", at(60, 0, 40, 300)}}},
        {"basis 0 with grow and minimum width 0 splits evenly",
         [] { return div().id("root").flex().w(100).child(label("t", "aaaaaaaaaa").flex_1().min_w(0)).child(box("a").flex_1()); },
         {{"t", at(0, 0, 50, 300)}, {"a", at(50, 0, 50, 300)}}},
        {"auto-width absolute box fits its content",
         [] { return div().id("root").child(div().id("menu").absolute().top(10).left(10).p(2).child(box("a").w(30).h(4))); },
         {{"menu", at(10, 10, 34, 8)}, {"a", at(12, 12, 30, 4)}}},
    };
    for (auto const& c : cases) {
        // The case's name, and below it the element's id, are added to each failure message;
        // without them a mismatch would just point at the shared loop.
        SCOPED_TRACE(c.name);
        // A new window for each case keeps one tree's measurements from reaching the next, since
        // many cases use the same ids.
        Frame frame;
        frame.window.draw([&](Window&) { return c.tree(); });
        for (auto const& [id, expected] : c.expected) {
            SCOPED_TRACE(id);
            Bounds got = frame.box(id);
            // A small tolerance is needed because thirds such as 133.333 are written with three
            // decimals in the table.
            EXPECT_NEAR(got.origin.x, expected.origin.x, 0.01);
            EXPECT_NEAR(got.origin.y, expected.origin.y, 0.01);
            EXPECT_NEAR(got.size.width, expected.size.width, 0.01);
            EXPECT_NEAR(got.size.height, expected.size.height, 0.01);
        }
    }
}

// Nodes and what was measured of them live for one frame: after a change of style or
// of the room offered, the next frame's boxes follow it, for the items whose size
// depends on that room (wrapping text, a wrapping row) as for those whose does not.
TEST(Layout, BoxesFollowChangesBetweenFrames) {
    // One window serves all the steps, so from the second step on each layout has a previous frame
    // to take work from.
    Frame frame;
    // The inputs of one frame and the three boxes expected from it. The fixed box never changes
    // size, but its y follows the heights above it.
    struct Step {
        float width;
        float padding;
        Bounds card, chips, fixed;
    };
    // 6 px per character, lines 10 px: "aaaa bbbb cccc" is 84 px on one line; at 60 px
    // it wraps after "aaaa bbbb" (54 px). The chips are 30 px each with no gap.
    std::vector<Step> steps = {
        {60, 0, at(0, 0, 54, 20), at(0, 20, 60, 20), at(0, 40, 20, 20)},
        {200, 0, at(0, 0, 84, 10), at(0, 10, 90, 10), at(0, 20, 20, 20)},
        {200, 5, at(0, 0, 94, 20), at(0, 20, 90, 10), at(0, 30, 20, 20)},
        {60, 0, at(0, 0, 54, 20), at(0, 20, 60, 20), at(0, 40, 20, 20)},
    };
    // The card adds its padding on both sides: at padding 5 it is 84 + 10 = 94 wide and 10 + 10 =
    // 20 high. At width 60 two chips fit on a line and the third wraps, giving 60 by 20; at 200
    // they make one line of 90. The last step repeats the first, to show that going back to an
    // earlier width gives the earlier boxes.
    for (auto const& step : steps) {
        SCOPED_TRACE(fmt::format("width {} padding {}", step.width, step.padding));
        frame.window.draw([&](Window&) {
            return div().id("root").flex_col().items_start().w(step.width)
                .child(div().id("card").flex_col().p(step.padding).child(label("words", "aaaa bbbb cccc")))
                .child(div().id("chips").flex().flex_wrap()
                           .child(box("c1").w(30).h(10)).child(box("c2").w(30).h(10)).child(box("c3").w(30).h(10)))
                .child(box("fixed").size(20));
        });
        for (auto [id, expected] : {std::pair{"card", step.card}, std::pair{"chips", step.chips},
                                    std::pair{"fixed", step.fixed}}) {
            SCOPED_TRACE(id);
            Bounds got = frame.box(id);
            EXPECT_NEAR(got.origin.x, expected.origin.x, 0.01);
            EXPECT_NEAR(got.origin.y, expected.origin.y, 0.01);
            EXPECT_NEAR(got.size.width, expected.size.width, 0.01);
            EXPECT_NEAR(got.size.height, expected.size.height, 0.01);
        }
    }
}

// Offsets are zero or negative: they are added to the children's positions, so scrolling down by
// 60 px is y = -60. Requests made on the handle are checked after the next draw, which needs the
// content's size to resolve them.
TEST(Layout, ScrollingContainerOffsetsItsChildrenAndClampsTheOffset) {
    Frame frame;
    ScrollHandle scroll;
    auto tree = [&](Window&) {
        std::vector<Element> rows;
        // The list is a plain block, so its rows keep their 30 px instead of being shrunk into the
        // 100 px available. Row i therefore starts at 30 * i.
        for (int i = 0; i < 10; ++i) rows.push_back(div().id(ElementId("row", i)).h(30));
        return div().id("root").child(div().id("list").h(100).overflow_y_scroll().track_scroll(scroll).children(std::move(rows)));
    };
    // This first draw gives the handle its range: ten rows of 30 make 300 px of content in a 100
    // px list, so it can scroll by 200.
    frame.window.draw(tree);
    EXPECT_EQ(scroll.max_offset().y, 200);
    // Goes well past the end on purpose. The draw brings it back to -200, which puts the last row
    // at 270 - 200 = 70.
    scroll.set_offset({0, -500});
    frame.window.draw(tree);
    EXPECT_EQ(scroll.offset().y, -200);
    EXPECT_EQ(frame.box("row#9").origin.y, 70);

    // Starts from the bottom, so row 2 lies above the visible part. It begins at 60, hence the
    // offset of -60.
    scroll.scroll_to_item(2);
    frame.window.draw(tree);
    EXPECT_EQ(scroll.offset().y, -60);
    EXPECT_EQ(frame.box("row#2").origin.y, 0);
    // From the top too, the row comes to the top, not just into view at the bottom.
    scroll.set_offset({});
    // Row 5 spans 150 to 180. Bringing it just into view would need an offset of -80 and leave it
    // at y = 70; the expected 0 needs -150.
    scroll.scroll_to_item(5);
    frame.window.draw(tree);
    EXPECT_EQ(frame.box("row#5").origin.y, 0);

    scroll.set_offset({});
    scroll.scroll_to_bottom();
    frame.window.draw(tree);
    EXPECT_EQ(scroll.offset().y, -200);
    // The count is asserted before indexing. The handle's child bounds include the scroll offset,
    // so the last row is again at 70 and not at its unscrolled 270.
    ASSERT_EQ(scroll.child_bounds().size(), 10u);
    EXPECT_EQ(scroll.child_bounds()[9].origin.y, 70);
}

// At 6 px a character, 30 px holds five glyphs. One goes to the ellipsis, which leaves "abcd"
// split at the run's end into "ab" and "cd".
TEST(Layout, TruncatedTextEndsInAnEllipsisAndStyledRunsKeepTheirColours) {
    Frame frame;
    Rgba red = Rgba::hex(0xff0000);
    Rgba blue = Rgba::hex(0x0000ff);
    TextRun run;
    // The run covers the first two characters. The rest of the text has no run of its own and
    // takes the colour inherited from the root.
    run.end = 2;
    run.color = red;
    auto const& list = frame.window.draw([&](Window&) {
        return div().id("root").text_color(blue).child(
            styled_text("abcdef", {run}).id("t").w(30).text_size(10).truncate());
    });
    // These point into the paint list, so they are valid only while that list is left as it is.
    std::vector<GlyphRun const*> runs;
    for (auto const& p : list.primitives) {
        if (auto const* run = std::get_if<GlyphRun>(&p)) runs.push_back(run);
    }
    // Stops the test when the number of runs is wrong, since the lines below index the vector.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0]->color, red);
    EXPECT_EQ(runs[0]->glyphs.size(), 2u);
    EXPECT_EQ(runs[1]->color, blue);
    ASSERT_EQ(runs[1]->glyphs.size(), 3u);  // "cd" and the ellipsis fill 30 px
    // 0x2026 is the Unicode code point of the ellipsis; the fixed text system uses code points as
    // glyph ids.
    EXPECT_EQ(runs[1]->glyphs.back().glyph_id, 0x2026u);
}

// Each background repeats one hex digit in all its channels, so a quad can be told by that digit
// when the list is read back.
TEST(Layout, PaintOrderIsChildOrderWithOverflowClipsAndOverlaysLast) {
    Frame frame;
    auto const& list = frame.window.draw([](Window&) {
        return div().id("root").bg(Rgba::hex(0x111111))
            .child(div().id("clip").w(50).h(50).overflow_hidden().rounded(8).bg(Rgba::hex(0x222222))
                       .child(div().id("inner").w(100).h(100).bg(Rgba::hex(0x333333))))
            .child(overlay(div().id("menu").w(20).h(20).bg(Rgba::hex(0x444444))).top(60).left(60).priority(1))
            .child(div().id("after").w(10).h(10).bg(Rgba::hex(0x555555)));
    });
    std::vector<std::string> seen;
    for (auto const& p : list.primitives) {
        if (auto const* q = std::get_if<Quad>(&p)) {
            // std::get throws if the background holds something other than a plain colour, so a
            // tree in this test may use just Rgba backgrounds.
            auto color = std::get<Rgba>(q->background);
            // A repeated digit n is the byte 17 * n, so dividing by 17 gives n back: 0x22 is 34,
            // and 34 / 17 = 2. The format rounds away what the float conversion adds.
            seen.push_back(fmt::format("quad{:.0f}", color.r * 255 / 17));
        } else if (std::holds_alternative<PushClip>(p)) {
            seen.push_back("clip");
        } else if (std::holds_alternative<PopClip>(p)) {
            seen.push_back("pop");
        }
    }
    // The clipping box paints its own background before the clip starts, so quad2 comes ahead of
    // "clip" and just its child is inside. The overlay, quad4, is declared before "after" but
    // painted behind it in the list, which puts it on top.
    EXPECT_EQ(seen, (std::vector<std::string>{"quad1", "quad2", "clip", "quad3", "pop", "quad5", "quad4"}));
    EXPECT_EQ(frame.box("menu"), at(60, 60, 20, 20));
}

// At (90, 95) a 40 by 30 menu would reach (130, 125) in a 100 by 100 window. It is moved back
// until its far edges touch the window's: 100 - 40 = 60 and 100 - 30 = 70.
TEST(Layout, OverlaysStayInsideTheWindow) {
    Frame frame({100, 100});
    frame.window.draw([](Window&) {
        return div().id("root").child(overlay(div().id("menu").w(40).h(30)).window_position({90, 95}));
    });
    EXPECT_EQ(frame.box("menu"), at(60, 70, 40, 30));
}

// What changes between two frames of the page below.
enum class Change { None, LongerText, RowInserted, RowsSwapped, ParentTextSize, InnerWidth, RowHidden, Resized };

// A list of rows, each an icon, a wrapping text column and a badge, in a scrolling
// column; `after` builds the second frame.
Element changing_page(Change change, bool after) {
    // The order holds row ids, not positions. Inserting or swapping changes the index at which a
    // row sits while its id, and so its path, stays the same.
    std::vector<int> order = {0, 1, 2, 3};
    // Row 9 goes to the front, which shifts the index of every row that was there in the first
    // frame.
    if (after && change == Change::RowInserted) order.insert(order.begin(), 9);
    if (after && change == Change::RowsSwapped) std::swap(order[1], order[2]);
    std::vector<Element> rows;
    for (int i : order) {
        std::string words = "row " + std::to_string(i) + " words";
        // The title grows to 41 characters, 246 px, which cannot fit on one line in a list 200 px
        // wide. The row gets taller and moves the rows below it.
        if (after && change == Change::LongerText && i == 2) words += " and many more words that wrap";
        // The wider icon leaves the row's own width alone but takes 20 px from the text column
        // beside it.
        float icon = after && change == Change::InnerWidth && i == 1 ? 40 : 20;
        // The inner ids repeat in each row and are told apart by the row's id in their path, as in
        // "row#2/words/title".
        rows.push_back(div().id(ElementId("row", static_cast<std::uint64_t>(i))).flex().items_center().gap(4).p(4)
                           .child(box("icon").size(icon))
                           .child(div().id("words").flex_col().flex_1().min_w(0)
                                      .child(label("title", words))
                                      .child(label("detail", "detail " + std::to_string(i)).truncate()))
                           .child(div().id("badge").px(3).child(text(std::to_string(i)).id("n"))));  // the list's text size
        // The builder call consumes the element, so the row is moved out of the vector and its
        // hidden form is put back in the same place.
        if (after && change == Change::RowHidden && i == 1) rows.back() = std::move(rows.back()).hidden();
    }
    // Reaches just the badge's number, which inherits the list's text size; the two labels set
    // their own. It tests a change that comes from an ancestor while the node's own style stays
    // equal.
    float size = after && change == Change::ParentTextSize ? 20 : 10;
    return div().id("root").flex_col().size_full().child(
        div().id("list").flex_col().w(pct(50)).h(100).overflow_y_scroll().text_size(size).children(std::move(rows)));
}

TEST(Layout, ALaterFrameLaysOutAsAFreshWindowWould) {
    // Covers each row that some change can produce. Row 9 exists in one change alone; elsewhere
    // its ids have to be missing from both windows.
    std::vector<std::string> ids = {"list"};
    for (int i : {0, 1, 2, 3, 9}) {
        for (char const* part : {"", "/icon", "/words", "/words/title", "/words/detail", "/badge", "/badge/n"}) {
            ids.push_back(fmt::format("row#{}{}", i, part));
        }
    }
    for (Change change : {Change::None, Change::LongerText, Change::RowInserted, Change::RowsSwapped,
                          Change::ParentTextSize, Change::InnerWidth, Change::RowHidden, Change::Resized}) {
        SCOPED_TRACE(static_cast<int>(change));
        Size later_size = change == Change::Resized ? Size{300, 200} : Size{400, 300};
        // This window sees the tree before and after the change, while `fresh` sees only the later
        // one. Any difference between them comes from what was kept of the first frame.
        Frame kept;
        kept.window.draw([&](Window&) { return changing_page(change, false); });
        // Called for each change, mostly with the size the window already has, so that both
        // windows end with the same viewport.
        kept.window.resize(later_size, 1);
        kept.window.draw([&](Window&) { return changing_page(change, true); });
        Frame fresh(later_size);
        fresh.window.draw([&](Window&) { return changing_page(change, true); });
        for (auto const& id : ids) {
            auto expected = fresh.window.find(id);
            auto got = kept.window.find(id);
            ASSERT_EQ(got.has_value(), expected.has_value()) << id;
            if (expected) {
                EXPECT_EQ(got->bounds, expected->bounds) << id;
            }
        }
    }
}

// Measurements are kept from frame to frame, a few per element: after many frames of
// widths going back and forth, the boxes are still those a fresh window finds.
TEST(Layout, ManyFramesOfChangingWidthsLayOutAsAFreshWindowWould) {
    for (Change change : {Change::InnerWidth, Change::Resized}) {
        SCOPED_TRACE(static_cast<int>(change));
        Frame kept;
        // The count is odd so that the last frame, number 40, is a `later` one and matches the
        // tree given to the fresh window.
        for (int frame = 0; frame < 41; ++frame) {
            bool later = frame % 2 == 0;
            // Each even frame brings a width not used before, 300, 302 and so on up to 340, with
            // 400 in between. This offers more different widths than an element keeps measurements
            // for, and the last is the 340 used below.
            if (change == Change::Resized) kept.window.resize(later ? Size{300 + float(frame), 200} : Size{400, 300}, 1);
            kept.window.draw([&](Window&) { return changing_page(change, later || change == Change::Resized); });
        }
        Frame fresh(change == Change::Resized ? Size{340, 200} : Size{400, 300});
        fresh.window.draw([&](Window&) { return changing_page(change, true); });
        for (auto const& id : {"list", "row#0", "row#0/words", "row#0/words/title", "row#1/icon", "row#1/words/detail", "row#3/badge"}) {
            auto expected = fresh.window.find(id);
            auto got = kept.window.find(id);
            ASSERT_EQ(got.has_value(), expected.has_value()) << id;
            if (expected) {
                EXPECT_EQ(got->bounds, expected->bounds) << id;
            }
        }
    }
}

// Kept children keep what their parent's layout worked out for them from frame to
// frame; as the room around them changes (window size, gaps, rows above, the parent's
// main size), their boxes must stay those of children built afresh.
TEST(Layout, KeptChildrenLayOutAsChildrenBuiltEveryFrame) {
    // What varies between steps. `above` is used three ways: as the height of a block over the
    // column's items, in the width of the block beside the row's items, and as a percentage height
    // in the stack.
    struct Look {
        Size viewport;
        float gap, above, row_height;
    };
    // The style depends on the index alone and must stay so: a kept child is not rebuilt when a
    // Look changes, so using a Look here would make the two windows differ for reasons other than
    // layout.
    auto item = [](int i) {
        auto out = div().id(ElementId("item", static_cast<std::uint64_t>(i))).flex().gap(4).p(2);
        // The five shapes depend on their surroundings in different ways: wrapping text,
        // percentage widths, growth with side margins, a height derived from the width, and
        // margins that are a percentage.
        switch (i % 5) {
            case 0: return std::move(out).child(label("t", "words that wrap when the room gets narrow " + std::to_string(i)));
            case 1: return std::move(out).w(pct(40)).child(box("b").w(pct(50)).h(12)).child(label("t", "forty"));
            case 2: return std::move(out).flex_1().mx(3).child(label("t", "grows " + std::to_string(i)).truncate());
            case 3: return std::move(out).aspect_ratio(4).min_h(12).max_w(120).child(box("b").flex_1());
            default: return std::move(out).flex_shrink_0().my(pct(2)).child(label("t", "a label"));
        }
    };
    auto page = [&item](Look const& look, bool kept) {
        // Rigid slots stack as a virtual list's rows do.
        auto slot = [&](int i, bool rigid = false) {
            // Holds `item` by reference, and the kept child's builder holds a copy of this lambda.
            // `item` is declared before the windows in this test, so it outlives them.
            auto wrapper = [&item, i, rigid] {
                auto out = div().item(std::size_t(i)).flex_col().child(item(i));
                return rigid ? std::move(out).flex_grow_0().flex_shrink_0() : std::move(out);
            };
            if (!kept) return wrapper();
            // The first argument is the same in each frame and the builder depends just on the
            // index and `rigid`, so nothing asks for the child to be built again.
            return kept_child(1, [wrapper](Window&) { return wrapper(); }).item(std::size_t(i));
        };
        auto column = div().id("column").flex_col().w(pct(60)).gap(look.gap);
        // When present, this block comes first, so the kept children after it change both their y
        // and their index in the column.
        if (look.above > 0) column = std::move(column).child(div().h(look.above).flex_shrink_0());
        for (int i = 0; i < 6; ++i) column = std::move(column).child(slot(i));
        auto row = div().id("row").flex().min_h(look.row_height).items_start();
        for (int i = 6; i < 11; ++i) row = std::move(row).child(slot(i));
        // Built every frame: as it widens, the kept items beside it grow or shrink.
        row = std::move(row).child(div().w(8 * look.above + 10).h(8).flex_shrink_0());
        // Taller than its rows when the window is wide, so they are centred in it; and
        // with a row above whose height is a share of the stack's.
        auto stack = div().id("stack").flex_col().w(pct(45)).gap(look.gap).justify_center();
        // Applies to the 520 px viewport alone, where the minimum is 60 * 4 = 240 and then 30 * 4
        // = 120.
        if (look.viewport.width > 450) stack = std::move(stack).min_h(look.row_height * 4);
        if (look.above > 0) stack = std::move(stack).child(div().h(pct(look.above)).flex_grow_0().flex_shrink_0());
        // Modulo 5 these are 2, 3, 0, 2, 3, 0, so the stack holds growing, aspect-ratio and
        // wrapping items. The skipped numbers are absent from both windows, which the comparison
        // accepts.
        for (int i : {12, 13, 15, 17, 18, 20}) stack = std::move(stack).child(slot(i, true));
        return div().id("root").flex_col().size_full().child(std::move(column)).child(std::move(row))
            .child(std::move(stack));
    };
    // Most steps change one input from the step before: the width, the gap, the block above or the
    // row's minimum height. Some return to an earlier look, and the last repeats the one before
    // it, so that a frame with nothing changed is covered too.
    Look const looks[] = {{{400, 300}, 0, 0, 40},  {{300, 300}, 0, 0, 40}, {{400, 300}, 0, 0, 40},
                          {{400, 300}, 3, 0, 40},  {{400, 300}, 3, 10, 40}, {{400, 300}, 3, 25, 40},
                          {{400, 300}, 3, 25, 60},
                          {{520, 260}, 3, 25, 60}, {{520, 260}, 0, 0, 30},  {{180, 300}, 0, 0, 30},
                          {{400, 300}, 0, 0, 40},  {{400, 300}, 0, 0, 40}};
    Frame kept;
    for (std::size_t step = 0; step < std::size(looks); ++step) {
        SCOPED_TRACE(step);
        Look const& look = looks[step];
        kept.window.resize(look.viewport, 1);
        kept.window.draw([&](Window&) { return page(look, true); });
        Frame fresh(look.viewport);
        fresh.window.draw([&](Window&) { return page(look, false); });
        for (char const* id : {"column", "row", "stack"}) EXPECT_EQ(kept.box(id), fresh.box(id)) << id;
        // The range runs to 21 to include item 20. Items without a "t" or a "b" child pass because
        // that child is missing in both windows.
        expect_same_bounds(kept.window, fresh.window, "item", 21, {"", "/t", "/b"});
    }
}

// A side panel opening beside a page, as the rail does: the page's width changes every
// frame, while percentages sit at every depth below it (a basis, widths, heights,
// padding, margins and a minimum). Measurements are shared between containing boxes
// whenever the element measured resolves no percentage of its own; every frame, the
// boxes are still those a fresh window finds.
TEST(Layout, APageBesideAnOpeningPanelLaysOutAsAFreshWindowWould) {
    auto row = [](int i) {
        auto out = div().id(ElementId("row", static_cast<std::uint64_t>(i))).flex().items_center().gap(6).p(4);
        // basis() comes after flex_1() so that the basis ends up as a percentage. Its value is
        // zero either way, but it now has to be resolved against the containing box.
        auto words = div().id("words").flex_col().flex_1().basis(pct(0)).min_w(0)
                         .child(label("t", "a name that may be cut " + std::to_string(i)).truncate())
                         .child(label("s", "status").truncate());
        // Each shape puts its percentage elsewhere: a width, padding with a height, side margins,
        // or a minimum width. In the last two the text column sits inside "b", so its path is
        // "/b/words" instead of "/words".
        switch (i % 4) {
            case 0: return std::move(out).child(box("b").w(pct(20)).h(10)).child(std::move(words));
            case 1: return std::move(out).child(std::move(words)).child(box("b").px(pct(5)).h(pct(50)));
            case 2: return std::move(out).child(div().id("b").flex_1().mx(pct(3)).child(std::move(words)));
            default: return std::move(out).child(div().id("b").flex_col().min_w(pct(30)).child(std::move(words)));
        }
    };
    auto page = [&row](float open, float tall) {
        // The panel goes from 80 px closed to 248 px open. Over twelve steps that is 14 px a
        // frame, all of it taken from the body beside it.
        auto side = div().id("side").flex_col().flex_shrink_0().w(80 + 168 * open).gap(2);
        // Rows 0 to 3 go in the panel and 4 to 11 in the body, so each of the four shapes is laid
        // out in both places.
        for (int i = 0; i < 4; ++i) side = std::move(side).child(row(i));
        auto body = div().id("body").flex_col().flex_1().min_w(0).h(pct(tall)).gap(4);
        for (int i = 4; i < 12; ++i) body = std::move(body).child(row(i));
        return div().id("root").flex().size_full().child(std::move(side)).child(std::move(body));
    };
    Frame kept;
    for (int step = 0; step <= 24; ++step) {
        SCOPED_TRACE(step);
        // Opens over steps 0 to 12 and closes again up to 24; step 18, for example, gives (24 -
        // 18) / 12 = 0.5. Closing passes through the same widths as opening, so earlier
        // measurements can match again.
        float open = static_cast<float>(step <= 12 ? step : 24 - step) / 12;
        // Every fifth step makes the body 240 px high instead of 300, so its height also changes
        // at moments unrelated to the panel's width.
        float tall = step % 5 == 0 ? 80 : 100;
        kept.window.draw([&](Window&) { return page(open, tall); });
        Frame fresh;
        fresh.window.draw([&](Window&) { return page(open, tall); });
        for (char const* id : {"side", "body"}) EXPECT_EQ(kept.box(id), fresh.box(id)) << id;
        expect_same_bounds(kept.window, fresh.window, "row", 12,
                           {"", "/b", "/words", "/words/t", "/words/s", "/b/words", "/b/words/t"});
    }
}

// The elements are built anew for each draw, so equal counts mean that shaped text was taken over
// from the previous frame's matching elements.
TEST(Layout, AnUnchangedFrameShapesNoTextAgain) {
    Frame frame;
    frame.window.draw([](Window&) { return changing_page(Change::None, false); });
    // The count after the first draw is the baseline. The second draw must not add to it; the
    // third, with a longer title in row 2, must, which shows that the counter does notice new
    // shaping.
    int shaped = frame.text.calls();
    frame.window.draw([](Window&) { return changing_page(Change::None, false); });
    EXPECT_EQ(frame.text.calls(), shaped);
    frame.window.draw([](Window&) { return changing_page(Change::LongerText, true); });
    EXPECT_GT(frame.text.calls(), shaped);
}

// The rows are rigid, so their places follow from their heights: "seen" 0 to 90, "shadowed" 110 to
// 130, and "far" 530 to 550 after its 400 px margin. The shadow reaches up to 110 - 24 = 86,
// inside the visible 100.
TEST(Layout, WhatCannotShowIsLeftOutOfTheList) {
    // In a 100 px tall list: a row in view, a row scrolled away whose shadow still
    // reaches into view, and a row far away.
    Frame frame;
    Rgba shadow_color = Rgba::hex(0x000000, 0.5f);
    auto const& list = frame.window.draw([&](Window&) {
        return div().id("root").child(
            div().id("list").flex_col().h(100).overflow_y_scroll()
                .child(box("seen").h(90).flex_shrink_0().bg(Rgba::hex(0x010101)))
                .child(box("gap").h(20).flex_shrink_0())
                .child(box("shadowed").h(20).flex_shrink_0().bg(Rgba::hex(0x020202))
                           .shadow({BoxShadow{shadow_color, {0, 0}, 16, 0, false}}))
                .child(box("far").h(20).mt(400).flex_shrink_0().bg(Rgba::hex(0x030303))
                           .child(label("far-text", "far away"))));
    });
    std::vector<float> quads;  // by the red of their colour: 1 "seen", 2 "shadowed", 3 "far"
    int shadows = 0, texts = 0;
    for (auto const& p : list.primitives) {
        if (auto const* quad = std::get_if<Quad>(&p)) quads.push_back(std::get<Rgba>(quad->background).r * 255);
        // Adds one for each primitive that holds this type, as a bool counts as 0 or 1.
        shadows += std::holds_alternative<Shadow>(p);
        texts += std::holds_alternative<GlyphRun>(p);
    }
    // front() and back() are undefined on an empty vector, so the test has to stop here if nothing
    // was painted.
    ASSERT_FALSE(quads.empty());
    EXPECT_FLOAT_EQ(quads.front(), 1);
    EXPECT_FLOAT_EQ(quads.back(), 2);  // drawn with its shadow, which reaches 24 px up into view
    EXPECT_EQ(shadows, 1);
    EXPECT_EQ(texts, 0);  // "far" and its text are left out
    EXPECT_TRUE(frame.window.find("far-text"));  // still laid out and queryable
}

#ifndef NDEBUG
// Runs in builds without NDEBUG alone. EXPECT_DEATH executes the block in a child process, which
// is why the Frame is made inside it, and then matches the pattern against what that process wrote
// to its error output.
TEST(LayoutDeathTest, TwoSiblingsWithOneIdAbortWithThePath) {
    EXPECT_DEATH(
        {
            Frame frame;
            frame.window.draw([](Window&) { return div().id("root").child(box("twin")).child(box("twin")); });
        },
        "root/twin");
}
#endif

// The two wrapping divs have no id and add nothing to the path, so both boxes would be "root/x".
// They are not siblings, so this is allowed, and the later one in tree order gets a suffix.
TEST(Layout, CousinsOnOneIdPathKeepSeparateKeys) {
    Frame frame;
    frame.window.draw([](Window&) {
        return div().id("root").child(div().child(box("x").h(5))).child(div().child(box("x").h(7)));
    });
    auto all = frame.window.find_all("x");
    // The lookup compares the whole last part of the path, so "x" does not match "x~2". The
    // heights 5 and 7 tell the two boxes apart.
    ASSERT_EQ(all.size(), 1u);  // the second is "root/x~2"
    EXPECT_EQ(frame.window.find("root/x~2")->bounds.size.height, 7);
}

// A family of ids is found in one walk, in tree order, cousins on one path included.
TEST(Layout, AFamilyOfIdsIsFoundInTreeOrder) {
    Frame frame;
    frame.window.draw([](Window&) {
        return div().id("root").child(box("field-2").h(5)).child(div().id("card").child(box("field-10").h(6)))
            .child(box("fieldset").h(7)).child(div().child(box("field-2").h(8)));
    });
    std::vector<std::pair<std::string, float>> found;
    for (auto const& element : frame.window.find_all_where([](std::string_view path) {
             // Keeps what follows the last slash. For a path without one, rfind gives npos and
             // adding 1 wraps to 0, so the whole path is used.
             auto id = path.substr(path.rfind('/') + 1);
             // The hyphen is part of the prefix, which keeps "fieldset" out. The cousin's suffix
             // comes at the end of its id, so "field-2~2" still matches.
             return id.starts_with("field-");
         })) {
        found.emplace_back(element.path, element.bounds.size.height);
    }
    // The order is that of the tree, not of the names or depths: the field inside the card comes
    // before the later cousin. The height of 8 confirms that the suffixed path belongs to the
    // second "field-2".
    EXPECT_EQ(found, (std::vector<std::pair<std::string, float>>{
                         {"root/field-2", 5}, {"root/card/field-10", 6}, {"root/field-2~2", 8}}));
}

}  // namespace
}  // namespace varneth::ui
