// Markdown written by others (release notes, mod descriptions) as the window shows
// it: parsed once into flat blocks (headings, paragraphs, list items, code, rules,
// tables) with inline spans (strong, emphasis, code, link text), then drawn block by
// block, all at once or as a virtual list. Raw HTML adds nothing, an image leaves its
// alternative text, and a link is its text only: targets are dropped, never opened.
// Thread rule: `parse` on any thread; drawing on the UI thread during a frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "window/kit/palette/palette.hpp"
#include "ui/element.hpp"
#include "ui/virtual_list.hpp"

namespace varneth::markdown {

struct InlineSpan {
    enum class Kind : std::uint8_t { Strong = 0, Emphasis = 1, Code = 2, Link = 3 };
    std::size_t start = 0;  // byte offsets into the block's text
    std::size_t end = 0;
    Kind kind = Kind::Strong;
    bool operator==(InlineSpan const&) const = default;
};

struct Cell {
    std::string text;
    std::vector<InlineSpan> spans;
    bool operator==(Cell const&) const = default;
};

struct Block {
    enum class Kind : std::uint8_t { Heading, Paragraph, ListItem, CodeBlock, Rule, Table };
    Kind kind = Kind::Paragraph;
    int level = 0;                       // Heading: 1, 2 or 3 (3 for every deeper level)
    std::optional<std::uint32_t> number;  // ListItem: none for a bullet
    int depth = 0;                       // ListItem: 0 at the top level
    std::string text;
    std::vector<InlineSpan> spans;
    std::vector<std::vector<Cell>> rows;  // Table: the head row first
    bool operator==(Block const&) const = default;
};

std::vector<Block> parse(std::string_view text);

// One text element whose runs carry the spans' styles.
ui::Element styled_text(std::string const& text, std::vector<InlineSpan> const& spans, palette::Palette const& palette);
ui::Element block(Block const& block, palette::Palette const& palette);
// Every block in a column.
ui::Element view(std::string_view text, palette::Palette const& palette);
// The blocks as a virtual list inside the container of `scroll`.
ui::Element list_view(std::shared_ptr<std::vector<Block> const> blocks, ui::ListState const& list,
                      ui::ScrollHandle const& scroll, palette::Palette const& palette);

}  // namespace varneth::markdown
