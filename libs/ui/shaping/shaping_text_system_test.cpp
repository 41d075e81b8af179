/*
 * Checks the shaping text system and its font collection by laying out short texts and comparing
 * lines, glyphs, carets and widths. One collection is built for the suite and shared by its tests,
 * while the fixture's layout helper makes a new text system per call, so results kept by one call
 * cannot reach the next. Expected widths are mostly measured by laying out part of the text first,
 * which spares the tests fixed pixel values. The tests about kept layouts hold on to one system
 * instead and compare repeated or differing requests on it.
 */
#include "ui/shaping/shaping_text_system.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace varneth::ui::shaping {
namespace {

class TextSystemTest : public ::testing::Test {
protected:
    // Runs once before the suite's tests. release() hands the collection to the raw static
    // pointer, so TearDownTestSuite has to delete it; the text systems only borrow it by
    // reference.
    static void SetUpTestSuite() { s_fonts = FontCollection::create().value().release(); }
    static void TearDownTestSuite() {
        delete s_fonts;
        s_fonts = nullptr;
    }

    // The system dies when this returns, so the layout comes back by value. Measuring a text and
    // then laying it out takes two separate systems and cannot pass because of a kept result.
    TextLayout layout(std::string_view text, TextStyle style = {}, std::optional<float> width = {}) {
        ShapingTextSystem system(*s_fonts);
        return system.layout(text, style, width);
    }
    // A font id has meaning only within the collection that gave it, so the glyph must come from a
    // layout made over s_fonts.
    std::string family_of(Glyph const& glyph) { return s_fonts->family_name(glyph.font_id); }

    static FontCollection* s_fonts;
};
FontCollection* TextSystemTest::s_fonts = nullptr;

TEST_F(TextSystemTest, EmbeddedFamiliesResolveToTheirNearestWeight) {
    struct Case {
        char const* family;
        FontWeight weight;
        char const* expected_family;
        int expected_weight;
    };
    // A weight the family lacks resolves to the closest face it has: Black gives 700 in Geist and
    // Light gives 400 in Bricolage Grotesque. The "Display" name finds its own face, yet
    // family_name reports the plain family for it.
    Case const cases[] = {
        {"Geist", FontWeight::Normal, "Geist", 400},
        {"Geist", FontWeight::Semibold, "Geist", 600},
        {"Geist", FontWeight::Black, "Geist", 700},
        {"Geist Mono", FontWeight::Medium, "Geist Mono", 500},
        {"Bricolage Grotesque", FontWeight::Light, "Bricolage Grotesque", 400},
        {"Bricolage Grotesque Display", FontWeight::Bold, "Bricolage Grotesque", 700},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " " + std::to_string(static_cast<int>(c.weight)));
        auto id = s_fonts->match(c.family, c.weight, false);
        EXPECT_EQ(s_fonts->family_name(id), c.expected_family);
        auto face = s_fonts->describe(id);
        EXPECT_EQ(face.weight, c.expected_weight);
        EXPECT_FALSE(face.italic);
    }
    EXPECT_TRUE(s_fonts->describe(s_fonts->match("Geist", FontWeight::Normal, true)).italic);
}

TEST_F(TextSystemTest, LatinLineIsShapedInTheChosenFamily) {
    for (char const* family : {"Geist", "Geist Mono", "Bricolage Grotesque"}) {
        SCOPED_TRACE(family);
        TextStyle style;
        style.family = family;
        style.size = 20;
        auto result = layout("Varneth", style);
        ASSERT_EQ(result.lines.size(), 1u);
        auto const& line = result.lines[0];
        // Seven letters give seven glyphs, so glyph i comes from byte i. The eight caret stops
        // checked below are the seven positions before the letters plus the one after the last.
        ASSERT_EQ(line.glyphs.size(), 7u);
        for (std::size_t i = 1; i < line.glyphs.size(); ++i) {
            EXPECT_GT(line.glyphs[i].position.x, line.glyphs[i - 1].position.x);
            EXPECT_EQ(family_of(line.glyphs[i]), family);
            EXPECT_EQ(line.glyphs[i].index, i);
        }
        // The line height is 1.3 times the font size: 20 * 1.3 = 26. The baseline has to fall in
        // the lower half of that box.
        EXPECT_FLOAT_EQ(result.size.height, 26);
        EXPECT_GT(line.baseline, 13);
        EXPECT_LT(line.baseline, 26);
        EXPECT_GT(result.size.width, 40);
        EXPECT_EQ(line.carets.size(), 8u);
    }
}

