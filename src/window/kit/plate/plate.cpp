/*
 * Turns a corner shape, a fill and a border into a list of rectangles, and paints that list at any
 * size. `plate` gets the list from `plate_quads` and gives it to `quad_canvas`, whose paint
 * callback passes it to `paint_rects`; there `place` resolves each edge against the layer's
 * current bounds. List order is paint order, so the face has to come before the border.
 */
#include "window/kit/plate/plate.hpp"

#include <algorithm>
#include <utility>

#include "ui/painter.hpp"

namespace varneth::plate {

namespace {

// One edge of a quad: its offset, and whether it is measured from the far side.
struct Edge {
    bool from_far = false;
    float offset = 0;
};

Edge near(float offset) { return {false, offset}; }
Edge far(float offset) { return {true, offset}; }

AnchoredQuad quad(Edge left, Edge right, Edge top, Edge bottom, ui::Rgba colour) {
    return {left.from_far, left.offset, right.from_far, right.offset,
            top.from_far,  top.offset,  bottom.from_far, bottom.offset, colour};
}

// In a layer that starts at 10 and is 100 long, offset 4 is 14 from the near side and 106 from the
// far one.
float edge_at(bool from_far, float offset, float start, float length) {
    return from_far ? start + length - offset : start + offset;
}

}  // namespace

ui::Bounds place(AnchoredQuad const& quad, ui::Bounds layer) {
    auto const [x, y] = layer.origin;
    auto const [width, height] = layer.size;
    float left = edge_at(quad.left_from_right, quad.left, x, width);
    float right = edge_at(quad.right_from_right, quad.right, x, width);
    float top = edge_at(quad.top_from_bottom, quad.top, y, height);
    float bottom = edge_at(quad.bottom_from_bottom, quad.bottom, y, height);
    return {{left, top}, {std::max(0.0f, right - left), std::max(0.0f, bottom - top)}};
}

std::vector<AnchoredQuad> plate_quads(std::uint32_t steps, std::optional<ui::Rgba> fill, std::optional<Border> border,
                                      float step) {
    // The size of the whole stepped corner: 2 steps of 2 px make 4.
    float const c = static_cast<float>(steps) * step;
    std::vector<AnchoredQuad> quads;
    quads.reserve((fill ? 2 * std::size_t{steps} + 1 : 0) + (border ? 4 + 8 * std::size_t{steps} : 0));
    if (fill) {
        // With 2 steps of 2 px, the first row is 2 px high and inset by 4, the second is inset by
        // 2. In the mirrored rows the top edge takes the larger offset, as it lies further from
        // the bottom.
        for (std::uint32_t j = 0; j < steps; ++j) {
            float const from = static_cast<float>(j) * step;
            float const inset = c - from;
            quads.push_back(quad(near(inset), far(inset), near(from), near(from + step), *fill));
            quads.push_back(quad(near(inset), far(inset), far(from + step), far(from), *fill));
        }
        quads.push_back(quad(near(0), far(0), near(c), far(c), *fill));
    }
    if (!border) return quads;
    auto const colour = border->colour;
    float const w = border->width;
    quads.push_back(quad(near(c), far(c), near(0), near(w), colour));
    quads.push_back(quad(near(c), far(c), far(w), far(0), colour));
    // The side strips start at w + c because the last tread of a corner reaches down that far;
    // starting higher would paint those pixels twice, which shows with a translucent colour.
    quads.push_back(quad(near(0), near(w), near(w + c), far(w + c), colour));
    quads.push_back(quad(far(w), far(0), near(w + c), far(w + c), colour));
    // Each corner mirrors the top-left one: `right` and `bottom` say which sides its
    // pieces are measured from.
    struct Corner {
        bool right;
        bool bottom;
    };
    constexpr Corner corners[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    // For 2 steps of 2 px and a 1 px border, the top-left corner gets a riser at x 4–5, y 1–3 and
    // a tread at x 2–4, y 2–3, then a riser at x 2–3, y 3–5 and a tread at x 0–2, y 4–5. The left
    // strip carries on from y 5.
    for (std::uint32_t k = 0; k < steps; ++k) {
        float const side = c - static_cast<float>(k) * step;
        float const from = static_cast<float>(k) * step;
        float const next = static_cast<float>(k + 1) * step;
        for (auto corner : corners) {
            // A span measured inwards from the corner's side or edge, as two quad edges.
            auto across = [&](float inner, float outer) {
                // From the far side the larger offset is the left edge, so the pair is swapped;
                // unswapped, the edges would cross and the piece would vanish.
                return corner.right ? std::pair(far(outer), far(inner)) : std::pair(near(inner), near(outer));
            };
            auto down = [&](float inner, float outer) {
                return corner.bottom ? std::pair(far(outer), far(inner)) : std::pair(near(inner), near(outer));
            };
            auto [riser_left, riser_right] = across(side, side + w);
            auto [riser_top, riser_bottom] = down(from + w, next + w);
            quads.push_back(quad(riser_left, riser_right, riser_top, riser_bottom, colour));
            auto [tread_left, tread_right] = across(side - step, side);
            auto [tread_top, tread_bottom] = down(next, next + w);
            quads.push_back(quad(tread_left, tread_right, tread_top, tread_bottom, colour));
        }
    }
    return quads;
}

void paint_rects(std::vector<AnchoredQuad> const& rects, ui::Bounds bounds, ui::Painter& painter) {
    for (auto const& rect : rects) {
        auto placed = place(rect, bounds);
        // Steps of 0 px still put rows, risers and treads in the list, with no height or width.
        // Two such steps with face and border give 25 quads, of which five are painted.
        if (placed.size.width <= 0 || placed.size.height <= 0) continue;
        painter.quad(ui::Quad{.bounds = placed, .background = rect.colour, .corners = {}, .border_widths = {}, .border_color = {}});
    }
}

ui::Element quad_canvas(std::vector<AnchoredQuad> quads) {
    return ui::canvas([](ui::Bounds, ui::Window&) { return 0; },
                      [quads = std::move(quads)](ui::Bounds bounds, int&, ui::Painter& painter) {
                          paint_rects(quads, bounds, painter);
                      });
}

ui::Element plate(std::uint32_t steps, std::optional<ui::Rgba> fill, std::optional<Border> border, float step) {
    // The box is `relative` so that the absolute layer is placed against it and follows its size.
    return ui::div().relative().child(
        quad_canvas(plate_quads(steps, fill, border, step)).absolute().top(0).left(0).w_full().h_full());
}

}  // namespace varneth::plate
