// The window's work on installed versions that Home and Versions ask for: preparing a
// version, removing one, giving one to an instance, reading a version back or queueing
// its install again, and importing a game build (with the folder chooser it opens).
// Each changes the records, the queue or Play, so only the window's root does it.
// Thread rule: the UI thread; the work itself runs on a detached thread that holds
// only a sender.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "game/release_selection/release_selection.hpp"

namespace varneth::launcher {

struct Launcher;

// Starts preparing the version on a worker of its own, which reports only through the
// launcher's messages; false, with nothing changed, while a preparation runs, while
// that version installs, or when its folder is gone (then with the notice "{version}
// is no longer on this computer."). `use_mojang_download` takes the game from Mojang
// instead of the Minecraft folder (the setting's, else the usual one).
bool start_prepare_worker(Launcher& launcher, std::string const& tag, bool use_mojang_download);
// Removes the installed version on a worker of its own: silent while it installs, when
// it is not installed or already being removed. `in_use_tip` is the bin's tip while a
// Varneth instance plays it (`home::in_use_tip`): then that becomes the line's notice and
// nothing is removed. The version leaves the installed list, and the default is chosen
// again, at once.
void remove_version(Launcher& launcher, std::string const& tag, std::optional<std::string> in_use_tip);
// "Reinstall" of the preparation notice: the notice goes; a version whose folder is
// complete again is only read back (the installed list, the default version and the
// prepared state afresh), else its install is queued for the selected instance.
void on_reinstall_version(Launcher& launcher, release_selection::ReleaseRecord const& release);
// Records the version for the instance; a failure becomes the Versions line's notice.
void on_use_version(Launcher& launcher, std::string const& instance_id, std::string const& tag);
// The switch for installing new versions automatically (the Versions page's and the
// settings page's): unset or on becomes off, off becomes on; saved, and turning it on
// queues the newest release's install.
void toggle_install_new_versions(Launcher& launcher);
// Asks for the user's Minecraft folder with the desktop's folder chooser; a picked
// folder becomes the `minecraft_dir` setting, which is saved. Cancelling changes nothing.
void choose_minecraft_folder(Launcher& launcher);
// Importing a game build: the program is unsigned, so the user is asked first whether
// they trust it (`file` is the dropped file; without one the chooser opens on the
// answer). Silent while an import or a version removal runs.
void ask_build_import(Launcher& launcher, std::optional<std::filesystem::path> file);
void answer_build_import(Launcher& launcher, bool trusted);
// Imports the program for the selected instance on a worker of its own; the answer
// reads the installed versions again and selects the import, or keeps the failure in
// `import_error`. Silent without a selected instance, while an import or a
// version removal runs.
void import_build_file(Launcher& launcher, std::filesystem::path const& file);

}  // namespace varneth::launcher
