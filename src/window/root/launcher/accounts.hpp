// The window's side of signing in and of the saved accounts: the operations that start
// the sign-in's worker and the account jobs (status check, refresh, sign-out) on threads
// of their own and apply their answers; the state they change is the accounts service's
// (`account_jobs.hpp`), held by the launcher, and the accounts and sign-in mark of the
// shared records, which these operations and the drain's account handlers write for the
// root. They take the parts they use (`AccountParts`), not the root. Tokens never reach
// the window's state: jobs send steps, checks and sentences only.
// Thread rule: the UI thread; jobs run on threads of their own and answer through
// `LauncherMessage` values.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "services/account/records/account_records.hpp"
#include "services/i18n/i18n.hpp"
#include "window/jobs/account_jobs/account_jobs.hpp"
#include "window/root/launcher/first_run.hpp"
#include "window/root/launcher/messages.hpp"
#include "window/root/launcher/page_context.hpp"
#include "window/root/launcher/view_caches.hpp"
#include "window/root/shared_state/shared_state.hpp"

namespace varneth::ui {
struct ImageData;
}

namespace varneth::launcher {

using account_jobs::AccountCheck;
using account_jobs::AccountCheckKind;
using account_jobs::SignInJob;
using account_jobs::SignInState;
using account_jobs::SignInStep;
using account_jobs::account_check_label;
using account_jobs::account_check_of;
using account_jobs::accounts_changed;
using account_jobs::sign_in_step_text;
namespace sign_in_state = account_jobs::sign_in_state;

// What an account job's thread takes along: where it answers, the token store (the
// process's, opened on the job's thread, unless the window was given one), the sign-in
// services, and how the window is asked for a frame.
struct AccountRoad {
    MessageSender sender;
    std::shared_ptr<account::KeychainBackend> store;
    account::SignInServices services;
    std::function<void()> redraw;
};

// What the sign-in and the account operations are lent of the root
// (`Launcher::account_parts`): the accounts service, the shared records (they write the
// accounts and the sign-in mark), the first run's sign-in gates, the token store and the
// sign-in services the window was given, the page context (redraw, clock, whether
// workers may start, the message channel), and what stays the root's: the heads' refresh
// and Play's wait for a sign-in.
struct AccountParts {
    account_jobs::AccountJobs& work;
    shared_state::Shared& shared;
    FirstRunState& first_run;
    // Empty until a job first needs it: then the process's, opened on the job's thread.
    std::shared_ptr<account::KeychainBackend>& store;
    // The standard ones when empty.
    std::function<account::SignInServices()> const& sign_in_services;
    PageContext page;
    // Starts a head worker for each account that needs one.
    std::function<void()> refresh_profile_heads;
    // A sign-in ended well: Play no longer waits for one, nor shows its failure.
    std::function<void()> play_signed_in;
};

AccountRoad account_road(AccountParts const& parts);

// Lets a worker go without waiting on the window's thread: its handle is dropped on a
// thread of its own, which waits for the polling to notice the stop.
void let_go(SignInJob job);
// Cancels any sign-in, then starts the account worker for a new account (none) or for
// the saved account given, and shows Asking.
void start_account_worker(AccountParts const& parts, std::optional<account::records::Account> const& account);
// The window's "Sign in with Microsoft": asks for the sign-in panel and starts signing
// in a new account, unless a sign-in already runs (a second click starts nothing). A
// copy that can't sign in starts nothing: the panel says why.
void request_sign_in(AccountParts const& parts);

// Whether this copy of the launcher can sign in to Microsoft: it was built with, or
// given, a client id. One that can't offers no sign-in anywhere. The sign-in panel and
// the accounts section say so in `account::k_no_client_id`, which names the variable;
// the other places say it in a user's words, the variable only in a details line.
bool can_sign_in();
inline constexpr char const* k_no_sign_in = i18n::tr_key("This copy of the launcher can't sign in to Microsoft.");
// The same on a status line beside a game's other facts.
inline constexpr char const* k_no_sign_in_short = i18n::tr_key("Can't sign in to Microsoft here");
inline constexpr char const* k_no_sign_in_details =
    i18n::tr_key("It was built without a Microsoft client id: VARNETH_MSA_CLIENT_ID gives it one.");
// Copies the worker's state into the sign-in's state shown; at its end reloads the
// accounts and checks them all. True when anything changed.
bool poll_sign_in(AccountParts const& parts);

// A status check of every saved account (renewing those that need it when `force`),
// asked for at `now`.
void refresh_account_profiles(account_jobs::AccountJobs& work, account::records::Accounts const& accounts,
                              AccountRoad const& road, std::chrono::steady_clock::time_point now, bool force);
// A refresh of one account; with `needs_sign_in` a new device-code sign-in for it.
void refresh_account(AccountParts const& parts, std::string const& uuid, bool needs_sign_in);
void sign_out_account(account_jobs::AccountJobs& work, AccountRoad const& road, std::string const& uuid);
// Clears `selected` in the accounts file; a failed write changes nothing and is the
// sign-in state's failure, so the player sees why.
void play_offline(AccountParts const& parts);
// "Play as": selects the account in the accounts file; a failure is the Failed state.
void select_account(AccountParts const& parts, std::string const& uuid);

// The drain's handlers of the account jobs' answers.
void handle_account_message(AccountParts const& parts, AccountJobStep& message);
void handle_account_message(AccountParts const& parts, AccountJobChecked& message);
void handle_account_message(AccountParts const& parts, AccountsChanged& message);

// The account's face for a tile of `size` px at the window's `scale`, made once per size
// and scale; none while its head is unknown.
std::shared_ptr<ui::ImageData const> account_face(HeadCache const& heads, std::optional<std::string> const& uuid, float size,
                                                  float scale);

}  // namespace varneth::launcher
