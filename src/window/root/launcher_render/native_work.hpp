// The root's side of the build panel and the GitHub section: the jobs a frame starts
// for them, the build request and its start decision, and the GitHub section's
// resolve, install and removal. They change the launcher's records, so they take the
// launcher; the panel's views reach them through `native_window` (`native_panel_links.cpp`).
// Thread rule: the UI thread; the jobs run on threads of their own and answer through
// the window's channels.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "window/root/launcher_render/render.hpp"
#include "window/mods/native_panel/native_panel.hpp"

namespace varneth::launcher_render {

// What the panel, its route menu and the GitHub section ask of the window, bound
// through its handle (`native_panel_links.cpp`).
native_panel::NativeWindow native_window(LauncherHandle const& handle);
// The panel's questions' reads of the launcher's records.
native_panel::NativeReads native_reads(Launcher const& launcher);
native_panel::GithubReads github_reads(Launcher const& launcher);

// The status of the instance (see `native_panel::known_native_status`), starting its job
// when its key is new.
std::uint8_t instance_native_status(Launcher& launcher, instances::Instance const& instance);
// The selected instance's plan (see `native_panel::known_build_choice`), starting its
// planning job when its key is new and none runs.
std::optional<std::vector<launcher::ModPlanEntry>> instance_build_choice(Launcher& launcher);
// Asks the update slot's check once per new key, off the UI thread, before the frame.
void ask_update_offer(Launcher& launcher, instances::Instance const& instance, std::uint8_t status, bool building,
                      bool failed);
// The panel's step before a frame that shows it: the selected instance's status job
// and the update check its slot asks, each started once per new key.
void prepare_panel(Launcher& launcher);

// Every Build button: nothing while a build runs; without the permission, the consent
// prompt, with the request kept as `pending_build_request` for Allow; else a failure
// ("Install Varneth first.") or the start.
void request_native_build(Launcher& launcher, std::optional<std::string> const& version, bool back_up_worlds);
// Opens "Allow native mods?" for the instance's mods, dropping any request kept for an
// earlier prompt; Allow asks for the build again, with the request kept meanwhile.
void open_native_consent(Launcher& launcher);
// The start decision: refused (the instance or the permission changed, a preparation
// that failed, or did not start), started, parked until the preparation or install
// that it waits for ends, or parked after starting that preparation. `failed` is a
// preparation that ended without the data: its version and failure text.
void start_build(Launcher& launcher, launcher::NativeBuildRequest request,
                 std::optional<std::pair<std::string, std::string>> failed = std::nullopt);
// Parks the request: "Getting ready…".
void set_build_request(Launcher& launcher, launcher::NativeBuildRequest request);

// The GitHub section of the Mods page: the link in the field, resolved.
void add_github_link(Launcher& launcher);
// Resolves the link on a thread of its own; dropped while a request is under way.
void ask_github(Launcher& launcher, mod_browser::github::GitHubRef const& ref, std::optional<std::string> key);
// The trust button: downloads and installs off the UI thread, once native mods are
// allowed; a download of several mods is staged and waits for the pick.
void install_from_github(Launcher& launcher, mod_browser::github::GitHubSource const& source);
// A pick of the staged bundles (every one when none is chosen), installed here on the UI
// thread; the staging goes and the answer arrives with the next frame's messages.
void install_github_pick(Launcher& launcher, mod_browser::github::GitHubSource const& source,
                         std::vector<mod_browser::github::GitHubBundle> const& bundles,
                         std::optional<std::string> const& chosen);
// A mod installed from GitHub: the first press arms its Remove, the second removes it.
void press_remove(Launcher& launcher, std::string const& id);
// The GitHub section's step before a frame that shows it: a new home forgets the
// updates found for the last one, and the link field's focus is taken.
void prepare_github(Launcher& launcher, ui::Window const& window);

}  // namespace varneth::launcher_render
