// The restart marker: a launcher that restarts itself (after an update or a data move)
// sets VARNETH_LAUNCHER_MIN_RESTARTED for the new process. Start-up takes it out of the
// environment before anything else, so no child process of any role inherits it.
// Thread rule: `clear_restart_marker` on the main thread before other threads start;
// `was_restarted` from any thread.
#pragma once

namespace varneth::self_update {

// The variable's name, for the launchers that set it on a restart.
inline constexpr char const* k_restart_marker_variable = "VARNETH_LAUNCHER_MIN_RESTARTED";

void clear_restart_marker();
bool was_restarted();

}  // namespace varneth::self_update
