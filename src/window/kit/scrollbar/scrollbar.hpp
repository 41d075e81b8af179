// The window's own scroll bar beside a vertically scrolling area: a 12 px strip on the
// right edge with a thumb that shows where the view is; the thumb drags, and a press
// beside it jumps the view so the thumb centres under the pointer. The area scrolls by
// the wheel as usual; the bar reads the scroll handle every frame and writes its offset
// while dragged. Glass: no track and a faint thumb over the content; blocks: a solid
// track with a muted thumb, and the content keeps 16 px clear of it.
// Guarantees: nothing to scroll paints nothing and lets presses on the strip through;
// a drag holds the thumb where it was grabbed and clamps to both ends.
// Thread rule: the UI thread, during a frame.
#pragma once

#include <memory>
#include <string_view>

#include "window/kit/palette/palette.hpp"
#include "ui/element.hpp"
#include "ui/handles.hpp"

namespace varneth::scrollbar {

struct ScrollDrag {
    bool dragging = false;
    float grab = 0;  // px from the thumb's top at which the pointer holds it
};

// Where the thumb stands, as the last paint computed it.
struct ThumbGeometry {
    bool visible = false;
    float length = 0;
    float travel = 0;
    float offset = 0;
    float max_scroll = 0;
    ui::Bounds bar{};
};

// Kept across frames for one scrolling area; copies share every part.
struct ScrollbarState {
    ui::ScrollHandle handle;
    std::shared_ptr<ScrollDrag> drag = std::make_shared<ScrollDrag>();
    std::shared_ptr<float> last_wheel_offset = std::make_shared<float>(0);
    std::shared_ptr<ThumbGeometry> geometry = std::make_shared<ThumbGeometry>();
};

// The bar's state for the area that `handle` tracks: made on first use and kept for the
// life of the thread, so pages that keep only the handle keep their drag too.
ScrollbarState const& state_for(ui::ScrollHandle const& handle);

// The thumb for a track of height `track` over a viewport `viewport` high that scrolls
// `max_scroll` px, at the handle's y `offset` (0 at the top, negative below).
ThumbGeometry thumb_geometry(ui::Bounds track, float viewport, float max_scroll, float offset);

// The keys that move a scrolling area: Page Up/Down by its visible height less a line,
// Home/End to either end, Up/Down by a line of `line` px. False for any other key, the
// area left as it was.
bool scroll_by_key(ui::ScrollHandle& handle, std::string_view key, float line = 40);

ui::Element scrollbar(ScrollbarState const& state, ui::Element content, palette::Palette const& palette);
inline ui::Element scrollbar(ui::Element content, ui::ScrollHandle const& handle, palette::Palette const& palette) {
    return scrollbar(state_for(handle), std::move(content), palette);
}

}  // namespace varneth::scrollbar
