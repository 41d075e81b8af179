// A TextSystem with fixed metrics, for tests and benchmarks that must not depend on
// fonts: every character (UTF-8 code point) advances `advance` × size / 10 pixels,
// lines are the style's line height, and wrapping breaks at spaces (a word wider
// than the line stands alone, overflowing). With ellipsis, the last line is cut and
// ends in "…", which is one character wide.
// It lives with the test support, which the benchmarks read too, so that no program
// users run carries it.
// Thread rule: the UI thread.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/text_system.hpp"

namespace varneth::ui {

class FixedTextSystem final : public TextSystem {
public:
    // `advance` is the width of one character at size 10.
    explicit FixedTextSystem(float advance = 6) : m_advance(advance) {}
    TextLayout layout(std::string_view text, TextStyle const& style, std::optional<float> max_width) override;
    int calls() const { return m_calls; }

private:
    float m_advance;
    int m_calls = 0;
};

namespace fixed_text_detail {

// Byte offsets where each code point starts.
inline std::vector<std::size_t> code_points(std::string_view text) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    }
    return starts;
}

}  // namespace fixed_text_detail

inline TextLayout FixedTextSystem::layout(std::string_view text, TextStyle const& style, std::optional<float> max_width) {
    ++m_calls;
    float advance = m_advance * style.size / 10 + style.letter_spacing * style.size;
    float line_height = style.line_height > 0 ? style.line_height : style.size * 1.3f;
    float baseline = (line_height - style.size) / 2 + style.size * 0.8f;
    std::vector<std::size_t> starts = fixed_text_detail::code_points(text);
    std::size_t count = starts.size();
    auto byte_at = [&](std::size_t cp) { return cp < count ? starts[cp] : text.size(); };

    // Break into lines of code point ranges: at newlines, and at spaces when wrapping.
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    std::size_t line_start = 0;
    std::optional<std::size_t> last_space;
    for (std::size_t i = 0; i < count; ++i) {
        char c = text[starts[i]];
        if (c == '\n') {
            ranges.emplace_back(line_start, i);
            line_start = i + 1;
            last_space.reset();
            continue;
        }
        // last_space is read only once the condition has found it set; g++ 12 at -O2 loses
        // that through the optional's storage and calls its value maybe uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
        if (style.wrap && max_width && c != ' ' &&
            static_cast<float>(i + 1 - line_start) * advance > *max_width + 0.001f && last_space) {
            ranges.emplace_back(line_start, *last_space);
            line_start = *last_space + 1;
            last_space.reset();
        }
#pragma GCC diagnostic pop
        if (c == ' ') last_space = i;
    }
    ranges.emplace_back(line_start, count);

    TextLayout result;
    std::size_t limit = style.line_clamp ? *style.line_clamp : ranges.size();
    if (ranges.size() > limit) {
        result.truncated = true;
        ranges.resize(limit);
        ranges.back().second = count;  // the last line takes the rest, to be cut below
    }
    for (std::size_t l = 0; l < ranges.size(); ++l) {
        auto [from, to] = ranges[l];
        // Drop a trailing space at a wrap.
        TextLine line;
        line.start = byte_at(from);
        line.end = byte_at(to);
        std::size_t shown = to - from;
        bool cut = false;
        bool last = l + 1 == ranges.size();
        if ((style.ellipsis && max_width && static_cast<float>(shown) * advance > *max_width + 0.001f) ||
            (last && result.truncated)) {
            float room = max_width ? *max_width : static_cast<float>(shown) * advance;
            std::size_t fits = static_cast<std::size_t>(std::max(0.0f, std::floor((room + 0.001f) / advance)));
            shown = std::min(shown, fits > 0 ? fits - 1 : 0);
            cut = true;
            result.truncated = true;
        }
        float y = static_cast<float>(l) * line_height;
        line.glyphs.reserve(shown + 1);
        for (std::size_t i = 0; i < shown; ++i) {
            line.glyphs.push_back({0, static_cast<std::uint32_t>(text[starts[from + i]]),
                                   {static_cast<float>(i) * advance, y + baseline}, style.size, byte_at(from + i)});
        }
        if (cut) {
            line.glyphs.push_back({0, 0x2026, {static_cast<float>(shown) * advance, y + baseline}, style.size,
                                   byte_at(from + shown)});
            ++shown;
        }
        line.width = static_cast<float>(shown) * advance;
        line.baseline = y + baseline;
        result.size.width = std::max(result.size.width, line.width);
        result.lines.push_back(std::move(line));
    }
    result.size.height = static_cast<float>(result.lines.size()) * line_height;
    return result;
}

}  // namespace varneth::ui
