// Internal to the renderer (only its own files include this): the shapes it draws as
// instances in device pixels, the batches they wait in, the fragment shader's variants
// that draw them, and the clips they lie in. Plain data every part hands the others.
// Thread rule: the thread whose GL context is current, as for the renderer.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ui/display_list.hpp"

namespace varneth::ui::render {

enum Kind : int { SolidQuad = 0, GradientQuad = 1, ShadowKind = 2, GlyphKind = 3, PictureKind = 4 };

// The fragment shader's variants; each has a second form for rounded clips.
enum Variant : int {
    PlainVariant, QuadVariant, GradientVariant, ShadowVariant, GlyphVariant, PictureVariant, ShadowEdgeVariant,
    PlainPictureVariant
};
constexpr int variant_count = 8;
// Each variant comes in three forms by its clip: square, rounded, or none, for shapes
// that lie wholly inside their clip and so need not ask it at every pixel.
constexpr int clip_forms = 3;
constexpr int program_count = clip_forms * variant_count;
// The form for shapes in a clip with rounded corners.
constexpr int rounded_form = 1;
// The form for shapes wholly inside their clip.
constexpr int unclipped_form = 2;

// A rectangle in device pixels by its edges.
struct Area {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
inline bool overlaps(Area const& a, Area const& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }
inline Area united(Area const& a, Area const& b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// A box of logical pixels in device pixels.
inline Area device_box(Bounds const& b, float scale) {
    return {b.origin.x * scale, b.origin.y * scale, (b.origin.x + b.size.width) * scale,
            (b.origin.y + b.size.height) * scale};
}

struct Instance {
    float rect[4];
    float box[4];
    float radii[4];
    float border[4];
    float color0[4];
    float color1[4];
    float border_color[4];
    float params[4];
    float uv[4];
    float clip[4];
    float clip_radii[4];
};

inline void set4(float (&to)[4], float a, float b, float c, float d) {
    to[0] = a;
    to[1] = b;
    to[2] = c;
    to[3] = d;
}
inline void set4(float (&to)[4], std::array<float, 4> const& from) { std::copy(from.begin(), from.end(), to); }

// A clip a million pixels around the frame: its coverage is exactly 1 at every pixel
// a shape may shade, so a shape wholly inside its own clip draws under it with a
// clipped program as without a clip.
inline void clip_far(Instance& instance) {
    set4(instance.clip, -1e6f, -1e6f, 2e6f, 2e6f);
    set4(instance.clip_radii, 0, 0, 0, 0);
}

struct Clip {
    float x = -1e6f, y = -1e6f, width = 2e6f, height = 2e6f;
    std::array<float, 4> radii{};
};

inline std::array<float, 4> premultiplied(Rgba c, float opacity = 1) {
    float a = std::clamp(c.a * opacity, 0.0f, 1.0f);
    return {c.r * a, c.g * a, c.b * a, a};
}

// Instances wait in batches, one program and texture each, until something must
// see the frame drawn so far (a backdrop blur, an opacity layer, the frame's end).
// An instance may join an earlier batch of its kind when nothing it overlaps was
// added in between, so interleaved panels and texts still make a few draws.
struct Batch {
    int program = 0;
    unsigned texture = 0;
    bool nearest = false;
    // Every pixel it shades comes out opaque (an opaque picture's plain inside), so
    // it replaces what lies under it (blend factors one and zero): the same bytes,
    // with less for a software rasteriser to mix in. Blending stays on: switching it
    // off made LeakSanitizer's tracer crash at exit in the offscreen tests.
    bool opaque = false;
    std::vector<Instance> instances;
    Area bounds;
    std::vector<Area> areas;  // what its instances may touch, merged where close
};
struct BatchSet {
    std::vector<Batch> batches;  // the first `count` are in use, in drawing order
    std::size_t count = 0;
    std::size_t last = 0;  // where the last instance went
    std::size_t instances() const {
        std::size_t n = 0;
        for (std::size_t i = 0; i < count; ++i) n += batches[i].instances.size();
        return n;
    }
    // Empties the batches in use; they keep their storage for the next ones.
    void clear() {
        for (std::size_t i = 0; i < count; ++i) {
            batches[i].instances.clear();
            batches[i].areas.clear();
        }
        count = 0;
    }
};

}  // namespace varneth::ui::render
