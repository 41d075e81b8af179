/*
 * Lays text out as lines of positioned glyphs with caret stops, and keeps the results. `layout`
 * builds a key, looks it up in two generations of kept layouts, and calls `shape` when neither has
 * it. `shape` splits the text at newlines and makes a `Paragraph` of each piece, which decodes it,
 * resolves direction and faces, and measures it once; `wrap` and `ellipsis_cut` choose the lines
 * from those measurements, and `place` shapes each line again for its glyphs. Offsets are bytes
 * within the paragraph until `shape` adds the paragraph's start, while ICU counts UTF-16 units, so
 * two tables convert between them.
 */
#include "ui/shaping/shaping_text_system.hpp"

#include <unicode/ubidi.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "font_face.hpp"

namespace varneth::ui::shaping {

namespace {

// The same character twice: the code point finds a face that has it, and the UTF-8 bytes are what
// gets shaped.
constexpr char32_t ellipsis_codepoint = 0x2026;
constexpr std::string_view ellipsis_text = "\xE2\x80\xA6";

// One decoded character. An odd `level` means it runs right to left.
struct Char {
    std::size_t byte = 0;  // within the paragraph
    char32_t codepoint = 0;
    std::uint8_t level = 0;
    std::uint32_t font = 0;
    UScriptCode script = USCRIPT_COMMON;
};

struct BidiCloser {
    void operator()(UBiDi* bidi) const { ubidi_close(bidi); }
};

// One glyph as HarfBuzz returns it, scaled to pixels. `y_offset` counts upward, so it is
// subtracted from the baseline when a line is built.
struct ShapedGlyph {
    std::uint32_t font = 0;
    std::uint32_t glyph = 0;
    std::size_t cluster = 0;  // byte within the paragraph
    float advance = 0;
    float x_offset = 0;
    float y_offset = 0;
};

// Marks, joiners and selectors stay in the face of the character they belong to.
bool clings_to_previous(char32_t c) {
    // A mark in another face than its base would be shaped in a run of its own, where the font
    // could not attach it to the base.
    auto category = u_charType(static_cast<UChar32>(c));
    return category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_COMBINING_SPACING_MARK ||
           c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF);
}

hb_script_t hb_script_of(UScriptCode script) {
    // ICU's short name is the four-letter script code, such as "Latn" or "Cyrl", which HarfBuzz
    // reads directly.
    char const* name = uscript_getShortName(script);
    return name ? hb_script_from_string(name, -1) : HB_SCRIPT_COMMON;
}

}  // namespace

// What every paragraph shapes and breaks with, made once per text system: opening a
// break iterator loads and builds its rules, which cost more than shaping a short
// label, and a page lays dozens of labels out again each frame the rail moves. An
// iterator given new text starts afresh on it, and the buffer is cleared before each
// use, so a paragraph finds what it would with its own.
struct ShapingTextSystem::Tools {
    UBreakIterator* characters = nullptr;
    UBreakIterator* lines = nullptr;
    hb_buffer_t* buffer = hb_buffer_create();

    Tools() = default;
    Tools(Tools const&) = delete;
    Tools& operator=(Tools const&) = delete;
    ~Tools() {
        if (characters) ubrk_close(characters);
        if (lines) ubrk_close(lines);
        hb_buffer_destroy(buffer);
    }

    // The iterator of `type` over `text`; none when ICU cannot open one.
    UBreakIterator* breaker(UBreakIteratorType type, std::vector<UChar> const& text) {
        // There are two slots, so a type other than `UBRK_CHARACTER` lands in the line iterator's;
        // callers pass `UBRK_LINE` for it.
        UBreakIterator*& slot = type == UBRK_CHARACTER ? characters : lines;
        UErrorCode status = U_ZERO_ERROR;
        if (!slot) {
            slot = ubrk_open(type, nullptr, nullptr, 0, &status);
            if (U_FAILURE(status)) {
                if (slot) ubrk_close(slot);
                slot = nullptr;
                return nullptr;
            }
        }
        // The iterator reads the text in place and does not copy it, so `text` must stay alive and
        // unchanged while the caller steps through it.
        ubrk_setText(slot, text.data(), static_cast<int32_t>(text.size()), &status);
        return U_FAILURE(status) ? nullptr : slot;
    }
};

ShapingTextSystem::ShapingTextSystem(FontCollection& fonts) : m_fonts(fonts), m_tools(std::make_unique<Tools>()) {}
ShapingTextSystem::~ShapingTextSystem() = default;

namespace {

using Tools = ShapingTextSystem::Tools;

// ASCII only, so a byte of a longer UTF-8 sequence ends the word.
bool address_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
           c == ':' || c == '/' || c == '%' || c == '?' || c == '=' || c == '&' || c == '~' || c == '@';
}

