// Blocks to elements.
#include <algorithm>
#include <cstring>

#include "base/text.hpp"
#include "ui/virtual_list.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/markdown/markdown.hpp"

namespace varneth::markdown {

using ui::div;
using ui::Element;
using ui::FontWeight;
using ui::Rgba;

namespace {

// Everything the blocks take from the palette and the look, spelled out byte for byte:
// equal exactly when a block would be drawn the same.
std::string look_of(palette::Palette const& palette) {
    // A colour that blocks start to use must join this array, or rows kept by the list view would
    // go on showing the old one after a change of look. The last entry comes from the glass look
    // and not from the palette.
    Rgba const inks[] = {palette.ink_soft().rgba(), palette.fill_subtle().rgba(), palette.ink().rgba(), palette.ink_muted().rgba(),
                         palette.border_ink().rgba(), glass_ui::ink(0.4f)};
    // One byte more than the colours, for the glass flag. Zero bytes among them do no harm, as the
    // string carries its length.
    std::string out(sizeof inks + 1, '\0');
    std::memcpy(out.data(), inks, sizeof inks);
    out.back() = palette.glass ? '1' : '0';
    return out;
}

// The text style that blocks inherit. Paragraphs and list items set no size or line height of
// their own, so they count on standing inside this column.
Element text_column(palette::Palette const& palette) {
    return div().flex_col().text_size(14).line_height(ui::line_px(palette.metrics().body_line_height)).text_color(palette.ink_soft().rgba());
}

Element list_item(Block const& b, palette::Palette const& palette) {
    // 16 px for each level of nesting: depth 2 starts 32 px in.
    auto row = div().flex_row().gap(palette.metrics().list_marker_gap).pl(16.0f * static_cast<float>(b.depth));
    Element marker;
    // A glass bullet is a drawn dot, a blocks bullet the dash glyph; numbers are text in both.
    if (!b.number && palette.glass) {
        // With 8.5 px above and a height of 5, the dot's centre lies 11 px below the top of the
        // item.
        marker = div().w(5).h(5).mt(8.5f).flex_grow_0().flex_shrink_0().bg(glass_ui::ink(0.4f));
    } else {
        std::string label = b.number ? std::to_string(*b.number) + "." : "\u2013";
        marker = div().w(16).flex_grow_0().flex_shrink_0().text_color(palette.ink_muted().rgba()).child(ui::text(label));
    }
    // The zero minimum width lets long text wrap inside the row; otherwise its natural width could
    // push the row wider than the column.
    return std::move(row).child(std::move(marker))
        .child(div().flex_1().min_w(0).child(styled_text(b.text, b.spans, palette)));
}

Element table(Block const& b, palette::Palette const& palette) {
    auto line = palette.border_ink().rgba();
    // The table draws the line above the first row and each row the line below itself, so no line
    // is doubled.
    auto out = div().flex_col().my(4).border_t(1).border_color(line);
    for (std::size_t r = 0; r < b.rows.size(); ++r) {
        auto const& cells = b.rows[r];
        auto row = div().flex_row().gap(16).py(8).border_b(1).border_color(line);
        for (std::size_t c = 0; c < cells.size(); ++c) {
            auto cell = div();
            // The last cell takes what is left: in a 600 px table of four columns, 600 - 180 - 2 *
            // 56 - 3 * 16 = 260. A row's only cell is also its last and fills the whole width.
            if (cells.size() == 1 || c + 1 == cells.size()) {
                cell = std::move(cell).flex_1().min_w(0);
            } else {
                cell = std::move(cell).w(c == 0 ? 180 : 56).flex_grow_0().flex_shrink_0();
            }
            if (r == 0) cell = std::move(cell).font_weight(FontWeight::Medium).text_size(12.5f).text_color(palette.ink().rgba());
            row = std::move(row).child(std::move(cell).child(styled_text(cells[c].text, cells[c].spans, palette)));
        }
        out = std::move(out).child(std::move(row));
    }
    return out;
}

}  // namespace

Element styled_text(std::string const& text, std::vector<InlineSpan> const& spans, palette::Palette const& palette) {
    // Spans may nest and overlap: each stretch between span edges takes every style
    // over it, so bold inside a link keeps both. The edges, each once and rising.
    std::vector<std::size_t> edges{0, text.size()};
    // Room for the two ends of the text and two edges for each span.
    edges.reserve(2 + 2 * spans.size());
    for (auto const& span : spans) {
        edges.push_back(std::min(span.start, text.size()));
        edges.push_back(std::min(span.end, text.size()));
    }
    std::sort(edges.begin(), edges.end());
    // With "go on", strong over 0 to 2 and a link over 0 to 5, the edges become 0, 2, 5: the first
    // stretch is semibold, and both have the link's ink. Empty text leaves the single edge 0 and
    // so no runs.
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    auto ink = palette.ink().rgba();
    std::vector<ui::TextRun> runs;
    for (auto edge = edges.begin(); std::next(edge) != edges.end(); ++edge) {
        ui::TextRun run;
        run.start = *edge;
        run.end = *std::next(edge);
        bool styled = false;
        for (auto const& span : spans) {
            // Every span's ends are edges, so a span covers a stretch whole or not at all. An
            // empty span covers nothing and is skipped.
            if (span.start > run.start || span.end < run.end || span.start == span.end) continue;
            styled = true;
            switch (span.kind) {
                case InlineSpan::Kind::Strong:
                    run.color = ink;
                    run.weight = FontWeight::Semibold;
                    break;
                case InlineSpan::Kind::Emphasis: run.italic = true; break;
                case InlineSpan::Kind::Code:
                    run.color = ink;
                    run.background = palette.fill_subtle().rgba();
                    break;
                case InlineSpan::Kind::Link: run.color = ink; break;
            }
        }
        // Stretches without a style get no run and keep the style of the element around them.
        if (styled) runs.push_back(run);
    }
    return ui::styled_text(text, std::move(runs));
}

// Builds one block from its own data and the look alone, with no regard to its neighbours, which
// is what lets the list view build and keep rows singly.
Element block(Block const& b, palette::Palette const& palette) {
    switch (b.kind) {
        case Block::Kind::Heading:
            // Levels 1 and 2 share the larger size; only level 3, into which the parser folds all
            // deeper ones, is as small as body text.
            return div().pt(b.level <= 2 ? 12 : 6).text_size(b.level <= 2 ? 16 : 14)
                .font_weight(palette.metrics().heading_weight).text_color(palette.ink().rgba())
                .child(styled_text(b.text, b.spans, palette));
        case Block::Kind::Paragraph: return div().child(styled_text(b.text, b.spans, palette));
        case Block::Kind::ListItem: return list_item(b, palette);
        case Block::Kind::CodeBlock: {
            auto code = div().p(16).rounded(palette.metrics().card_radius).bg(palette.fill_subtle().rgba())
                            .font_family("Geist Mono").text_size(12).line_height(ui::line_px(18)).text_color(palette.ink().rgba());
            // Only the end is trimmed: the first line may be indented.
            auto trimmed = base::trim_white_space(b.text);
            // The trimmed view points into the block's text, so its end gives the length to keep:
            // for two spaces, "x" and two line breaks that is 2 + 1 = 3, indent included. Text of
            // white space alone keeps nothing.
            auto kept = trimmed.empty() ? 0 : static_cast<std::size_t>(trimmed.data() + trimmed.size() - b.text.data());
            return std::move(code).child(ui::text(b.text.substr(0, kept)));
        }
        case Block::Kind::Rule: return div().h(1).my(8).bg(palette.border_ink().rgba());
        case Block::Kind::Table: return table(b, palette);
    }
    return div();
}

// Builds every block at once and keeps nothing between calls, unlike list_view(), but has the same
// text style and gap.
Element view(std::string_view text, palette::Palette const& palette) {
    auto column = text_column(palette).gap(palette.metrics().paragraph_gap);
    for (auto const& b : parse(text)) column = std::move(column).child(block(b, palette));
    return column;
}

Element list_view(std::shared_ptr<std::vector<Block> const> blocks, ui::ListState const& list,
                  ui::ScrollHandle const& scroll, palette::Palette const& palette) {
    auto count = blocks->size();
    // The blocks are kept from frame to frame while they and the look are the same.
    list.rows_from(blocks, look_of(palette));
    // The row builder holds its own share of the blocks and a copy of the palette, so it does not
    // depend on this call's arguments staying alive. An index past the end gives an empty element
    // instead of reading outside the vector.
    auto rows = ui::virtual_list(
        list, scroll, count, {},
        [blocks, palette](std::size_t i) { return i < blocks->size() ? block((*blocks)[i], palette) : div(); },
        palette.metrics().paragraph_gap);
    return text_column(palette).child(std::move(rows));
}

}  // namespace varneth::markdown
