// A row of tabs that may be wider than the page: it scrolls sideways instead of wrapping
// or cutting its labels, the wheel and Shift+wheel move it (the toolkit turns a plain
// turn sideways over a box that scrolls only sideways), and a small arrow at each side
// that hides tabs shows that there are more; a click on it moves the row by three
// quarters of its width. The arrows stand on the look's panel fill, so they read over
// the blocks look's bright sky as over its hills.
// Thread rule: the UI thread, during a frame.
#pragma once

#include <optional>
#include <string>

#include "window/kit/palette/palette.hpp"
#include "ui/element.hpp"
#include "ui/handles.hpp"

namespace varneth::widgets {

// `row` (with its own id) made to scroll sideways by `scroll`, which the caller keeps
// across frames, in a box with id `id` that the caller sizes; the arrows' ids are `id`
// + "-left" and `id` + "-right". `lit`, the index of the lit tab among the row's
// children, is brought into view whenever the strip's width changes (a resize, the
// first layout); in between the row stays where the wheel or an arrow left it.
ui::Element sideways_strip(std::string const& id, ui::Element row, ui::ScrollHandle const& scroll,
                           palette::Palette const& palette, std::optional<std::size_t> lit = std::nullopt);

// Whether the row hides tabs to its left and to its right, as last laid out.
struct HiddenSides {
    bool left = false;
    bool right = false;
    bool operator==(HiddenSides const&) const = default;
};
HiddenSides hidden_sides(ui::ScrollHandle const& scroll);

}  // namespace varneth::widgets
