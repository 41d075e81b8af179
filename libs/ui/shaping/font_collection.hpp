// The fonts the window draws with: the embedded families ("Geist", "Geist Mono",
// "Bricolage Grotesque"), any system family fontconfig knows, and fontconfig's
// fallback for characters a family lacks (Arabic, Hebrew, CJK, Indic scripts).
// Every face gets a small number, the `font_id` that glyphs in a display list carry,
// which stays valid for the collection's life; the renderer turns (font, glyph, size)
// into a coverage bitmap through `rasterize`.
// Thread rule: one thread (the UI thread) owns a collection and calls all of it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "ui/text_system.hpp"

namespace varneth::ui::shaping {

namespace detail {
struct Face;
}

// A glyph's coverage, one byte a pixel, row after row; `left` and `top` place its
// top-left corner from the pen position (top counts up from the baseline).
struct GlyphBitmap {
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    std::vector<std::uint8_t> coverage;
};

// Vertical metrics of a face at one size, in pixels.
struct FaceMetrics {
    float ascent = 0;   // above the baseline, positive
    float descent = 0;  // below the baseline, positive
    float underline_offset = 0;  // below the baseline, positive
    float underline_thickness = 0;
};

struct FaceDescription {
    std::string family;
    int weight = 400;
    bool italic = false;
};

class FontCollection {
public:
    // Loads the embedded fonts and the system's fontconfig configuration.
    static Result<std::unique_ptr<FontCollection>> create();
    ~FontCollection();
    FontCollection(FontCollection const&) = delete;
    FontCollection& operator=(FontCollection const&) = delete;

    // The face for a family at the nearest weight, italic when there is one. An
    // unknown family resolves through fontconfig like any system family; "Bricolage
    // Grotesque Display" is Bricolage Grotesque.
    std::uint32_t match(std::string_view family, FontWeight weight, bool italic);
    // A face that has a glyph for `codepoint`: `font` itself, another face of its
    // family (a further subset), or fontconfig's fallback; `font` when none has one.
    std::uint32_t face_for(std::uint32_t font, char32_t codepoint);
    bool has_glyph(std::uint32_t font, char32_t codepoint);
    FaceMetrics metrics(std::uint32_t font, float pixel_size);
    std::string family_name(std::uint32_t font);
    FaceDescription describe(std::uint32_t font);
    // The glyph's coverage at `pixel_size` device pixels per em; empty for an
    // unknown font or glyph (a space, say).
    GlyphBitmap rasterize(std::uint32_t font, std::uint32_t glyph, float pixel_size);

    detail::Face& face(std::uint32_t font);  // for the shaper

private:
    FontCollection();
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace varneth::ui::shaping
