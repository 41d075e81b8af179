// Internal to the renderer (only its own files include this): its textures. The GL
// textures and the targets drawn into, the glyph atlas that text samples, and the
// pictures' and icons' textures kept by id until released. Each part owns the GL objects
// it names and deletes them when it goes.
// Thread rule: the thread whose GL context is current; it must be current when a part
// is destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ui/display_list.hpp"
#include "ui/render/batch.hpp"

namespace varneth::ui::shaping {
struct GlyphBitmap;
}

namespace varneth::ui::render {

// GL objects are named by `unsigned` here (GLuint), so these headers need no GL header.
struct Texture {
    unsigned id = 0;
    int width = 0;
    int height = 0;
};

// A texture with a framebuffer drawing into it.
struct Target {
    Texture texture;
    unsigned framebuffer = 0;
};

// An RGBA target of `width` × `height`, linear filtered; making it binds its framebuffer.
Target make_target(int width, int height);
void delete_texture(Texture& texture);
void delete_target(Target& target);

// ---- Glyph atlas ------------------------------------------------------------------

constexpr int atlas_side = 2048;
// The atlas starts this many rows high and doubles as its shelves fill, up to its side:
// a software rasteriser's texture holds every byte of its size from the start, and a
// window's few text sizes fill a fraction of the whole.
constexpr int atlas_first_height = 512;

struct AtlasEntry {
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    int width = 0, height = 0, left = 0, top = 0;
};

struct GlyphKey {
    std::uint32_t font;
    std::uint32_t glyph;
    std::int32_t size_64;  // device pixel size in 1/64
    bool operator==(GlyphKey const&) const = default;
};
struct GlyphKeyHash {
    std::size_t operator()(GlyphKey const& k) const {
        return std::hash<std::uint64_t>()((std::uint64_t{k.font} << 40) ^ (std::uint64_t{k.glyph} << 20) ^
                                          static_cast<std::uint64_t>(k.size_64));
    }
};

// Glyphs' coverage on shelves of one single-channel texture, `atlas_side` wide.
struct GlyphAtlas {
    Texture texture;
    int shelf_x = 0, shelf_y = 0, shelf_height = 0;
    int height = atlas_first_height;
    std::unordered_map<GlyphKey, AtlasEntry, GlyphKeyHash> glyphs;
    // The atlas's coverage as uploaded, rows from the top as far as its shelves reach:
    // whether two glyphs' boxes that overlap share an inked pixel (the letters of a
    // fading label) is asked of it, not of the boxes.
    std::vector<std::uint8_t> coverage;

    GlyphAtlas() = default;
    GlyphAtlas(GlyphAtlas const&) = delete;
    GlyphAtlas& operator=(GlyphAtlas const&) = delete;
    ~GlyphAtlas();

    // Makes the texture, `height` rows high.
    void create();
    // Where a new glyph goes: a new shelf when this one has no room across for it. True
    // when the atlas has no rows left for it, so `add` grows the texture or starts it
    // over, which changes what the glyphs drawn so far sample.
    bool needs_rows(shaping::GlyphBitmap const& bitmap);
    // Uploads the glyph's coverage (after `needs_rows`); null for one larger than the atlas.
    AtlasEntry const* add(GlyphKey const& key, shaping::GlyphBitmap const& bitmap);
    // Whether two glyphs whose boxes overlap may take a layer's opacity each: where both
    // ink a pixel (the faint edges of neighbouring letters), folding differs from
    // compositing by at most opacity × (1 − opacity) × both coverages, a quarter of a unit
    // when the coverages' product is at most 255. Glyphs lie on whole device pixels and
    // sample the atlas texel by texel, so the uploaded coverage is what draws.
    bool glyphs_apart(Instance const& a, Instance const& b) const;

private:
    void next_shelf_unless_room(int width);
    void grow();
};

// ---- Pictures and icons -----------------------------------------------------------

// The textures of pictures (by id, written over in place when their pixels change) and
// of icons (by document id at every size drawn), and what is known of their pixels.
struct PictureTextures {
    std::unordered_map<std::uint64_t, Texture> images;
    // The revision of each picture's pixels its texture holds.
    std::unordered_map<std::uint64_t, std::uint64_t> image_revisions;
    // Of the pictures written over in place, the revision written last.
    std::unordered_map<std::uint64_t, std::shared_ptr<ImageData const>> rewritten;
    std::map<std::tuple<std::uint64_t, int, int>, Texture> icons;
    // The names of the pictures' and icons' textures: what they hold changes only when
    // one is deleted or written over, unlike the targets drawn into.
    std::unordered_set<unsigned> names;
    // By picture id: its longest run of rows whose every alpha is 255 (a landscape's
    // ridge is opaque below its crest), first and past-the-last row.
    std::unordered_map<std::uint64_t, std::pair<std::uint32_t, std::uint32_t>> opaque_images;

    PictureTextures() = default;
    PictureTextures(PictureTextures const&) = delete;
    PictureTextures& operator=(PictureTextures const&) = delete;
    ~PictureTextures();

    // A texture holding the picture's pixels, premultiplied.
    unsigned upload(ImageData const& picture);
    // Writes a picture's changed pixels over its texture; false where they are the same
    // pixels, so all that was kept of them holds.
    bool rewrite(Texture const& texture, std::shared_ptr<ImageData const> const& data);
    // The icon's texture at `width` × `height`, rasterised on first use; an empty one
    // (id 0) for a document that cannot be drawn.
    Texture const& ensure_icon(Icon const& icon, int width, int height);
    std::pair<std::uint32_t, std::uint32_t> opaque_rows(ImageData const& data);
    // Deletes a picture's or icon's texture.
    void release(Texture& texture);
};

}  // namespace varneth::ui::render
