// Eased wheel scrolling for the whole window: every wheel notch (a delta in lines) is
// caught before any element sees it and replayed as small synthetic wheel events, one
// per frame, over 240 ms along the "move" curve; a notch during a movement restarts
// it with the distance still left plus the new one. The total always equals the sum
// of the notches. Touchpads (pixel deltas), a held button, reduced motion and the
// performance setting all scroll as the elements do by themselves; a press stops a
// movement where it is.
// Thread rule: the UI thread; the state is per thread.
#pragma once

namespace varneth::ui {
class Window;
}

namespace varneth::window_root::wheel_ease {

// Registers the four capture listeners for the frame being built; `enabled` is the
// eased-scrolling switch, off in performance mode and while motion is reduced.
void install_listeners(ui::Window& window, bool enabled);
// Forgets a movement in progress and every switch (a test starts afresh).
void reset();

}  // namespace varneth::window_root::wheel_ease
