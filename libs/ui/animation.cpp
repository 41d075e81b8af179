#include "ui/animation.hpp"

#include <algorithm>
#include <cmath>

namespace varneth::ui {

float CubicBezier::ease(float t) const {
    t = std::clamp(t, 0.0f, 1.0f);
    if (t == 0.0f || t == 1.0f) return t;
    auto x_at = [&](float u) {
        float v = 1 - u;
        return 3 * v * v * u * x1 + 3 * v * u * u * x2 + u * u * u;
    };
    float lo = 0, hi = 1;
    for (int step = 0; step < 24; ++step) {
        float mid = (lo + hi) * 0.5f;
        if (t > x_at(mid)) lo = mid;
        else hi = mid;
    }
    float u = (lo + hi) * 0.5f;
    float v = 1 - u;
    return 3 * v * v * u * y1 + 3 * v * u * u * y2 + u * u * u;
}

float linear(float t) { return t; }

float ease_out_quint(float t) {
    float v = 1 - t;
    return 1 - v * v * v * v * v;
}

float ease_out_cubic(float t) {
    float v = 1 - std::clamp(t, 0.0f, 1.0f);
    return 1 - v * v * v;
}

float ease_in_out_quad(float t) {
    if (t < 0.5f) return 2 * t * t;
    float v = 2 - 2 * t;
    return 1 - v * v / 2;
}

float motion_off_curve(float) { return 1; }

Easing bezier_easing(CubicBezier curve) {
    return [curve](float t) { return curve.ease(t); };
}

AnimationProgress animation_progress(Animation const& animation, Duration elapsed) {
    auto const total = animation.duration.count();
    if (total <= 0) return {animation.easing ? animation.easing(1) : 1, false};
    auto ticks = elapsed.count();
    if (ticks < 0) ticks = 0;
    float t = 0;
    bool running = true;
    if (animation.repeat == Repeat::Forever) {
        t = static_cast<float>(ticks % total) / static_cast<float>(total);
    } else if (ticks >= total) {
        t = 1;
        running = false;
    } else {
        t = static_cast<float>(ticks) / static_cast<float>(total);
    }
    return {animation.easing ? animation.easing(t) : t, running};
}

}  // namespace varneth::ui
