// The fade of an edge indicator (the arrows at the ends of a scrolling strip): one
// value that eases toward 0 or 1 on the "quick" motion token when its target changes.
// Thread rule: plain values and pure functions.
#pragma once

#include <optional>

#include "ui/clock.hpp"

namespace varneth::glass_ui {

struct EdgeFade {
    std::optional<ui::TimePoint> started;  // none: no fade runs
    float from = 0;
    float to = 0;
    bool shown = false;  // the indicator's target state
};

struct FadeProgress {
    bool running = false;
    float value = 0;
    bool operator==(FadeProgress const&) const = default;
};

// Where the fade stands at `now`, and whether it still moves (the caller then asks for
// another frame).
FadeProgress ease_progress(EdgeFade const& fade, ui::TimePoint now);

// Points the indicator at `shown`: a changed target fades from where it stands now;
// without `animate` (motion off, or the strip asks for none) it jumps there.
void set_edge_target(EdgeFade& fade, bool shown, ui::TimePoint now, bool animate);

}  // namespace varneth::glass_ui
