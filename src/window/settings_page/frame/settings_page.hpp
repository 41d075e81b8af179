// The settings page (page 6) in both looks. The glass look: a header, a search box,
// the ten sections' navigation (or, while a search is typed, its hits) and a pane of
// the ten section panels, narrowed by the search. The blocks look: one column of
// sections under their headings, without search. Every control changes the window's
// settings and saves them at once through the window's `save_settings`; a failed save
// shows the window's save banner. The look choice here is also the welcome card's.
// Thread rule: the UI thread, during a frame; handlers change the page's state through
// its weak handle, then ask the window for the rest.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>
#include <functional>
#include <string>

#include "ui/element.hpp"
#include "ui/window.hpp"
#include "window/jobs/account_jobs/account_jobs.hpp"
#include "window/root/launcher/first_run.hpp"
#include "window/root/launcher/navigation.hpp"
#include "window/root/launcher/own_update.hpp"
#include "window/root/launcher/page_context.hpp"
#include "window/root/launcher/view_caches.hpp"
#include "window/jobs/long_jobs/long_jobs.hpp"
#include "window/jobs/operation_queue/operation_queue.hpp"
#include "window/jobs/play_flow/play_flow.hpp"
#include "window/root/shared_state/shared_state.hpp"
#include "window/settings_page/looks/looks.hpp"
#include "window/settings_page/privacy/privacy.hpp"
#include "window/settings_page/accounts/accounts.hpp"
#include "window/settings_page/data_folder/data_folder.hpp"
#include "window/settings_page/state/settings_state.hpp"
#include "window/settings_page/storage/storage.hpp"

namespace varneth::settings_page {

// What the frame's own rows ask of the window beyond the page.
struct FrameWindow {
    // Runs `change` on the window's settings and saves them; true when they were
    // saved. `look`: the look is built anew on the next frame.
    std::function<bool(std::function<void(settings::Settings&)> const& change, bool look)> save_settings;
    // The press that last closed a menu from outside (the menu's id and where), taken.
    std::function<std::optional<std::pair<std::string, ui::Point>>()> take_menu_dismiss;
    // A press outside an open menu closed it: remembered, so the same press landing on
    // the menu's picker does not open it again.
    std::function<void(std::string const& menu, ui::Point position)> note_menu_dismiss;
    // Escape in a field that keeps its text: the dialog's root takes the keys again.
    std::function<void()> focus_dialog;
    // A new game architecture is saved and the release lists are asked again, as other
    // builds fit; the one already chosen changes nothing.
    std::function<void(settings::GameArchitecture)> select_architecture;
    // The Updates section: check now, install the offered release, the launcher's own
    // update (download, or the install guide), apply it now, the install switch.
    std::function<void()> check_updates;
    std::function<void()> install_release;
    std::function<void()> update_launcher;
    std::function<void()> apply_launcher_update;
    std::function<void()> toggle_install_new_versions;
    // A theme card clicked: the theme chosen (`choose_theme`), the look rebuilt, saved.
    std::function<void(std::optional<std::string> const& theme)> choose_theme;
};

// What the sections ask of the window beyond the page, bound by the render root.
struct SectionWindows {
    privacy::PrivacyWindow privacy;
    looks::LooksWindow looks;
    accounts::AccountsWindow accounts;
    glass_storage::StorageWindow storage;
    location_page::DataFolderWindow data_folder;
    // The privacy section's "I'm playing" ping switch clicked (`launcher::ping_switch`).
    std::function<void()> flip_ping;
    FrameWindow frame;
};

// What the page reads of the window, as the render root gathers it each frame.
struct FrameReads {
    shared_state::Shared const& shared;
    SettingsState const& page;
    launcher::FirstRunState const& first_run;
    launcher::Navigation const& nav;
    launcher::OwnUpdate const& own_update;
    play_flow::Play const& playing;
    operation_queue::OperationQueue const& operations;
    account_jobs::AccountJobs const& account_work;
    launcher::HeadCache const& profile_heads;
    launcher::ViewReads marks;
    long_jobs::LongJobs jobs;
    std::filesystem::path data_move_program;
    // The last update check's failure, as the window words it: the sentence, then the
    // facts behind it.
    std::optional<std::pair<std::string, std::string>> update_check_failure;
};

// What the page's handlers hold: the page's state, what the window lends and asks.
struct FrameLink {
    SettingsHandle state;
    launcher::PageContext context;
    SectionWindows windows;
};

// The glass pane's work before a frame draws it, from the last frame: the setting asked
// for brought into the pane, the section the navigation marks. Returns the setting
// asked for with `RevealCaret::ToField` once it has come into view.
std::optional<std::string_view> prepare_pane(PaneState& pane, bool glass, ui::Window const& window,
                                             launcher::PageContext const& context);
// The focus of the field a setting named in the search's terms is typed into, if it is one.
std::optional<ui::FocusHandle> setting_field(SettingsState const& page, std::string_view label);
// The page itself, drawn from the page's state and the window's records.
ui::Element settings_page(FrameReads const& reads, FrameLink const& link, ui::Window& window);

// The theme cards: the default theme and the built-in ones; a click chooses the theme
// with the accent last used under it and rebuilds the look. A dialog that opens on
// them (`opens_at_chosen`) gives the chosen card the focus.
ui::Element theme_cards(shared_state::Shared const& shared, FrameWindow const& window, bool opens_at_chosen = false);
// The theme chosen in `settings`, with the accent last used under it; false when it is
// the theme in use already (nothing changes).
bool choose_theme(settings::Settings& settings, std::optional<std::string> const& theme);
// The first-run welcome's look rows, glass rows in either look: the themes, the accent
// colour, Motion and one switch per look effect.
ui::Element welcome_look_rows(shared_state::Shared const& shared, LooksState const& looks, FrameLink const& link, ui::Window& window);

// "Keeps the {count} newest, …": unset counts as 2 and 0 as 1.
std::string prune_description(settings::Settings const& settings);
// The proxy row's line under its title: the description, or the checker's sentence
// (with any user and password shown as "***") while the text is not acceptable and
// the field is not focused.
std::pair<std::string, bool> proxy_description(std::string const& text, bool focused);
// Flips the menu-entry setting (on when `was_on` is false) and writes or removes the
// entry; a failure is shown as a toast and the switch goes back.
void toggle_desktop_entry(bool was_on, launcher::PageContext const& context, FrameWindow const& window);

// The section the navigation marks while browsing: the last panel whose top is above
// the probe line, which slides from 30 % of the pane to its bottom near the end.
std::uint8_t settings_active_section(ui::ScrollHandle const& scroll, std::size_t panels);

}  // namespace varneth::settings_page
