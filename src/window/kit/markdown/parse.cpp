// Markdown to blocks, over md4c's event stream.
#include <md4c.h>

#include <algorithm>
#include <climits>

#include "base/text.hpp"
#include "window/kit/markdown/markdown.hpp"
#include "game/patch_notes/patch_notes.hpp"

namespace varneth::markdown {

namespace {

// What md4c's callbacks share during one parse. Text collects in `pending` until a block boundary
// turns it into a block, a heading or a table cell.
struct Parser {
    std::vector<Block> blocks;
    std::string pending;
    std::vector<InlineSpan> pending_spans;
    // Kind and the byte offset in `pending` where the span opened, innermost last.
    std::vector<std::pair<InlineSpan::Kind, std::size_t>> open_spans;
    std::vector<std::optional<std::uint32_t>> lists;  // the next number; none for bullets
    // Has a value only between entering and leaving a code block; while it does, text goes here
    // and not to `pending`.
    std::optional<std::string> code;
    // Set on entering an item and used up by the next text flushed, which becomes the ListItem.
    enum class Marker : std::uint8_t { None, Bullet, Number } marker = Marker::None;
    std::uint32_t marker_number = 0;
    int marker_depth = 0;
    int heading_level = 0;
    std::vector<std::vector<Cell>> table;
    bool in_table = false;

    void clear_pending() {
        pending.clear();
        pending_spans.clear();
    }