// Whether a break at `at` follows a hyphen inside a word that is a host name or an
// address: a run of address characters with a dot between two of its letters or digits.
bool after_hyphen_in_address(std::string_view text, std::size_t at) {
    // A break at the very end of the text is never reported as one to drop, so the last break that
    // `wrap` counts on stays.
    if (at == 0 || at >= text.size() || text[at - 1] != '-') return false;
    std::size_t begin = at - 1;
    while (begin > 0 && address_byte(text[begin - 1])) --begin;
    std::size_t end = at;
    while (end < text.size() && address_byte(text[end])) ++end;
    auto word = text.substr(begin, end - begin);
    auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    // For "a-b.c" with a break at 2 the word is the whole text, and its dot stands between b and
    // c, so the break is dropped. In "well-known." the dot has nothing after it, so the break
    // stays. The loop bounds leave out the first and last byte, which keeps both neighbours in
    // range.
    for (std::size_t i = 1; i + 1 < word.size(); ++i) {
        if (word[i] == '.' && alnum(word[i - 1]) && alnum(word[i + 1])) return true;
    }
    return false;
}

// One paragraph without newlines, ready to be measured and cut. It keeps a view of the text, so
// the caller's string must outlive it, and it borrows the shared buffer and iterators, whose
// contents last only until the next use.
class Paragraph {
public:
    Paragraph(FontCollection& fonts, Tools& tools, std::string_view text, std::uint32_t base_font, float size)
        : m_fonts(fonts), m_tools(tools), m_text(text), m_base_font(base_font), m_size(size) {
        // The order is fixed: levels need the UTF-16 text and the tables from `decode`, and
        // measuring needs levels, faces, scripts and the buffer.
        decode();
        resolve_levels();
        resolve_faces_and_scripts();
        m_buffer = tools.buffer;
        measure();
        m_graphemes = boundaries(UBRK_CHARACTER);
    }

    std::string_view text() const { return m_text; }
    bool right_to_left() const { return (m_base_level & 1) != 0; }

    // Adds up advances recorded when the whole paragraph was shaped, so nothing is shaped again
    // while lines are tried. An advance sits at its cluster's first byte: of an "fi" ligature at
    // byte 0, the range [0, 1) has the whole width and [1, 2) has none.
    float width(std::size_t begin, std::size_t end) const {
        float total = 0;
        for (std::size_t i = begin; i < end && i < m_advance_at_byte.size(); ++i) total += m_advance_at_byte[i];
        return total;
    }

    // `end` moved back over trailing white space, which hangs past a wrapped line.
    std::size_t trim(std::size_t begin, std::size_t end) const {
        while (end > begin) {
            auto previous = static_cast<int32_t>(end);
            UChar32 c;
            // Steps back a whole character, not a byte, and not beyond `begin`. "ab" and two
            // spaces go from 4 to 2, text that is all space goes to `begin`, and a malformed
            // sequence ends the trimming.
            U8_PREV(reinterpret_cast<uint8_t const*>(m_text.data()), static_cast<int32_t>(begin), previous, c);
            if (c < 0 || !u_isWhitespace(c)) break;
            end = static_cast<std::size_t>(previous);
        }
        return end;
    }

    std::vector<std::size_t> const& graphemes() const { return m_graphemes; }

    // Break opportunities after position 0, up to and including the end. A host name or
    // an address breaks at no hyphen ("piston-meta.mojang.com" would read as two words).
    std::vector<std::size_t> line_breaks() const {
        auto breaks = boundaries(UBRK_LINE);
        std::erase_if(breaks, [this](std::size_t at) { return after_hyphen_in_address(m_text, at); });
        return breaks;
    }

    // Glyphs of [begin, end) in visual order with pen positions from 0.
    struct Placed {
        // `x` is the pen before the glyph's own `x_offset` is added.
        ShapedGlyph glyph;
        float x = 0;
        bool right_to_left = false;
    };
    std::vector<Placed> place(std::size_t begin, std::size_t end) {
        std::vector<Placed> placed;
        float pen = 0;
        // Shapes one stretch of a single direction and moves the pen on, so runs must be added
        // from left to right as they appear on screen.
        auto add_run = [&](std::size_t run_begin, std::size_t run_end, bool rtl) {
            // The run splits further where the face or the script changes.
            std::vector<std::pair<std::size_t, std::size_t>> items;
            std::size_t item_begin = run_begin;
            for (std::size_t i = char_index(run_begin); i < m_chars.size() && m_chars[i].byte < run_end; ++i) {
                auto const& c = m_chars[i];
                auto const& first = m_chars[char_index(item_begin)];
                if (c.byte > item_begin && (c.font != first.font || c.script != first.script)) {
                    items.emplace_back(item_begin, c.byte);
                    item_begin = c.byte;
                }
            }
            items.emplace_back(item_begin, run_end);
            // In a right-to-left run the item read last stands leftmost, so items are placed in
            // reverse. Within an item HarfBuzz already returns the glyphs from left to right.
            if (rtl) std::reverse(items.begin(), items.end());
            for (auto [item_begin_byte, item_end_byte] : items) {
                auto const& first = m_chars[char_index(item_begin_byte)];
                for (auto const& glyph : shape(item_begin_byte, item_end_byte, first.font, first.script, rtl)) {
                    placed.push_back({glyph, pen, rtl});
                    pen += glyph.advance;
                }
            }
        };
        if (begin >= end) return placed;
        if (!m_bidi) {
            add_run(begin, end, false);
            return placed;
        }
        std::unique_ptr<UBiDi, BidiCloser> line(ubidi_open());
        UErrorCode status = U_ZERO_ERROR;
        // Reordering is done per line, after the breaks are known: text that wraps must be
        // reordered within its own line and not across the paragraph. The line object refers to
        // `m_bidi`, which has to outlive it.
        ubidi_setLine(m_bidi.get(), m_byte_to_u16[begin], m_byte_to_u16[end], line.get(), &status);
        if (U_FAILURE(status)) {
            // If ICU fails, the line is set as one run in the paragraph's direction.
            add_run(begin, end, right_to_left());
            return placed;
        }
        int32_t runs = ubidi_countRuns(line.get(), &status);
        for (int32_t i = 0; i < runs && U_SUCCESS(status); ++i) {
            int32_t start = 0, length = 0;
            auto direction = ubidi_getVisualRun(line.get(), i, &start, &length);
            // ICU counts a run's start from the start of the line, so the line's own start is
            // added before converting to bytes.
            int32_t u16_begin = m_byte_to_u16[begin] + start;
            add_run(m_u16_to_byte[u16_begin], m_u16_to_byte[u16_begin + length], direction == UBIDI_RTL);
        }
        return placed;
    }

