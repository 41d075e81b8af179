// The chrome wired to the window: what it reads of the root, what its clicks ask of the
// root, and the root's own part of them (the records read again, the selection saved,
// the forms opened, the page switched).
// Thread rule: the UI thread.
#pragma once

#include <optional>
#include <string>

#include "window/chrome/frame/frame.hpp"

namespace varneth::launcher {
struct Launcher;
}

namespace varneth::launcher_render {

// What the chrome reads of the launcher while it is drawn.
frame::ChromeReads chrome_reads(launcher::Launcher const& launcher);
// The chrome's and the palette's handles, the page context and the window's answers.
frame::ChromeLink chrome_link(launcher::Launcher const& launcher);
// Before the chrome is drawn: the side lists read again when stale, the built-in links
// until fetched ones arrive, then the chrome's own update (`frame::prepare_frame`).
void prepare_chrome(launcher::Launcher& launcher, ui::Window& window);

// Reads the instances again when the lists were marked stale (`side_lists_loaded_at`
// reset) or never read.
void refresh_side_lists(launcher::Launcher& launcher);
// Makes the instance the selected one (none for the default home) and saves it.
void select_instance(launcher::Launcher& launcher, instances::Instance const& entry);
// A click on an instance row of either look: a game row selected and Home shown, a
// pack's row on the mods page's modpacks view.
void open_instance_row(launcher::Launcher& launcher, instances::Instance const& entry);
// A click on a hosted server's row: selects it on the servers page.
void open_server_row(launcher::Launcher& launcher, std::string const& folder);
// The one door to the instance forms from the chrome: a new instance, or one of the
// list (`id`, else the selected one) on a section; a row whose instance another program
// deleted says so instead.
void request_instance_form(launcher::Launcher& launcher, frame::FormRequest request, std::optional<std::string> const& id = {});
// The edition switch: selects that edition's most recently played instance (the new
// instance form of that edition when it has none) and shows the home page.
void choose_edition(launcher::Launcher& launcher, bool java);
// Removes the instance (not while a game runs or starts); "Deleted {name}" on success;
// the side lists are read again at once.
void delete_instance(launcher::Launcher& launcher, std::string const& id);
// The account button: its menu opened or closed, the accounts (and their heads) read
// again on opening.
void toggle_account_menu(launcher::Launcher& launcher, std::optional<ui::Point> pointer);

}  // namespace varneth::launcher_render
