// The Servers page (window page 3) in both looks, drawn every frame from the
// launcher's servers page state: the glass look's list beside the selected server's
// panel with its Players, Settings and Backups tabs; the blocks look's list, or the
// page of one server with its four figures and Overview, Players, Settings and
// Backups tabs; and the create dialog, drawn over everything as the last layer.
// Drawing does no I/O beyond the cached stopped labels; every control changes the
// state or starts an operation of `servers_page`.
// Thread rule: the UI thread, during a frame.
#pragma once

#include <optional>

#include "window/launcher/launcher.hpp"
#include "ui/element.hpp"
#include "ui/window.hpp"

namespace varneth::servers_view {

using launcher::Launcher;

// The page's step before the frame, while page 3 is shown: the list read the first time,
// the glass look's first server selected and its first tab chosen, the Settings tab's
// fields filled once its settings are known, and the players' lists and faces read for
// the tabs that show them. The views below only draw what it left.
void prepare_frame(Launcher& launcher);
// The page of the look in use.
ui::Element servers_page(Launcher const& launcher, ui::Window& window);
ui::Element servers_page_glass(Launcher const& launcher, ui::Window& window);
ui::Element servers_page_blocks(Launcher const& launcher, ui::Window& window);
// The create dialog while it is open.
std::optional<ui::Element> server_dialog(Launcher const& launcher, ui::Window& window);
// Escape on page 3: closes the create dialog (unless a server is being added).
bool server_page_escape(Launcher& launcher);

}  // namespace varneth::servers_view
