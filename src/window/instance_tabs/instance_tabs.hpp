// The selected instance's content tabs under Home, in both looks: the tab strip with
// its counts (`home_tab_entries`), and the worlds, saved servers, resource packs,
// shaders, screenshots and log tabs over the same services the terminal's `worlds`,
// `packs`, `screenshots` and `multiplayer` use. `home_page` is the Home page with the
// tabs under it. Every read and change of a file runs on a worker thread of its own;
// its answer comes back as a window task that checks it is still current
// (`tab_state`). Controls change the `Launcher` through its weak handle.
// Thread rule: the UI thread, during a frame and in the controls' handlers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "ui/element.hpp"
#include "ui/entity.hpp"
#include "ui/window.hpp"
#include "window/glass_ui/page_tabs.hpp"
#include "window/launcher/launcher.hpp"

namespace varneth::instance_tabs {

using launcher::Launcher;
using LauncherHandle = ui::WeakEntity<Launcher>;
namespace fs = std::filesystem;
using glass_ui::HomeTab;

// The tabs of the selected instance, in order: Overview; Installed mods (a Varneth
// instance, or a Java one with a loader); Worlds, Saved servers, Resource packs and
// Shaders; Screenshots (always in the glass look, only when there is one in the
// blocks look); the log (while a game runs or the console or the game's last log holds
// lines). Keeps every listed tab's list loaded for that instance on the way. None but
// Overview without instances.
std::vector<glass_ui::HomeTabItem> home_tab_entries(Launcher& launcher);

// Keep each list bound to the game folder and start its read when it isn't read.
void ensure_worlds_loaded(Launcher& launcher, fs::path const& game_folder);
void ensure_packs_loaded(Launcher& launcher, fs::path const& game_folder);
void ensure_mods_loaded(Launcher& launcher, fs::path const& game_folder, bool java);
void ensure_servers_loaded(Launcher& launcher, fs::path const& game_folder);
void ensure_screenshots_loaded(Launcher& launcher, fs::path const& game_folder);
void ensure_log_loaded(Launcher& launcher, fs::path const& game_folder);

// One world change at a time, off the UI thread; nothing while another runs.
void start_world_action(Launcher& launcher, tab_state::WorldAction action, worlds::World world);
// A pack switch, trash or copy-in, off the UI thread; nothing while another runs.
void start_pack_switch(Launcher& launcher, packs::InstancePack pack);
// Turns an installed mod of the selected instance on or off, off the UI thread; nothing
// while another switch runs.
void start_mod_switch(Launcher& launcher, tab_state::InstalledMod mod);
// Takes an installed mod out of the selected instance, off the UI thread, under the
// instance's install lock; nothing while a switch or another removal runs.
void start_mod_removal(Launcher& launcher, tab_state::InstalledMod mod);
void start_pack_trash(Launcher& launcher, packs::InstancePack pack);
void start_add_packs(Launcher& launcher, std::vector<fs::path> files);
// The desktop's chooser for several files, confirmed with "Add"; `chosen` gets them on
// the UI thread, and nothing happens when the chooser is cancelled or fails.
void choose_files_to_add(Launcher& launcher, std::function<void(Launcher&, std::vector<fs::path>)> chosen);
// Copies dropped data packs into the world, stopping at the first refusal, or moves one
// of its packs to the trash; off the UI thread, one world change at a time.
void start_add_datapacks(Launcher& launcher, fs::path world, std::vector<fs::path> files);
void start_datapack_trash(Launcher& launcher, fs::path world, worlds::DataPack pack);
// Asks each listed server for its player count once per instance, off the UI thread.
void ping_saved_servers(Launcher& launcher);
void remove_saved_server(Launcher& launcher, std::size_t index, tab_state::SavedServer server);
// Uploads the game's live output, else its last log, cleaned first; deletes the shared
// paste again. One at a time, off the UI thread.
void start_log_share(Launcher& launcher, fs::path const& game_folder);
void start_log_unshare(Launcher& launcher);
// Play with a world opened or a server joined; the request is dropped when Play didn't start.
void join_through_play(Launcher& launcher, std::string kind, std::string value);

// The Home page and under it the tab strip and the chosen tab's content.
ui::Element home_page(Launcher& launcher, LauncherHandle const& handle, ui::Window& window);
// The glass strip and content; the blocks strip, toolbar and content.
ui::Element home_content_tabs(Launcher& launcher, LauncherHandle const& handle, ui::Window& window);
ui::Element home_tabs(Launcher& launcher, LauncherHandle const& handle, ui::Window& window);

}  // namespace varneth::instance_tabs
