/*
 * Turns each line-based wheel event into a short run of smaller scroll events spread over frames.
 * The wheel handler takes the event in the capture phase, stores its distance and schedules a
 * frame step, which dispatches the eased share until the distance is used up. Button and move
 * handlers keep this from running during a press. All of it shares one per-thread state.
 */
#include "window/root/window_root/wheel_ease.hpp"

#include <optional>

#include "ui/animation.hpp"
#include "ui/window.hpp"

namespace varneth::window_root::wheel_ease {

namespace {

constexpr float k_duration = 0.24f;
constexpr ui::CubicBezier k_move{0.23f, 1, 0.32f, 1};

struct WheelEase {
    // Distances in lines for the current run: target is the whole of it, applied the part already
    // dispatched.
    ui::Point target{};
    ui::Point applied{};
    ui::Point origin{};
    std::optional<ui::TimePoint> start;
    bool frame_requested = false;
    bool replaying = false;
    bool held = false;
    bool enabled = false;
};

WheelEase& state() {
    thread_local WheelEase s_state;
    return s_state;
}

void step(ui::Window& window) {
    auto& s = state();
    // A press can clear start while a frame is still queued; that frame only gives up its claim
    // here.
    if (!s.start) {
        s.frame_requested = false;
        return;
    }
    float t = std::chrono::duration<float>(window.now() - *s.start).count() / k_duration;
    ui::Point value = s.target;
    // The last step uses target itself, so the dispatched deltas add up to the full distance
    // whatever the easing rounded.
    if (t >= 1) {
        s.start.reset();
    } else {
        float eased = k_move.ease(t);
        value = {s.target.x * eased, s.target.y * eased};
    }
    ui::Point delta{value.x - s.applied.x, value.y - s.applied.y};
    s.applied = value;
    if (delta.x != 0 || delta.y != 0) {
        auto pointer = window.pointer_position();
        auto modifiers = window.modifiers();
        // Lets on_wheel pass this event through instead of capturing it as new input.
        s.replaying = true;
        window.dispatch(ui::ScrollWheelEvent{s.origin, delta, ui::WheelUnit::Lines, modifiers});
        s.replaying = false;
        // Hover follows the content that moved under a pointer that has moved on; one
        // that has left the window (-1, -1) is not brought back into it by the replay.
        bool inside = pointer.x >= 0 && pointer.y >= 0;
        if (inside && (pointer.x != s.origin.x || pointer.y != s.origin.y)) {
            window.dispatch(ui::MouseMoveEvent{pointer, std::nullopt, modifiers});
        }
    }
    if (t < 1) {
        window.on_next_frame(step);
        window.refresh();
    } else {
        s.frame_requested = false;
    }
}

void on_wheel(ui::ScrollWheelEvent const& e, ui::DispatchPhase phase, ui::Window& window) {
    auto& s = state();
    if (e.unit != ui::WheelUnit::Lines || phase != ui::DispatchPhase::Capture || s.replaying || s.held || !s.enabled) {
        return;
    }
    ui::Point remaining{};
    ui::Point origin = e.position;
    if (s.start) {
        // Unspent distance carries over: with 2 of 3 lines applied, another 3 gives a target of 4,
        // and applied restarts at 0.
        remaining = {s.target.x - s.applied.x, s.target.y - s.applied.y};
        origin = s.origin;
    }
    s.target = {remaining.x + e.delta.x, remaining.y + e.delta.y};
    s.applied = {};
    s.origin = origin;
    s.start = window.now();
    window.stop_propagation();
    // A step already queued picks up the new target, so a second one would double the callbacks.
    if (!s.frame_requested) {
        s.frame_requested = true;
        window.on_next_frame(step);
        window.refresh();
    }
}

// A press stops the movement where it is (the rest is dropped): a drag scrolls as the
// pointer says, not as the wheel did.
void on_button_down(ui::MouseDownEvent const&, ui::DispatchPhase phase, ui::Window&) {
    if (phase != ui::DispatchPhase::Capture) return;
    state().start.reset();
    state().held = true;
}

void on_button_up(ui::MouseUpEvent const&, ui::DispatchPhase phase, ui::Window&) {
    if (phase == ui::DispatchPhase::Capture) state().held = false;
}

void on_pointer_move(ui::MouseMoveEvent const& e, ui::DispatchPhase phase, ui::Window&) {
    // Resyncs with the real button state, so a release that never arrived here cannot block easing
    // past the next move.
    if (phase == ui::DispatchPhase::Capture) state().held = e.pressed_button.has_value();
}

}  // namespace

void install_listeners(ui::Window& window, bool enabled) {
    state().enabled = enabled;
    window.on_event<ui::ScrollWheelEvent>(on_wheel);
    window.on_event<ui::MouseDownEvent>(on_button_down);
    window.on_event<ui::MouseUpEvent>(on_button_up);
    window.on_event<ui::MouseMoveEvent>(on_pointer_move);
}

// Also clears enabled, so wheel events pass untouched until install_listeners sets it again.
void reset() { state() = {}; }

}  // namespace varneth::window_root::wheel_ease
