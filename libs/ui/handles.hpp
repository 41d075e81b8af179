// Handles that pages keep between frames to talk to elements: focus handles (keyboard
// focus and tab stops) and scroll handles (offsets and the laid-out bounds of a
// scrolling container and its children). A handle is a small shared value; copies
// name the same focus target or scroll state.
// Thread rule: the UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "ui/display_list.hpp"

namespace varneth::ui {

class Window;

class FocusHandle {
public:
    // A new focus target, distinct from every other.
    static FocusHandle make();
    std::uint64_t id() const { return m_id; }
    void focus(Window& window) const;
    bool is_focused(Window const& window) const;
    bool operator==(FocusHandle const&) const = default;

private:
    explicit FocusHandle(std::uint64_t id) : m_id(id) {}
    std::uint64_t m_id = 0;
};

namespace detail {
struct ScrollState {
    Point offset{};  // 0 at the top-left, negative as the content moves up and left
    Point max_offset{};
    Bounds bounds{};
    std::vector<Bounds> child_bounds;  // window coordinates, at the current offset
    bool scroll_to_end = false;
    std::optional<std::size_t> scroll_to_child;
};
}  // namespace detail

// One may be shared by several scrolling lists; the last one laid out writes it.
class ScrollHandle {
public:
    ScrollHandle() : m_state(std::make_shared<detail::ScrollState>()) {}
    Point offset() const { return m_state->offset; }
    // Applied as given; the next layout clamps it into 0..−max.
    void set_offset(Point offset) { m_state->offset = offset; }
    Point max_offset() const { return m_state->max_offset; }
    Bounds bounds() const { return m_state->bounds; }
    Size visible_size() const { return m_state->bounds.size; }
    std::vector<Bounds> const& child_bounds() const { return m_state->child_bounds; }
    // Scrolls to the end at the next layout.
    void scroll_to_bottom() { m_state->scroll_to_end = true; }
    // Brings child `index` into view at the next layout.
    void scroll_to_item(std::size_t index) { m_state->scroll_to_child = index; }
    detail::ScrollState& state() const { return *m_state; }
    bool operator==(ScrollHandle const& other) const { return m_state == other.m_state; }

private:
    std::shared_ptr<detail::ScrollState> m_state;
};

}  // namespace varneth::ui
