/*
 * Feeds Markdown samples to render_patch_notes and compares each result with the exact text the
 * terminal should get. The table is walked row by row, and no row depends on another.
 * append_entity is not called directly; character references are tested as part of whole
 * documents.
 */
#include "game/patch_notes/patch_notes.hpp"

#include <gtest/gtest.h>

namespace varneth::patch_notes {
namespace {

TEST(PatchNotes, MarkdownBecomesTerminalText) {
    struct Case {
        std::string_view name;
        std::string_view markdown;
        std::string_view text;
    };
    // The literals behind the views live as long as the program, so the views stay valid. Separate
    // blocks get an empty line between them, while list items do not, even in a loose list: "-
    // a\n\n- b\n" gives "- a\n- b\n".
    for (auto const& each : std::initializer_list<Case>{
             {"heading and emphasis", "# Title\nHello *world*.", "Title\n\nHello world.\n"},
             {"tight ordered list", "1. one\n2. two\n", "1. one\n2. two\n"},
             {"list from 3", "3. c\n4. d\n5. e\n", "3. c\n4. d\n5. e\n"},
             {"nested bullets", "- a\n  - b\n- c\n", "- a\n  - b\n- c\n"},
             {"ordered inside bullets", "- a\n  1. x\n  2. y\n", "- a\n  1. x\n  2. y\n"},
             {"loose list", "- a\n\n- b\n", "- a\n- b\n"},
             {"paragraph then list", "Fixes:\n\n- one\n- two\n\nThanks.", "Fixes:\n\n- one\n- two\n\nThanks.\n"},
             {"link", "[docs](notes/x.md)", "docs (notes/x.md)\n"},
             {"nested emphasis in link", "See [the **new** page](https://x.org/a?b=1&amp;c=2).",
              "See the new page (https://x.org/a?b=1&c=2).\n"},
             {"autolink", "<https://varneth.dev>", "https://varneth.dev (https://varneth.dev)\n"},
             {"image keeps its alternative text", "![a map](map.png) here", "a map here\n"},
             {"empty", "", "\n"},
             {"only white space", " \n\t\n", "\n"},
             {"rule alone", "***", "---\n"},
             {"rule between paragraphs", "a\n\n---\n\nb", "a\n\n---\n\nb\n"},
             {"inline html", "one<br>two", "onetwo\n"},
             {"html block", "<div>\nhidden\n</div>\n\nshown", "shown\n"},
             {"inline code", "Run `varneth-launcher notes`.", "Run varneth-launcher notes.\n"},
             {"fenced code", "```\nlet a = 1;\n  b\n```\nafter", "let a = 1;\n  b\n\nafter\n"},
             {"soft and hard breaks", "one\ntwo  \nthree", "one\ntwo\nthree\n"},
             {"entities", "&lt;tag&gt; &#65;&#x42; &copy; &unknown;", "<tag> AB \xC2\xA9 &unknown;\n"},
             {"block quote", "> quoted\n> text", "quoted\ntext\n"},
             {"trailing unicode space trimmed", "end\xE3\x80\x80", "end\n"},
             {"windows line ends", "# T\r\n\r\nbody\r\n", "T\n\nbody\n"},
         }) {
        // EXPECT_EQ carries on after a mismatch, so one run shows all failing rows; the trace adds
        // the row's name to each failure.
        SCOPED_TRACE(each.name);
        // Compares length and bytes, so a missing or doubled final line feed fails too.
        EXPECT_EQ(render_patch_notes(each.markdown), each.text);
    }
}

}  // namespace
}  // namespace varneth::patch_notes
