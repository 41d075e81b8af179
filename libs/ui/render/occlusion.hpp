// Internal to the renderer (only its own files include this): what later opaque shapes
// hide. Opaque shapes later in the list hide what lies under them: the pixels of a
// backdrop under a page's opaque panels are not shaded at all. An occluder covers
// its whole pixels with coverage exactly 1 and alpha 1, so whatever was drawn there
// before it is replaced; it hides nothing drawn before a backdrop blur that comes
// between, since the blur reads those pixels.
// Thread rule: the renderer's thread (plain data, no GL).
#pragma once

#include <cstddef>
#include <vector>

#include "ui/render/batch.hpp"

namespace varneth::ui::render {

struct Occluder {
    Area area;
    std::size_t index = 0;  // its primitive
    int epoch = 0;          // backdrop blurs before it
};

struct Occlusion {
    std::vector<Occluder> occluders;
    // The primitive drawn now, and the backdrop blurs before it.
    std::size_t primitive_index = 0;
    int epoch = 0;

    // The whole pixels of the box (device pixels, with square corners or `radius`)
    // that it covers wholly within `clip` and a frame `width` × `height`, hiding what
    // comes before the primitive now.
    void add(Area box, float radius, Clip const& clip, int width, int height);
    // The parts of `rect` that no later occluder hides, as rectangles sharing no pixel
    // (empty: all hidden). Without an occluder over it, `rect` itself.
    std::vector<Area> visible_parts(Area const& rect) const;
    // Whether a later occluder hides all of `rect`.
    bool hidden(Area const& rect) const {
        for (auto const& o : occluders) {
            if (o.index > primitive_index && o.epoch == epoch && o.area.x0 <= rect.x0 && o.area.y0 <= rect.y0 &&
                o.area.x1 >= rect.x1 && o.area.y1 >= rect.y1) {
                return true;
            }
        }
        return false;
    }
};

// The parts of `rect` outside every area of `over`, as rectangles sharing no pixel.
std::vector<Area> parts_clear_of(Area const& rect, std::vector<Area> const& over);

}  // namespace varneth::ui::render
