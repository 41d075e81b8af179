/*
 * Keeps the viewer's camera, outfit and animation clock, and decides when the model is worth
 * rendering again. The input methods change the camera or outfit and report whether anything
 * differs, while `frame_step` compares the current state with the last due frame. Its result goes
 * to `draw`, which renders the parts to pixels and swaps the picture. `frame_step` records a due
 * frame before it is drawn, so each one must be passed on to `draw`, or the old picture stays
 * until something changes again.
 */
#include "window/wardrobe/wardrobe_state/viewer.hpp"

#include <algorithm>
#include <cmath>

#include "window/scenery/art/art.hpp"

namespace varneth::wardrobe_page {

namespace {

constexpr auto k_clock_frame = std::chrono::milliseconds(50);
constexpr auto k_camera_frame = std::chrono::milliseconds(16);

}  // namespace

bool viewer_clock_runs(bool window_active, std::uint8_t motion_mode) { return window_active || motion_mode == 2; }

bool ViewerOutfit::same_as(ViewerOutfit const& other) const {
    return skin == other.skin && slim == other.slim && items == other.items;
}

ViewerCamera turn_view(ViewerCamera camera, float dx, float dy) {
    // `fmod` keeps the sign of its first argument: yaw 30 with dx 100 gives -30, which the next
    // line turns into 330.
    float yaw = std::fmod(camera.yaw - 0.6f * dx, 360.0f);
    if (yaw < 0) yaw += 360;
    camera.yaw = yaw;
    camera.pitch = std::clamp(camera.pitch + 0.6f * dy, -30.0f, 60.0f);
    return camera;
}

ViewerCamera zoom_view(ViewerCamera camera, float steps) {
    camera.zoom = std::min(std::max(camera.zoom * std::pow(1.15f, steps), 1.0f), 3.0f);
    return camera;
}

bool Viewer::set_outfit(ViewerOutfit outfit, bool animate) {
    if (m_outfit && m_outfit->same_as(outfit)) {
        return false;
    }
    ++m_generation;
    // Reads `outfit` before it is moved from below, and dereferences each item, so none may be
    // null. The result holds until a different outfit arrives.
    m_moving = animate && std::any_of(outfit.items.begin(), outfit.items.end(),
                                      [](auto const& item) { return !item->animations.empty(); });
    m_player = cosmetic_items::player_model(outfit.slim);
    m_outfit = std::move(outfit);
    return true;
}

bool Viewer::turn(float step) {
    ViewerCamera before = camera();
    ViewerCamera after = turn_view(before, step, 0);
    if (after == before) return false;
    m_camera = after;
    return true;
}

bool Viewer::reset_view() {
    if (!m_camera || *m_camera == ViewerCamera{}) return false;
    m_camera = ViewerCamera{};
    return true;
}

bool Viewer::zoom(float lines) {
    ViewerCamera before = camera();
    ViewerCamera after = zoom_view(before, lines);
    if (after == before) return false;
    m_camera = after;
    return true;
}

void Viewer::begin_drag(float x, float y) { m_drag = std::pair{x, y}; }

bool Viewer::drag_to(float x, float y) {
    if (!m_drag) return false;
    auto [last_x, last_y] = *m_drag;
    // The anchor follows the pointer, so each call turns by the latest movement only, even while
    // the pitch is held at its limit.
    m_drag = std::pair{x, y};
    ViewerCamera before = camera();
    ViewerCamera after = turn_view(before, x - last_x, y - last_y);
    if (after == before) return false;
    m_camera = after;
    return true;
}

void Viewer::end_drag() { m_drag.reset(); }

ViewerFrame Viewer::frame_step(ViewerClock::time_point now, float scale, bool animate) {
    // Banked time plus the current stretch, at 20 ticks per second: 1.5 s gives 30. It is taken
    // before the clock starts or stops below, so a stopping call still counts up to `now`.
    auto running = m_clock_total + (m_clock_start ? now - *m_clock_start : ViewerClock::duration{});
    float ticks = std::chrono::duration<float>(running).count() * 20;
    if (animate && m_moving) {
        if (!m_clock_start) m_clock_start = now;
    } else if (m_clock_start) {
        m_clock_total += now - *m_clock_start;
        m_clock_start.reset();
    }
    bool clock_runs = m_clock_start.has_value();
    ViewerFrame frame;
    frame.camera = camera();
    frame.ticks = ticks;
    auto idle_wake = clock_runs ? std::optional(k_clock_frame) : std::nullopt;
    if (m_last && m_last->generation == m_generation && m_last->scale == scale && m_last->ticks == ticks &&
        m_last->camera == frame.camera) {
        frame.wake = idle_wake;
        return frame;
    }
    if (m_last) {
        auto limit = clock_runs && m_last->camera == frame.camera ? std::chrono::milliseconds(k_clock_frame) : k_camera_frame;
        auto since = now - m_last->at;
        if (since < limit) {
            // Rounded up so that the wake never falls before the limit: 0.4 ms left becomes 1 ms,
            // not 0.
            frame.wake = std::chrono::ceil<std::chrono::milliseconds>(limit - since);
            return frame;
        }
    }
    m_last = LastFrame{m_generation, frame.camera, scale, ticks, now};
    frame.draw = true;
    frame.wake = idle_wake;
    return frame;
}

void Viewer::draw(ViewerFrame const& frame, float scale) {
    if (!frame.draw || !m_outfit || !m_player || !m_outfit->skin) return;
    auto parts = cosmetic_items::outfit_scene(*m_player, *m_outfit->skin, m_outfit->items, frame.ticks);
    auto pixels = cosmetic_items::preview_camera(parts, k_viewer_width, k_viewer_height, frame.camera);
    auto image = scenery::art::sprite_image(pixels, k_viewer_width, k_viewer_height, 1, scale);
    if (m_image) m_retired.push_back(std::move(m_image));
    m_image = std::move(image);
}

// The exchange leaves the list empty, so each replaced picture is handed out once.
std::vector<std::shared_ptr<ui::ImageData const>> Viewer::take_retired() { return std::exchange(m_retired, {}); }

}  // namespace varneth::wardrobe_page
