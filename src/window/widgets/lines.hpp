// The text line styles of the modpacks page: the tail of a progress log, a block of
// lines under a heading line, and caption lines kept narrow.
// Thread rule: the UI thread, during a frame.
#pragma once

#include <string>
#include <vector>

#include "window/palette/palette.hpp"
#include "ui/element.hpp"

namespace varneth::widgets {

// The last six lines (all of them when fewer), oldest first, one line each, clipped.
std::vector<ui::Element> log_tail(std::vector<std::string> const& lines, palette::Palette const& palette);
// The first line in the "ui" size and `first`, the rest as captions in `other`.
std::vector<ui::Element> headed_lines(std::vector<std::string> const& lines, ui::Rgba first, ui::Rgba other);
// A caption at most 720 px wide.
ui::Element capped_caption(std::string line, ui::Rgba colour);

}  // namespace varneth::widgets
