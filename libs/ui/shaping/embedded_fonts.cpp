/*
 * Turns a fixed table of family names, weights and styles into a list of faces with pointers to
 * their bytes, which are looked up by file name. The list is built once, on the first call, and
 * later calls hand out a view of the same array, so a caller has nothing to free. The list keeps
 * the table's order, and the collection that loads it numbers its faces in that order.
 */
#include "embedded_fonts.hpp"

#include <array>
#include <cstddef>

namespace varneth::ui::shaping::detail {

namespace {

// `file` is the exact name passed to `embedded_font_file`, and `italic` is 0 or 1.
struct FontFile {
    char const* family;
    int weight;
    int italic;
    std::string_view file;
};

// Which family, weight and style each file is. Bricolage Grotesque comes as two subsets
// per weight (Latin and Latin Extended): two faces of one family.
constexpr FontFile k_font_files[] = {
    {"Geist", 400, 0, "Geist-Regular.ttf"},
    {"Geist", 500, 0, "Geist-Medium.ttf"},
    {"Geist", 600, 0, "Geist-SemiBold.ttf"},
    {"Geist", 700, 0, "Geist-Bold.ttf"},
    {"Geist", 400, 1, "Geist-Italic.ttf"},
    {"Geist", 500, 1, "Geist-MediumItalic.ttf"},
    {"Geist", 600, 1, "Geist-SemiBoldItalic.ttf"},
    {"Geist", 700, 1, "Geist-BoldItalic.ttf"},
    {"Geist Mono", 400, 0, "GeistMono-Regular.ttf"},
    {"Geist Mono", 500, 0, "GeistMono-Medium.ttf"},
    {"Geist Mono", 600, 0, "GeistMono-SemiBold.ttf"},
    {"Geist Mono", 700, 0, "GeistMono-Bold.ttf"},
    {"Geist Mono", 400, 1, "GeistMono-Italic.ttf"},
    {"Geist Mono", 500, 1, "GeistMono-MediumItalic.ttf"},
    {"Geist Mono", 600, 1, "GeistMono-SemiBoldItalic.ttf"},
    {"Geist Mono", 700, 1, "GeistMono-BoldItalic.ttf"},
    {"Bricolage Grotesque", 400, 0, "bricolage-grotesque-latin-400-normal.woff2"},
    {"Bricolage Grotesque", 400, 0, "bricolage-grotesque-latin-ext-400-normal.woff2"},
    {"Bricolage Grotesque", 500, 0, "bricolage-grotesque-latin-500-normal.woff2"},
    {"Bricolage Grotesque", 500, 0, "bricolage-grotesque-latin-ext-500-normal.woff2"},
    {"Bricolage Grotesque", 600, 0, "bricolage-grotesque-latin-600-normal.woff2"},
    {"Bricolage Grotesque", 600, 0, "bricolage-grotesque-latin-ext-600-normal.woff2"},
    {"Bricolage Grotesque", 700, 0, "bricolage-grotesque-latin-700-normal.woff2"},
    {"Bricolage Grotesque", 700, 0, "bricolage-grotesque-latin-ext-700-normal.woff2"},
};

}  // namespace

std::span<EmbeddedFont const> embedded_fonts() {
    static auto const fonts = [] {
        std::array<EmbeddedFont, std::size(k_font_files)> fonts{};
        for (std::size_t index = 0; index < fonts.size(); ++index) {
            FontFile const& font = k_font_files[index];
            // A name that is not built in gives an empty view: its entry stays in the list with
            // `begin` equal to `end`, so the reader has to deal with a length of zero.
            auto bytes = embedded_font_file(font.file);
            auto const* begin = reinterpret_cast<unsigned char const*>(bytes.data());
            fonts[index] = {font.family, font.weight, font.italic, begin, begin + bytes.size()};
        }
        return fonts;
    }();
    // The span points into the static array, so it stays valid after the call returns.
    return fonts;
}

}  // namespace varneth::ui::shaping::detail
