// Inside the text system: one loaded face, shared by the collection and the shaper.
// Thread rule: the collection's thread.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <string>

namespace varneth::ui::shaping::detail {

struct Face {
    FT_Face ft = nullptr;
    hb_font_t* hb = nullptr;  // scaled to font units: multiply by size / units_per_em
    std::string family;
    int weight = 400;
    bool italic = false;
    float units_per_em = 1000;
    float ft_size = 0;  // the pixel size FreeType is set to, to skip repeated settings
};

}  // namespace varneth::ui::shaping::detail
