// The mods page wired to the window: what it reads of the window, what its controls
// hold and ask, and the steps before a frame of it.
// Thread rule: the UI thread.
#pragma once

#include "ui/window.hpp"
#include "window/mods/mods_page/mods_page.hpp"
#include "window/mods/native_panel/native_panel.hpp"

namespace varneth::launcher {
struct Launcher;
}

namespace varneth::launcher_render {

// The page's reads: the shared records, its state, the scrolls, the caches' marks, the
// selected instance's name, Play's failure, whether a pack can start and which one is
// starting, and the pictures (asked for with a message when missing).
mods_page::ModsReads mods_reads(launcher::Launcher const& launcher);
// The page's state handle, the page context, the root focus, and the window's answers
// through the launcher's handle.
mods_page::Link mods_link(launcher::Launcher const& launcher);
// The native panel's parts the page places, drawn from the window's records, asking
// the window through `native`.
mods_page::NativeParts mods_native_parts(launcher::Launcher const& launcher, native_panel::NativeWindow const& native);
// The page's update before each frame that shows it: it follows the selected instance,
// searches again after a reset, asks for the filter choices and the pack lists it
// shows, follows the home's native records, and keeps the listing and the detail
// pane's result for the views to read; where the page shows the native panel's parts,
// their steps before the frame run too (the GitHub section's, the build panel's, which
// `native` holds).
void prepare_mods(launcher::Launcher& launcher, ui::Window const& window, native_panel::NativeWindow const& native);

}  // namespace varneth::launcher_render