TEST_F(TextSystemTest, WrapsAtWordsWithinTheWidth) {
    std::string text = "alpha beta gamma";
    // Laid out with no limit, this gives the natural width of the first two words. Two pixels more
    // leave room for rounding but not for "gamma".
    float alpha_beta = layout("alpha beta").size.width;
    auto result = layout(text, {}, alpha_beta + 2);
    ASSERT_EQ(result.lines.size(), 2u);
    // The space at the break belongs to the line before it: the first line covers bytes 0 to 11,
    // and the second starts right at "gamma".
    EXPECT_EQ(text.substr(result.lines[0].start, result.lines[0].end - result.lines[0].start), "alpha beta ");
    EXPECT_EQ(text.substr(result.lines[1].start), "gamma");
    for (auto const& line : result.lines) EXPECT_LE(line.width, alpha_beta + 2);
    EXPECT_FALSE(result.truncated);

    // A word wider than the line is cut between characters rather than overflowing.
    auto narrow = layout("abcdefghijklmnop", {}, 30);
    EXPECT_GT(narrow.lines.size(), 2u);
    // The extra hundredth absorbs float rounding when advances are summed.
    for (auto const& line : narrow.lines) EXPECT_LE(line.width, 30.01f);

    // The widest word is known at any width, the width of a line holding it alone; a
    // text that does not wrap does not say.
    float widest = std::max({layout("alpha").size.width, layout("beta").size.width, layout("gamma").size.width});
    // At width 0 the words themselves must be cut, and at 1000 everything fits on one line, yet
    // both report the uncut width of the widest word.
    EXPECT_FLOAT_EQ(layout(text, {}, 0.0f).widest_word, widest);
    EXPECT_FLOAT_EQ(layout(text, {}, 1000.0f).widest_word, widest);
    TextStyle one_line;
    one_line.wrap = false;
    EXPECT_EQ(layout(text, one_line).widest_word, 0);
}

