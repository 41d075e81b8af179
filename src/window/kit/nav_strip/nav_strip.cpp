/*
 * Builds the sideways scrolling row of tabs with its fading arrows and moves both one requested
 * frame at a time. Each build of the strip derives the wanted arrows from the scroll offset and
 * sets the fades going; while a fade or an eased scroll runs, a tick is asked for, which advances
 * the scroll and asks for the next. Arrow clicks start or extend the eased scroll, the wheel ends
 * it. All of them work on the same shared cells, so copies of the state held by callbacks stay
 * current. Offsets are 0 at the left end and negative further right.
 */
#include "window/kit/nav_strip/nav_strip.hpp"

#include <algorithm>
#include <cmath>

#include "window/scenery/colour/motion.hpp"
#include "window/scenery/glass/glass.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/glass_ui/look.hpp"
#include "ui/window.hpp"

namespace varneth::nav_strip {

using ui::div;
using ui::Element;

namespace {

constexpr float k_scroll_seconds = 0.24f;

// Never below zero, so that the range from -max_scroll to 0 used for clamping is always a valid
// one.
float max_scroll(ui::ScrollHandle const& scroll) { return std::max(0.0f, scroll.max_offset().x); }

bool still_moving(NavStripState const& state, ui::TimePoint now) {
    auto const& m = *state.motion;
    return m.scroll.start || ease_progress(m.left, now).running || ease_progress(m.right, now).running;
}

void ask_tick(NavStripState const& state, ui::Window& window) {
    // At most one tick is outstanding however many builds and clicks ask; without the flag each
    // would start its own chain of frames.
    if (*state.frame_requested) return;
    *state.frame_requested = true;
    window.on_next_frame([state](ui::Window& w) { frame_tick(state, w); });
    window.refresh();
}

// Refreshes only if the arrows differ from those of the last build, so a layout that changes
// nothing does not lead to another frame.
void recheck(NavStripState const& state, ui::Window& window) {
    if (wanted_arrows(state.scroll) != *state.arrows) window.refresh();
}

}  // namespace

std::array<bool, 2> wanted_arrows(ui::ScrollHandle const& scroll) {
    float most = max_scroll(scroll);
    float scrolled = std::clamp(-scroll.offset().x, 0.0f, most);
    float remaining = most - scrolled;
    // With 300 px to scroll and an offset of -120, 120 lie hidden on the left and 180 on the
    // right: both arrows. At -299.8 only 0.2 remain, and the half pixel of tolerance keeps the
    // right arrow away.
    return {scrolled > 0.5f, remaining > 0.5f};
}

bool bring_into_view(ui::ScrollHandle const& scroll, std::size_t index, float margin) {
    auto const& tabs = scroll.child_bounds();
    if (index >= tabs.size()) return false;
    auto const& tab = tabs[index];
    auto const& row = scroll.bounds();
    // The tab bounds come from the last layout, so they are corrected from the offset that layout
    // used, not from one set since.
    float offset = scroll.placed_offset().x;
    float target = offset;
    float past_right = tab.origin.x + tab.size.width - (row.origin.x + row.size.width);
    float before_left = row.origin.x - tab.origin.x;
    if (past_right > 0.5f) {
        // A row from 0 to 400 with a tab from 380 to 460 is 60 short; with a margin of 56 the
        // offset drops by 116 and the tab ends at 344, 56 clear of the edge.
        target = offset - past_right - margin;
    } else if (before_left > 0.5f) {
        target = offset + before_left + margin;
    }
    target = std::clamp(target, -max_scroll(scroll), 0.0f);
    // At the end of the row the clamp can leave nothing to move. Reporting false then spares the
    // caller a needless refresh.
    if (std::abs(target - offset) < 0.5f) return false;
    ui::ScrollHandle moved = scroll;  // a copy names the same scroll state
    moved.set_offset({target, moved.offset().y});
    return true;
}

Element pages(NavStripState const& state, Element row, palette::Palette const& palette, bool performance, ui::Window& window,
              std::optional<std::size_t> lit) {
    *state.still = performance || scenery::motion_mode() == 0;
    // Kept in the shared cell as well, where recheck() compares later offsets with it.
    auto wanted = wanted_arrows(state.scroll);
    *state.arrows = wanted;
    auto now = window.now();
    float values[2];
    {
        auto& m = *state.motion;
        EdgeFade* fades[2] = {&m.left, &m.right};
        for (int side = 0; side < 2; ++side) {
            glass_ui::set_edge_target(*fades[side], wanted[side], now, !*state.still);
            values[side] = ease_progress(*fades[side], now).value;
        }
    }
    // Asked after the fade targets are set, since those may have just started a fade.
    if (still_moving(state, now)) ask_tick(state, window);
    // The width captured here is from before this build's layout, which is how the layout callback
    // notices a resize.
    auto strip = scenery::glass::panel(14).p(4).min_w(0).shrink(1).overflow_hidden().relative().child(
        std::move(row).id("nav-pages").relative().overflow_x_scroll().track_scroll(state.scroll)
            .on_layout([state, lit, before = state.scroll.visible_size().width](ui::Bounds bounds, ui::Window& w) {
                // A narrower window keeps the current page's tab in sight; the wheel and
                // the arrows move the row freely between resizes.
                if (lit && std::abs(bounds.size.width - before) > 0.5f && bring_into_view(state.scroll, *lit, 56)) {
                    // A running eased scroll would pull the row back towards its old target. The
                    // refresh builds the strip again with the new offset, so no recheck is needed
                    // on this path.
                    state.motion->scroll.start.reset();
                    w.refresh();
                    return;
                }
                recheck(state, w);
            })
            .on_scroll_wheel([state](ui::ScrollWheelEvent const& event, ui::EventContext& cx) {
                wheel_scrolled(state, event, cx);
            }));
    // An arrow no longer wanted is drawn until its fade reaches zero, but as not interactive, so
    // it takes no clicks or focus on its way out.
    if (values[0] > 0) strip = std::move(strip).child(arrow(state, Side::Left, wanted[0], palette, values[0]));
    if (values[1] > 0) strip = std::move(strip).child(arrow(state, Side::Right, wanted[1], palette, values[1]));
    return strip;
}

Element arrow(NavStripState const& state, Side side, bool interactive, palette::Palette const& palette, float value) {
    ui::Rgba fade;
    if (scenery::glass::is_flat()) {
        fade = scenery::glass::flat_fill();
    } else if (glass_ui::look().look_light) {
        fade = ui::Rgba::hex(0xFFFFFF);
    } else {
        fade = ui::Rgba::hex(glass_ui::look().look_accent.deep);
    }
    bool left = side == Side::Left;
    auto solid = fade;
    solid.a *= 0.98f;
    auto clear = fade;
    // The same colour with no opacity, so the gradient fades out without passing through another
    // hue.
    clear.a = 0;
    // Solid over the outer 60 percent of the zone and clear at the inner edge, with the angle
    // turned round for the right side.
    ui::LinearGradient gradient{left ? 90.0f : 270.0f, {ui::ColorStop{solid, 0.6f}, ui::ColorStop{clear, 1}}};
    auto zone = div().absolute().top(4).bottom(4).w(52).flex_row().items_center().opacity(value).bg(gradient);
    zone = left ? std::move(zone).left(4).justify_start() : std::move(zone).right(4).justify_end();
    auto icon = ui::icon("icons/glass/arrow-right-01.svg").size(18).text_color(glass_ui::ink(1));
    if (left) icon = std::move(icon).rotate_180();
    auto button = div().id(left ? "nav-scroll-left" : "nav-scroll-right").w(32).h(32).flex_grow_0().flex_shrink_0().flex()
                      .items_center().justify_center().rounded(10).bg(glass_ui::ink(0.08f)).child(std::move(icon));
    if (interactive) {
        auto hovered = glass_ui::ink(0.14f);
        button = glass_ui::focus_ring(std::move(button).tab_index(0).cursor_pointer()
                                          .hover([hovered](ui::Style& s) { s.background = hovered; })
                                          .on_click([state, side](ui::ClickEvent const&, ui::EventContext& cx) {
                                              scroll_by_arrow(state, side, cx.window());
                                              cx.stop_propagation();
                                          }),
                                      palette);
    }
    return std::move(zone).child(std::move(button));
}

void scroll_by_arrow(NavStripState const& state, Side side, ui::Window& window) {
    auto now = window.now();
    {
        auto& animation = state.motion->scroll;
        // A 400 px strip moves by 300; one of 30 px would give 22.5 and moves by 32.
        float step = std::max(0.75f * state.scroll.visible_size().width, 32.0f);
        if (side == Side::Right) step = -step;
        float current = state.scroll.offset().x;
        // Travel to the right lowers the offset, so there `from` is above `to`. A second click the
        // same way adds to the target: on the way from 0 to -300, a click at -120 aims for -600. A
        // click the other way counts from the current offset.
        bool same_way = animation.start && (side == Side::Left ? animation.from <= animation.to : animation.from > animation.to);
        float base = same_way ? animation.to : current;
        float target = std::clamp(base + step, -max_scroll(state.scroll), 0.0f);
        // A click that leads to the target already set, as at the end of the row, lets the
        // animation run on and does not restart its clock.
        if (!animation.start || animation.to != target) {
            if (current == target) {
                animation.start.reset();
            } else {
                animation = ScrollAnimation{now, current, target};
            }
        }
    }
    if (*state.still) {
        // Without motion this one call jumps to the target and ends the animation.
        advance_scroll(state, now);
    } else {
        ask_tick(state, window);
    }
    window.refresh();
}

void advance_scroll(NavStripState const& state, ui::TimePoint now) {
    auto& animation = state.motion->scroll;
    if (!animation.start) return;
    float value = animation.to;
    if (*state.still) {
        animation.start.reset();
    } else {
        // The share of the duration gone by: 60 ms after the start it is 0.25.
        float t = std::chrono::duration<float>(now - *animation.start).count() / k_scroll_seconds;
        if (t >= 1) {
            animation.start.reset();
        } else {
            value = animation.from + (animation.to - animation.from) * glass_ui::k_move.curve.ease(t);
            if (max_scroll(state.scroll) == 0) animation.start.reset();
        }
    }
    ui::ScrollHandle scroll = state.scroll;  // a copy names the same scroll state
    // The limit may have changed since the target was chosen, for instance by a resize, so the
    // value is clamped again.
    scroll.set_offset({std::clamp(value, -max_scroll(scroll), 0.0f), scroll.offset().y});
}

void wheel_scrolled(NavStripState const& state, ui::ScrollWheelEvent const&, ui::EventContext& cx) {
    // The wheel moves the row itself; an eased scroll would only fight it. The event
    // goes on: stopping it here would also stop the toolkit from scrolling the row.
    state.motion->scroll.start.reset();
    // The row has not moved yet while this listener runs, so the arrows are compared one frame
    // later.
    cx.window().on_next_frame([state](ui::Window& w) { recheck(state, w); });
    cx.window().refresh();
}

void frame_tick(NavStripState const& state, ui::Window& window) {
    *state.frame_requested = false;
    auto now = window.now();
    advance_scroll(state, now);
    window.refresh();
    // The flag was cleared at the top of this function; were it still set, this call would do
    // nothing and the animation would stop after one tick.
    if (still_moving(state, now)) ask_tick(state, window);
}

}  // namespace varneth::nav_strip
