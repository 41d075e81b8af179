// Whether anything in the window may move: one process-wide answer from, in order,
// `VARNETH_LAUNCHER_MOTION` (read once), the user's Motion setting and the desktop's
// animation preference (GNOME's `enable-animations`, asked through `gsettings` on a
// background thread at most every 2 s and cached). 0 = reduced, 1 = full, 2 = always.
// Thread rule: any thread; `motion_mode` never waits for the desktop.
#pragma once

#include <cstdint>
#include <optional>

namespace varneth::scenery {

std::uint8_t motion_mode();
// The settings' `reduce_motion`: absent follows the desktop, true reduces, false is full.
void set_motion_setting(std::optional<bool> reduce_motion);
// `VARNETH_LAUNCHER_MOTION` as an override: "off" and "reduced" 0, "full" 1, "always" 2.
std::optional<std::uint8_t> motion_env_override();
// The body of the background query; stores its answer for the next ask.
void desktop_animations_query();
// The answer the last query left: true when the desktop turned animations off.
bool desktop_animations_disabled();

}  // namespace varneth::scenery
