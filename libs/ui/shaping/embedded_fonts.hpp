// The font files built into the executable: Geist and Geist Mono (TTF) and Bricolage
// Grotesque (WOFF2, Latin and Latin Extended subsets), all under the Open Font License.
// Thread rule: read-only data, any thread.
#pragma once

#include <span>

namespace varneth::ui::shaping::detail {

struct EmbeddedFont {
    char const* family;
    int weight;
    int italic;
    unsigned char const* begin;
    unsigned char const* end;
};

std::span<EmbeddedFont const> embedded_fonts();

}  // namespace varneth::ui::shaping::detail
