// Timing curves and the description of an element animation. The window keeps one
// clock per animated element id: a new id starts at 0, a play-once animation holds its
// end state, a repeating one starts over, and with reduced motion every animation shows
// its end state at once.
// Thread rule: plain values and pure functions.
#pragma once

#include <chrono>
#include <functional>

#include "ui/clock.hpp"

namespace varneth::ui {

// Maps linear progress 0..1 to eased progress.
using Easing = std::function<float(float)>;

// A CSS-style cubic Bézier from (0,0) to (1,1) with control points (x1,y1), (x2,y2).
// The curve parameter is found by exactly 24 bisection steps, so the result is the
// same for every t and costs no allocation.
struct CubicBezier {
    float x1 = 0, y1 = 0, x2 = 1, y2 = 1;
    float ease(float t) const;
};

float linear(float t);
float ease_out_quint(float t);   // 1 − (1 − t)^5
// 1 − (1 − c)³ with c = t clamped to 0..1: the fades that need no motion token.
float ease_out_cubic(float t);
float ease_in_out_quad(float t); // 2t² below one half, else 1 − (2 − 2t)²/2
float motion_off_curve(float t);  // 1 for every t: the end state at once
Easing bezier_easing(CubicBezier curve);

enum class Repeat : bool { Once, Forever };

struct Animation {
    Duration duration = std::chrono::milliseconds(200);
    Repeat repeat = Repeat::Once;
    Easing easing = linear;
};

// The eased progress of an animation that has been running for `elapsed`, and whether
// it still moves.
struct AnimationProgress {
    float value = 1;
    bool running = false;
};
AnimationProgress animation_progress(Animation const& animation, Duration elapsed);

}  // namespace varneth::ui
