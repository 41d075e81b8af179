// The rectangles of a blocks plate with pixel-stepped corners: the fill, and the
// outline drawn over it. Each rectangle is given edge by edge from the plate's own
// edges, so one list fits a plate of any size; the plate builder places each as an
// absolutely positioned child and colours it.
// Thread rule: any thread; pure functions.
#pragma once

#include <cstdint>
#include <vector>

namespace varneth::blocks {

// Where an edge coordinate is measured from: the start of its axis (the plate's left
// or top edge) or its end (the right or bottom edge).
enum class Anchor : std::uint32_t { Start = 0, End = 1 };

struct EdgeOffset {
    Anchor anchor = Anchor::Start;
    float offset = 0;
    bool operator==(EdgeOffset const&) const = default;
};

// One rectangle inside the plate: its left, right, top and bottom edges.
struct EdgeRect {
    EdgeOffset left;
    EdgeOffset right;
    EdgeOffset top;
    EdgeOffset bottom;
    bool operator==(EdgeRect const&) const = default;
};

// The fill of a plate whose corners step in `steps` steps of `step` px: per step a top
// and a bottom strip, each inset by the steps still to come, then the middle band
// (2 × steps + 1 rectangles; with no step the band is the whole plate).
std::vector<EdgeRect> plate_fill_rects(std::uint32_t steps, float step);

// The outline of that plate in lines `thickness` px thick: the four straight edges,
// then, corner by corner (top left, bottom left, top right, bottom right), a riser and
// a tread per step (4 + 8 × steps rectangles).
std::vector<EdgeRect> plate_outline_rects(std::uint32_t steps, float step, float thickness);

}  // namespace varneth::blocks