// A host name keeps its hyphens: it wraps before it rather than at "piston-", and a
// hyphenated word wraps at its hyphen as before; a no-break space holds "7 j/7" together.
TEST_F(TextSystemTest, HostNamesAndNoBreakSpacesHoldTogether) {
    struct Case {
        char const* text;
        char const* width_of;  // the line is as wide as this text, and a pixel more
        char const* second_line;
    };
    // Each width has room for one tempting wrong or right break. In the last case "7" would fit on
    // the first line, so an ordinary space there would leave "j/7" alone below; the no-break space
    // takes "7" down with it.
    Case const cases[] = {
        {"Reach piston-meta.mojang.com", "piston-meta.mojang.com", "piston-meta.mojang.com"},
        {"A well-known", "A well-", "known"},
        {"En ligne 24\u00a0h/24, 7\u00a0j/7", "En ligne 24\u00a0h/24, 7", "7\u00a0j/7"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        auto result = layout(text, {}, layout(c.width_of).size.width + 1);
        ASSERT_EQ(result.lines.size(), 2u);
        EXPECT_EQ(text.substr(result.lines.back().start), c.second_line);
    }
}

TEST_F(TextSystemTest, EllipsisAndLineClampCutTheLastLine) {
    // The glyph "…" has in the default style. Glyph ids are numbered per font, so the comparisons
    // below hold only while the cut texts use that same family and weight.
    auto ellipsis_glyph = layout("\xE2\x80\xA6").lines[0].glyphs.at(0).glyph_id;
    std::string long_text = "The quick brown fox jumps over the lazy dog again and again";

    TextStyle nowrap;
    nowrap.wrap = false;
    nowrap.ellipsis = true;
    auto one = layout(long_text, nowrap, 100);
    ASSERT_EQ(one.lines.size(), 1u);
    EXPECT_TRUE(one.truncated);
    EXPECT_LE(one.lines[0].width, 100.01f);
    EXPECT_EQ(one.lines[0].glyphs.back().glyph_id, ellipsis_glyph);
    // The line's end counts the bytes of the text that were kept, not the added "…", so a cut line
    // ends before the text does.
    EXPECT_LT(one.lines[0].end, long_text.size());

    auto fits = layout("short", nowrap, 100);
    EXPECT_FALSE(fits.truncated);
    EXPECT_NE(fits.lines[0].glyphs.back().glyph_id, ellipsis_glyph);

    TextStyle clamped;
    clamped.line_clamp = 2;
    auto two = layout(long_text, clamped, 120);
    ASSERT_EQ(two.lines.size(), 2u);
    EXPECT_TRUE(two.truncated);
    EXPECT_EQ(two.lines[1].glyphs.back().glyph_id, ellipsis_glyph);
    EXPECT_LE(two.lines[1].width, 120.01f);
    // Two lines at the default size of 14 and a line height of 1.3 make 36.4; lines dropped by the
    // clamp add no height.
    EXPECT_FLOAT_EQ(two.size.height, 2 * 14 * 1.3f);

    // The clamp counts lines across paragraphs too.
    auto paragraphs = layout("one\ntwo\nthree", clamped, 200);
    ASSERT_EQ(paragraphs.lines.size(), 2u);
    EXPECT_TRUE(paragraphs.truncated);
    // "one" and its newline fill bytes 0 to 3, so "two" starts at 4. No line here is too wide: the
    // third paragraph alone makes the layout truncated.
    EXPECT_EQ(paragraphs.lines[1].start, 4u);
}

TEST_F(TextSystemTest, ParagraphsStartNewLines) {
    // The newlines are bytes 2 and 3 and belong to no line: the first line is 0 to 2, the empty
    // one starts at 3, and "cd" starts at 4. The empty paragraph still takes up height, which
    // pushes the last baseline down.
    auto result = layout("ab\n\ncd");
    ASSERT_EQ(result.lines.size(), 3u);
    EXPECT_EQ(result.lines[0].start, 0u);
    EXPECT_EQ(result.lines[0].end, 2u);
    EXPECT_EQ(result.lines[1].start, 3u);
    EXPECT_TRUE(result.lines[1].glyphs.empty());
    EXPECT_EQ(result.lines[2].start, 4u);
    EXPECT_GT(result.lines[2].baseline, result.lines[1].baseline);
}

TEST_F(TextSystemTest, ScriptsTheEmbeddedFontsLackFallBackThroughFontconfig) {
    struct Case {
        char const* text;
        char const* label;
    };
    // The texts are spelled as UTF-8 bytes. The test depends on the machine having fonts for these
    // four scripts, since the fallback looks among installed fonts.
    Case const cases[] = {{"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "Hebrew"},
                          {"\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", "Arabic"},
                          {"\xE6\xBC\xA2\xE5\xAD\x97", "CJK"},
                          {"\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87", "Devanagari"}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        auto result = layout(c.text);
        ASSERT_EQ(result.lines.size(), 1u);
        ASSERT_FALSE(result.lines[0].glyphs.empty());
        for (auto const& glyph : result.lines[0].glyphs) {
            // Glyph 0 is the font's "missing glyph" box, so a nonzero id shows that the chosen
            // face really has the character.
            EXPECT_NE(glyph.glyph_id, 0u) << "missing glyph";
            EXPECT_NE(family_of(glyph), "Geist");
        }
        EXPECT_GT(result.size.width, 10);
    }
}

// Bricolage has no Cyrillic: a Russian line in it is set in Geist throughout, its Latin
// words too, so one line never mixes two typefaces; an English line stays Bricolage.
TEST_F(TextSystemTest, ALineBricolageCantSetWholeIsSetInGeistThroughout) {
    TextStyle heading;
    heading.family = "Bricolage Grotesque";
    auto english = layout("Varneth versions", heading);
    // Without this the loop below would pass on a line with no glyphs at all.
    ASSERT_FALSE(english.lines.at(0).glyphs.empty());
    for (auto const& glyph : english.lines[0].glyphs) EXPECT_EQ(family_of(glyph), "Bricolage Grotesque");
    auto russian = layout("Varneth \xD0\xB2\xD0\xB5\xD1\x80\xD1\x81\xD0\xB8\xD0\xB8", heading);  // "Varneth версии"
    ASSERT_FALSE(russian.lines.at(0).glyphs.empty());
    for (auto const& glyph : russian.lines[0].glyphs) {
        EXPECT_NE(glyph.glyph_id, 0u);
        EXPECT_EQ(family_of(glyph), "Geist");
    }
}

TEST_F(TextSystemTest, ArabicLettersJoin) {
    // The same letter takes another form inside a word than standing alone.
    auto alone = layout("\xD8\xB3").lines[0].glyphs.at(0).glyph_id;
    auto joined = layout("\xD8\xB3\xD9\x84").lines[0].glyphs;
    ASSERT_EQ(joined.size(), 2u);
    // Right to left: the first letter is the rightmost glyph.
    auto first = joined[0].position.x > joined[1].position.x ? joined[0] : joined[1];
    // Both letters must be shaped together in one run for the joined form to be picked; shaping
    // them one by one would give the standalone glyph again.
    EXPECT_NE(first.glyph_id, alone);
}

TEST_F(TextSystemTest, RightToLeftRunsAreOrderedVisually) {
    // "abc " then Hebrew: a left-to-right paragraph, so Latin first and the Hebrew word
    // to its right with its first letter rightmost.
    std::string text = "abc \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";
    auto result = layout(text);
    ASSERT_EQ(result.lines.size(), 1u);
    auto const& line = result.lines[0];
    EXPECT_LT(x_for_index(line, 0), x_for_index(line, 1));
    // Hebrew letters take two bytes each, so after the four bytes of "abc " they start at 4, 6, 8
    // and 10. The caret before a right-to-left letter is at its right edge, so x falls as the
    // index grows.
    float shin = x_for_index(line, 4);
    float lamed = x_for_index(line, 6);
    EXPECT_GT(shin, lamed);
    EXPECT_GT(lamed, x_for_index(line, 8));
    EXPECT_GT(shin, x_for_index(line, 2));

    // A Hebrew paragraph runs from the right: the caret before its first letter is at
    // the line's right edge.
    auto hebrew = layout("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D abc");
    auto const& right_to_left = hebrew.lines[0];
    // The first strongly directional character sets the paragraph's direction, so here the Latin
    // word ends up on the left and index 0 is at the full width.
    EXPECT_NEAR(x_for_index(right_to_left, 0), right_to_left.width, 0.5f);
}

TEST_F(TextSystemTest, CaretQueriesRoundTripAndTieToTheEarlierIndex) {
    std::string text = "Hello, wide world";
    auto line = layout(text).lines.at(0);
    for (auto const& stop : line.carets) {
        SCOPED_TRACE(stop.index);
        // Each stop's x must lead back to its own index, which holds only while no two stops share
        // an x.
        EXPECT_EQ(index_for_x(line, x_for_index(line, stop.index)), stop.index);
    }
    // Points outside the line clamp to its nearest end instead of failing.
    EXPECT_EQ(index_for_x(line, -50), 0u);
    EXPECT_EQ(index_for_x(line, 10000), text.size());

    TextLine hand_made;
    // Stops at 0, 10 and 20 put the midpoints at 5 and 15. A point exactly on a midpoint goes to
    // the earlier index, while 16 is 4 from the last stop and 6 from the middle one, so it gives
    // 2.
    hand_made.carets = {{0, 0}, {1, 10}, {2, 20}};
    EXPECT_EQ(index_for_x(hand_made, 5), 0u);
    EXPECT_EQ(index_for_x(hand_made, 15), 1u);
    EXPECT_EQ(index_for_x(hand_made, 16), 2u);
    EXPECT_FLOAT_EQ(x_for_index(hand_made, 1), 10);
}

TEST_F(TextSystemTest, InvalidBytesAndAlignment) {
    // The bytes FF and FE never occur in valid UTF-8. The space before "b" also ends the hex
    // escape, which would otherwise take "b" in as another digit.
    auto broken = layout("a\xFF\xFE b");
    ASSERT_EQ(broken.lines.size(), 1u);
    EXPECT_FALSE(broken.lines[0].glyphs.empty());

    TextStyle right;
    right.align = TextAlign::Right;
    auto aligned = layout("abc", right, 200);
    // Alignment moves the caret stops along with the line: set right in a box of 200, the caret
    // after "c" is at the box's right edge.
    EXPECT_NEAR(aligned.lines[0].carets.back().x, 200, 0.5f);
    TextStyle centre;
    centre.align = TextAlign::Center;
    auto centred = layout("abc", centre, 200);
    // Equal margins make the first and last caret add up to the box width: a text 24 wide would
    // run from 88 to 112, which sums to 200.
    EXPECT_NEAR(centred.lines[0].carets.front().x + centred.lines[0].carets.back().x, 200, 0.5f);
}

TEST_F(TextSystemTest, KeptLayoutsStayApartByStyleAndWidth) {
    // One system serves all the calls here, unlike the fixture's helper, so a key that left out
    // style or width would return an earlier layout.
    ShapingTextSystem system(*s_fonts);
    TextStyle plain;
    TextStyle larger;
    larger.size = 20;
    TextStyle mono;
    mono.family = "Geist Mono";
    auto first = system.layout("alpha beta", plain, std::nullopt);
    EXPECT_EQ(system.layout("alpha beta", plain, std::nullopt).size, first.size);
    EXPECT_NE(system.layout("alpha beta", larger, std::nullopt).size, first.size);
    EXPECT_NE(system.layout("alpha beta", mono, std::nullopt).lines[0].glyphs[0].font_id, first.lines[0].glyphs[0].font_id);
    EXPECT_EQ(system.layout("alpha beta", plain, 40.0f).lines.size(), 2u);
    EXPECT_EQ(system.layout("alpha betb", plain, std::nullopt).lines[0].end, 10u);
}

// Every field of two layouts, exactly: what the window draws and places carets from.
void expect_same_layout(TextLayout const& kept, TextLayout const& fresh) {
    EXPECT_EQ(kept.size, fresh.size);
    EXPECT_EQ(kept.truncated, fresh.truncated);
    // Stops before the loop indexes past the shorter list. A failed ASSERT returns from this
    // helper only, so the caller goes on to its next width.
    ASSERT_EQ(kept.lines.size(), fresh.lines.size());
    for (std::size_t i = 0; i < kept.lines.size(); ++i) {
        auto const& a = kept.lines[i];
        auto const& b = fresh.lines[i];
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.baseline, b.baseline);
        EXPECT_EQ(a.start, b.start);
        EXPECT_EQ(a.end, b.end);
        EXPECT_EQ(a.carets, b.carets);
        EXPECT_EQ(a.underline_offset, b.underline_offset);
        EXPECT_EQ(a.underline_thickness, b.underline_thickness);
        ASSERT_EQ(a.glyphs.size(), b.glyphs.size());
        for (std::size_t g = 0; g < a.glyphs.size(); ++g) {
            EXPECT_EQ(a.glyphs[g].font_id, b.glyphs[g].font_id);
            EXPECT_EQ(a.glyphs[g].glyph_id, b.glyphs[g].glyph_id);
            EXPECT_EQ(a.glyphs[g].position, b.glyphs[g].position);
            EXPECT_EQ(a.glyphs[g].size, b.glyphs[g].size);
            EXPECT_EQ(a.glyphs[g].index, b.glyphs[g].index);
        }
    }
}

// A one-line text cut with "…" is kept by where it is cut: a system that has seen the
// text at other widths gives, at each width, what a fresh one shapes at that width.
TEST_F(TextSystemTest, CutLabelsKeptByTheirCutMatchFreshLayouts) {
    TextStyle ellipsis;
    ellipsis.wrap = false;
    ellipsis.ellipsis = true;
    // A clamp of one line without wrapping has to cut the same way as the ellipsis flag does, so
    // it goes through the same comparison.
    TextStyle clamped = ellipsis;
    clamped.ellipsis = false;
    clamped.line_clamp = 1;
    TextStyle bold = ellipsis;
    bold.family = "Bricolage Grotesque";
    bold.weight = FontWeight::Semibold;
    struct Case {
        char const* text;
        TextStyle style;
    };
    Case const cases[] = {
        {"Instance 12", bold},
        {"trailing spaces   ", ellipsis},
        {"cafe\xCC\x81 au lait", ellipsis},  // a combining accent stays with its letter
        {"\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 world", ellipsis},  // right to left first
        {"one clamped line", clamped},
        {"", ellipsis},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        ShapingTextSystem kept(*s_fonts);
        // The uncut width sets the range of the sweep, and this call also gives the kept system a
        // layout of the whole text before any cut one.
        float whole = kept.layout(c.text, c.style, std::nullopt).size.width;
        std::vector<float> widths;
        // Widths rise from 0, where not even "…" fits, to past the full text, then fall in another
        // step. For a width of 10 that is 0, 0.75 up to 13.5, then 14, 12.7 down to 1, so the
        // second pass asks for new widths between those already seen.
        for (float w = 0; w <= whole + 4; w += 0.75f) widths.push_back(w);
        for (float w = whole + 4; w >= 0; w -= 1.3f) widths.push_back(w);
        for (float w : widths) {
            SCOPED_TRACE(w);
            // Made anew for each width, so its layout cannot come from an earlier cut.
            ShapingTextSystem fresh(*s_fonts);
            expect_same_layout(kept.layout(c.text, c.style, w), fresh.layout(c.text, c.style, w));
        }
    }
}

TEST_F(TextSystemTest, RasterisesGlyphCoverage) {
    auto glyph = layout("A").lines.at(0).glyphs.at(0);
    // The glyph was shaped at the default size but is drawn at 32: a glyph id names an outline in
    // the font, whatever the size.
    auto bitmap = s_fonts->rasterize(glyph.font_id, glyph.glyph_id, 32);
    EXPECT_GT(bitmap.width, 10);
    EXPECT_GT(bitmap.height, 15);
    EXPECT_GT(bitmap.top, 15);
    int covered = 0;
    // Each comparison adds 1 or 0, which counts the pixels more than about half covered; a blank
    // bitmap of the right size would fail here.
    for (auto value : bitmap.coverage) covered += value > 128;
    EXPECT_GT(covered, 40);
    // An unknown font id yields an empty bitmap, so callers can test coverage instead of handling
    // an error.
    EXPECT_TRUE(s_fonts->rasterize(9999, 1, 32).coverage.empty());
}

}  // namespace
}  // namespace varneth::ui::shaping
