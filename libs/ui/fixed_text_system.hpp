// A TextSystem with fixed metrics, for tests and benchmarks that must not depend on
// fonts: every character (UTF-8 code point) advances `advance` × size / 10 pixels,
// lines are the style's line height, and wrapping breaks at spaces (a word wider
// than the line stands alone, overflowing). With ellipsis, the last line is cut and
// ends in "…", which is one character wide.
// Thread rule: the UI thread.
#pragma once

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

}  // namespace varneth::ui
