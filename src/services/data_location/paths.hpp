// The launcher's data folders and a few process-wide start-up values. Every file the
// launcher reads or writes lies under one of three folders: its own data folder
// (settings, instances, installed versions, caches), Varneth's data folder (the game's
// home, logs, the extras file) and the build folder (native builds and their caches);
// only the window's built-in object is kept in the desktop's cache folder, where a
// lost file is written again at the next start.
// The folders are not cached here: each call reads the environment again and asks
// `data_roots`, whose answer from the location file is cached for the process.
// This is the one reader of the variables that place data folders
// (`VARNETH_LAUNCHER_HOME`, `VARNETH_HOME`, `XDG_DATA_HOME`, `XDG_CONFIG_HOME`,
// `XDG_CACHE_HOME`); every module asks here. Nothing here creates files except
// `build_home`, which creates its folder.
// Thread rule: any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "services/data_location/roots.hpp"

namespace varneth::data_location {

namespace fs = std::filesystem;

// The variables that set the data roots, by name, for the texts that tell the user
// about them; nothing outside this module spells them.
inline constexpr char k_launcher_home_variable[] = "VARNETH_LAUNCHER_HOME";
inline constexpr char k_varneth_home_variable[] = "VARNETH_HOME";

// `VARNETH_LAUNCHER_HOME`, else the launcher root of the location file, else
// "varneth-launcher" in the user's data folder. Neither created nor made absolute.
fs::path launcher_home();

// `VARNETH_HOME`, else the game root of the location file, else "varneth" in the
// user's data folder.
fs::path varneth_home();

// The launcher folder, created and made canonical, when `VARNETH_LAUNCHER_HOME` is set
// or no location file records roots; else the recorded build root as stored.
fs::path build_home();

// `VARNETH_LAUNCHER_HOME` and `VARNETH_HOME` when set and not empty.
std::optional<fs::path> launcher_home_variable();
std::optional<fs::path> varneth_home_variable();

// Both root variables are set: the location file is then never read.
bool both_roots_overridden();

// The three roots as the lookups answer them now: `launcher_home`, `varneth_home`, and
// the build root `build_home` would give, without creating or canonicalising it.
Roots current_roots();

// The desktop's data folder: `XDG_DATA_HOME` when absolute, else ".local/share" in the
// home folder; nothing without a home folder.
std::optional<fs::path> xdg_data_home();

// The user's data folder for the data roots: `xdg_data_home`, else the temporary
// folder, so that the launcher always has somewhere to run.
fs::path user_data_folder();

// The desktop's configuration folder: `XDG_CONFIG_HOME` when absolute, else ".config"
// in the home folder; nothing without a home folder.
std::optional<fs::path> user_config_folder();

// The desktop's cache folder: `XDG_CACHE_HOME` when absolute, else ".cache" in the
// home folder; nothing without a home folder.
std::optional<fs::path> user_cache_folder();

// Drops a Windows verbatim drive prefix (\\?\C:...) so paths read well in texts.
fs::path simplify_canonical_path(fs::path const& path);

// `varneth_home`/logs.
fs::path logs_dir();

// The "No AI" switch kept in Varneth's data folder.
bool no_ai_switch();
Result<void> set_no_ai_switch(bool on);

}  // namespace varneth::data_location
