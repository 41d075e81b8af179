// The handlers of the drain, one per message kind, grouped by the file that starts the
// work: play (`play.cpp`), installs, releases and the launcher's own update
// (`operations.cpp`). Only `Launcher::handle_messages` calls them. The root is only named
// here: a file that includes this one for its declarations need not know the whole root.
// Thread rule: the UI thread.
#pragma once

#include "window/root/launcher/messages.hpp"

namespace varneth::launcher {

struct Launcher;

void handle_play_message(Launcher& launcher, PlayStep& message);
void handle_play_message(Launcher& launcher, PlayReady& message);
void handle_play_message(Launcher& launcher, ProfileApplied& message);
void handle_play_message(Launcher& launcher, GameStarted& message);
void handle_play_message(Launcher& launcher, GameOutput& message);
void handle_play_message(Launcher& launcher, GameProgress& message);
// The play that waited for its version, at the end of a drain.
void start_waiting_play(Launcher& launcher);

void handle_release_message(Launcher& launcher, ReleasesFetched& message);
void handle_release_message(Launcher& launcher, ReleasesCached& message);
void handle_release_message(Launcher& launcher, UpdatesChecked& message);
void handle_install_message(Launcher& launcher, DownloadProgress& message);
void handle_install_message(Launcher& launcher, UpdateOfferRefreshed& message);
void handle_install_message(Launcher& launcher, InstallFinished& message);
void handle_install_message(Launcher& launcher, VersionsPruned& message);
void handle_install_message(Launcher& launcher, VersionRemoved& message);
void handle_install_message(Launcher& launcher, BuildImported& message);
void handle_update_message(Launcher& launcher, LauncherDownloadProgress& message);
void handle_update_message(Launcher& launcher, LauncherDownloadFinished& message);
void handle_native_message(Launcher& launcher, NativeBuildProgress& message);
void handle_native_message(Launcher& launcher, NativeBuildFinished& message);

}  // namespace varneth::launcher
