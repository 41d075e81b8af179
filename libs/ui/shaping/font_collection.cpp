/*
 * Loads the embedded faces at the start, finds system faces through fontconfig when they are first
 * needed, and measures and rasterizes from either kind. A face's number is its index in one vector
 * that only grows, so a number once given out keeps its meaning, and 0 is the first embedded face
 * and the last resort. `match` turns a style into a face, and `face_for` moves from that face to
 * one that has a given character. Both keep their fontconfig answers in maps, since a search there
 * is slow. Code that calls `match_system` or `fallback` must call `system_config` first, because
 * they use `config` as it stands.
 */
#include "ui/shaping/font_collection.hpp"

#include <fontconfig/fontconfig.h>
#include <hb-ft.h>
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>

#include "embedded_fonts.hpp"
#include "font_face.hpp"

namespace varneth::ui::shaping {

namespace {

int fc_weight_of(int css_weight) {
    // Fontconfig has its own weight scale: 400 becomes 80 and 700 becomes 200.
    return FcWeightFromOpenType(css_weight);
}

// The nearest weight; between two equally near, the heavier, as the faces we embed
// step by 100 and text set at 450 reads better a touch bold than a touch light.
bool nearer(int weight, int candidate, int best) {
    // For a weight of 450, faces at 400 and 500 are both 50 away: 500 replaces 400, but 400 does
    // not replace 500, so the outcome does not depend on the order in which they are tried.
    int a = std::abs(candidate - weight);
    int b = std::abs(best - weight);
    return a < b || (a == b && candidate > best);
}

}  // namespace

// Owns the FreeType library, the fontconfig configuration and the faces. Faces are held by
// pointer, so a reference to one stays good when loading another makes the vector grow.
struct FontCollection::Impl {
    FT_Library library = nullptr;
    FcConfig* config = nullptr;
    // Kept apart from `config`, so that a load that failed and left null is not tried again.
    bool config_loaded = false;
    std::vector<std::unique_ptr<detail::Face>> faces;
    // Embedded family name -> ids of its faces, in load order (subsets in order).
    std::map<std::string, std::vector<std::uint32_t>, std::less<>> families;
    std::map<std::tuple<std::string, int>, std::uint32_t> system_faces;  // (path, index)
    // What was asked for (family, weight, italic) and the face it led to. Several requests may end
    // at one face, which `system_faces` then keeps from being loaded twice.
    std::map<std::tuple<std::string, int, bool>, std::uint32_t> system_matches;
    std::unordered_map<std::uint64_t, std::uint32_t> fallbacks;  // (font, codepoint)

    // The order matters. A HarfBuzz font holds its own reference to the FreeType face, so it goes
    // first, then our reference, and the library last: ending the library destroys the faces still
    // open in it, and releasing them afterwards would touch freed memory.
    ~Impl() {
        for (auto& face : faces) {
            if (face->hb) hb_font_destroy(face->hb);
            if (face->ft) FT_Done_Face(face->ft);
        }
        if (library) FT_Done_FreeType(library);
        if (config) FcConfigDestroy(config);
    }

    // Takes over the caller's `ft`, which the destructor releases, and returns the new face's
    // number.
    std::uint32_t add(FT_Face ft, std::string family, int weight, bool italic) {
        auto face = std::make_unique<detail::Face>();
        face->ft = ft;
        hb_face_t* hb_face = hb_ft_face_create_referenced(ft);
        face->hb = hb_font_create(hb_face);
        // The font keeps its own reference to the HarfBuzz face, so ours can be dropped here.
        hb_face_destroy(hb_face);
        // A face with bitmaps only has no em size and reports 0. The 1000 keeps later divisions by
        // `units_per_em` from dividing by zero.
        face->units_per_em = ft->units_per_EM > 0 ? ft->units_per_EM : 1000;
        int units = static_cast<int>(face->units_per_em);
        // With the scale equal to the em, HarfBuzz answers in font units, so one font object
        // serves all sizes and callers multiply by size / `units_per_em`.
        hb_font_set_scale(face->hb, units, units);
        face->family = std::move(family);
        face->weight = weight;
        face->italic = italic;
        faces.push_back(std::move(face));
        return static_cast<std::uint32_t>(faces.size() - 1);
    }

