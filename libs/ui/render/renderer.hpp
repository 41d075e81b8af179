// Draws a display list with OpenGL ES 3: rounded rectangles with per-side borders and
// per-corner radii, two-stop linear gradients (CSS angles, interpolated in sRGB),
// box shadows (outer and inset) from signed distances, backdrop blur under rounded
// rectangles, rounded clips, opacity layers, text from a glyph atlas rasterised by
// FreeType, images and tinted SVG icons.
// Guarantees: colours blend premultiplied; glyphs, pictures and icons are uploaded
// once and kept until released (images by id, icons by document id at every size
// drawn); a picture larger than the largest texture side is not drawn. A software
// rasteriser pays for every pixel shaded and every framebuffer change, so what is
// hidden under a later opaque shape is not shaded, an opacity layer gets a target of
// its own only when its shapes overlap and it cannot share one, and the frame is
// cleared once (not at all under an opaque picture that fills it, which the frames
// after the first that draw it the same copy in as it was drawn whole), and opaque
// pictures drawn filtered that three flushes in a row draw alike (a frosted panel's
// inside) are read back, texel by texel, from a target they were drawn into once; the
// still part of a list (a page standing over a landscape that moves) is drawn once into
// a target and composited from there while later lists keep it the same; the
// picture is the same as drawing everything in order (within a unit of rounding where a
// layer's opacity is folded into its shapes).
// Thread rule: the thread whose GL context is current; that context must be current
// for every call, the destructor included.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "base/result.hpp"
#include "ui/display_list.hpp"

namespace varneth::ui::shaping {
class FontCollection;
}

namespace varneth::ui::render {

// What the last `draw` cost the GPU, for benchmarks: a software rasteriser pays for
// every pixel shaded and for every call, so these say where a frame's time goes.
struct FrameStats {
    std::uint32_t draw_calls = 0;      // batch draws, blur passes and layer composites
    std::uint32_t flushes = 0;         // times the waiting batches were handed to the GPU
    std::uint32_t instances = 0;
    std::uint32_t layers = 0;          // opacity layers composited
    std::uint32_t folded_layers = 0;   // opacity layers drawn without a target of their own
    std::uint32_t shared_layers = 0;   // opacity layers drawn together into one target
    std::uint32_t blurs = 0;           // backdrop blurs
    std::uint32_t clears = 0;          // the frame's and layers' clears
    double cleared_pixels = 0;
    std::uint32_t copies = 0;          // pictures copied in as an earlier frame drew them
    double copied_pixels = 0;
    std::uint32_t reused_pieces = 0;   // filtered opaque pieces read back as an earlier flush drew them
    bool still_drawn = false;          // the list's still part drawn into the target that keeps it
    bool still_copied = false;         // the list's still part composited from that target
    // A frame drawn only where it changed (see `Renderer::keep_frames`): the rectangles
    // its shapes were cut to, in one pass of the list; 0 where it was drawn whole.
    std::uint32_t damage_rects = 0;
    bool unchanged = false;            // nothing changed: nothing drawn, the kept frame stands
    double damaged_pixels = 0;
    double reused_pixels = 0;
    double shaded_pixels = 0;          // instance rectangles' areas, in device pixels
    double picture_pixels = 0;         // of those, pictures and icons
    double cheap_pixels = 0;           // of those, drawn by the plain shaders
    std::uint32_t programs_linked = 0; // shader programs built for this frame, on their first use
};

// The colour a window shows from its first moment: `Renderer::create` clears the
// current surface to it and shows it before anything else, so the time the shaders and
// the first frame take is spent on that colour rather than on whatever the driver
// mapped (black). Set on the thread that opens the window, before it opens; unset,
// the surface is left as it is.
void set_opening_colour(Rgba colour);
// The colour set by `set_opening_colour`, if one is: the window paints it as it maps.
std::optional<Rgba> opening_colour();

class Renderer {
public:
    // Shows the opening colour, if one is set, then compiles the shaders in the current
    // context.
    static Result<std::unique_ptr<Renderer>> create(shaping::FontCollection& fonts);
    ~Renderer();
    Renderer(Renderer const&) = delete;
    Renderer& operator=(Renderer const&) = delete;

    // Draws `list` into `framebuffer` (0: the window's), which is `width` × `height`
    // device pixels; the list's logical pixels are multiplied by its scale factor.
    void draw(DisplayList const& list, int width, int height, unsigned framebuffer = 0);

    // Whether the framebuffer keeps its pixels from one draw to the next (a window whose
    // swap preserves the back buffer, an off-screen target). Then a list that repaints
    // only what moves under a still part kept from the last list is drawn only where its
    // moving primitives differ from the last list's, and not at all where none does.
    void keep_frames(bool kept);

    // `call` runs in a frame before the first shader program the frame builds, on this
    // thread: a software rasteriser's compiler reads tens of megabytes of its code back
    // in for each build, on top of what the frame's work so far holds.
    void before_building(std::function<void()> call);

    // Draws the shader programs built since the last call in the other states they may
    // be drawn in, touching no pixel: a software rasteriser generates their code for
    // each state, reading tens of megabytes of its code generator back in each time.
    // Called right after a frame that built programs is shown, while those pages are in.
    void warm_new_programs();

    // Frees the texture of a picture; it is uploaded again if a later list draws it.
    void release_image(std::uint64_t id);
    void release_icon(std::uint64_t id);
    // The largest texture side the GPU allows.
    int max_texture_side() const;
    FrameStats const& last_frame_stats() const;

private:
    Renderer();
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace varneth::ui::render
