// The account operations every front end calls (the window, the command line, the MCP
// server, the launch roads): adding a signed-in account, signing out, reading an
// account's status, renewing its session, and writing read-once session files for the
// game. Each change runs under the account-operation lock: the store's mutex inside the
// process and an exclusive lock on `account-session.lock` between processes, and each
// re-reads `accounts.json` under that lock before it changes and saves it, so two
// processes at once never lose an account or a token.
//
// Guarantees: no token reaches an error, a status or standard error. Session files are
// created exclusively (never through a link) with mode 0600 in a 0700 folder. A renew
// that Microsoft refuses for good (invalid_grant, interaction_required) stores the
// mark `sign_in_required` and reports the state rather than failing; network errors,
// 5xx and 429 fail and leave the stored secrets as they were.
// Thread rule: any thread but the window's own (they block on the network and locks).
// The renewal warning and the list of session files are process-wide, each under its
// own mutex.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "services/account/keychain.hpp"
#include "services/account/status.hpp"
#include "base/result.hpp"
#include "services/microsoft/sign_in.hpp"
#include "services/account/records/account_records.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::account {

namespace fs = std::filesystem;

inline constexpr char const* k_account_busy = "Another account operation is running. Try again in a moment.";
inline constexpr char const* k_account_not_signed_in = "That account isn't signed in.";
inline constexpr char const* k_sign_in_first = "Sign in with a Minecraft account first.";
// What a copy without a Microsoft client id says wherever a sign-in would start; the
// window shows it in the player's language.
inline constexpr char const* k_no_client_id = i18n::tr_key(
    "This build of the launcher has no Microsoft sign-in (VARNETH_MSA_CLIENT_ID), so it can't start the game.");

// How an operation waits for the lock: the window waits; the command line, the MCP
// server and launches try every 50 ms until the deadline.
struct LockWait {
    bool wait_forever = false;
    std::chrono::milliseconds deadline{30'000};
};

// Runs `body` under the account-operation lock.
Result<void> account_operation(KeychainBackend& store, LockWait wait, std::function<Result<void>()> const& body);

// What the operations need of the outside world; tests replace the clock.
struct SignInServices {
    microsoft::MicrosoftEndpoints endpoints;
    std::optional<std::string> client_id;
    microsoft::NowSeconds now;
    LockWait lock_wait;
};
SignInServices default_sign_in_services();

// The account's stored secrets: nothing when none are stored, "Could not read the saved
// sign-in. Sign in again." when the stored text is not a `Secrets` record.
Result<std::optional<records::Secrets>> load_secrets(KeychainBackend& store, std::string const& uuid);

// Stores the tokens under the account's uuid, puts the account into the list (replacing
// one with the same uuid, else at the end), selects it and saves `accounts.json`.
// `accounts` becomes the list as saved. `report` hears "queued" before the lock is
// waited for, "keychain" before the tokens are stored and "saving" before the save.
Result<void> add_signed_in_account(records::Accounts& accounts, KeychainBackend& store,
                                   microsoft::SignedIn const& signed_in, SignInServices const& services,
                                   microsoft::PhaseReport const& report = {});

// The same for an account signed in again: `selected` stays as it is.
Result<void> update_signed_in_account(records::Accounts& accounts, KeychainBackend& store,
                                      microsoft::SignedIn const& signed_in, SignInServices const& services,
                                      microsoft::PhaseReport const& report = {});

// Deletes the tokens, drops the account, clears `selected` when it named it, adds the
// lower-cased uuid to `offline` and saves. `accounts` becomes the list as saved.
Result<void> sign_out_account(records::Accounts& accounts, KeychainBackend& store, std::string const& uuid,
                              SignInServices const& services);

// The account's status under the lock; a failure becomes a status (`status_from_failure`).
Status with_account_operation(KeychainBackend& store, std::string const& uuid, SignInServices const& services);

enum class Renew { WhenNeeded, Always };

struct Renewed {
    Status status;
    // The usable tokens after the renew; nothing when the account must sign in again.
    std::optional<records::Secrets> secrets;
    records::Account account;
};

// Renews the account's session (the whole chain) when 3600 s or less remain, or always.
Result<Renewed> renew_account(KeychainBackend& store, records::Account const& account, Renew when,
                              SignInServices const& services);

// WHO as `find_account_by_uuid` matches it; renews now, even when the token is fresh.
Result<Status> refresh_account_now(KeychainBackend& store, std::string const& who, SignInServices const& services);

// Renews when needed and writes a read-once session file into `sessions_folder` for a
// game that is already running (not registered: it stays for that game to read).
// The file's path, or the status when no session can be had.
Result<std::variant<fs::path, Status>> write_session_file(KeychainBackend& store, fs::path const& sessions_folder,
                                                          std::string const& who, SignInServices const& services);

// What a game launch gets of the signed-in account: one type with the Java command's.
using records::SignedInPlayer;

struct LaunchSession {
    SignedInPlayer player;
    // The registered read-once session file for the game.
    fs::path session_file;
};

// The session of the given account (else of the selected one) for a launch: renews when
// needed, writes a session file into `<varneth_home>/sessions` and registers it, so that
// it is removed after the command.
Result<LaunchSession> launch_session(KeychainBackend& store, std::optional<std::string> const& who,
                                     SignInServices const& services);

// Removes every session file launches of this process wrote and forgets them; the count
// of files removed. (The session-file sweeper removes those left behind meanwhile.)
std::size_t remove_launch_sessions();

// Tells Mojang's session server that the account (by uuid, hyphens ignored) joins the
// server id, with its Minecraft token renewed first when 3600 s or less remain. The
// token goes to the session server only. Fails with `k_sign_in_first` when the account or
// its token is missing, "Mojang could not confirm your account. Sign in again and
// retry." on 403, "Mojang's session server is not answering. Try again later." on any
// other refusal, "Could not reach Mojang's session server: ..." without an answer, or
// the renewal's own sentence.
Result<void> join_mojang_session(KeychainBackend& store, std::string const& uuid, std::string const& server_id,
                                 SignInServices const& services);
// The same with the process's token store and services.
Result<void> join_mojang_session(std::string const& uuid, std::string const& server_id);

// The pending warning that a renewed sign-in could not be stored, taken out so that it
// is given once per process.
std::optional<std::string> take_account_notice();

}  // namespace varneth::account
