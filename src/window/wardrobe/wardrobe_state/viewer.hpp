// The outfit viewer: the player in the outfit on a turning 3-D model, drawn by the
// software preview at 300 x 420 logical pixels and shown as a window picture with hard
// edges. It holds the camera the user turns by dragging, the wheel and the turn
// buttons, and a clock for the items' procedural animations that runs only while the
// window is active and something animates. It draws a new picture only when something
// visible changed, at most one per 16 ms while the camera moves and one per 50 ms while
// only the clock does; a replaced picture is released from the window at the next
// render, never while the current frame may still draw it.
// Thread rule: the window's thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "cosmetic_items/preview.hpp"
#include "ui/display_list.hpp"

namespace varneth::wardrobe_page {

using cosmetic_items::ViewerCamera;
using ViewerClock = std::chrono::steady_clock;

struct ViewerOutfit {
    std::vector<std::shared_ptr<cosmetic_items::ItemModel const>> items;
    std::shared_ptr<cosmetic_items::Texture const> skin;
    bool slim = false;

    // The same skin and items by identity, in the same order, and the same arms.
    bool same_as(ViewerOutfit const& other) const;
};

// yaw - 0.6 dx (mod 360), pitch + 0.6 dy clamped to -30..60.
ViewerCamera turn_view(ViewerCamera camera, float dx, float dy);
// zoom * 1.15^steps, kept within 1..3.
ViewerCamera zoom_view(ViewerCamera camera, float steps);

// Whether the items' clock may run: while the window has the focus, or without it
// when the motion mode (`scenery::motion_mode`) is 2, always.
bool viewer_clock_runs(bool window_active, std::uint8_t motion_mode);

struct ViewerFrame {
    bool draw = false;
    ViewerCamera camera;
    float ticks = 0;
    std::optional<std::chrono::milliseconds> wake;
};

class Viewer {
public:
    // Replaces the outfit; the same outfit again changes nothing. True when it changed.
    bool set_outfit(ViewerOutfit outfit, bool animate);
    // A drag of `step` pixels to the right: -90 turns left, +90 turns right.
    bool turn(float step);
    bool reset_view();
    // Lines of the wheel (pixels / 40); true when the zoom changed.
    bool zoom(float lines);
    void begin_drag(float x, float y);
    bool drag_to(float x, float y);
    void end_drag();
    bool dragging() const { return m_drag.has_value(); }

    ViewerCamera camera() const { return m_camera.value_or(ViewerCamera{}); }
    std::uint64_t generation() const { return m_generation; }

    // Decides whether a picture is due now and when to look again.
    ViewerFrame frame_step(ViewerClock::time_point now, float scale, bool animate);
    // Draws the picture a due frame asks for; the replaced one goes to the retired list.
    void draw(ViewerFrame const& frame, float scale);
    std::shared_ptr<ui::ImageData const> const& image() const { return m_image; }
    // Pictures to release from the window now.
    std::vector<std::shared_ptr<ui::ImageData const>> take_retired();

    bool timer_pending = false;

private:
    struct LastFrame {
        std::uint64_t generation = 0;
        ViewerCamera camera;
        float scale = 0;
        float ticks = 0;
        ViewerClock::time_point at;
    };

    std::optional<ViewerCamera> m_camera;
    std::optional<LastFrame> m_last;
    std::optional<ViewerClock::time_point> m_clock_start;
    ViewerClock::duration m_clock_total{};
    std::uint64_t m_generation = 0;
    bool m_moving = false;
    std::optional<ViewerOutfit> m_outfit;
    std::optional<cosmetic_items::ModelNode> m_player;
    std::shared_ptr<ui::ImageData const> m_image;
    std::vector<std::shared_ptr<ui::ImageData const>> m_retired;
    std::optional<std::pair<float, float>> m_drag;
};

inline constexpr std::uint32_t k_viewer_width = 300;
inline constexpr std::uint32_t k_viewer_height = 420;

}  // namespace varneth::wardrobe_page
