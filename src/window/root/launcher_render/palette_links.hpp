// The command palette wired to the window: what it is lent and what its rows ask.
// Thread rule: the UI thread.
#pragma once

#include "window/chrome/command_palette/command_palette.hpp"

namespace varneth::launcher {
struct Launcher;
}

namespace varneth::launcher_render {

// The palette's handle, the page context, its rows over the window's records, and the
// window's answers to its rows: a page shown, the new-instance form, an instance played,
// a mod installed or removed, Settings opened at a setting, a mod search started.
command_palette::PaletteLink palette_link(launcher::Launcher const& launcher);

}  // namespace varneth::launcher_render
