// The look of the frame being drawn, per UI thread: glass or blocks, light or dark,
// the accent set, the effects switches, whether effects are on at all, the counter
// that numbers glass hover elements, and the settings-rows switch of the glass pages.
// The render root writes it at the start of every frame; components read it while
// the same frame builds. A thread that never ran the render root reads the defaults.
// Thread rule: per thread; the UI thread.
#pragma once

#include <cstdint>

#include "window/scenery/colour/colour.hpp"
#include "services/settings/settings.hpp"

namespace varneth::glass_ui {

struct LookState {
    bool look_glass = false;
    bool look_light = false;
    scenery::AccentSet look_accent = scenery::default_accent_set();
    settings::Effects effects;
    bool effects_on = true;
    std::uint64_t hover_serial = 0;
    bool settings_rows = false;
};

LookState& look();

}  // namespace varneth::glass_ui
