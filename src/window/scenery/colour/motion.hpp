// Whether anything in the window may move: one process-wide answer from, in order,
// `VARNETH_LAUNCHER_MOTION` (read once), the user's Motion setting and the desktop's
// animation preference (GNOME's `enable-animations`). The window gives the desktop's
// answer as it opens and each change it announces (the desktop portal's Settings, read
// once and then followed through its signal); where no portal answered, `gsettings` is
// asked once, on a thread of its own, the first time the answer counts. Nothing is
// asked again while the window draws.
// Only the launcher's own window follows the desktop: until `follow_desktop_motion`,
// what the setting leaves to the desktop is full motion and nothing is asked, so
// pictures drawn without that window (off-screen, in tests) depend on no desktop.
// 0 = reduced, 1 = full, 2 = always.
// Thread rule: any thread; `motion_mode` never waits for the desktop.
#pragma once

#include <cstdint>
#include <optional>

namespace varneth::scenery {

std::uint8_t motion_mode();
// Called as the launcher's window opens: from then on the desktop's preference counts.
// `animations` is the desktop portal's answer (true: animations on), none where no
// portal gave one.
void follow_desktop_motion(std::optional<bool> animations);
// The desktop announced a change of its preference.
void set_desktop_animations(bool enabled);
// The settings' `reduce_motion`: absent follows the desktop, true reduces, false is full.
void set_motion_setting(std::optional<bool> reduce_motion);
// `VARNETH_LAUNCHER_MOTION` as an override: "off" and "reduced" 0, "full" 1, "always" 2.
std::optional<std::uint8_t> motion_env_override();
// The body of the one `gsettings` query; stores its answer for the next ask.
void desktop_animations_query();
// The answer the desktop gave last: true when it turned animations off.
bool desktop_animations_disabled();

}  // namespace varneth::scenery