    // The ellipsis may come from another face than the text. Its clusters count within the
    // ellipsis itself, so the caller gives these glyphs the line's end as their index.
    std::vector<ShapedGlyph> shape_ellipsis() {
        std::uint32_t font = m_fonts.face_for(m_base_font, ellipsis_codepoint);
        hb_buffer_clear_contents(m_buffer);
        hb_buffer_add_utf8(m_buffer, ellipsis_text.data(), static_cast<int>(ellipsis_text.size()), 0, -1);
        hb_buffer_guess_segment_properties(m_buffer);
        return run_shaper(font, 0);
    }

private:
    void decode() {
        auto const* bytes = reinterpret_cast<uint8_t const*>(m_text.data());
        auto length = static_cast<int32_t>(m_text.size());
        m_byte_to_u16.assign(m_text.size() + 1, 0);
        for (int32_t i = 0; i < length;) {
            int32_t start = i;
            UChar32 c;
            U8_NEXT(bytes, i, length, c);
            // Malformed bytes become U+FFFD and keep their place in the tables, so byte offsets
            // still match the caller's text.
            if (c < 0) c = 0xFFFD;
            // For "aé😀", 7 bytes and 4 UTF-16 units, `m_byte_to_u16` becomes 0, 1, 1, 2, 2, 2, 2,
            // 4 and `m_u16_to_byte` becomes 0, 1, 3, 3, 7. Bytes inside a character map to its
            // start, and both halves of a surrogate pair map to its first byte.
            for (int32_t b = start; b < i; ++b) m_byte_to_u16[b] = static_cast<int>(m_u16.size());
            m_u16_to_byte.push_back(start);
            if (c > 0xFFFF) m_u16_to_byte.push_back(start);
            UChar units[2];
            int32_t count = 0;
            U16_APPEND_UNSAFE(units, count, c);
            m_u16.insert(m_u16.end(), units, units + count);
            m_chars.push_back({static_cast<std::size_t>(start), static_cast<char32_t>(c)});
        }
        // The extra last entry of each table lets the end of a range be converted like any other
        // position.
        m_byte_to_u16[m_text.size()] = static_cast<int>(m_u16.size());
        m_u16_to_byte.push_back(m_text.size());
    }

    void resolve_levels() {
        bool any_right_to_left = std::any_of(m_chars.begin(), m_chars.end(), [](Char const& c) {
            auto direction = u_charDirection(static_cast<UChar32>(c.codepoint));
            return direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC ||
                   direction == U_RIGHT_TO_LEFT_EMBEDDING || direction == U_RIGHT_TO_LEFT_OVERRIDE ||
                   direction == U_RIGHT_TO_LEFT_ISOLATE;
        });
        // Text without right-to-left characters skips the bidi algorithm: the levels stay 0, and
        // `place` takes a missing `m_bidi` to mean one run from left to right.
        if (!any_right_to_left) return;
        m_bidi.reset(ubidi_open());
        UErrorCode status = U_ZERO_ERROR;
        // The direction comes from the first strongly directional character, or is left to right
        // when there is none. ICU keeps a pointer to `m_u16`, which therefore must not change from
        // here on.
        ubidi_setPara(m_bidi.get(), m_u16.data(), static_cast<int32_t>(m_u16.size()), UBIDI_DEFAULT_LTR, nullptr,
                      &status);
        if (U_FAILURE(status)) {
            // After a failure the paragraph is treated as left-to-right text.
            m_bidi.reset();
            return;
        }
        m_base_level = ubidi_getParaLevel(m_bidi.get());
        for (auto& c : m_chars) c.level = ubidi_getLevelAt(m_bidi.get(), m_byte_to_u16[c.byte]);
    }

