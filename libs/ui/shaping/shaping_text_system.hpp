// The text system the window uses: text shaped by HarfBuzz over the collection's
// faces, with fontconfig fallback per run for scripts the chosen family lacks, ICU's
// bidirectional algorithm for right-to-left text, ICU's line breaker for wrapping
// within a width, and "…" for cut lines (nowrap with ellipsis, line clamp).
// Layouts are kept for the texts laid out lately (two generations of at most 2,048),
// as pages lay the same texts out every frame; a one-line text cut with "…" is kept
// by where it is cut, so every width that cuts it there finds the same layout.
// Guarantees: positions are in logical pixels from the text box's top-left corner;
// byte offsets in lines and caret stops index the text given; invalid UTF-8 shows as
// U+FFFD and never stops layout. Paragraphs split at "\n".
// Thread rule: the thread that owns the font collection.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ui/shaping/font_collection.hpp"
#include "ui/text_system.hpp"

namespace varneth::ui::shaping {

class ShapingTextSystem final : public TextSystem {
public:
    explicit ShapingTextSystem(FontCollection& fonts);
    ~ShapingTextSystem() override;
    TextLayout layout(std::string_view text, TextStyle const& style, std::optional<float> max_width) override;

    FontCollection& fonts() { return m_fonts; }

    struct Tools;  // the break iterators and the shaping buffer, kept between texts
    // Where a one-line text may be cut with "…": the same widths the shaping compares
    // with the limit, worked out once, so a label laid out at a new width each frame
    // (in the rail as it opens) is cut without being shaped again.
    struct Cuts {
        float whole = 0;     // the visible text's width, trailing space left out
        float ellipsis = 0;  // the width of "…"
        // Each grapheme boundary after the start, up to the visible text's end: the
        // width of the text before it, trailing space left out, and where that text ends.
        std::vector<std::pair<float, std::size_t>> steps;
    };

private:
    static constexpr std::size_t cache_capacity = 2048;
    TextLayout shape(std::string_view text, TextStyle const& style, std::optional<float> max_width);
    Cuts const& cuts(std::string_view text, TextStyle const& style);

    FontCollection& m_fonts;
    std::unique_ptr<Tools> m_tools;
    std::unordered_map<std::string, TextLayout> m_recent;
    std::unordered_map<std::string, TextLayout> m_older;
    std::unordered_map<std::string, Cuts> m_cuts;  // cleared whole once full
};

}  // namespace varneth::ui::shaping
