// The boundary between layout and text: layout asks how big a text is at a width and
// gets back lines of shaped glyphs positioned from the text's top-left corner, which
// the element layer offsets into the display list. The real implementation shapes
// with HarfBuzz over FreeType faces (the embedded fonts, fontconfig fallback, bidi);
// tests may pass a fake with fixed advances.
// Thread rule: the UI thread.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/display_list.hpp"

namespace varneth::ui {

enum class FontWeight : std::uint16_t {
    Thin = 100, Light = 300, Normal = 400, Medium = 500, Semibold = 600, Bold = 700, Black = 900
};

enum class TextAlign { Left, Center, Right };

// A font family's name, kept once for the process: every element's text style holds
// one, copied from its parent each frame, and a name as long as "Bricolage Grotesque"
// would be an allocation each time. Names are equal when their texts are.
class FamilyName {
public:
    FamilyName() : m_name(&default_name()) {}  // "Geist"
    explicit FamilyName(std::string_view name) : m_name(&intern(name)) {}
    FamilyName& operator=(std::string_view name) {
        m_name = &intern(name);
        return *this;
    }
    FamilyName& operator=(char const* name) { return *this = std::string_view(name); }
    FamilyName& operator=(std::string const& name) { return *this = std::string_view(name); }

    std::string const& str() const { return *m_name; }
    operator std::string_view() const { return *m_name; }
    std::size_t size() const { return m_name->size(); }

    // One name is kept once, so equal names are the same kept text.
    bool operator==(FamilyName const& other) const { return m_name == other.m_name; }
    friend bool operator==(FamilyName const& name, std::string_view text) { return *name.m_name == text; }
    friend std::ostream& operator<<(std::ostream& out, FamilyName const& name);

private:
    // The kept text of `name`, the same for every equal name; kept for the process.
    static std::string const& intern(std::string_view name);
    // The kept "Geist", found once: every element's style starts with it.
    static std::string const& default_name();
    std::string const* m_name;
};

struct TextStyle {
    FamilyName family;  // "Geist", "Geist Mono", "Bricolage Grotesque" or a system family
    float size = 14;               // logical pixels
    float line_height = 0;         // logical pixels; 0 means 1.3 times the size
    FontWeight weight = FontWeight::Normal;
    bool italic = false;
    TextAlign align = TextAlign::Left;
    bool wrap = true;                   // false: one line ("nowrap")
    bool ellipsis = false;              // with a width limit, cut the last line with "…"
    std::optional<std::uint32_t> line_clamp;  // at most this many lines (the last gets "…")
    bool underline = false;
    float letter_spacing = 0;  // extra advance after each glyph, in em
    // Byte ranges shaped in another weight or slant (styled text runs).
    struct FontRun {
        std::size_t start = 0;
        std::size_t end = 0;
        FontWeight weight = FontWeight::Normal;
        bool italic = false;
        bool operator==(FontRun const&) const = default;
    };
    std::vector<FontRun> font_runs;
    bool operator==(TextStyle const&) const = default;
};

// Where a caret stands before the character (grapheme) that starts at byte `index`.
struct CaretStop {
    std::size_t index = 0;
    float x = 0;
    bool operator==(CaretStop const&) const = default;
};

struct TextLine {
    std::vector<Glyph> glyphs;  // positions relative to the text box's top-left corner
    float width = 0;
    float baseline = 0;  // y of the baseline from the box's top
    // Byte offsets into the text that this line covers, for carets and selection.
    std::size_t start = 0;
    std::size_t end = 0;
    // One stop per grapheme boundary from `start` to `end`, in byte order; in
    // right-to-left text x falls as the index rises. Empty from a fake text system.
    std::vector<CaretStop> carets;
    // Below the baseline (positive down) and thick, for an underline in this font.
    float underline_offset = 0;
    float underline_thickness = 0;
};

// The x of the caret before byte `index` of the line: the stop at the index, or the
// last stop before it; 0 for a line without stops.
inline float x_for_index(TextLine const& line, std::size_t index) {
    float x = line.carets.empty() ? 0.0f : line.carets.front().x;
    for (auto const& stop : line.carets) {
        if (stop.index > index) break;
        x = stop.x;
    }
    return x;
}

// The byte index whose caret is closest to `x`; a tie goes to the earlier index.
inline std::size_t index_for_x(TextLine const& line, float x) {
    std::size_t best = line.start;
    float best_distance = -1;
    for (auto const& stop : line.carets) {
        float distance = stop.x > x ? stop.x - x : x - stop.x;
        if (best_distance < 0 || distance < best_distance) {
            best = stop.index;
            best_distance = distance;
        }
    }
    return best;
}

struct TextLayout {
    Size size{};
    std::vector<TextLine> lines;
    bool truncated = false;
    // Of a wrapping text: its widest run between two places a line may break, the
    // narrowest it can be without cutting a word. 0 from a text system that does not say.
    float widest_word = 0;
};

// A window keeps text layouts from one frame to the next, so the same text, style
// and width limit must give the same layout for as long as a window uses the system.
class TextSystem {
public:
    virtual ~TextSystem() = default;
    // Lays the text out within `max_width` (none: unbounded, one line per paragraph).
    virtual TextLayout layout(std::string_view text, TextStyle const& style,
                              std::optional<float> max_width) = 0;
};

}  // namespace varneth::ui