    // A paragraph whose letters the base face lacks in part, and one embedded face
    // holds whole, is shaped in that face throughout: a Russian heading reads in one
    // typeface, not Latin in one and Cyrillic in another.
    std::uint32_t paragraph_face() {
        if (!m_fonts.family_name(m_base_font).starts_with("Bricolage")) return m_base_font;
        std::optional<std::uint32_t> other;
        for (auto const& c : m_chars) {
            // Only letters decide. Digits and punctuation that a face lacks are resolved one by
            // one later.
            if (!u_isalpha(static_cast<UChar32>(c.codepoint)) || m_fonts.has_glyph(m_base_font, c.codepoint)) continue;
            auto face = m_fonts.face_for(m_base_font, c.codepoint);
            if (face == m_base_font || m_fonts.family_name(face) != "Geist") return m_base_font;
            // If two missing letters lead to different faces, no single face is known to hold them
            // all, and the base face stays.
            if (other && *other != face) return m_base_font;
            other = face;
        }
        if (!other) return m_base_font;
        // The first pass looked only at letters the base lacks. This one checks the rest: for a
        // heading of Cyrillic and Latin letters, the other face must hold the Latin ones as well.
        for (auto const& c : m_chars) {
            if (u_isalpha(static_cast<UChar32>(c.codepoint)) && !m_fonts.has_glyph(*other, c.codepoint)) return m_base_font;
        }
        return *other;
    }

    void resolve_faces_and_scripts() {
        // Replaces the base face before anything is resolved against it, so the ellipsis follows
        // too. The line's metrics still come from the face the caller matched.
        m_base_font = paragraph_face();
        UScriptCode previous_script = USCRIPT_COMMON;
        for (std::size_t i = 0; i < m_chars.size(); ++i) {
            auto& c = m_chars[i];
            UErrorCode status = U_ZERO_ERROR;
            UScriptCode script = uscript_getScript(static_cast<UChar32>(c.codepoint), &status);
            bool neutral = U_FAILURE(status) || script == USCRIPT_COMMON || script == USCRIPT_INHERITED;
            // Spaces, digits and punctuation belong to no script of their own. Taking on the
            // script before them keeps "abc, def" one run, so shaping is not interrupted at the
            // comma.
            c.script = neutral ? previous_script : script;
            previous_script = c.script;
            // A neutral character also stays in the face before it when that face has it, so the
            // space between two words in a fallback face does not switch back and forth.
            if (i > 0 && (clings_to_previous(c.codepoint) ||
                          (neutral && m_fonts.has_glyph(m_chars[i - 1].font, c.codepoint)))) {
                c.font = m_chars[i - 1].font;
            } else {
                c.font = m_fonts.face_for(m_base_font, c.codepoint);
            }
        }
        // Leading neutral characters take the script of the first one that has one.
        auto first = std::find_if(m_chars.begin(), m_chars.end(), [](Char const& c) { return c.script != USCRIPT_COMMON; });
        if (first != m_chars.end()) {
            // An opening quote before a Cyrillic word thus joins the word's run. Text with no
            // script at all stays common.
            for (auto it = m_chars.begin(); it != first; ++it) it->script = first->script;
        }
    }

    void measure() {
        m_advance_at_byte.assign(m_text.size(), 0);
        std::size_t begin = 0;
        // Goes one step past the last character to close the final run. That test comes first in
        // `boundary`, which keeps the index in range, and an empty paragraph stops at `i == 0`
        // without shaping.
        for (std::size_t i = 0; i <= m_chars.size(); ++i) {
            bool boundary = i == m_chars.size() ||
                            (i > 0 && (m_chars[i].font != m_chars[i - 1].font || m_chars[i].script != m_chars[i - 1].script ||
                                       m_chars[i].level != m_chars[i - 1].level));
            if (!boundary || i == 0) continue;
            std::size_t end = i == m_chars.size() ? m_text.size() : m_chars[i].byte;
            auto const& first = m_chars[char_index(begin)];
            for (auto const& glyph : shape(begin, end, first.font, first.script, (first.level & 1) != 0)) {
                // Glyphs of one cluster add up at its first byte, and the cluster's other bytes
                // stay 0, which is what `width` sums.
                if (glyph.cluster < m_advance_at_byte.size()) m_advance_at_byte[glyph.cluster] += glyph.advance;
            }
            begin = end;
        }
    }

