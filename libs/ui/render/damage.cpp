// Drawing only what changed: telling a list's moving primitives apart from the last
// list's, marking the tiles they change (down to the texels of a picture drawn again in
// place), joining the tiles into rectangles, and the scissor the frame keeps to.
// Thread rule: the thread whose GL context is current.
#include "ui/render/damage.hpp"

#include <GLES3/gl3.h>

#include <cmath>
#include <cstring>
#include <span>
#include <variant>

namespace varneth::ui::render {

namespace {

bool same_glyphs(GlyphRun const& a, GlyphRun const& b) {
    if (!(a.color == b.color) || a.underline_y != b.underline_y || a.underline_thickness != b.underline_thickness ||
        a.glyphs.size() != b.glyphs.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.glyphs.size(); ++i) {
        auto const &g = a.glyphs[i], &h = b.glyphs[i];
        if (g.font_id != h.font_id || g.glyph_id != h.glyph_id || !(g.position == h.position) || g.size != h.size) return false;
    }
    return true;
}

// Whether two primitives draw the same pixels; unknown kinds are never the same.
bool same_primitive(Primitive const& a, Primitive const& b) {
    if (a.index() != b.index()) return false;
    if (auto const* q = std::get_if<Quad>(&a)) return *q == std::get<Quad>(b);
    if (auto const* i = std::get_if<Image>(&a)) {
        auto const& j = std::get<Image>(b);
        return i->bounds == j.bounds && i->data == j.data && i->corners == j.corners && i->opacity == j.opacity &&
               i->grayscale == j.grayscale && i->nearest == j.nearest && i->source == j.source;
    }
    if (auto const* c = std::get_if<PushClip>(&a)) {
        auto const& d = std::get<PushClip>(b);
        return c->bounds == d.bounds && c->corners == d.corners;
    }
    if (std::holds_alternative<PopClip>(a)) return true;
    if (auto const* g = std::get_if<GlyphRun>(&a)) return same_glyphs(*g, std::get<GlyphRun>(b));
    return false;
}

// The device pixels a primitive may touch, a pixel wider each side for its edges'
// coverage; none for a kind whose reach is not known here.
std::optional<Area> primitive_reach(Primitive const& p, float scale) {
    Bounds const* b = nullptr;
    if (auto const* q = std::get_if<Quad>(&p)) b = &q->bounds;
    if (auto const* i = std::get_if<Image>(&p)) b = &i->bounds;
    if (auto const* c = std::get_if<PushClip>(&p)) b = &c->bounds;
    if (std::holds_alternative<PopClip>(p)) return Area{};
    if (!b) return std::nullopt;
    Area a = device_box(*b, scale);
    return Area{a.x0 - 1, a.y0 - 1, a.x1 + 1, a.y1 + 1};
}

void mark_tiles(Area a, std::vector<char>& tiles, int columns, FrameShape const& now) {
    a = {std::max(a.x0, 0.0f), std::max(a.y0, 0.0f), std::min(a.x1, static_cast<float>(now.width)),
         std::min(a.y1, static_cast<float>(now.height))};
    if (!(a.x1 > a.x0) || !(a.y1 > a.y0)) return;
    int rows = static_cast<int>(tiles.size()) / columns;
    int c0 = static_cast<int>(a.x0) / Damage::k_tile,
        c1 = std::min((static_cast<int>(std::ceil(a.x1)) - 1) / Damage::k_tile, columns - 1);
    int r0 = static_cast<int>(a.y0) / Damage::k_tile,
        r1 = std::min((static_cast<int>(std::ceil(a.y1)) - 1) / Damage::k_tile, rows - 1);
    for (int r = r0; r <= r1; ++r) {
        for (int c = c0; c <= c1; ++c) tiles[std::size_t(r) * columns + c] = 1;
    }
}

// Where the same picture drawn in the same place changed its pixels: each run of
// changed texels in a row, a texel wider each side for filtering and a pixel for
// rounding. False: its reach is the whole box.
bool mark_changed_texels(Image const& now, Image const& before, std::vector<char>& tiles, int columns,
                         FrameShape const& frame) {
    auto const& n = *now.data;
    auto const& b = *before.data;
    if (n.id != b.id || n.width != b.width || n.height != b.height || n.format != b.format ||
        n.rgba.size() != std::size_t{n.width} * n.height * 4 || b.rgba.size() != n.rgba.size() ||
        !(now.bounds == before.bounds) || now.source != before.source || !(now.corners == before.corners) ||
        now.opacity != before.opacity || now.grayscale != before.grayscale || now.nearest != before.nearest) {
        return false;
    }
    auto const& src = now.source;
    if (!(src[2] > src[0]) || !(src[3] > src[1])) return false;
    Area box = device_box(now.bounds, frame.scale);
    float texel_w = (box.x1 - box.x0) / ((src[2] - src[0]) * static_cast<float>(n.width));
    float texel_h = (box.y1 - box.y0) / ((src[3] - src[1]) * static_cast<float>(n.height));
    float pad_x = (now.nearest ? 0 : texel_w) + 1, pad_y = (now.nearest ? 0 : texel_h) + 1;
    auto x_at = [&](std::uint32_t t) { return box.x0 + (static_cast<float>(t) / n.width - src[0]) * texel_w * n.width; };
    auto y_at = [&](std::uint32_t t) { return box.y0 + (static_cast<float>(t) / n.height - src[1]) * texel_h * n.height; };
    std::size_t stride = std::size_t{n.width} * 4;
    for (std::uint32_t row = 0; row < n.height; ++row) {
        auto const* p = n.rgba.data() + row * stride;
        auto const* q = b.rgba.data() + row * stride;
        if (std::memcmp(p, q, stride) == 0) continue;
        for (std::uint32_t x = 0; x < n.width;) {
            if (std::memcmp(p + x * 4, q + x * 4, 4) == 0) {
                ++x;
                continue;
            }
            std::uint32_t end = x + 1;
            while (end < n.width && std::memcmp(p + end * 4, q + end * 4, 4) != 0) ++end;
            mark_tiles({x_at(x) - pad_x, y_at(row) - pad_y, x_at(end) + pad_x, y_at(row + 1) + pad_y}, tiles, columns,
                       frame);
            x = end;
        }
    }
    return true;
}

}  // namespace

void Damage::bind(unsigned target) const {
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    if (scissor && target == framebuffer) {
        auto const& r = *scissor;
        glEnable(GL_SCISSOR_TEST);
        glScissor(r[0], r[1], r[2], r[3]);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
}

void Damage::set_scissor(int x, int y, int width, int height) { glScissor(x, y, width, height); }

bool Damage::cutting() const {
    if (areas.empty()) return false;
    GLint bound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    return static_cast<GLuint>(bound) == framebuffer;
}

// Whether the list may be drawn only where it changed: the framebuffer holds the last
// list, this one keeps its still part, which the target still holds.
bool Damage::applies(DisplayList const& list, FrameShape const& now, StillPart const& still) const {
    if (!kept_frames || !last.valid || list.still_key == 0 || !keeps_still(list)) return false;
    std::size_t length = list.primitives.size() - list.still_from;
    if (!(last.frame == now) || last.still_key != list.still_key || last.still_length != length) return false;
    if (!still.holds(list, now.width, now.height, now.framebuffer)) return false;
    // A layer or a blur reads or composites what lies below it: drawn whole.
    auto plain = [](Primitive const& p) {
        return std::holds_alternative<Quad>(p) || std::holds_alternative<Image>(p) || std::holds_alternative<PushClip>(p) ||
               std::holds_alternative<PopClip>(p) || std::holds_alternative<GlyphRun>(p);
    };
    auto moving = std::span(list.primitives).first(list.still_from);
    return std::all_of(moving.begin(), moving.end(), plain) && std::all_of(last.moving.begin(), last.moving.end(), plain);
}

std::optional<std::vector<Area>> Damage::changes(DisplayList const& list, FrameShape const& now,
                                                 StillPart const& still) const {
    if (!applies(list, now, still)) return std::nullopt;
    int columns = (now.width + k_tile - 1) / k_tile, rows = (now.height + k_tile - 1) / k_tile;
    std::vector<char> tiles(std::size_t(columns) * rows, 0);
    auto drawn = std::span(list.primitives).first(list.still_from);
    auto const& before = last.moving;
    auto mark_whole = [&](Primitive const& p) {
        auto r = primitive_reach(p, now.scale);
        if (!r) return false;
        mark_tiles(*r, tiles, columns, now);
        return true;
    };
    // The same, or the same picture in the same place whose changed texels are marked.
    auto paired = [&](Primitive const& a, Primitive const& b) {
        if (same_primitive(a, b)) return true;
        auto const* i = std::get_if<Image>(&a);
        auto const* j = std::get_if<Image>(&b);
        return i && j && i->data && j->data && mark_changed_texels(*i, *j, tiles, columns, now);
    };
    if (drawn.size() == before.size()) {
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            if (paired(drawn[i], before[i])) continue;
            if (!mark_whole(drawn[i]) || !mark_whole(before[i])) return std::nullopt;
        }
    } else {
        // Shapes came or went: all between the common start and the common end.
        std::size_t head = 0, tail = 0;
        while (head < drawn.size() && head < before.size() && paired(drawn[head], before[head])) ++head;
        while (tail < drawn.size() - head && tail < before.size() - head &&
               paired(drawn[drawn.size() - 1 - tail], before[before.size() - 1 - tail])) {
            ++tail;
        }
        for (std::size_t i = head; i < drawn.size() - tail; ++i) {
            if (!mark_whole(drawn[i])) return std::nullopt;
        }
        for (std::size_t i = head; i < before.size() - tail; ++i) {
            if (!mark_whole(before[i])) return std::nullopt;
        }
    }
    // Past many rectangles, tiles twice as wide and high, each changed where one of
    // the four it takes in did.
    int tile = k_tile;
    for (auto parts = rectangles_of(tiles, columns, rows, tile, now);;
         parts = rectangles_of(tiles, columns, rows, tile, now)) {
        if (parts.size() <= k_rects_at_most) return parts;
        int wider = (columns + 1) / 2, higher = (rows + 1) / 2;
        std::vector<char> coarse(std::size_t(wider) * higher, 0);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                if (tiles[std::size_t(r) * columns + c]) coarse[std::size_t(r / 2) * wider + c / 2] = 1;
            }
        }
        tiles = std::move(coarse);
        columns = wider;
        rows = higher;
        tile *= 2;
    }
}

