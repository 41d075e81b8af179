// `Rain`, the rain over the backdrop: 130 thin streaks in three depth layers, drawn as
// the toolkit's own quads (no pictures), leaving out the rectangles where the window's
// panels stand, with a small splash where a near drop reaches the bottom edge. Every
// drop's place is a function of its index, the bounds and the time, so nothing is kept
// between frames; with motion reduced the drops stand where they are at 7 s.
// Thread rule: the UI thread.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "ui/clock.hpp"
#include "ui/display_list.hpp"
#include "ui/element.hpp"
#include "window/scenery/sky/sky.hpp"

namespace varneth::ui {
class Window;
}

namespace varneth::scenery {

using sky::KeepOutRects;
using sky::keep_out_rects;

// The quads of the drops and splashes over `bounds` at `t` seconds.
std::vector<ui::Quad> rain_quads(ui::Bounds bounds, KeepOutRects const& keep_out, std::uint32_t colour, float t);

class Rain {
public:
    explicit Rain(ui::TimePoint start) : m_start(start) {}
    void set_inputs(bool on, std::uint32_t colour, KeepOutRects const& keep_out);
    ui::Element render(ui::Window& window);
    // A pointer move over the window: while the rain falls it paints again, so it goes
    // on moving under the pointer while the window is not the active one.
    void pointer_moved();
    bool on() const { return m_on; }
    bool animating() const { return m_animating; }

private:
    ui::TimePoint m_start;
    KeepOutRects m_keep_out{};
    std::uint32_t m_colour = 0;
    bool m_on = false;
    bool m_animating = false;
    ui::RepaintHandle m_repaint;
};

}  // namespace varneth::scenery
