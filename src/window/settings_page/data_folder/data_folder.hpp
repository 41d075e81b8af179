// The data folder section of the settings page, in both looks: where the launcher keeps
// its data, opening it, choosing an empty folder and confirming a move of all data, and
// the repairs after a move (the real folder behind a linked data folder, another try at
// opening the data folder, the default folder). The move itself runs in a second copy of
// the launcher (`--relocate-data`); this window quits once it has started it, so the two
// never work on the data at once.
// Thread rule: the UI thread; the chooser's answer comes back as a window task.
#pragma once

#include <optional>
#include <string>

#include "ui/element.hpp"
#include "window/launcher/launcher.hpp"
#include "window/settings_page/state/settings_state.hpp"

namespace varneth::settings_page::location_page {

using launcher::Launcher;
using LauncherHandle = ui::WeakEntity<Launcher>;

// Why a move can't start now: an environment override of the data folders, or work
// that uses the data (a game, a server, a download, a build, an import, a sign-in).
std::optional<std::string> move_blocker(Launcher const& launcher);

// "Could not choose data folder." as the section's notice, with `error` on its details line.
void show_choose_error(Launcher& launcher, std::string const& error);

// The buttons' actions, as their clicks run them.
void choose_move_target(Launcher& launcher);
void confirm_move(Launcher& launcher);
void cancel_move(Launcher& launcher);

ui::Element render(DataFolderState const& section, Launcher const& launcher, LauncherHandle const& handle);

}  // namespace varneth::settings_page::location_page
