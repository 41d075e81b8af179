/*
 * Lays a draggable thumb over the right edge of a scrolling area and keeps both in step through a
 * ScrollbarState, whose shared parts the callbacks capture. The canvas's first callback turns the
 * scroll handle's numbers into a ThumbGeometry and the second paints from it. The pointer handlers
 * read that same geometry to turn a pointer position back into a scroll offset. A press on the
 * strip starts a drag, and window-wide listeners carry it on and end it. The handle's y offset is
 * 0 at the top and negative further down, so the sign flips where it is read or written.
 */
#include "window/kit/scrollbar/scrollbar.hpp"

#include <algorithm>
#include <map>

#include "ui/element_node.hpp"
#include "ui/painter.hpp"
#include "ui/window.hpp"

namespace varneth::scrollbar {

namespace {

constexpr float k_width = 12;
constexpr float k_thumb_inset = 3;

// With travel 100, y 75 gives 0.75, and positions past either end are held to 0 or 1. A travel of
// 0, as in a geometry that is not visible, gives 0 instead of a division by zero.
float progress_at(float y, float travel) { return travel > 0 ? std::clamp(y / travel, 0.0f, 1.0f) : 0.0f; }

// Progress 0.75 over 200 px sets y to -150; the horizontal offset is written back unchanged.
void scroll_to_progress(ScrollbarState const& state, float progress, float max_scroll) {
    ui::ScrollHandle handle = state.handle;  // a copy names the same scroll state
    handle.set_offset({handle.offset().x, -progress * max_scroll});
}

}  // namespace

ScrollbarState const& state_for(ui::ScrollHandle const& handle) {
    // Keyed by the handle's shared state; the copy kept in the entry holds that state
    // alive, so an address is never reused for another area.
    thread_local std::map<ui::detail::ScrollState const*, ScrollbarState> s_states;
    // A map never moves its entries, so the returned reference stays valid while other areas are
    // added. A new entry starts with a handle of its own, which is replaced before anyone sees it.
    auto [found, made] = s_states.try_emplace(&handle.state());
    if (made) found->second.handle = handle;
    return found->second;
}

ThumbGeometry thumb_geometry(ui::Bounds track, float viewport, float max_scroll, float offset) {
    ThumbGeometry out;
    out.bar = track;
    float h = track.size.height;
    if (h <= 0 || viewport <= 0 || max_scroll <= 0) return out;
    out.visible = true;
    out.max_scroll = max_scroll;
    // The thumb takes the viewport's share of the content: 200 px shown with 200 px more to scroll
    // gives half the track. The floor is 32 px or half the track, whichever is less, so a 40 px
    // track gets a 20 px thumb and keeps room to move.
    out.length = std::max(h * viewport / (viewport + max_scroll), std::min(h * 0.5f, 32.0f));
    out.travel = h - out.length;
    // An offset of -50 out of 200 is a quarter of the way, 25 px of a 100 px travel. The clamp
    // keeps the thumb on the track when the offset lies outside the scroll range.
    out.offset = std::clamp(-offset / max_scroll, 0.0f, 1.0f) * out.travel;
    return out;
}

bool scroll_by_key(ui::ScrollHandle& handle, std::string_view key, float line) {
    float max = handle.max_offset().y;
    // A 200 px view pages by 160 px with a 40 px line; a 60 px view pages by 40 px, since a page
    // is never less than a line.
    float page = std::max(line, handle.visible_size().height - line);
    float y = -handle.target_offset().y;  // how far down the view is
    if (key == "pagedown") y += page;
    else if (key == "pageup") y -= page;
    else if (key == "down") y += line;
    else if (key == "up") y -= line;
    else if (key == "end") y = max;
    else if (key == "home") y = 0;
    else return false;
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow. A
    // known key returns true even when the view already stands at that end.
    handle.set_offset({handle.offset().x, -std::clamp(y, 0.0f, std::max(0.0f, max))});
    return true;
}

ui::Element scrollbar(ScrollbarState const& state, ui::Element content, palette::Palette const& palette) {
    auto track = palette.scrollbar_track.rgba();
    auto thumb = palette.scrollbar_thumb.rgba();
    // The wrapper takes the content's place in its parent: its flex factors, sizes and
    // margins move out to the wrapper, and the content fills the wrapper instead.
    auto outer = ui::div().relative().flex_col().min_w(0).min_h(0);
    {
        auto& inner = content.node().style;
        auto& wrap = outer.node().style;
        wrap.grow = inner.grow;
        wrap.shrink = inner.shrink;
        wrap.basis = inner.basis;
        wrap.width = inner.width;
        wrap.height = inner.height;
        wrap.max_width = inner.max_width;
        wrap.max_height = inner.max_height;
        wrap.margin = inner.margin;
        wrap.align_self = inner.align_self;
        // Reset only after the values were copied out; otherwise the margin would count twice. The
        // zero minimum height lets the content be shorter than its rows, which leaves something to
        // scroll.
        inner.grow = 1;
        inner.shrink = 1;
        inner.basis = ui::Length{};
        inner.width = ui::Length{};
        inner.height = ui::Length{};
        inner.max_width = ui::Length{};
        inner.max_height = ui::Length{};
        inner.margin = {ui::Length(0), ui::Length(0), ui::Length(0), ui::Length(0)};
        inner.align_self = ui::Align::Auto;
        inner.min_height = ui::Length(0);
    }
    content = std::move(content).overflow_y_scroll().track_scroll(state.handle);
    // Has to follow the margin reset above, which would wipe the gutter out.
    content = std::move(content).mr(palette.metrics().scrollbar_gutter);

    // The first callback stores the geometry for the painter and for pointer events that come
    // later; its 0 is only a filler result that the painter ignores.
    auto bar = ui::canvas(
        [state](ui::Bounds bounds, ui::Window&) {
            auto const& handle = state.handle;
            *state.geometry = thumb_geometry(bounds, handle.visible_size().height, std::max(0.0f, handle.max_offset().y),
                                             handle.offset().y);
            return 0;
        },
        [state, track, thumb](ui::Bounds bounds, int&, ui::Painter& painter) {
            auto const& g = *state.geometry;
            if (!g.visible) {
                // Content that comes to fit in the middle of a drag ends the drag, so it cannot
                // resume when the content grows again.
                state.drag->dragging = false;
                return;
            }
            ui::Quad strip;
            strip.bounds = bounds;
            strip.background = track;
            painter.quad(std::move(strip));
            ui::Quad bar;
            bar.bounds = {{bounds.origin.x + k_thumb_inset, bounds.origin.y + g.offset},
                          {bounds.size.width - 2 * k_thumb_inset, g.length}};
            bar.background = thumb;
            painter.quad(std::move(bar));
        });
    bar = std::move(bar).absolute().top(0).bottom(0).right(2).w(k_width)
              .on_mouse_down(ui::MouseButton::Left, [state](ui::MouseDownEvent const& e, ui::EventContext& cx) {
                  auto const& g = *state.geometry;
                  if (!g.visible) return;
                  float y = e.position.y - g.bar.origin.y;
                  if (y >= g.offset && y <= g.offset + g.length) {
                      state.drag->grab = y - g.offset;
                  } else {
                      // With a 200 px track and a 100 px thumb, a press at 125 puts the thumb's
                      // top at 75, so progress is 0.75. Near an end the thumb stops at the track's
                      // edge, but the grab stays at its middle.
                      state.drag->grab = g.length * 0.5f;
                      scroll_to_progress(state, progress_at(y - g.length * 0.5f, g.travel), g.max_scroll);
                  }
                  state.drag->dragging = true;
                  cx.stop_propagation();
                  cx.window().refresh();
              });
    // With nothing to scroll the strip is not there for the pointer either.
    bool scrolls = state.handle.max_offset().y > 0 && state.handle.visible_size().height > 0;
    if (!scrolls) bar = std::move(bar).pointer_transparent();
    // Window-wide and before any element: the wheel's start, and the drag wherever the
    // pointer goes.
    auto drag_listeners = ui::deferred_child([state](ui::Window& window) {
        window.on_event<ui::ScrollWheelEvent>([state](ui::ScrollWheelEvent const&, ui::DispatchPhase phase, ui::Window&) {
            if (phase == ui::DispatchPhase::Capture) *state.last_wheel_offset = state.handle.offset().y;
        });
        window.on_event<ui::MouseMoveEvent>([state](ui::MouseMoveEvent const& e, ui::DispatchPhase phase, ui::Window& w) {
            if (phase != ui::DispatchPhase::Capture || !state.drag->dragging) return;
            // A move without the left button means its release was not seen here; the drag ends
            // and the view stays put.
            if (e.pressed_button != ui::MouseButton::Left) {
                state.drag->dragging = false;
                return;
            }
            auto const& g = *state.geometry;
            // Taking off the grab gives the thumb's top: pointer 126 held at 50 is 76 of 100 px,
            // which scrolls a 200 px range to -152.
            scroll_to_progress(state, progress_at(e.position.y - g.bar.origin.y - state.drag->grab, g.travel), g.max_scroll);
            w.stop_propagation();
            w.refresh();
        });
        window.on_event<ui::MouseUpEvent>([state](ui::MouseUpEvent const& e, ui::DispatchPhase phase, ui::Window& w) {
            if (phase != ui::DispatchPhase::Capture || e.button != ui::MouseButton::Left) return;
            // Only a release that ends a drag is stopped; others go on to the elements.
            bool was = std::exchange(state.drag->dragging, false);
            if (!was) return;
            w.stop_propagation();
            w.refresh();
        });
        return ui::div().absolute().w(0).h(0);
    });
    return std::move(outer)
        .child(std::move(content)).child(std::move(bar)).child(std::move(drag_listeners));
}

}  // namespace varneth::scrollbar
