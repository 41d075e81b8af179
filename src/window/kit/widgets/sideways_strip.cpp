#include "window/kit/widgets/sideways_strip.hpp"

#include <algorithm>
#include <cmath>

#include "window/kit/blocks/blocks.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/glass_ui/look.hpp"
#include "window/kit/nav_strip/nav_strip.hpp"
#include "window/scenery/glass/glass.hpp"
#include "ui/window.hpp"

namespace varneth::widgets {

using ui::div;
using ui::Element;

namespace {

// Half a pixel of row past the edge is rounding, not a hidden tab.
constexpr float k_hidden = 0.5f;
constexpr float k_arrow = 24;

// The glass arrow's ground: the frost's own colour, so the tabs under it fade away.
ui::Rgba glass_ground() {
    if (scenery::glass::is_flat()) return scenery::glass::flat_fill();
    return glass_ui::look().look_light ? ui::Rgba::hex(0xFFFFFF) : ui::Rgba::hex(glass_ui::look().look_accent.deep);
}

Element arrow(std::string const& id, bool left, ui::ScrollHandle const& scroll, palette::Palette const& palette) {
    auto ink = palette.ink().rgba();
    auto face = palette.glass ? glass_ground() : palette.panel_fill().rgba();
    auto sign = ui::icon(std::string(palette.metrics().scroll_arrow_icon)).size(14).flex_shrink_0().text_color(ink);
    if (left) sign = std::move(sign).rotate_180();
    auto button = div().id(id + (left ? "-left" : "-right")).absolute().top(0).bottom(0).w(k_arrow).flex().items_center()
                      .justify_center().cursor_pointer().bg(face).rounded(palette.metrics().button_radius).child(std::move(sign))
                      // Tab brings each tab into view itself; the arrows are the pointer's.
                      .no_tab_stop()
                      .on_click([scroll, left](ui::ClickEvent const&, ui::EventContext& cx) {
                          ui::ScrollHandle moved = scroll;  // a copy names the same scroll state
                          float step = std::max(0.75f * moved.visible_size().width, 32.0f);
                          float most = std::max(0.0f, moved.max_offset().x);
                          float x = std::clamp(moved.offset().x + (left ? step : -step), -most, 0.0f);
                          moved.set_offset({x, moved.offset().y});
                          cx.stop_propagation();
                          cx.window().refresh();
                      });
    return left ? std::move(button).left(0) : std::move(button).right(0);
}

}  // namespace

HiddenSides hidden_sides(ui::ScrollHandle const& scroll) {
    float most = std::max(0.0f, scroll.max_offset().x);
    float scrolled = std::clamp(-scroll.offset().x, 0.0f, most);
    return {scrolled > k_hidden, most - scrolled > k_hidden};
}

Element sideways_strip(std::string const& id, Element row, ui::ScrollHandle const& scroll, palette::Palette const& palette,
                       std::optional<std::size_t> lit) {
    auto hidden = hidden_sides(scroll);
    // The arrows follow the last layout: a layout that hides other sides draws again.
    auto strip = div().id(id).relative().min_w(0).child(
        std::move(row).flex_nowrap().overflow_x_scroll().track_scroll(scroll)
            .on_layout([scroll, hidden, lit, before = scroll.visible_size().width](ui::Bounds bounds, ui::Window& window) {
                bool resized = std::abs(bounds.size.width - before) > k_hidden;
                if ((lit && resized && nav_strip::bring_into_view(scroll, *lit, k_arrow)) || hidden_sides(scroll) != hidden) {
                    window.refresh();
                }
            }));
    if (hidden.left) strip = std::move(strip).child(arrow(id, true, scroll, palette));
    if (hidden.right) strip = std::move(strip).child(arrow(id, false, scroll, palette));
    return strip;
}

}  // namespace varneth::widgets
