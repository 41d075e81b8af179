// The painted background of the blocks shell's controls (buttons, navigation entries,
// bars, cards): a box whose first child is a layer that paints a face and an optional
// border as plain rectangles. Each rectangle's edges are anchored to a side of the
// layer, so the list is worked out once when the element is built and painting only
// places it against the layer's bounds, at whatever size the box is laid out.
// Thread rule: `plate_quads` and `place` on any thread; the elements on the UI thread,
// while a frame is built.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "ui/element.hpp"

namespace varneth::ui {
class Painter;
}

namespace varneth::plate {

// One rectangle of a plate. An edge measured from the near side (left, top) is at that
// side + its offset; one measured from the far side (right, bottom) is at that side −
// its offset.
struct AnchoredQuad {
    bool left_from_right = false;
    float left = 0;
    bool right_from_right = false;
    float right = 0;
    bool top_from_bottom = false;
    float top = 0;
    bool bottom_from_bottom = false;
    float bottom = 0;
    ui::Rgba colour{};
    bool operator==(AnchoredQuad const&) const = default;
};

// Where the quad lies inside `layer`; a quad whose edges meet or cross is empty.
ui::Bounds place(AnchoredQuad const& quad, ui::Bounds layer);

struct Border {
    ui::Rgba colour{};
    float width = 0;
};

// The face (when `fill` is given) then the border painted over it (when `border` is),
// for corners that step `steps` times by `step` px. The face is one row per step from
// the top and its mirror from the bottom, then the band between (2 × steps + 1
// quads); the border is the four straight strips, then per step and corner a riser and
// a tread (4 + 8 × steps quads). With a step of 0 px the face is one rectangle and the
// border four strips, the left and right ones stopping short of the top and bottom
// ones so that every corner pixel is painted once.
std::vector<AnchoredQuad> plate_quads(std::uint32_t steps, std::optional<ui::Rgba> fill, std::optional<Border> border,
                                      float step);

// Paints the rectangles, in list order, placed against `bounds`; later ones over
// earlier ones, and one whose edges meet or cross paints nothing.
void paint_rects(std::vector<AnchoredQuad> const& rects, ui::Bounds bounds, ui::Painter& painter);

// A layer that paints the quads, in list order, as filled rectangles inside its own
// bounds; those with no area paint nothing.
ui::Element quad_canvas(std::vector<AnchoredQuad> quads);

// A relatively positioned box whose first child is the `quad_canvas` of `plate_quads`,
// placed over the whole box. The caller adds its own children and style.
ui::Element plate(std::uint32_t steps, std::optional<ui::Rgba> fill, std::optional<Border> border, float step);

}  // namespace varneth::plate