    // The system's font configuration, read when a family or a character first needs a
    // system face: its files take milliseconds to read, and the interface's own fonts
    // serve most frames, the window's first among them. Without one there is no
    // fallback, but the embedded fonts still work.
    FcConfig* system_config() {
        if (!config_loaded) {
            config = FcInitLoadConfigAndFonts();
            config_loaded = true;
        }
        return config;
    }

    // Loads a face of a font file once and returns the same number after that. `index` picks the
    // face in a file that holds several. A file that does not open gives nothing and is not
    // remembered here.
    std::optional<std::uint32_t> load_system(std::string const& path, int index) {
        auto key = std::make_tuple(path, index);
        if (auto it = system_faces.find(key); it != system_faces.end()) return it->second;
        FT_Face ft = nullptr;
        if (FT_New_Face(library, path.c_str(), index, &ft) != 0) return std::nullopt;
        std::string family = ft->family_name ? ft->family_name : "";
        int weight = 400;
        // The weight comes from the font's own OS/2 table; a font without one counts as 400.
        if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2))) weight = os2->usWeightClass;
        bool italic = (ft->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
        auto id = add(ft, family, weight, italic);
        system_faces.emplace(key, id);
        return id;
    }

    std::optional<std::uint32_t> load_pattern(FcPattern* font) {
        FcChar8* file = nullptr;
        int index = 0;
        // The string belongs to the pattern. It is copied on the way into `load_system`, so the
        // pattern may be destroyed once this method returns.
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) return std::nullopt;
        FcPatternGetInteger(font, FC_INDEX, 0, &index);
        return load_system(reinterpret_cast<char const*>(file), index);
    }

    // Fontconfig answers with its closest font, which may be of quite another family than the one
    // asked for. The answer is kept even when it is the 0 of a failed search, so the search runs
    // once per family, weight and slant.
    std::uint32_t match_system(std::string const& family, int weight, bool italic) {
        auto key = std::make_tuple(family, weight, italic);
        if (auto it = system_matches.find(key); it != system_matches.end()) return it->second;
        std::uint32_t result = 0;  // the first embedded face when fontconfig has nothing
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<FcChar8 const*>(family.c_str()));
        FcPatternAddInteger(pattern, FC_WEIGHT, fc_weight_of(weight));
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        // The configuration's rules, such as family aliases, go in first and the defaults then
        // fill what is still unset. Fontconfig expects both before a match or a sort.
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult status;
        if (FcPattern* font = FcFontMatch(config, pattern, &status)) {
            if (auto id = load_pattern(font)) result = *id;
            // The match is a pattern of our own to free, but only after `load_pattern` has read
            // the file name that lives in it.
            FcPatternDestroy(font);
        }
        FcPatternDestroy(pattern);
        system_matches.emplace(key, result);
        return result;
    }

    // Fontconfig's best face with a glyph for the character, near the weight and slant.
    std::optional<std::uint32_t> fallback(char32_t codepoint, int weight, bool italic) {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<FcChar8 const*>("sans-serif"));
        FcPatternAddInteger(pattern, FC_WEIGHT, fc_weight_of(weight));
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcCharSet* wanted = FcCharSetCreate();
        FcCharSetAddChar(wanted, codepoint);
        FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
        // The pattern holds the set itself by now, so our reference can go.
        FcCharSetDestroy(wanted);
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        std::optional<std::uint32_t> result;
        FcResult status;
        // The sorted list runs from the closest font to the farthest, and `FcTrue` drops fonts
        // that add no characters to those before them.
        if (FcFontSet* set = FcFontSort(config, pattern, FcTrue, nullptr, &status)) {
            for (int i = 0; i < set->nfont && !result; ++i) {
                FcCharSet* charset = nullptr;
                if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &charset) != FcResultMatch) continue;
                // The character set in the pattern only influences the order, so the list also
                // holds fonts without the character, and each has to be asked.
                if (!FcCharSetHasChar(charset, codepoint)) continue;
                // A font that fails to load leaves `result` empty, and the loop goes on to the
                // next one.
                result = load_pattern(set->fonts[i]);
            }
            FcFontSetDestroy(set);
        }
        FcPatternDestroy(pattern);
        return result;
    }
};

FontCollection::FontCollection() : m_impl(std::make_unique<Impl>()) {}
// Defined here because destroying the `unique_ptr` needs the full definition of `Impl`.
FontCollection::~FontCollection() = default;

