// Internal to the renderer (only its own files include this): pixels drawn once and kept
// in a target of the frame's size for the frames after, which copy or composite them in
// instead of drawing them again: the picture filling the frame, the filtered opaque
// pieces and what lies over them, and the still part of the lists with the tiles it
// touched. The renderer deletes their targets (`delete_target`) when a frame does
// without them and when it goes.
// Thread rule: the thread whose GL context is current.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ui/display_list.hpp"
#include "ui/render/batch.hpp"
#include "ui/render/textures.hpp"

namespace varneth::ui::render {

// The picture that filled the last frames (a landscape's sky), drawn whole into a
// target of the frame's size once a second frame in a row draws it the same: later
// frames copy it in from there, which costs a software rasteriser a copy of memory
// instead of filtering every texel again. A picture drawn once (a still render)
// takes no target.
struct FillingCopy {
    Target target;
    bool held = false;  // the target holds the picture below
    std::uint64_t image = 0;
    unsigned texture = 0;
    int width = 0, height = 0;  // the frame's
    std::array<float, 4> box{}, source{};
    bool nearest = false;
    bool used = false;  // by this frame
    bool same_as(FillingCopy const& o) const {
        return image == o.image && texture == o.texture && width == o.width && height == o.height && box == o.box &&
               source == o.source && nearest == o.nearest;
    }
};

// Opaque pictures drawn filtered (a frosted panel's inside: a small picture
// stretched four times) cost a software rasteriser a filtered sample at every pixel,
// and what is drawn over them (the panel's rows and texts) costs it the shapes' setup
// and shading again. Each piece replaces every pixel of its rectangle whatever lies
// below, so a pixel inside a piece ends as the last piece over it and the shapes
// drawn after that one make it: when a flush into the frame draws, from its first
// piece on, the same shapes over the pieces as the two flushes before it (the page
// standing still while the scene behind it moves), those shapes are drawn once, in
// the flush's order, into a target of the frame's size, which then holds every
// pixel of the pieces as the flush ends it. Later flushes leave out the shapes lying
// wholly inside a piece and copy the pieces' pixels in from the target, texel by
// texel, after everything else: what the other shapes drew there is replaced by what
// drawing everything gives. Pixels that a shape sampling a target (an opacity
// layer's composite, a blur) may touch are not held, since what such a shape draws
// changes with what its target holds. A copy needs a frame of eight-bit linear
// channels, single-sampled, so that a texel read back is the value written.
struct HeldPieces {
    struct Shape {
        int program = 0;
        unsigned texture = 0;
        bool nearest = false;
        bool opaque = false;
        Instance instance;
    };
    Target target;
    std::vector<Shape> shapes;  // the last flush's from its first piece on over the pieces, as drawn
    int repeats = 0;            // flushes in a row since, drawing the same
    bool held = false;          // the target holds `shapes` drawn in order
    unsigned framebuffer = 0;
    int width = 0, height = 0;
    std::uint64_t textures = 0;  // `released_textures` then
    bool used = false;           // by this frame
    // Whether a held shape samples the texture.
    bool samples(unsigned texture) const;
};

// The still part of the lists (`still_from` on): drawn once into a target of the
// frame's size, transparent where it leaves the frame below, and composited over
// the rest from there while the lists keep the same key and length. Shapes reading
// what is below them (a backdrop blur) keep the list drawn in order.
struct StillPart {
    Target target;
    bool held = false;
    std::uint64_t key = 0;
    std::size_t length = 0;
    int width = 0, height = 0;
    unsigned framebuffer = 0;  // the frame's
    bool used = false;         // by this frame
    bool drawing = false;      // this frame draws it into the target
    // Tiles of the frame the part draws in: only those are composited, so where the
    // backdrop shows through the page costs nothing more.
    static constexpr int tile = 32;
    int columns = 0;
    std::vector<bool> touched{};
    // Whether the target holds the still part of `list` drawn into a frame `width` ×
    // `height` of `frame_framebuffer`.
    bool holds(DisplayList const& list, int frame_width, int frame_height, unsigned frame_framebuffer) const;
    // Marks the tiles `a` touches.
    void touch(Area const& a) {
        if (!(a.x1 > a.x0) || !(a.y1 > a.y0)) return;
        int rows = static_cast<int>(touched.size()) / std::max(columns, 1);
        auto tile_of = [](float v) { return static_cast<int>(std::floor(v)) / StillPart::tile; };
        int c0 = std::clamp(tile_of(a.x0), 0, columns - 1), c1 = std::clamp(tile_of(std::ceil(a.x1) - 1), 0, columns - 1);
        int r0 = std::clamp(tile_of(a.y0), 0, rows - 1), r1 = std::clamp(tile_of(std::ceil(a.y1) - 1), 0, rows - 1);
        for (int r = r0; r <= r1; ++r) {
            for (int c = c0; c <= c1; ++c) touched[std::size_t(r) * columns + c] = true;
        }
    }
};

// Whether the list's still part can be kept apart: something before it, no layer
// open where it starts, nothing in it reading what lies below.
bool keeps_still(DisplayList const& list);

// The parts of a picture to copy in, fewer: a software rasteriser copies each part
// row by row, paying for every copy and every row of it on top of the pixels, so
// parts of a row with a small gap between them (a panel's rounded corners on either
// side of the gap between two panels) are copied as one, and a row as wide as the
// one above it joins it; over the home page's cards this takes a tenth off the
// copying for a fifth more pixels. What a copy takes in between is hidden by a later
// opaque shape, which replaces it whole.
std::vector<Area> fewer_copies(std::vector<Area> parts);

}  // namespace varneth::ui::render
