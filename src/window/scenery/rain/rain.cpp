/*
 * Computes the rain afresh for each paint from the time alone and keeps it moving by having each
 * paint ask for the next. `render` copies the inputs into a canvas callback, which picks the time,
 * calls `rain_quads` and asks for a repaint while motion is allowed and the window is active. Once
 * a paint does not ask, the chain rests until a new render or a pointer move.
 */
#include "window/scenery/rain/rain.hpp"

#include <algorithm>
#include <cmath>

#include "ui/painter.hpp"
#include "ui/window.hpp"
#include "window/scenery/colour/motion.hpp"

namespace varneth::scenery {

namespace {

struct Layer {
    float speed, length, width, opacity;
};
constexpr Layer k_layers[3] = {{300, 12, 1, 0.16f}, {520, 22, 1, 0.28f}, {820, 36, 1.5f, 0.5f}};
constexpr int k_drops = 130;

// The shifted part has 20 bits and the masked part 24, so the result stays below 2^24 and `unit`
// below 1.
std::uint32_t drop_hash(std::uint32_t v) {
    std::uint32_t x = v ^ 0x85EBCA6Bu;
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    return (x & 0xFFFFFFu) ^ (x >> 12);
}
float unit(std::uint32_t v) { return static_cast<float>(drop_hash(v)) * (1.0f / 16777216.0f); }

// Strict comparisons: rectangles that only touch do not overlap.
bool overlaps(ui::Bounds const& r, float x, float y, float w, float h) {
    return r.origin.x < x + w && r.origin.y < y + h && x < r.origin.x + r.size.width && y < r.origin.y + r.size.height;
}

}  // namespace

std::vector<ui::Quad> rain_quads(ui::Bounds bounds, KeepOutRects const& keep_out, std::uint32_t colour, float t) {
    std::vector<ui::Quad> quads;
    float x0 = bounds.origin.x, y0 = bounds.origin.y, w_all = bounds.size.width, h_all = bounds.size.height;
    std::uint32_t seed_a = 0x9E3779B9u, seed_b = 0x3C6EF372u;
    for (int i = 0; i < k_drops; ++i, seed_a += 0xDAA66D2Bu, seed_b += 0xDAA66D2Bu) {
        auto const& layer = k_layers[i % 3];
        float e = layer.length, w = layer.width;
        float dx = unit(seed_a) * w_all;
        // Counts falls: a random start plus distance over path length. At a height of 784 a near
        // drop's path is 820, so at speed factor 1 it falls once a second.
        float p = unit(seed_a + 0x3C6EF372u) + (0.8f + 0.4f * unit(seed_b)) * layer.speed * t / (h_all + e);
        float dy = (p - std::floor(p)) * (h_all + e) - e;
        // Tested before the origin is added, so `keep_out` is relative to `bounds`. A hidden drop
        // loses its splash too.
        bool hidden = std::any_of(keep_out.begin(), keep_out.end(), [&](ui::Bounds const& r) { return overlaps(r, dx, dy, w, e); });
        if (hidden) continue;
        // Remainders 4 and 7 both fall in the middle layer, so near drops and their splashes keep
        // `colour`.
        std::uint32_t c = i % 9 == 4 ? 0x7AA2FFu : i % 9 == 7 ? 0xFF6AD5u : colour;
        ui::LinearGradient fall{180, {{{ui::Rgba::hex(c, 0), 0}, {ui::Rgba::hex(c, layer.opacity), 1}}}};
        quads.push_back(ui::Quad{{{x0 + dx, y0 + dy}, {w, e}}, fall});
        if (i % 3 != 2) continue;
        // The share of the streak below the edge: at height 784 and `dy` 757 it is 9/36, giving a
        // splash 6.5 wide at opacity 0.34.
        float v = (dy + e - h_all) / e;
        if (v < 0 || v >= 1) continue;
        float s = 4 + 10 * v;
        quads.push_back(ui::Quad{{{x0 + dx - s / 2, y0 + h_all - 3}, {s, 2}}, ui::Rgba::hex(c, 0.45f * (1 - v)), {1, 1, 1, 1}});
    }
    return quads;
}

// Asks for no repaint; the values reach the screen with the next `render`.
void Rain::set_inputs(bool on, std::uint32_t colour, KeepOutRects const& keep_out) {
    m_on = on;
    m_colour = colour;
    m_keep_out = keep_out;
}

void Rain::pointer_moved() {
    // With motion reduced the time is fixed, so a repaint would show the same drops.
    if (m_on && motion_mode() != 0) m_repaint.ask();
}

ui::Element Rain::render(ui::Window& window) {
    if (!m_on) {
        m_animating = false;
        return ui::div().id("rain");
    }
    m_animating = motion_mode() != 0 && window.active();
    // Falling drops ask for their next frame as they paint, and that frame paints them
    // alone over the rest of the window as it stands.
    return ui::div().id("rain").absolute().top(0).left(0).size_full().child(
        ui::canvas([](ui::Bounds, ui::Window&) { return 0; },
                   [keep_out = m_keep_out, colour = m_colour, start = m_start, repaint = m_repaint](
                       ui::Bounds bounds, int&, ui::Painter& painter) {
                       auto& window = painter.window();
                       float t = 7;  // with motion reduced the drops stand where they are at 7 s
                       // Asked again here because a repaint can run this callback without a new
                       // `render`.
                       if (motion_mode() != 0) {
                           t = static_cast<float>(std::chrono::duration<double>(window.now() - start).count());
                           if (window.active()) repaint.ask();
                       }
                       for (auto& quad : rain_quads(bounds, keep_out, colour, t)) painter.quad(std::move(quad));
                   })
            .repaint_with(m_repaint)
            .absolute().top(0).left(0).size_full());
}

}  // namespace varneth::scenery
