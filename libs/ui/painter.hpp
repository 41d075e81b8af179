// What a canvas paints with: it appends primitives to the frame's display list at
// window coordinates, inside the clips and opacity of the elements around it.
// Thread rule: the UI thread, during the paint of one frame.
#pragma once

#include "ui/display_list.hpp"
#include "ui/text_system.hpp"

namespace varneth::ui {

class Window;

class Painter {
public:
    Painter(DisplayList& list, Window& window) : m_list(list), m_window(window) {}
    void quad(Quad quad) { m_list.primitives.emplace_back(std::move(quad)); }
    void shadow(Shadow shadow) { m_list.primitives.emplace_back(std::move(shadow)); }
    void image(Image image) { m_list.primitives.emplace_back(std::move(image)); }
    void icon(Icon icon) { m_list.primitives.emplace_back(std::move(icon)); }
    // A shaped line with its top-left corner at `origin`.
    void text_line(TextLine const& line, Point origin, Rgba color, bool underline = false);
    void push_clip(Bounds bounds, Corners corners = {}) { m_list.primitives.emplace_back(PushClip{bounds, corners}); }
    void pop_clip() { m_list.primitives.emplace_back(PopClip{}); }
    Window& window() const { return m_window; }

private:
    DisplayList& m_list;
    Window& m_window;
};

}  // namespace varneth::ui