    std::vector<ShapedGlyph> shape(std::size_t begin, std::size_t end, std::uint32_t font, UScriptCode script, bool rtl) {
        hb_buffer_clear_contents(m_buffer);
        // HarfBuzz gets the whole paragraph and the range to shape within it. It sees the
        // neighbouring text, so an Arabic letter at the edge of a run keeps its joined form, and
        // clusters come back as bytes of the paragraph, which is why the base passed below is 0.
        hb_buffer_add_utf8(m_buffer, m_text.data(), static_cast<int>(m_text.size()), static_cast<unsigned>(begin),
                           static_cast<int>(end - begin));
        hb_buffer_set_direction(m_buffer, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb_buffer_set_script(m_buffer, hb_script_of(script));
        hb_buffer_set_language(m_buffer, hb_language_get_default());
        return run_shaper(font, 0);
    }

    std::vector<ShapedGlyph> run_shaper(std::uint32_t font, std::size_t cluster_base) {
        // The buffer must already hold the text and its direction, script and language; shaping
        // replaces its contents with glyphs.
        auto& face = m_fonts.face(font);
        hb_shape(face.hb, m_buffer, nullptr, 0);
        unsigned count = 0;
        auto* infos = hb_buffer_get_glyph_infos(m_buffer, &count);
        auto* positions = hb_buffer_get_glyph_positions(m_buffer, &count);
        // Positions come in font units: an advance of 600 in an em of 1000 is 9.6 pixels at size
        // 16.
        float scale = m_size / face.units_per_em;
        std::vector<ShapedGlyph> glyphs(count);
        for (unsigned i = 0; i < count; ++i) {
            glyphs[i] = {font,
                         infos[i].codepoint,
                         cluster_base + infos[i].cluster,
                         positions[i].x_advance * scale,
                         positions[i].x_offset * scale,
                         positions[i].y_offset * scale};
        }
        return glyphs;
    }

    std::vector<std::size_t> boundaries(UBreakIteratorType type) const {
        std::vector<std::size_t> result;
        if (m_u16.empty()) return result;
        UBreakIterator* it = m_tools.breaker(type, m_u16);
        if (!it) {
            // Without an iterator the end is the only boundary, so the text stays in one piece.
            result.push_back(m_text.size());
            return result;
        }
        for (int32_t at = ubrk_first(it); at != UBRK_DONE; at = ubrk_next(it)) {
            // Position 0 is kept for graphemes, where it is the first caret stop, and left out for
            // lines, where a break there would make an empty line.
            if (type == UBRK_CHARACTER || at > 0) result.push_back(m_u16_to_byte[at]);
        }
        return result;
    }

    std::size_t char_index(std::size_t byte) const {
        // Finds the last character starting at or before `byte`. With characters at 0, 1 and 3,
        // byte 2 gives index 1. In an empty paragraph it gives 0, where there is no character to
        // read.
        auto it = std::upper_bound(m_chars.begin(), m_chars.end(), byte,
                                   [](std::size_t b, Char const& c) { return b < c.byte; });
        return it == m_chars.begin() ? 0 : static_cast<std::size_t>(it - m_chars.begin() - 1);
    }

    FontCollection& m_fonts;
    Tools& m_tools;
    std::string_view m_text;
    std::uint32_t m_base_font;
    float m_size;
    std::vector<UChar> m_u16;
    std::vector<std::size_t> m_u16_to_byte;  // one per UTF-16 unit, plus the end
    std::vector<int> m_byte_to_u16;          // one per byte, plus the end
    std::vector<Char> m_chars;
    std::unique_ptr<UBiDi, BidiCloser> m_bidi;  // none when the text is all left-to-right
    std::uint8_t m_base_level = 0;
    hb_buffer_t* m_buffer = nullptr;  // the tools' one
    // For each byte the advance, in pixels, of the cluster that starts there, otherwise 0.
    std::vector<float> m_advance_at_byte;
    std::vector<std::size_t> m_graphemes;
};

// One line as bytes of the paragraph. `ellipsis` marks the last line a clamp keeps when more text
// follows it.
struct LineSpan {
    std::size_t begin = 0;
    std::size_t end = 0;  // logical end, trailing space included
    bool ellipsis = false;
};

// Greedy filling: a line takes break opportunities while its text without trailing
// space fits; a single word wider than the line is cut between graphemes.
std::vector<LineSpan> wrap(Paragraph const& paragraph, float max_width) {
    std::vector<LineSpan> lines;
    auto const& graphemes = paragraph.graphemes();
    std::size_t start = 0;
    std::optional<std::size_t> last_fit;
    auto breaks = paragraph.line_breaks();
    for (std::size_t i = 0; i < breaks.size();) {
        std::size_t at = breaks[i];
        // The 0.01 absorbs rounding in the sums, so text given exactly its own width does not
        // wrap.
        if (paragraph.width(start, paragraph.trim(start, at)) <= max_width + 0.01f) {
            last_fit = at;
            ++i;
            continue;
        }
        // The line closes at the last break that fitted, and the same break is tried again from
        // the new start, since `i` has not moved. With 10 pixels a character and a width of 50,
        // "aa bb cc" has breaks at 3, 6 and 8: 3 and 6 fit, 8 does not, so the first line is [0,
        // 6), and then 8 fits from 6.
        if (last_fit) {
            lines.push_back({start, *last_fit});
            start = *last_fit;
            last_fit.reset();
            continue;
        }
        std::size_t cut = start;
        for (auto g : graphemes) {
            if (g <= start) continue;
            if (g > at) break;
            // The first grapheme is taken whatever its width, so a box narrower than one character
            // still gets one on each line.
            if (cut > start && paragraph.width(start, g) > max_width + 0.01f) break;
            cut = g;
        }
        lines.push_back({start, cut});
        start = cut;
    }
    // Adds what follows the last cut. An empty paragraph gets one empty line here, so blank lines
    // keep their height.
    if (start < paragraph.text().size() || lines.empty()) lines.push_back({start, paragraph.text().size()});
    return lines;
}

// The last grapheme boundary from which [begin, cut) plus the ellipsis fits.
std::size_t ellipsis_cut(Paragraph const& paragraph, std::size_t begin, std::size_t end, float max_width,
                         float ellipsis_width) {
    std::size_t cut = begin;
    for (auto g : paragraph.graphemes()) {
        if (g <= begin) continue;
        if (g > end) break;
        if (paragraph.width(begin, paragraph.trim(begin, g)) + ellipsis_width > max_width + 0.01f) break;
        cut = g;
    }
    // Trims again so that the ellipsis follows the last visible character and not a space. If not
    // even one grapheme fits, the result is `begin` and the line is the ellipsis alone.
    return paragraph.trim(begin, cut);
}

}  // namespace

