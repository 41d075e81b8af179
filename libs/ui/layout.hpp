// Our flexbox: sizes and places the elements of a frame. Boxes are border boxes
// (padding and border inside the width); percentages of widths, padding and margins
// resolve against the containing box's width, percentages of heights against its
// height when that is known and count as automatic otherwise. Flex items keep their
// content's minimum width (or height, in a column) unless they clip their overflow or
// set a minimum. Absolutely positioned children are placed in their parent's padding
// box. Only the element layer's own sources include this header.
// Thread rule: the UI thread.
#pragma once

#include "ui/element_node.hpp"
#include "ui/text_system.hpp"

namespace varneth::ui::detail {

struct LayoutEnv {
    TextSystem& text;
    float rem = 16;
};

// Readies `node` for layout once its children have been readied: marks what its
// size can depend on, and, given `previous` (the element on the same path in the last
// frame), takes over the last frame's work where its inputs are the same: the shaped
// text when its own text and text style are unchanged, and its measurements and the
// boxes of its whole subtree when also `children_unchanged` (each child was readied
// against the previous one's child at the same index and came back true). Returns
// whether the subtree's inputs are unchanged. What it takes is moved out of
// `previous`, which is about to be dropped. Trees laid out without this are laid out
// from scratch, conservatively.
bool prepare_layout(Node& node, Node* previous, bool children_unchanged);

// Lays out `root` and everything under it with the root's border box exactly `size`.
void layout_root(Node& root, Size size, LayoutEnv& env);

// Lays out `node` at its own size (from its style, else its content) within `available`.
void layout_fit(Node& node, Size available, LayoutEnv& env);

// The text style a node's text is shaped with: its inherited style and its runs.
TextStyle shaping_style(Node const& node);

}  // namespace varneth::ui::detail