// On an early return the half-filled collection is destroyed, and with it the library and the
// faces loaded so far.
Result<std::unique_ptr<FontCollection>> FontCollection::create() {
    std::unique_ptr<FontCollection> collection(new FontCollection());
    Impl& impl = *collection->m_impl;
    if (FT_Init_FreeType(&impl.library) != 0) return fail("The font library could not start.");
    for (auto const& font : detail::embedded_fonts()) {
        FT_Face ft = nullptr;
        auto size = static_cast<FT_Long>(font.end - font.begin);
        // FreeType reads from this memory for as long as the face is open and does not copy it.
        // That works because the bytes are part of the executable.
        if (FT_New_Memory_Face(impl.library, font.begin, size, 0, &ft) != 0) {
            return fail("The built-in font {} (weight {}) could not be read.", font.family, font.weight);
        }
        auto id = impl.add(ft, font.family, font.weight, font.italic != 0);
        // Subsets of one weight keep their table order here, which `match` and `face_for` rely on
        // to try Latin before Latin Extended.
        impl.families[font.family].push_back(id);
    }
    return collection;
}

std::uint32_t FontCollection::match(std::string_view family, FontWeight weight, bool italic) {
    // The display and heading cuts of Bricolage are one variable family here.
    if (family == "Bricolage Grotesque Display" || family == "Bricolage Grotesque Heading") family = "Bricolage Grotesque";
    int wanted = static_cast<int>(weight);
    auto it = m_impl->families.find(family);
    if (it == m_impl->families.end()) {
        // Without a configuration an unknown family gets the first embedded face.
        if (!m_impl->system_config()) return 0;
        return m_impl->match_system(std::string(family), wanted, italic);
    }
    std::optional<std::uint32_t> best;
    for (auto id : it->second) {
        auto const& face = *m_impl->faces[id];
        if (!best) {
            best = id;
            continue;
        }
        auto const& current = *m_impl->faces[*best];
        // Slant counts before weight: a face of the wanted slant beats one without it whatever
        // their weights, and only faces equal in that respect are compared by weight. In a family
        // without italics they are all equal, so the weight decides. At equal weight the earlier
        // face stays, so Bricolage at 500 gives its Latin subset.
        bool slant_better = (face.italic == italic) && (current.italic != italic);
        bool slant_same = (face.italic == italic) == (current.italic == italic);
        if (slant_better || (slant_same && face.weight != current.weight &&
                             nearer(wanted, face.weight, current.weight))) {
            best = id;
        }
    }
    // `best` is set here: `create` makes a family's entry only together with its first face.
    return *best;
}

bool FontCollection::has_glyph(std::uint32_t font, char32_t codepoint) {
    if (font >= m_impl->faces.size()) return false;
    // Glyph 0 is the font's missing-glyph box, so it counts as not having the character.
    return FT_Get_Char_Index(m_impl->faces[font]->ft, codepoint) != 0;
}

// Tries the face itself, its sister subsets, Geist for a Bricolage face, and then the system. An
// unknown font number comes back unchanged.
std::uint32_t FontCollection::face_for(std::uint32_t font, char32_t codepoint) {
    if (font >= m_impl->faces.size() || has_glyph(font, codepoint)) return font;
    // The font fills the upper 32 bits and the character the lower ones: font 3 with U+0416 gives
    // 0x0000000300000416.
    std::uint64_t key = (std::uint64_t{font} << 32) | codepoint;
    if (auto it = m_impl->fallbacks.find(key); it != m_impl->fallbacks.end()) return it->second;
    // This reference is still used after `fallback` may have added faces; it survives because the
    // vector holds pointers.
    auto const& face = *m_impl->faces[font];
    std::uint32_t result = font;
    bool found = false;
    // Another subset of the same family and weight first (Bricolage's Latin Extended).
    if (auto it = m_impl->families.find(face.family); it != m_impl->families.end()) {
        for (auto id : it->second) {
            auto const& other = *m_impl->faces[id];
            if (other.weight == face.weight && other.italic == face.italic && has_glyph(id, codepoint)) {
                result = id;
                found = true;
                break;
            }
        }
    }
    // Then the interface's own sans at the nearest weight: Bricolage has no Cyrillic,
    // and Geist's stands closer to it than a system face's.
    if (!found && face.family.starts_with("Bricolage") && m_impl->families.contains("Geist")) {
        // Geist is known to be embedded at this point, so this call picks among the embedded faces
        // and does not reach fontconfig.
        auto id = match("Geist", static_cast<FontWeight>(face.weight), face.italic);
        if (has_glyph(id, codepoint)) {
            result = id;
            found = true;
        }
    }
    if (!found && m_impl->system_config()) {
        if (auto id = m_impl->fallback(codepoint, face.weight, face.italic)) result = *id;
    }
    // A search that found nothing is kept too, as `font` itself, so a character no font has does
    // not sort the system's fonts again each time it is drawn.
    m_impl->fallbacks.emplace(key, result);
    return result;
}