// Runs of changed tiles along each row, a run joining the one above it of the same
// columns; in rows from the top, apart.
std::vector<Area> Damage::rectangles_of(std::vector<char> const& tiles, int columns, int rows, int tile,
                                        FrameShape const& now) {
    std::vector<Area> parts;
    std::vector<std::size_t> open, now_open;  // parts ending on the row above, on this one
    auto t = static_cast<float>(tile);
    for (int r = 0; r < rows; ++r) {
        now_open.clear();
        for (int c = 0; c < columns;) {
            if (!tiles[std::size_t(r) * columns + c]) {
                ++c;
                continue;
            }
            int end = c;
            while (end < columns && tiles[std::size_t(r) * columns + end]) ++end;
            Area run{c * t, r * t, std::min(end * t, static_cast<float>(now.width)),
                     std::min((r + 1) * t, static_cast<float>(now.height))};
            auto above = std::find_if(open.begin(), open.end(), [&](std::size_t k) {
                return parts[k].x0 == run.x0 && parts[k].x1 == run.x1;
            });
            if (above != open.end()) {
                parts[*above].y1 = run.y1;
                now_open.push_back(*above);
            } else {
                now_open.push_back(parts.size());
                parts.push_back(run);
            }
            c = end;
        }
        std::swap(open, now_open);
    }
    return parts;
}