namespace {

// What a kept layout is found by: the text, its style and its limit: none, a width, or
// for a one-line text cut with "…" the byte its visible text stops at.
enum class Limit : std::uint8_t { None, Width, Cut };

template <class Value>
std::string cache_key(std::string_view text, TextStyle const& style, Limit limit, Value value) {
    std::string key;
    key.reserve(48 + style.family.size() + text.size());
    // Values go in as raw bytes, so two styles share a key only when their values are the same bit
    // for bit.
    auto put = [&key](auto const& v) { key.append(reinterpret_cast<char const*>(&v), sizeof v); };
    put(style.size);
    put(style.line_height);
    put(style.weight);
    put(style.italic);
    put(style.align);
    put(style.wrap);
    put(style.ellipsis);
    // No clamp and a clamp of 0 share a key, as `shape` treats them alike.
    put(style.line_clamp.value_or(0));
    put(style.underline);
    // The kind goes before the value, so a width and a cut cannot be taken for each other.
    put(limit);
    put(value);
    key += style.family.str();
    // The zero byte separates family and text; without it family "A" with text "Bc" and family
    // "AB" with text "c" would give one key.
    key += '\0';
    key += text;
    return key;
}

std::string cache_key(std::string_view text, TextStyle const& style, std::optional<float> max_width) {
    return max_width ? cache_key(text, style, Limit::Width, *max_width) : cache_key(text, style, Limit::None, 0.0f);
}

// Whether the text's layout within a width is its one line whole, or cut with "…" after
// some grapheme, and nothing else the width can change: one paragraph on one line,
// drawn from the left, so the width only chooses the cut.
bool cut_by_width(std::string_view text, TextStyle const& style, std::optional<float> max_width) {
    return max_width && !style.wrap && (style.ellipsis || style.line_clamp.value_or(0) > 0) &&
           style.align == TextAlign::Left && text.find('\n') == std::string_view::npos;
}

}  // namespace

namespace {

// The same tests, in the same order and arithmetic, as the shaping's: whether the text
// is too wide for the width, and if so where `ellipsis_cut` cuts it.
std::optional<std::size_t> cut_for(ShapingTextSystem::Cuts const& cuts, float max_width) {
    // Nothing returned means the text fits whole, while 0 means that only the ellipsis is left.
    // With a whole width of 100, an ellipsis of 10, steps of 30, 60 and 90 and a limit of 75, the
    // step of 60 is the last that fits.
    if (!(cuts.whole > max_width + 0.01f)) return std::nullopt;
    std::size_t cut = 0;
    for (auto const& [width, end] : cuts.steps) {
        if (width + cuts.ellipsis > max_width + 0.01f) break;
        cut = end;
    }
    return cut;
}

}  // namespace

ShapingTextSystem::Cuts const& ShapingTextSystem::cuts(std::string_view text, TextStyle const& style) {
    // The key holds no width, so one entry answers for any width and a resized column does not
    // measure its text again.
    auto key = cache_key(text, style, Limit::None, 0.0f);
    if (auto it = m_cuts.find(key); it != m_cuts.end()) return it->second;
    // The same default size as in `shape`; if the two differed, the cut found here would not be
    // the one drawn.
    float size = style.size > 0 ? style.size : 14;
    Paragraph paragraph(m_fonts, *m_tools, text, m_fonts.match(style.family, style.weight, style.italic), size);
    Cuts cuts;
    std::size_t visible = paragraph.trim(0, text.size());
    cuts.whole = paragraph.width(0, visible);
    for (auto const& g : paragraph.shape_ellipsis()) cuts.ellipsis += g.advance;
    for (auto g : paragraph.graphemes()) {
        if (g == 0) continue;
        if (g > visible) break;
        // Records the trimmed end, as `ellipsis_cut` returns it, so that the byte in the key is
        // where the visible text stops.
        std::size_t end = paragraph.trim(0, g);
        cuts.steps.emplace_back(paragraph.width(0, end), end);
    }
    // Emptying the map ends the references given out earlier, so a caller must use its result
    // before asking for the next.
    if (m_cuts.size() >= cache_capacity) m_cuts.clear();
    return m_cuts.emplace(std::move(key), std::move(cuts)).first->second;
}

