// Internal to the renderer (only its own files include this): drawing only what changed.
// A framebuffer that keeps its pixels between draws lets a list that repaints only
// what moves (the primitives before its still part) under the still part kept from
// the last list be drawn only where those primitives differ from the last list's: a
// software rasteriser then shades, clears and composites those pixels alone, and a
// landscape whose stars twinkle and clouds drift a cell at a time changes a small
// part of the window in a frame. The list is drawn once with every shape cut to the
// changed rectangles (a clear or a copy is done in each of them), so every pixel
// inside one is drawn as drawing the whole list draws it, and no pixel outside is.
// Twinkling stars scattered over the sky change a few pixels each far apart: fine
// tiles and as many rectangles as they make keep to those pixels, where a few
// passes under a scissor each would take in most of the sky between them.
// Thread rule: the thread whose GL context is current.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "ui/display_list.hpp"
#include "ui/render/batch.hpp"
#include "ui/render/kept_pixels.hpp"
#include "ui/render/renderer.hpp"

namespace varneth::ui::render {

// What a frame is drawn into, and at what scale.
struct FrameShape {
    unsigned framebuffer = 0;
    int width = 0, height = 0;
    float scale = 1;
    bool operator==(FrameShape const&) const = default;
};

struct Damage {
    bool kept_frames = false;
    struct LastFrame {
        bool valid = false;
        FrameShape frame;
        std::uint64_t still_key = 0;
        std::size_t still_length = 0;
        std::vector<Primitive> moving;  // the primitives before the still part
    };
    LastFrame last;
    // The window's framebuffer the frame draws into, and while a frame is drawn only
    // where it changed, the changed rectangles (apart, in rows from the top) and the
    // scissor around them all (x, y from the bottom, width, height).
    unsigned framebuffer = 0;
    std::vector<Area> areas;
    std::optional<std::array<int, 4>> scissor;
    static constexpr int k_tile = 8;
    // Past this many rectangles the tiles double in size: cutting every shape to each
    // costs more on the processor than the pixels it leaves out.
    static constexpr std::size_t k_rects_at_most = 512;

    // Every framebuffer is bound through here: drawing into the frame keeps to the
    // changed rectangles, drawing into a target of its own is never cut.
    void bind(unsigned target) const;

    // The rectangles where the list's moving primitives differ from the last list's, at
    // most a few; none: nothing changed; no value: the list is drawn whole.
    std::optional<std::vector<Area>> changes(DisplayList const& list, FrameShape const& now,
                                             StillPart const& still) const;
    // From now on the frame is drawn only in `changed` (not empty), under a scissor
    // around them all.
    void cut_to(std::vector<Area> changed, int height, FrameStats& stats);
    // After a frame: what the next one is told apart from.
    void remember(DisplayList const& list, FrameShape const& now, StillPart const& still);

    // Whether what is drawn now lands in the frame while it is drawn only where it changed.
    bool cutting() const;

    // The instance's parts inside the changed rectangles, each its rectangle cut and its
    // texture coordinates the part of the instance's it covers; what a shape shades it
    // works out from its box and the pixel's place, as it does uncut. Turned pictures
    // are icons, which a frame drawn only where it changed does not draw.
    template <class Emit>
    void cut(Instance const& instance, Emit&& emit) const {
        float x = instance.rect[0], y = instance.rect[1], w = instance.rect[2], h = instance.rect[3];
        for (Area const& a : areas) {
            if (a.y0 >= y + h) break;  // the rest lie further down
            float x0 = std::max(a.x0, x), y0 = std::max(a.y0, y), x1 = std::min(a.x1, x + w), y1 = std::min(a.y1, y + h);
            if (!(x1 > x0) || !(y1 > y0)) continue;
            if (x0 == x && y0 == y && x1 == x + w && y1 == y + h) {
                emit(instance);
                return;
            }
            Instance piece = instance;
            auto u = [&](float at) { return instance.uv[0] + (instance.uv[2] - instance.uv[0]) * ((at - x) / w); };
            auto v = [&](float at) { return instance.uv[1] + (instance.uv[3] - instance.uv[1]) * ((at - y) / h); };
            set4(piece.rect, x0, y0, x1 - x0, y1 - y0);
            set4(piece.uv, u(x0), v(y0), u(x1), v(y1));
            emit(piece);
        }
    }

    // For each changed rectangle's part inside `area` (whole device pixels), that part
    // with the frame's scissor on it alone (x0, y0, x1, y1, GL's rows from the bottom of
    // a frame `height` high); the scissor around them all again after.
    template <class Each>
    void for_each_area(Area const& area, int height, Each&& each) const {
        for (Area const& a : areas) {
            auto x0 = static_cast<int>(std::max(a.x0, area.x0)), x1 = static_cast<int>(std::min(a.x1, area.x1));
            auto y0 = static_cast<int>(std::max(a.y0, area.y0)), y1 = static_cast<int>(std::min(a.y1, area.y1));
            if (x1 <= x0 || y1 <= y0) continue;
            set_scissor(x0, height - y1, x1 - x0, y1 - y0);
            each(x0, height - y1, x1, height - y0);
        }
        if (scissor) {
            auto const& r = *scissor;
            set_scissor(r[0], r[1], r[2], r[3]);
        }
    }

private:
    static void set_scissor(int x, int y, int width, int height);
    bool applies(DisplayList const& list, FrameShape const& now, StillPart const& still) const;
    static std::vector<Area> rectangles_of(std::vector<char> const& tiles, int columns, int rows, int tile,
                                           FrameShape const& now);
};

}  // namespace varneth::ui::render
