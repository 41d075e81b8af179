// The accounts section of the settings page: the saved Microsoft accounts, one row
// each (which one plays, "Play offline", "Refresh", "Sign out"), and the inline
// device-code sign-in, without the full-window panel. `sign_in_section` gives its
// title, status block and buttons; `account_list` the rows; `glass_account_card` the
// glass look's account panel. Names and codes are drawn; tokens never reach here.
// What a click does with the accounts (signing in, choosing, renewing, signing out) it
// asks of the window through `AccountsWindow`, which the render root binds.
// Thread rule: the UI thread, during a frame; the window's callbacks do nothing once the
// window has gone.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "services/account/records/account_records.hpp"
#include "ui/element.hpp"
#include "window/jobs/account_jobs/account_jobs.hpp"
#include "window/root/launcher/page_context.hpp"
#include "window/root/launcher/view_caches.hpp"
#include "window/root/shared_state/shared_state.hpp"

namespace varneth::settings_page::accounts {

// What the section asks of the window: each is called from a click, outside any update.
// A sign-in started here runs inline: the full-window panel stays closed.
struct AccountsWindow {
    std::function<void()> cancel_sign_in;
    // None: a new account. An account: signed in again, when it is still in the list.
    std::function<void(std::optional<account::records::Account> const& account)> sign_in;
    std::function<void()> play_offline;
    // "Play as": the account selected in the accounts file.
    std::function<void(std::string const& uuid)> select;
    // A renewal of the account's sign-in; after a "Sign in again" check, a new
    // device-code sign-in for it. Nothing starts while a job runs for the account.
    std::function<void(std::string const& uuid, bool needs_sign_in)> refresh;
    std::function<void(std::string const& uuid)> sign_out;
    // "Use a different Microsoft account", as the sign-in panel's.
    std::function<void(std::string const& link)> switch_account;
};

struct SignInSection {
    std::string title;
    ui::Element status;
    // None without a client id.
    std::optional<ui::Element> buttons;
};

// The section reads the records, the sign-in and the account jobs (`work`), the heads
// drawn so far and what the window lends it (the clipboard of the copy buttons).
SignInSection sign_in_section(shared_state::Shared const& shared, account_jobs::AccountJobs const& work,
                              launcher::PageContext const& context, AccountsWindow const& window);
// The rows of the saved accounts, a settings row each (`widgets::choice_list`: its
// buttons go under it while `widgets::stacked_rows_flag` is set).
ui::Element account_list(shared_state::Shared const& shared, account_jobs::AccountJobs const& work,
                         launcher::HeadCache const& heads, AccountsWindow const& window);
ui::Element glass_account_card(shared_state::Shared const& shared, account_jobs::AccountJobs const& work,
                                   launcher::HeadCache const& heads, launcher::PageContext const& context,
                                   AccountsWindow const& window);
// The glass Accounts section: with an account chosen, its card (head, name, what it
// plays) beside the account panel, side by side from 1280 px; else the panel alone.
ui::Element glass_accounts_section(shared_state::Shared const& shared, account_jobs::AccountJobs const& work,
                                   launcher::HeadCache const& heads, launcher::PageContext const& context,
                                   AccountsWindow const& window);
// Blocks look: the list with the sign-in row appended.
ui::Element blocks_account_rows(shared_state::Shared const& shared, account_jobs::AccountJobs const& work,
                                   launcher::HeadCache const& heads, launcher::PageContext const& context,
                                   AccountsWindow const& window);

}  // namespace varneth::settings_page::accounts
