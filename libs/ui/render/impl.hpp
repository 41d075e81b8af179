// Internal to the renderer (only its own files include this): `Renderer::Impl`, the
// state of the frame being drawn and the parts it is composed of. It owns its textures
// (`GlyphAtlas`, `PictureTextures`), what changed since the last frame (`Damage`), its
// GPU passes (`Passes`), and the opacity layers, the pixels kept between frames and the
// occluders, and it turns the list's primitives into instances in batches. Its members
// are defined by subject: the frame and the batches in renderer.cpp, the primitives in
// primitives.cpp, the layers in layers.cpp, the kept pixels in kept_pixels.cpp, the
// occluders' search in occlusion.cpp.
// Thread rule: the thread whose GL context is current, as for `Renderer`.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "ui/display_list.hpp"
#include "ui/render/batch.hpp"
#include "ui/render/damage.hpp"
#include "ui/render/kept_pixels.hpp"
#include "ui/render/layers.hpp"
#include "ui/render/occlusion.hpp"
#include "ui/render/passes.hpp"
#include "ui/render/renderer.hpp"
#include "ui/render/textures.hpp"

namespace varneth::ui::render {

struct Renderer::Impl {
    shaping::FontCollection* fonts = nullptr;
    int max_texture = 8192;
    FrameStats stats;

    // ---- The parts ----

    GlyphAtlas atlas;
    PictureTextures pictures;
    Damage damage;
    Passes passes{damage, stats, atlas};

    // ---- The frame ----

    int width = 0, height = 0;
    float scale = 1;
    unsigned frame_framebuffer = 0;
    std::optional<std::array<float, 4>> pending_clear;  // of the frame's framebuffer
    // What waits to be drawn into the current framebuffer.
    BatchSet frame_set;
    BatchSet clearing;  // the areas `clear_areas` draws, keeping its storage
    // Where the last instance was added: the frame set, or a layer's held set.
    BatchSet* into = &frame_set;
    std::vector<Clip> clips;

    // ---- Opacity layers ----

    std::vector<Layer> layers;
    std::vector<LayerTarget> spare_layers;
    SharedLayers shared;
    // Frames in a row without each kind of target (see `k_frames_before_release`).
    int frames_without_layers = 0, frames_without_shared = 0, frames_without_blur = 0;

    // ---- Occlusion and kept pixels ----

    Occlusion occlusion;
    // While a picture is drawn: whether its every texel is opaque.
    bool opaque_picture = false;
    FillingCopy filling;
    HeldPieces held;
    StillPart still;
    // Pictures' textures deleted or written over so far (the glyph atlas starting
    // over) that the held pieces' shapes sampled: a texture name made again later may
    // hold another picture. One no held shape samples (a landscape's picture of the
    // last frame) leaves them as they are.
    std::uint64_t released_textures = 0;

    Impl() = default;
    Impl(Impl const&) = delete;
    Impl& operator=(Impl const&) = delete;
    ~Impl();

    // ---- The frame and the batches (renderer.cpp) ----

    // Deletes a picture's or icon's texture, telling the held pieces if they sampled it.
    void release_texture(Texture& texture);
    // Draws what waits: first the shared layers' shapes into their target, then the
    // frame set, whose composites sample it, into the current framebuffer.
    void flush();
    Batch& batch_for(BatchSet& set, int program, unsigned texture, bool nearest, Area const& area, bool opaque = false);

    // The shape's program: without the clip where every pixel centre it shades lies
    // half a pixel or more inside the clip's straight edges, where the clip's coverage
    // is exactly 1. Only pixels of the frame are shaded, so a landscape's strip running
    // past the window's edges inside the view's clip goes without the clip too.
    int program_of(Variant variant, float x, float y, float w, float h) const {
        auto const& c = clip();
        auto const& r = c.radii;
        float radius = std::max({r[0], r[1], r[2], r[3]});
        // The centres of the pixels shaded lie within the shape's rectangle and the frame.
        float x0 = std::max(x, 0.5f), y0 = std::max(y, 0.5f);
        float x1 = std::min(x + w, static_cast<float>(width) - 0.5f), y1 = std::min(y + h, static_cast<float>(height) - 0.5f);
        auto within = [&](float across, float down) {
            return x0 >= c.x + across && y0 >= c.y + down && x1 <= c.x + c.width - across && y1 <= c.y + c.height - down;
        };
        int form = radius > 0 ? 1 : 0;
        if (within(0.5f, radius + 0.5f) || within(radius + 0.5f, 0.5f)) form = 2;
        return clip_forms * static_cast<int>(variant) + form;
    }

    // Whether the rectangle lies within the clip, a square one whose edges are whole pixels.
    bool inside_whole_clip(float x, float y, float w, float h) const {
        auto const& c = clip();
        auto whole = [](float v) { return std::floor(v) == v; };
        return whole(c.x) && whole(c.y) && whole(c.x + c.width) && whole(c.y + c.height) && x >= c.x && y >= c.y &&
               x + w <= c.x + c.width && y + h <= c.y + c.height;
    }