TextLayout ShapingTextSystem::layout(std::string_view text, TextStyle const& style, std::optional<float> max_width) {
    std::string key;
    if (cut_by_width(text, style, max_width)) {
        auto cut = cut_for(cuts(text, style), *max_width);
        // Whole, the line is laid out as without a limit; cut, as at any width that
        // cuts it there.
        key = cut ? cache_key(text, style, Limit::Cut, *cut) : cache_key(text, style, std::nullopt);
    } else {
        key = cache_key(text, style, max_width);
    }
    if (auto it = m_recent.find(key); it != m_recent.end()) return it->second;
    if (auto it = m_older.find(key); it != m_older.end()) {
        // A layout found in the older generation is copied into the recent one, so layouts in use
        // survive the next swap.
        auto layout = it->second;
        m_recent.emplace(std::move(key), layout);
        return layout;
    }
    auto layout = shape(text, style, max_width);
    if (m_recent.size() >= cache_capacity) {
        // When the recent map is full it becomes the older one and the former older one is
        // dropped. A layout not asked for since the previous swap goes with it.
        m_older = std::move(m_recent);
        // A map that has been moved from is valid but its contents are unspecified, so it is
        // cleared before use.
        m_recent.clear();
    }
    m_recent.emplace(std::move(key), layout);
    return layout;
}

