// Handles that pages keep between frames to talk to elements: focus handles (keyboard
// focus and tab stops), scroll handles (offsets and the laid-out bounds of a
// scrolling container and its children) and repaint handles (a canvas painted again
// without the frame around it). A handle is a small shared value; copies
// name the same focus target or scroll state. A scroll handle may ease the wheel: the
// wheel then moves a target and the offset glides towards it over the next frames
// (ease-out-quint), asking for frames while it moves; with reduced motion it jumps.
// Thread rule: the UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "ui/clock.hpp"
#include "ui/display_list.hpp"

namespace varneth::ui {

class Window;

class FocusHandle {
public:
    // A new focus target, distinct from every other.
    static FocusHandle make();
    // The handle kept for the element with this id path; never equal to a made one.
    static FocusHandle keyed(std::string_view key);
    bool is_keyed() const { return (m_id >> 63) != 0; }
    std::uint64_t id() const { return m_id; }
    void focus(Window& window) const;
    bool is_focused(Window const& window) const;
    bool operator==(FocusHandle const&) const = default;

private:
    explicit FocusHandle(std::uint64_t id) : m_id(id) {}
    std::uint64_t m_id = 0;
};

namespace detail {
// A wheel glide in progress: from the offset when the wheel turned to the target.
struct ScrollGlide {
    Point from{};
    Point to{};
    TimePoint start{};
};

struct ScrollState {
    Point offset{};  // 0 at the top-left, negative as the content moves up and left
    Point max_offset{};
    Bounds bounds{};
    std::vector<Bounds> child_bounds;  // window coordinates, at `placed_offset`
    Point placed_offset{};             // the offset of the layout that took `child_bounds`
    bool scroll_to_end = false;
    std::optional<std::size_t> scroll_to_child;
    Duration wheel_glide{};  // zero: the wheel moves the offset at once
    std::optional<ScrollGlide> glide;
};

// The offset at `now`: the glide's eased point while one runs, else the offset.
// `moving` tells whether the glide still has a way to go at `now`.
Point offset_at(ScrollState const& state, TimePoint now, bool* moving = nullptr);
}  // namespace detail

// One may be shared by several scrolling lists; the last one laid out writes it.
class ScrollHandle {
public:
    ScrollHandle() : m_state(std::make_shared<detail::ScrollState>()) {}
    Point offset() const { return m_state->offset; }
    // Applied as given and at once, ending a glide; the next layout clamps it into 0..−max.
    void set_offset(Point offset) {
        m_state->offset = offset;
        m_state->glide.reset();
    }
    // Makes the wheel glide over `glide` instead of jumping; returns the handle, so
    // `ScrollHandle scroll = ScrollHandle().ease_wheel();` reads as one line.
    ScrollHandle& ease_wheel(Duration glide = std::chrono::milliseconds(150)) {
        m_state->wheel_glide = glide;
        return *this;
    }
    // Where a running glide will stop; the offset when none runs.
    Point target_offset() const { return m_state->glide ? m_state->glide->to : m_state->offset; }
    bool is_gliding() const { return m_state->glide.has_value(); }
    Point max_offset() const { return m_state->max_offset; }
    Bounds bounds() const { return m_state->bounds; }
    Size visible_size() const { return m_state->bounds.size; }
    std::vector<Bounds> const& child_bounds() const { return m_state->child_bounds; }
    // The offset the children were last placed at. It differs from `offset()` while a
    // scroll made since that layout waits for the next one.
    Point placed_offset() const { return m_state->placed_offset; }
    // The child the next layout brings to the top, when one was asked for.
    std::optional<std::size_t> pending_item() const { return m_state->scroll_to_child; }
    // Scrolls to the end at the next layout.
    void scroll_to_bottom() { m_state->scroll_to_end = true; }
    // Brings child `index` to the top of the view at the next layout, as far as the
    // container scrolls.
    void scroll_to_item(std::size_t index) { m_state->scroll_to_child = index; }
    detail::ScrollState& state() const { return *m_state; }
    bool operator==(ScrollHandle const& other) const { return m_state == other.m_state; }

private:
    std::shared_ptr<detail::ScrollState> m_state;
};

namespace detail {
struct RepaintState {
    bool asked = false;
};
}  // namespace detail

// Lets a canvas paint again on its own, for what moves by itself (a landscape, rain):
// `ask` wants a frame in which only the canvases holding this handle paint again,
// over the last frame's tree, layout and the rest of its display list as they stand.
// Anything else that wants a frame (a redraw, an animation, input) builds a whole one.
class RepaintHandle {
public:
    RepaintHandle() : m_state(std::make_shared<detail::RepaintState>()) {}
    void ask() const { m_state->asked = true; }
    bool asked() const { return m_state->asked; }
    detail::RepaintState& state() const { return *m_state; }
    bool operator==(RepaintHandle const& other) const { return m_state == other.m_state; }

private:
    std::shared_ptr<detail::RepaintState> m_state;
};

}  // namespace varneth::ui
