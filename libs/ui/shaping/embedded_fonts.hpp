// The font files built into the executable: Geist and Geist Mono (TTF) and Bricolage
// Grotesque (WOFF2, Latin and Latin Extended subsets), all under the Open Font License.
// Thread rule: read-only data, any thread.
#pragma once

#include <span>
#include <string_view>

namespace varneth::ui::shaping::detail {

struct EmbeddedFont {
    char const* family;
    int weight;
    int italic;
    unsigned char const* begin;
    unsigned char const* end;
};

std::span<EmbeddedFont const> embedded_fonts();

// The bytes of one file of assets/fonts built into the executable, or empty for a name
// that is not; defined by the source libs/ui/shaping/CMakeLists.txt generates.
std::string_view embedded_font_file(std::string_view name);

}  // namespace varneth::ui::shaping::detail