TextLayout ShapingTextSystem::shape(std::string_view text, TextStyle const& style, std::optional<float> max_width) {
    TextLayout result;
    float size = style.size > 0 ? style.size : 14;
    float line_height = style.line_height > 0 ? style.line_height : size * 1.3f;
    std::uint32_t base_font = m_fonts.match(style.family, style.weight, style.italic);
    FaceMetrics metrics = m_fonts.metrics(base_font, size);
    // Centres the face's height in the line: with a line height of 20, an ascent of 12 and a
    // descent of 4, the baseline is at 2 + 12 = 14. In a line lower than the face the spare height
    // is negative, and the glyphs reach out equally above and below.
    float baseline_in_line = (line_height - (metrics.ascent + metrics.descent)) / 2 + metrics.ascent;
    std::size_t clamp = style.line_clamp.value_or(0);  // 0: no clamp
    bool cut_to_width = max_width && !style.wrap && (style.ellipsis || clamp > 0);

    std::size_t paragraph_start = 0;
    // The comparison includes the end, so empty text gives one line, and "a" followed by a newline
    // gives a second, empty one for the caret.
    while (paragraph_start <= text.size()) {
        std::size_t newline = text.find('\n', paragraph_start);
        std::size_t paragraph_end = newline == std::string_view::npos ? text.size() : newline;
        Paragraph paragraph(m_fonts, *m_tools, text.substr(paragraph_start, paragraph_end - paragraph_start), base_font, size);

        std::vector<LineSpan> spans;
        if (style.wrap) {
            std::size_t from = 0;
            for (auto at : paragraph.line_breaks()) {
                // The widest piece between two breaks, without its trailing space. It is measured
                // even when no width is given.
                result.widest_word = std::max(result.widest_word, paragraph.width(from, paragraph.trim(from, at)));
                from = at;
            }
        }
        if (style.wrap && max_width) {
            spans = wrap(paragraph, *max_width);
        } else {
            spans.push_back({0, paragraph.text().size()});
        }
        bool more_after = newline != std::string_view::npos;
        if (clamp > 0 && result.lines.size() + spans.size() >= clamp) {
            // At least 1: the loop stops once the clamp is reached, so fewer lines than that exist
            // here. The subtraction cannot wrap around, and `spans.back()` has an element.
            std::size_t keep = clamp - result.lines.size();
            if (keep < spans.size() || more_after) {
                spans.resize(keep);
                // The last kept line is stretched to the paragraph's end, so that `ellipsis_cut`
                // can fill the width up to the ellipsis instead of stopping at the word break
                // `wrap` chose.
                spans.back().end = paragraph.text().size();
                spans.back().ellipsis = true;
                result.truncated = true;
                // The text after this paragraph is covered by the ellipsis, so the loop ends here.
                more_after = false;
            }
        }
        for (auto& span : spans) {
            // Trailing space is neither drawn nor counted in the width, but it stays in
            // `span.end`, so carets can still stand behind it.
            std::size_t visual_end = paragraph.trim(span.begin, span.end);
            std::vector<ShapedGlyph> ellipsis;
            float ellipsis_width = 0;
            bool too_wide = cut_to_width && paragraph.width(span.begin, visual_end) > *max_width + 0.01f;
            if (span.ellipsis || too_wide) {
                ellipsis = paragraph.shape_ellipsis();
                for (auto const& g : ellipsis) ellipsis_width += g.advance;
                // With no width to fit, the text stays whole and the ellipsis is put after it.
                if (max_width) visual_end = ellipsis_cut(paragraph, span.begin, visual_end, *max_width, ellipsis_width);
                // The line now ends at the cut, so no caret lands in hidden text.
                span.end = visual_end;
                result.truncated = true;
            }
            auto placed = paragraph.place(span.begin, visual_end);
            float content_width = 0;
            for (auto const& p : placed) content_width = std::max(content_width, p.x + p.glyph.advance);
            // The ellipsis goes where the line's text ends: right in left-to-right
            // paragraphs, left in right-to-left ones.
            float shift = paragraph.right_to_left() ? ellipsis_width : 0;

            TextLine line;
            line.start = paragraph_start + span.begin;
            line.end = paragraph_start + span.end;
            line.width = content_width + ellipsis_width;
            line.baseline = static_cast<float>(result.lines.size()) * line_height + baseline_in_line;
            line.underline_offset = metrics.underline_offset;
            line.underline_thickness = metrics.underline_thickness;
            for (auto const& p : placed) {
                // HarfBuzz counts `y_offset` upward and the layout counts downward, hence the
                // subtraction. Clusters become bytes of the whole text.
                line.glyphs.push_back({p.glyph.font, p.glyph.glyph,
                                       {shift + p.x + p.glyph.x_offset, line.baseline - p.glyph.y_offset}, size,
                                       paragraph_start + p.glyph.cluster});
            }
            float pen = paragraph.right_to_left() ? 0 : content_width;
            for (auto const& g : ellipsis) {
                line.glyphs.push_back({g.font, g.glyph, {pen + g.x_offset, line.baseline - g.y_offset}, size, line.end});
                pen += g.advance;
            }

            // Caret stops: each glyph cluster spans bytes up to the next cluster start;
            // a boundary inside a cluster (a ligature) gets its share of the advance.
            struct Cluster {
                float left = 0, right = 0;
                bool rtl = false;
            };
            // Ordered by starting byte, so the next entry tells where a cluster ends, even when
            // glyphs on screen run the other way.
            std::map<std::size_t, Cluster> clusters;
            for (auto const& p : placed) {
                auto [it, fresh] = clusters.try_emplace(p.glyph.cluster, Cluster{p.x, p.x + p.glyph.advance, p.right_to_left});
                // Several glyphs of one cluster, such as a letter and its mark, are merged into
                // the extent that covers them all.
                if (!fresh) {
                    it->second.left = std::min(it->second.left, p.x);
                    it->second.right = std::max(it->second.right, p.x + p.glyph.advance);
                }
            }
            // The caret after the text stands at the left edge in a right-to-left paragraph.
            // Positions in trailing space get this place as well.
            float end_x = paragraph.right_to_left() ? 0 : content_width;
            for (auto g : paragraph.graphemes()) {
                if (g < span.begin || g > span.end) continue;
                float x = end_x;
                if (g < visual_end && !clusters.empty()) {
                    auto it = clusters.upper_bound(g);
                    if (it != clusters.begin()) {
                        --it;
                        auto next = std::next(it);
                        std::size_t cluster_end = next == clusters.end() ? visual_end : next->first;
                        // For a three-letter ligature over bytes 4 to 7, from x 40 to 58, the
                        // boundary at 5 has a share of one third: x is 46 from left to right and
                        // 52 from right to left.
                        float share = cluster_end > it->first ? float(g - it->first) / float(cluster_end - it->first) : 0;
                        auto const& c = it->second;
                        x = c.rtl ? c.right - share * (c.right - c.left) : c.left + share * (c.right - c.left);
                    }
                }
                line.carets.push_back({paragraph_start + g, shift + x});
            }
            // There must be a stop at the line's end even if no grapheme boundary gave one, as in
            // an empty paragraph.
            if (line.carets.empty() || line.carets.back().index != line.end) {
                line.carets.push_back({line.end, shift + end_x});
            }
            result.lines.push_back(std::move(line));
        }
        if (!more_after || (clamp > 0 && result.lines.size() >= clamp)) {
            if (more_after) result.truncated = true;
            break;
        }
        // Skips the newline itself, which belongs to no line.
        paragraph_start = paragraph_end + 1;
    }

    float widest = 0;
    for (auto const& line : result.lines) widest = std::max(widest, line.width);
    // Without a width, lines are aligned within the widest of them.
    float box = max_width ? *max_width : widest;
    for (auto& line : result.lines) {
        float offset = 0;
        // A line of 60 in a box of 100 moves by 20. A line wider than the box gets a negative
        // offset and sticks out evenly on both sides.
        if (style.align == TextAlign::Center) offset = (box - line.width) / 2;
        if (style.align == TextAlign::Right) offset = box - line.width;
        if (offset == 0) continue;
        for (auto& glyph : line.glyphs) glyph.position.x += offset;
        // Carets move with the glyphs, or a click would land beside the character it points at.
        for (auto& stop : line.carets) stop.x += offset;
    }
    // The size reports the widest line and not the width allowed, so a caller can shrink its box
    // to the text.
    result.size = {widest, static_cast<float>(result.lines.size()) * line_height};
    return result;
}

}  // namespace varneth::ui::shaping
