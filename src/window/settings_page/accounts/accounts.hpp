// The accounts section of the settings page: the saved Microsoft accounts, one row
// each (which one plays, "Play offline", "Refresh", "Sign out"), and the inline
// device-code sign-in, without the full-window panel. `sign_in_section` gives its
// title, status block and buttons; `account_list` the rows; `glass_account_card` the
// glass look's account panel. Names and codes are drawn; tokens never reach here.
// Thread rule: the UI thread, during a frame; handlers reach the `Launcher` through its
// weak handle.
#pragma once

#include <optional>
#include <string>

#include "ui/element.hpp"
#include "window/launcher/launcher.hpp"

namespace varneth::settings_page::accounts {

using launcher::Launcher;
using LauncherHandle = ui::WeakEntity<Launcher>;

struct SignInSection {
    std::string title;
    ui::Element status;
    // None without a client id.
    std::optional<ui::Element> buttons;
};

SignInSection sign_in_section(Launcher const& launcher, LauncherHandle const& handle);

// The section's click actions. A sign-in started here runs inline: the full-window
// panel stays closed.
void cancel_sign_in_action(Launcher& launcher);
// None: a new account. An account: signed in again, when it is still in the list.
void sign_in_account_action(Launcher& launcher, std::optional<account::records::Account> const& account);
void play_offline_action(Launcher& launcher);
// A renewal of the account's sign-in; after a "Sign in again" check, a new device-code
// sign-in for it. Nothing starts while a job runs for the account.
void refresh_account_action(Launcher& launcher, std::string const& uuid, bool needs_sign_in);
void sign_out_account_action(Launcher& launcher, std::string const& uuid);
// The rows of the saved accounts, a settings row each (`widgets::choice_list`: its
// buttons go under it while `widgets::stacked_rows_flag` is set).
ui::Element account_list(Launcher const& launcher, LauncherHandle const& handle);
ui::Element glass_account_card(Launcher const& launcher, LauncherHandle const& handle);
// The glass Accounts section: with an account chosen, its card (head, name, what it
// plays) beside the account panel, side by side from 1280 px; else the panel alone.
ui::Element glass_accounts_section(Launcher const& launcher, LauncherHandle const& handle);
// Blocks look: the list with the sign-in row appended.
ui::Element blocks_account_rows(Launcher const& launcher, LauncherHandle const& handle);

}  // namespace varneth::settings_page::accounts
