// A row of tabs that may be wider than the page: it scrolls sideways instead of wrapping
// or cutting its labels, the wheel and Shift+wheel move it (the toolkit turns a plain
// turn sideways over a box that scrolls only sideways), and a small arrow at each side
// that hides tabs shows that there are more; a click on it moves the row by three
// quarters of its width. The arrows stand on the look's panel fill, so they read over
// the blocks look's bright sky as over its hills.
// Thread rule: the UI thread, during a frame.
#pragma once

#include <string>

#include "window/palette/palette.hpp"
#include "ui/element.hpp"
#include "ui/handles.hpp"

namespace varneth::widgets {

// `row` (with its own id) made to scroll sideways by `scroll`, which the caller keeps
// across frames, in a box with id `id` that the caller sizes; the arrows' ids are `id`
// + "-left" and `id` + "-right".
ui::Element sideways_strip(std::string const& id, ui::Element row, ui::ScrollHandle const& scroll,
                           palette::Palette const& palette);

// Whether the row hides tabs to its left and to its right, as last laid out.
struct HiddenSides {
    bool left = false;
    bool right = false;
    bool operator==(HiddenSides const&) const = default;
};
HiddenSides hidden_sides(ui::ScrollHandle const& scroll);

}  // namespace varneth::widgets
