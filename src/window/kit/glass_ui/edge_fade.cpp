/*
 * Computes an edge indicator's fade from stored endpoints and a start time, so nothing has to tick
 * between frames.
 */
#include "window/kit/glass_ui/edge_fade.hpp"

#include "window/kit/glass_ui/glass_ui.hpp"

namespace varneth::glass_ui {

FadeProgress ease_progress(EdgeFade const& fade, ui::TimePoint now) {
    if (!fade.started) return {false, fade.shown ? 1.0f : 0.0f};
    float t = std::chrono::duration<float>(now - *fade.started).count() / std::chrono::duration<float>(k_quick.duration).count();
    if (t >= 1) return {false, fade.to};
    return {true, fade.from + (fade.to - fade.from) * k_quick.curve.ease(t)};
}

// Repeating the current target changes nothing, so callers may set it on each frame without
// restarting the fade.
void set_edge_target(EdgeFade& fade, bool shown, ui::TimePoint now, bool animate) {
    if (!animate) {
        fade.started.reset();
        fade.shown = shown;
        return;
    }
    if (fade.shown == shown) return;
    // Must run before the fields below change, because it reads the old fade.
    fade.from = ease_progress(fade, now).value;
    fade.to = shown ? 1 : 0;
    fade.started = now;
    fade.shown = shown;
}

}  // namespace varneth::glass_ui