    // `opaque`: a plain picture whose every texel is opaque, at full opacity.
    Instance& add(float x, float y, float w, float h, float kind, Variant variant, unsigned texture = 0,
                  bool nearest = false, bool opaque = false);
    void trim_last(std::optional<Area> hole = std::nullopt);
    bool covers_frame(float x, float y, float w, float h) const;
    void clear_to(Rgba color);
    void clear_frame();
    void clear_areas(std::vector<Area> const& areas, std::array<float, 4> const& color);
    void push(PushClip const& push_clip);
    void pop_clip();

    Clip const& clip() const { return clips.back(); }

    bool outside_clip(float x, float y, float w, float h) const {
        auto const& c = clip();
        return x >= c.x + c.width || y >= c.y + c.height || x + w <= c.x || y + h <= c.y || w <= 0 || h <= 0 ||
               x >= static_cast<float>(width) || y >= static_cast<float>(height) || x + w <= 0 || y + h <= 0;
    }

    // The pixels a shape in `x, y, w, h` may change: its rectangle within the clip and
    // the frame, a pixel wider for the clip's smoothed edge.
    Area reach(float x, float y, float w, float h) const {
        auto const& c = clip();
        return {std::max({x, c.x - 1, 0.0f}), std::max({y, c.y - 1, 0.0f}),
                std::min({x + w, c.x + c.width + 1, static_cast<float>(width)}),
                std::min({y + h, c.y + c.height + 1, static_cast<float>(height)})};
    }

    // The pixels an instance may change: its rectangle within its clip and the frame.
    Area area_of(Instance const& i) const {
        return {std::max({i.rect[0], i.clip[0] - 1, 0.0f}), std::max({i.rect[1], i.clip[1] - 1, 0.0f}),
                std::min({i.rect[0] + i.rect[2], i.clip[0] + i.clip[2] + 1, static_cast<float>(width)}),
                std::min({i.rect[1] + i.rect[3], i.clip[1] + i.clip[3] + 1, static_cast<float>(height)})};
    }

    std::array<float, 4> radii(Corners const& c) const {
        return {c.top_left * scale, c.top_right * scale, c.bottom_right * scale, c.bottom_left * scale};
    }

    // ---- Primitives, logical pixels in, device pixels out (primitives.cpp) ----

    void draw(Quad const& quad);
    void draw(Shadow const& shadow);
    void split_shadow(std::array<Area, 2> const& holes, Area straight);
    AtlasEntry const* glyph(std::uint32_t font, std::uint32_t glyph_id, float pixel_size);
    void draw(GlyphRun const& run);
    void draw_texture(unsigned texture, Bounds const& bounds, Corners const& corners, float opacity, bool grayscale,
                      std::optional<Rgba> tint, bool nearest = false, float rotation_degrees = 0,
                      std::array<float, 4> source = {0, 0, 1, 1});
    Instance& picture_piece(unsigned texture, Area const& a, Variant variant, float x, float y, float w, float h,
                            std::array<float, 4> const& corner_radii, float opacity, bool nearest,
                            std::array<float, 4> const& source);
    bool draw_plain_picture(unsigned texture, float x, float y, float w, float h, Corners const& corners, float opacity,
                            bool nearest, std::array<float, 4> const& source);
    void draw(Image const& image);
    void draw(Icon const& icon);
    void draw(BackdropBlur const& blur);

    // ---- Occlusion (occlusion.cpp) ----

    // Before drawing: every occluder of the list, with the clips it lies in.
    void find_occluders(DisplayList const& list);

    // ---- Opacity layers (layers.cpp) ----

    unsigned current_framebuffer() const {
        for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
            if (it->opened) return it->target.target.framebuffer;
        }
        return frame_framebuffer;
    }

    // The innermost layer that draws apart, where what is added now lands.
    Layer* drawing_layer() {
        for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
            if (it->active) return &*it;
        }
        return nullptr;
    }

    void open_layers();

    // Whole device pixels around what the drawing layer now holds.
    void touch(Area const& area) {
        Layer* layer = drawing_layer();
        if (!layer) return;
        Area whole{std::max(0.0f, std::floor(area.x0)), std::max(0.0f, std::floor(area.y0)),
                   std::min(static_cast<float>(width), std::ceil(area.x1)),
                   std::min(static_cast<float>(height), std::ceil(area.y1))};
        if (!(whole.x1 > whole.x0) || !(whole.y1 > whole.y0)) return;
        layer->touched = layer->touched ? united(*layer->touched, whole) : whole;
    }

    // A new target of the frame's size for the shared layers or the kept pixels: a
    // layer's target given back in the last frames when one is spare, else the shared
    // target while no flush needs it, else one made now. Its pixels are unknown either
    // way, so the caller clears what it needs clear or draws over what it reads back.
    Target frame_target();
    void push(PushOpacity const& push_opacity);
    bool apart(BatchSet const& set) const;
    void draw_shared();
    void share(Layer& layer);
    void composite(unsigned texture, Area const& t, float opacity);
    void release_unused_targets();
    void pop_opacity();

    // ---- Kept pixels (kept_pixels.cpp) ----

    bool samples_pictures(unsigned texture) const;
    void reuse_held_pieces();
    bool frame_takes_texels();
    bool hold_pieces();
    bool replaces_clear(Image const& image);
    bool copy_filling(Image const& image, unsigned texture);
    bool begin_still(DisplayList const& list);
    void end_still();
    void composite_still();
};

}  // namespace varneth::ui::render
