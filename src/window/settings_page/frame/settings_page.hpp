// The settings page (page 6) in both looks. The glass look: a header, a search box,
// the ten sections' navigation (or, while a search is typed, its hits) and a pane of
// the ten section panels, narrowed by the search. The blocks look: one column of
// sections under their headings, without search. Every control changes
// `Launcher.settings` and saves it at once through `commit_settings`; a failed save
// shows the window's save banner. The look choice here is also the welcome card's.
// Thread rule: the UI thread, during a frame; handlers reach the `Launcher` through its
// weak handle.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ui/element.hpp"
#include "ui/window.hpp"
#include "window/launcher/launcher.hpp"
#include "window/settings_page/looks/looks.hpp"
#include "window/settings_page/privacy/privacy.hpp"
#include "window/settings_page/accounts/accounts.hpp"
#include "window/settings_page/data_folder/data_folder.hpp"
#include "window/settings_page/state/settings_state.hpp"
#include "window/settings_page/storage/storage.hpp"

namespace varneth::settings_page {

using launcher::Launcher;
using LauncherHandle = ui::WeakEntity<Launcher>;

// The page's work before a frame draws it, from the last frame: the first counts and
// reads its sections need, the setting asked for brought into the pane, the section the
// navigation marks. The accent field follows the accent in every frame, as the welcome
// card shows it too. `page_shown`: the settings page is on screen.
void prepare_frame(Launcher& launcher, ui::Window const& window, bool page_shown);
// The page itself, drawn from the page's state and the launcher's records.
// What the sections ask of the window beyond the page, bound by the render root.
struct SectionWindows {
    privacy::PrivacyWindow privacy;
    looks::LooksWindow looks;
    accounts::AccountsWindow accounts;
    glass_storage::StorageWindow storage;
    location_page::DataFolderWindow data_folder;
    // The privacy section's "I'm playing" ping switch clicked (`launcher::ping_switch`).
    std::function<void()> flip_ping;
};
ui::Element settings_page(Launcher const& launcher, LauncherHandle const& handle, ui::Window& window, SectionWindows const& windows);

// The theme cards: the default theme and the built-in ones; a click chooses the theme
// with the accent last used under it and rebuilds the look. A dialog that opens on
// them (`opens_at_chosen`) gives the chosen card the focus.
ui::Element theme_cards(Launcher const& launcher, LauncherHandle const& handle, bool opens_at_chosen = false);
void choose_theme(Launcher& launcher, std::optional<std::string> const& theme);
// The first-run welcome's look rows, glass rows in either look: the themes, the accent
// colour, Motion and one switch per look effect.
ui::Element welcome_look_rows(Launcher const& launcher, LauncherHandle const& handle, ui::Window& window,
                              looks::LooksWindow const& looks_window);

// "Keeps the {count} newest, …": unset counts as 2 and 0 as 1.
std::string prune_description(settings::Settings const& settings);
// The proxy row's line under its title: the description, or the checker's sentence
// (with any user and password shown as "***") while the text is not acceptable and
// the field is not focused.
std::pair<std::string, bool> proxy_description(std::string const& text, bool focused);
// Flips the menu-entry setting and writes or removes the entry; a failure is shown as
// a toast and the switch goes back.
void toggle_desktop_entry(Launcher& launcher);
// A new game architecture is saved and the release lists are asked again, as other
// builds fit; the one already chosen changes nothing.
void select_architecture(Launcher& launcher, settings::GameArchitecture architecture);

// The section the navigation marks while browsing: the last panel whose top is above
// the probe line, which slides from 30 % of the pane to its bottom near the end.
std::uint8_t settings_active_section(ui::ScrollHandle const& scroll, std::size_t panels);

}  // namespace varneth::settings_page
