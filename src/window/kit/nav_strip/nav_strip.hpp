// The page tabs of the glass frame's top bar in a frosted panel that scrolls sideways
// when the window is too narrow for them. An arrow fades in at each end with tabs
// hidden behind it; a click scrolls by three quarters of the visible width (at least
// 32 px) on an eased 240 ms curve, repeated clicks adding up. With reduced motion or in
// performance mode arrows show and vanish at once and a click jumps. At rest the strip
// asks for no frames.
// Thread rule: the UI thread; the state's parts are shared single-thread cells.
#pragma once

#include <array>
#include <memory>
#include <optional>

#include "window/kit/glass_ui/edge_fade.hpp"
#include "window/kit/palette/palette.hpp"
#include "ui/clock.hpp"
#include "ui/element.hpp"
#include "ui/handles.hpp"

namespace varneth::ui {
class Window;
}

namespace varneth::nav_strip {

using glass_ui::EdgeFade;
using glass_ui::ease_progress;

struct ScrollAnimation {
    std::optional<ui::TimePoint> start;  // none: idle
    float from = 0;
    float to = 0;
};

enum class Side : std::uint8_t { Left = 0, Right = 1 };

// One per window, kept by the `Launcher`; copies share every part.
struct NavStripState {
    struct Motion {
        EdgeFade left;
        EdgeFade right;
        ScrollAnimation scroll;
    };
    ui::ScrollHandle scroll;
    std::shared_ptr<std::array<bool, 2>> arrows = std::make_shared<std::array<bool, 2>>();
    std::shared_ptr<Motion> motion = std::make_shared<Motion>();
    std::shared_ptr<bool> frame_requested = std::make_shared<bool>(false);
    std::shared_ptr<bool> still = std::make_shared<bool>(false);
};

// The strip around the frame's row of tabs, for this frame; `lit`, the index of the
// lit tab among the row's children, is brought into view when the strip's width
// changes (a resize, the first layout).
ui::Element pages(NavStripState const& state, ui::Element row, palette::Palette const& palette, bool performance,
                  ui::Window& window, std::optional<std::size_t> lit = std::nullopt);
// After a layout of the row that `scroll` scrolls sideways: moves it so that its child
// `index` lies whole inside it, `margin` clear of each edge where more of the row
// lies beyond (an arrow stands there), as far as the row scrolls. Whether it moved.
bool bring_into_view(ui::ScrollHandle const& scroll, std::size_t index, float margin);
ui::Element arrow(NavStripState const& state, Side side, bool interactive, palette::Palette const& palette, float value);
// An arrow's click: scrolls by a step towards its side.
void scroll_by_arrow(NavStripState const& state, Side side, ui::Window& window);
void advance_scroll(NavStripState const& state, ui::TimePoint now);
void frame_tick(NavStripState const& state, ui::Window& window);
// The row's wheel listener: ends an eased scroll where the wheel takes over and
// re-checks the arrows on the next frame.
void wheel_scrolled(NavStripState const& state, ui::ScrollWheelEvent const& event, ui::EventContext& cx);
// The arrows wanted by the row's offset now: left, right.
std::array<bool, 2> wanted_arrows(ui::ScrollHandle const& scroll);

}  // namespace varneth::nav_strip
