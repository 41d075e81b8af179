// Whether anything in the window may move: one process-wide answer from, in order,
// `VARNETH_LAUNCHER_MOTION` (read once), the user's Motion setting and the desktop's
// animation preference (GNOME's `enable-animations`, asked through `gsettings` on a
// background thread at most every 2 s and cached). 0 = reduced, 1 = full, 2 = always.
// Only the launcher's own window asks the desktop: until `follow_desktop_motion`,
// what the setting leaves to the desktop is full motion and no query thread starts, so
// pictures drawn without that window (off-screen, in tests) depend on no desktop.
// Thread rule: any thread; `motion_mode` never waits for the desktop.
#pragma once

#include <cstdint>
#include <optional>

namespace varneth::scenery {

std::uint8_t motion_mode();
// Called as the launcher's window opens: from then on the desktop's preference counts.
void follow_desktop_motion();
// The settings' `reduce_motion`: absent follows the desktop, true reduces, false is full.
void set_motion_setting(std::optional<bool> reduce_motion);
// `VARNETH_LAUNCHER_MOTION` as an override: "off" and "reduced" 0, "full" 1, "always" 2.
std::optional<std::uint8_t> motion_env_override();
// The body of the background query; stores its answer for the next ask.
void desktop_animations_query();
// The answer the last query left: true when the desktop turned animations off.
bool desktop_animations_disabled();

}  // namespace varneth::scenery
