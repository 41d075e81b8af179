// The launcher's data folders and a few process-wide start-up values. Every file the
// launcher reads or writes lies under one of three folders: its own data folder
// (settings, instances, installed versions, caches), Varneth's data folder (the game's
// home, logs, the extras file) and the build folder (native builds and their caches).
// The folders are not cached here: each call reads the environment again and asks
// `data_roots`, whose answer from the location file is cached for the process.
// Nothing here creates files except `build_home`, which creates its folder.
// Thread rule: any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.hpp"

namespace varneth::data_location {

namespace fs = std::filesystem;

// `VARNETH_LAUNCHER_HOME`, else the launcher root of the location file, else
// "varneth-launcher" in the user's data folder. Neither created nor made absolute.
fs::path launcher_home();

// `VARNETH_HOME`, else the game root of the location file, else "varneth" in the
// user's data folder.
fs::path varneth_home();

// The launcher folder, created and made canonical, when `VARNETH_LAUNCHER_HOME` is set
// or no location file records roots; else the recorded build root as stored.
fs::path build_home();

// The user's data folder: `XDG_DATA_HOME` when absolute, else ".local/share" in the
// home folder, else the temporary folder.
fs::path user_data_folder();

// Drops a Windows verbatim drive prefix (\\?\C:...) so paths read well in texts.
fs::path simplify_canonical_path(fs::path const& path);

// `varneth_home`/logs.
fs::path logs_dir();

// The "No AI" switch kept in Varneth's data folder.
bool no_ai_switch();
Result<void> set_no_ai_switch(bool on);


}  // namespace varneth::data_location