void Damage::cut_to(std::vector<Area> changed, int height, FrameStats& stats) {
    // One pass, every shape cut to the changed rectangles, under a scissor around them.
    Area around = changed.front();
    for (Area const& a : changed) {
        around = united(around, a);
        stats.damaged_pixels += double(a.x1 - a.x0) * (a.y1 - a.y0);
    }
    auto x0 = static_cast<GLint>(around.x0), x1 = static_cast<GLint>(std::ceil(around.x1));
    auto y0 = static_cast<GLint>(around.y0), y1 = static_cast<GLint>(std::ceil(around.y1));
    // GL counts rows from the bottom.
    scissor = std::array<GLint, 4>{x0, height - y1, x1 - x0, y1 - y0};
    areas = std::move(changed);
    stats.damage_rects = static_cast<std::uint32_t>(areas.size());
}

void Damage::remember(DisplayList const& list, FrameShape const& now, StillPart const& still) {
    last.valid = kept_frames && list.still_key != 0 && keeps_still(list) && still.held;
    last.moving.clear();
    if (!last.valid) return;
    last.frame = now;
    last.still_key = list.still_key;
    last.still_length = list.primitives.size() - list.still_from;
    last.moving.assign(list.primitives.begin(), list.primitives.begin() + static_cast<std::ptrdiff_t>(list.still_from));
}

}  // namespace varneth::ui::render
