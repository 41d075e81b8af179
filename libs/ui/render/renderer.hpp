// Draws a display list with OpenGL ES 3: rounded rectangles with per-side borders and
// per-corner radii, two-stop linear gradients (CSS angles, interpolated in sRGB),
// box shadows (outer and inset) from signed distances, backdrop blur under rounded
// rectangles, rounded clips, opacity layers, text from a glyph atlas rasterised by
// FreeType, images and tinted SVG icons.
// Guarantees: colours blend premultiplied; glyphs, pictures and icons are uploaded
// once and kept until released (images by id, icons by document id at every size
// drawn); a picture larger than the largest texture side is not drawn.
// Thread rule: the thread whose GL context is current; that context must be current
// for every call, the destructor included.
#pragma once

#include <cstdint>
#include <memory>

#include "base/result.hpp"
#include "ui/display_list.hpp"

namespace varneth::ui::shaping {
class FontCollection;
}

namespace varneth::ui::render {

class Renderer {
public:
    // Compiles the shaders in the current context.
    static Result<std::unique_ptr<Renderer>> create(shaping::FontCollection& fonts);
    ~Renderer();
    Renderer(Renderer const&) = delete;
    Renderer& operator=(Renderer const&) = delete;

    // Draws `list` into `framebuffer` (0: the window's), which is `width` × `height`
    // device pixels; the list's logical pixels are multiplied by its scale factor.
    void draw(DisplayList const& list, int width, int height, unsigned framebuffer = 0);

    // Frees the texture of a picture; it is uploaded again if a later list draws it.
    void release_image(std::uint64_t id);
    void release_icon(std::uint64_t id);
    // The largest texture side the GPU allows.
    int max_texture_side() const;

private:
    Renderer();
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace varneth::ui::render
