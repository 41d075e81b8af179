// The wardrobe page wired to the window: what it is lent and what its buttons ask.
// Thread rule: the UI thread.
#pragma once

#include "window/wardrobe/wardrobe_page/wardrobe_state.hpp"

namespace varneth::launcher {
struct Launcher;
}

namespace varneth::launcher_render {

// The wardrobe's handle, the page context, and the window's answers: the wardrobe
// opened again for the selected account, and Settings shown with the sign-in panel.
wardrobe_page::WardrobeLink wardrobe_link(launcher::Launcher const& launcher);

}  // namespace varneth::launcher_render
