// The text system the window uses: text shaped by HarfBuzz over the collection's
// faces, with fontconfig fallback per run for scripts the chosen family lacks, ICU's
// bidirectional algorithm for right-to-left text, ICU's line breaker for wrapping
// within a width, and "…" for cut lines (nowrap with ellipsis, line clamp).
// Layouts are kept for the texts laid out lately (two generations of at most 2,048),
// as pages lay the same texts out every frame.
// Guarantees: positions are in logical pixels from the text box's top-left corner;
// byte offsets in lines and caret stops index the text given; invalid UTF-8 shows as
// U+FFFD and never stops layout. Paragraphs split at "\n".
// Thread rule: the thread that owns the font collection.
#pragma once

#include <string>
#include <unordered_map>

#include "ui/shaping/font_collection.hpp"
#include "ui/text_system.hpp"

namespace varneth::ui::shaping {

class ShapingTextSystem final : public TextSystem {
public:
    explicit ShapingTextSystem(FontCollection& fonts) : m_fonts(fonts) {}
    TextLayout layout(std::string_view text, TextStyle const& style, std::optional<float> max_width) override;

    FontCollection& fonts() { return m_fonts; }

private:
    static constexpr std::size_t cache_capacity = 2048;
    TextLayout shape(std::string_view text, TextStyle const& style, std::optional<float> max_width);

    FontCollection& m_fonts;
    std::unordered_map<std::string, TextLayout> m_recent;
    std::unordered_map<std::string, TextLayout> m_older;
};

}  // namespace varneth::ui::shaping
