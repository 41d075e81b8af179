// The window's side of signing in and of the saved accounts: the sign-in state the
// panel and the accounts section draw (`SignInState`, copied from the account worker
// once per drain), the steps of an account operation, the last check of each account,
// and the account jobs (status check, refresh, sign-out), each registered with a
// sequence number before its thread starts so that a late answer of an older job is
// dropped. Tokens never reach this state: jobs send steps, checks and sentences only.
// Thread rule: the UI thread; jobs run on threads of their own and answer through
// `LauncherMessage` values.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "services/account/worker.hpp"
#include "services/account/records/account_records.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::ui {
struct ImageData;
}

namespace varneth::launcher {

struct Launcher;

enum class SignInStep : std::uint8_t {
    WaitingForAccess,
    ReadingKeychain,
    RenewingMicrosoft,
    XboxLive,
    MinecraftSession,
    LoadingProfile,
    SavingSignIn,
    SigningOut,
};

// The pump's check of the sign-in worker's state: none while it is the state acted on
// last, else the new state, which the pump then applies.
std::optional<account::SignInState> accounts_changed(std::optional<account::SignInState> const& last,
                                                     account::SignInState const& now);

// The English progress text, translated where drawn.
std::string_view sign_in_step_text(SignInStep step);
SignInStep sign_in_step_of(microsoft::AccountPhase phase);

namespace sign_in_state {
struct Idle {
    bool operator==(Idle const&) const = default;
};
struct Asking {
    bool operator==(Asking const&) const = default;
};
struct Code {
    std::string code;
    std::string link;
    bool operator==(Code const&) const = default;
};
struct Step {
    SignInStep step = SignInStep::WaitingForAccess;
    bool operator==(Step const&) const = default;
};
// The sentence in English, a key of the tables that the page translates as it draws (so
// it follows a change of language), and the service's own words for the details line
// beneath it.
struct Failed {
    std::string message;
    std::string details{};
    bool operator==(Failed const&) const = default;
};
struct SignedIn {
    std::string name;
    bool operator==(SignedIn const&) const = default;
};
}  // namespace sign_in_state
using SignInState = std::variant<sign_in_state::Idle, sign_in_state::Asking, sign_in_state::Code, sign_in_state::Step,
                                 sign_in_state::Failed, sign_in_state::SignedIn>;

// Asking, Code and Step.
bool sign_in_running(SignInState const& state);

enum class AccountCheckKind : std::uint8_t { Ready, NeedsRefresh, SignInAgain, CouldNotCheck };
// "Ready for online play", "Needs refresh", "Sign in again", "Could not check sign-in".
std::string_view account_check_label(AccountCheckKind kind);

struct AccountCheck {
    AccountCheckKind kind = AccountCheckKind::CouldNotCheck;
    std::string message;
    bool operator==(AccountCheck const&) const = default;
};
AccountCheck account_check_of(account::Status const& status);

// The account worker of the running sign-in, shared so that a cancelled one can be let
// go on a thread of its own (its polling may take a few seconds to notice the stop).
using SignInJob = std::shared_ptr<account::AccountWorker>;

// Stops waiting for the running sign-in: its later result is not wanted. The state
// becomes Idle and no account is being signed in again.
void cancel_sign_in(Launcher& launcher);
// Cancels any sign-in, then starts the account worker for a new account (none) or for
// the saved account given, and shows Asking.
void start_account_worker(Launcher& launcher, std::optional<account::records::Account> const& account);
// The window's "Sign in with Microsoft": asks for the sign-in panel and starts signing
// in a new account, unless a sign-in already runs (a second click starts nothing). A
// copy that can't sign in starts nothing: the panel says why.
void request_sign_in(Launcher& launcher);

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
// Copies the worker's state into `sign_in_state`; at its end reloads the accounts and
// checks them all. True when anything changed.
bool poll_sign_in(Launcher& launcher);

// Registers a job for the uuid unless one runs: its sequence number, else none.
std::optional<std::uint64_t> begin_account_job(Launcher& launcher, std::string const& uuid);
// A status check of every saved account (renewing those that need it when `force`).
void refresh_account_profiles(Launcher& launcher, bool force);
// A refresh of one account; with `needs_sign_in` a new device-code sign-in for it.
void refresh_account(Launcher& launcher, std::string const& uuid, bool needs_sign_in);
void sign_out_account(Launcher& launcher, std::string const& uuid);
// Clears `selected` in the accounts file; a failed write changes nothing and is the
// sign-in state's failure, so the player sees why.
void play_offline(Launcher& launcher);
// "Play as": selects the account in the accounts file; a failure is the Failed state.
void select_account(Launcher& launcher, std::string const& uuid);

// The account's face for a tile of `size` px at the window's `scale`, made once per size
// and scale; none while its head is unknown.
std::shared_ptr<ui::ImageData const> account_face(Launcher const& launcher, std::optional<std::string> const& uuid, float size,
                                                  float scale);

}  // namespace varneth::launcher