// An unknown number gives face 0, so `metrics`, `describe` and `family_name` answer for that face,
// while `has_glyph` and `rasterize` refuse the number.
detail::Face& FontCollection::face(std::uint32_t font) {
    return *m_impl->faces[font < m_impl->faces.size() ? font : 0];
}

std::string FontCollection::family_name(std::uint32_t font) {
    return face(font).family;
}

FaceDescription FontCollection::describe(std::uint32_t font) {
    auto const& face = this->face(font);
    return {face.family, face.weight, face.italic};
}

FaceMetrics FontCollection::metrics(std::uint32_t font, float pixel_size) {
    auto const& face = this->face(font);
    float scale = pixel_size / face.units_per_em;
    FaceMetrics metrics;
    hb_font_extents_t extents{};
    if (hb_font_get_h_extents(face.hb, &extents)) {
        metrics.ascent = extents.ascender * scale;
        // Fonts give the descender as a negative number: -220 units of 1000 at 20 pixels become a
        // descent of 4.4.
        metrics.descent = -extents.descender * scale;
    } else {
        metrics.ascent = face.ft->ascender * scale;
        metrics.descent = -face.ft->descender * scale;
    }
    // A font may leave its underline values at zero. The thickness is then a fourteenth of the
    // size and the offset a tenth: 1 and 1.4 pixels at 14. FreeType counts the position upward,
    // hence the minus sign below.
    float thickness = face.ft->underline_thickness * scale;
    metrics.underline_thickness = thickness > 0 ? thickness : pixel_size / 14;
    float position = -face.ft->underline_position * scale;
    metrics.underline_offset = position > 0 ? position : pixel_size / 10;
    return metrics;
}

GlyphBitmap FontCollection::rasterize(std::uint32_t font, std::uint32_t glyph, float pixel_size) {
    GlyphBitmap bitmap;
    if (font >= m_impl->faces.size() || pixel_size <= 0) return bitmap;
    auto& face = *m_impl->faces[font];
    // The size is state of the FreeType face. It is recorded only after FreeType accepts it, so a
    // size that was refused is tried again next time.
    if (face.ft_size != pixel_size) {
        // FreeType takes sizes in 64ths of a point, and at 72 dpi a point is a pixel: 13.5 pixels
        // become 864. A width of 0 means the same as the height.
        if (FT_Set_Char_Size(face.ft, 0, static_cast<FT_F26Dot6>(std::lround(pixel_size * 64)), 72, 72) != 0) {
            return bitmap;
        }
        face.ft_size = pixel_size;
    }
    // Light hinting snaps only vertically, so the shaper's unhinted advances still fit.
    if (FT_Load_Glyph(face.ft, glyph, FT_LOAD_TARGET_LIGHT) != 0) return bitmap;
    if (FT_Render_Glyph(face.ft->glyph, FT_RENDER_MODE_LIGHT) != 0) return bitmap;
    FT_Bitmap const& source = face.ft->glyph->bitmap;
    // Only one byte a pixel can be copied as coverage; a strike of one-bit pixels, say, gives an
    // empty bitmap.
    if (source.pixel_mode != FT_PIXEL_MODE_GRAY) return bitmap;
    bitmap.width = static_cast<int>(source.width);
    bitmap.height = static_cast<int>(source.rows);
    bitmap.left = face.ft->glyph->bitmap_left;
    bitmap.top = face.ft->glyph->bitmap_top;
    bitmap.coverage.resize(static_cast<std::size_t>(bitmap.width) * bitmap.height);
    for (int row = 0; row < bitmap.height; ++row) {
        // FreeType's rows lie `pitch` bytes apart, which can be more than the width. Copying row
        // by row leaves that padding out, so `coverage` is packed.
        auto const* from = source.buffer + static_cast<std::ptrdiff_t>(row) * source.pitch;
        std::copy(from, from + bitmap.width, bitmap.coverage.begin() + static_cast<std::ptrdiff_t>(row) * bitmap.width);
    }
    return bitmap;
}

}  // namespace varneth::ui::shaping
