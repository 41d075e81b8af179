// How the launcher ends: by the menu's Quit or by closing its window, the same steps
// run once, in order, before the process goes: the hosted servers the window started
// are asked to stop (those set to run in the background are left running), the telemetry reports still waiting get
// a last try of at most three seconds, then the pending launcher update is handed to its
// helper. Each step deals with its own errors, so quitting never fails.
// Thread rule: the UI thread.
#pragma once

namespace varneth::window_root {

// The steps, the first time only; later calls return at once.
void run_quit_road();

}  // namespace varneth::window_root