    // Turns the collected text into a list item if a marker waits, else into a block of the
    // default kind, a paragraph. White space alone, such as a decoded "&#32;", is dropped.
    void flush() {
        if (base::trim_white_space(pending).empty()) {
            clear_pending();
            return;
        }
        Block b;
        if (marker != Marker::None) {
            b.kind = Block::Kind::ListItem;
            if (marker == Marker::Number) b.number = marker_number;
            b.depth = marker_depth;
        }
        b.text = std::move(pending);
        b.spans = std::move(pending_spans);
        blocks.push_back(std::move(b));
        // Moved-from strings and vectors have unspecified contents, so they are emptied before the
        // next text is appended.
        clear_pending();
        marker = Marker::None;
    }
};

Parser& of(void* data) { return *static_cast<Parser*>(data); }

Block block_of(Block::Kind kind) {
    Block b;
    b.kind = kind;
    return b;
}

// Blocks that can follow text inside a tight list item flush first, since md4c reports no
// paragraph there: in "- a" with a nested list, "a" must be out before the inner items. Returning
// 0 lets md4c go on; other values would stop the parse.
int enter_block(MD_BLOCKTYPE type, void* detail, void* data) {
    auto& p = of(data);
    switch (type) {
        case MD_BLOCK_H:
            p.flush();
            p.heading_level = std::min<int>(3, static_cast<int>(static_cast<MD_BLOCK_H_DETAIL*>(detail)->level));
            break;
        case MD_BLOCK_QUOTE:
            p.flush();
            break;
        case MD_BLOCK_TABLE:
            p.flush();
            p.table.clear();
            p.in_table = true;
            break;
        case MD_BLOCK_TR:
            p.table.emplace_back();
            break;
        case MD_BLOCK_CODE:
            p.flush();
            p.code = std::string();
            break;
        case MD_BLOCK_UL:
            p.flush();
            p.lists.emplace_back(std::nullopt);
            break;
        case MD_BLOCK_OL:
            p.flush();
            p.lists.emplace_back(static_cast<MD_BLOCK_OL_DETAIL*>(detail)->start);
            break;
        case MD_BLOCK_LI: {
            p.flush();
            // An item reported outside a list gets a bullet list of its own, so back() has
            // something to refer to.
            auto& innermost = p.lists.empty() ? p.lists.emplace_back() : p.lists.back();
            if (innermost) {
                p.marker = Parser::Marker::Number;
                // Only the list's start is read from the source, later items count on: "7." then
                // "9." gives 7 and 8.
                p.marker_number = (*innermost)++;
            } else {
                p.marker = Parser::Marker::Bullet;
            }
            // The list itself is already on the stack, so one open list means depth 0 and two mean
            // depth 1.
            p.marker_depth = static_cast<int>(p.lists.size()) - 1;
            break;
        }
        case MD_BLOCK_HR:
            p.flush();
            p.blocks.push_back(block_of(Block::Kind::Rule));
            break;
        default: break;
    }
    return 0;
}

int leave_block(MD_BLOCKTYPE type, void*, void* data) {
    auto& p = of(data);
    switch (type) {
        case MD_BLOCK_H:
            // Built here and not through flush(), which would make the text a paragraph or list
            // item.
            if (!base::trim_white_space(p.pending).empty()) {
                Block heading = block_of(Block::Kind::Heading);
                heading.level = p.heading_level;
                heading.text = std::move(p.pending);
                heading.spans = std::move(p.pending_spans);
                p.blocks.push_back(std::move(heading));
            }
            p.clear_pending();
            break;
        case MD_BLOCK_P:
        case MD_BLOCK_LI:
            // In a loose item the paragraph's end has already flushed the text and the item's end
            // finds nothing; in a tight one the item's end does the work.
            p.flush();
            break;
        case MD_BLOCK_CODE:
            p.blocks.push_back(block_of(Block::Kind::CodeBlock));
            p.blocks.back().text = p.code.value_or("");
            // Without the reset all later text would still be taken as code.
            p.code.reset();
            break;
        case MD_BLOCK_UL:
        case MD_BLOCK_OL:
            if (!p.lists.empty()) p.lists.pop_back();
            break;
        case MD_BLOCK_TH:
        case MD_BLOCK_TD:
            if (p.table.empty()) p.table.emplace_back();
            // Empty cells are kept too, or the cells after them would slide one column left.
            p.table.back().push_back(Cell{std::move(p.pending), std::move(p.pending_spans)});
            p.clear_pending();
            break;
        case MD_BLOCK_TABLE:
            p.blocks.push_back(block_of(Block::Kind::Table));
            p.blocks.back().rows = std::move(p.table);
            p.table.clear();
            p.in_table = false;
            break;
        default: break;
    }
    return 0;
}

// Kinds without a style here, images among them, give none. Entering and leaving both ask this
// function, which keeps `open_spans` in step with md4c's nesting.
std::optional<InlineSpan::Kind> span_kind(MD_SPANTYPE type) {
    switch (type) {
        case MD_SPAN_STRONG: return InlineSpan::Kind::Strong;
        case MD_SPAN_EM: return InlineSpan::Kind::Emphasis;
        case MD_SPAN_CODE: return InlineSpan::Kind::Code;
        case MD_SPAN_A: return InlineSpan::Kind::Link;
        default: return std::nullopt;
    }
}

int enter_span(MD_SPANTYPE type, void*, void* data) {
    auto& p = of(data);
    if (auto kind = span_kind(type)) p.open_spans.emplace_back(*kind, p.pending.size());
    return 0;
}

int leave_span(MD_SPANTYPE type, void*, void* data) {
    auto& p = of(data);
    if (!span_kind(type) || p.open_spans.empty()) return 0;
    // Spans close innermost first, so the last one opened is the one ending. In "[**go** on]" both
    // open at 0; strong closes at 2, then the link at 5.
    auto [kind, start] = p.open_spans.back();
    p.open_spans.pop_back();
    // A span opened before the pending text was flushed starts at its beginning.
    start = std::min(start, p.pending.size());
    p.pending_spans.push_back({start, p.pending.size(), kind});
    return 0;
}

int text(MD_TEXTTYPE type, MD_CHAR const* chars, MD_SIZE size, void* data) {
    auto& p = of(data);
    // md4c's text is not null-terminated; only the size bounds it. One paragraph may come in
    // several pieces, hence the appending.
    std::string_view part(chars, size);
    if (p.code) {
        *p.code += part;
        return 0;
    }
    switch (type) {
        // Only the tags are dropped; what stands between inline tags comes as normal text, so "a
        // <b>x</b> c" gives "a x c".
        case MD_TEXT_HTML: break;  // raw HTML adds nothing
        case MD_TEXT_SOFTBR: p.pending += ' '; break;
        case MD_TEXT_BR: p.pending += '\n'; break;
        case MD_TEXT_ENTITY: patch_notes::append_entity(p.pending, part); break;
        case MD_TEXT_NULLCHAR: base::append_utf8(p.pending, 0xFFFD); break;
        default: p.pending += part; break;
    }
    return 0;
}

}  // namespace

std::vector<Block> parse(std::string_view markdown) {
    Parser state;
    MD_PARSER parser{};
    parser.abi_version = 0;
    parser.flags = MD_DIALECT_COMMONMARK | MD_FLAG_TABLES;
    parser.enter_block = enter_block;
    parser.leave_block = leave_block;
    parser.enter_span = enter_span;
    parser.leave_span = leave_span;
    parser.text = text;
    // md4c counts sizes in 32 bits; a longer text is cut rather than refused.
    auto size = static_cast<MD_SIZE>(std::min<std::size_t>(markdown.size(), UINT32_MAX));
    // A parser failure (only running out of memory) keeps the blocks read so far.
    (void)md_parse(markdown.data(), size, &parser, &state);
    // Hands over text whose block was still open if the parse stopped early.
    state.flush();
    // A member is not moved implicitly on return; without the move the blocks would be copied.
    return std::move(state.blocks);
}

}  // namespace varneth::markdown
