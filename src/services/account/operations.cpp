/*
 * Keeps two stores in step, the secrets in the `KeychainBackend` and the accounts list on disk,
 * and turns them into sessions for games and server joins. Each change to either runs as a body
 * given to `account_operation`, which holds the store's mutex and then a file lock until the body
 * returns. Refreshes, session files, launches and server joins look the account up without that
 * lock, then go through `renew_account`, which reads the secrets again under it and returns either
 * usable tokens or a status telling why there are none. Session files are written after the lock
 * is released. Warnings use a separate mutex, so collecting one never waits for a renewal in
 * progress.
 */
#include "services/account/operations.hpp"

#include <sodium.h>
#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "services/account/accounts.hpp"
#include "services/account/secrets_file.hpp"
#include "services/account/session_files.hpp"
#include "services/account/token_store.hpp"
#include "services/data_location/paths.hpp"
#include "base/file_lock.hpp"
#include "base/files.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::account {

namespace {

std::mutex s_warning_mutex;  // guards s_warning
// Holds at most one message: a later failure overwrites one that `take_account_notice` has not
// collected yet.
std::optional<std::string> s_warning;

// Returns two lower-case hex digits per random byte, so 16 bytes give 32 characters, or an empty
// string when libsodium cannot start. `sodium_init` returns 1 when it already ran, so calling it
// each time is fine and only a negative result is a failure.
std::string random_hex(std::size_t bytes) {
    if (sodium_init() < 0) {
        return {};
    }
    std::vector<unsigned char> buffer(bytes);
    randombytes_buf(buffer.data(), buffer.size());
    static constexpr char k_hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : buffer) {
        // High half first: byte 167 (0xa7) gives 167 >> 4 = 10, an 'a', then 167 & 15 = 7, a '7'.
        text += k_hex[byte >> 4];
        text += k_hex[byte & 15];
    }
    return text;
}

// Writes the text form that `load_secrets` parses back. Callers hold the account-operation lock.
Result<void> store_secrets(KeychainBackend& store, std::string const& uuid, records::Secrets const& secrets) {
    return store.store(uuid, records::write_secrets(secrets));
}

// Whether saving a signed-in account also makes it the selected one; this is the sole difference
// between `add_signed_in_account` and `update_signed_in_account`.
enum class Selection { Select, Keep };

// The secrets are stored before the list is saved, so a keychain failure leaves the list as it was
// and no account is listed whose tokens were never stored. The caller's `accounts` is assigned
// last and so stays unchanged on any failure. `report` may be empty; after the first phase it is
// called with the lock held.
Result<void> put_signed_in_account(records::Accounts& accounts, KeychainBackend& store,
                                   microsoft::SignedIn const& signed_in, SignInServices const& services,
                                   Selection selection, microsoft::PhaseReport const& report) {
    auto phase = [&](microsoft::AccountPhase which) {
        if (report) {
            report(which);
        }
    };
    phase(microsoft::AccountPhase::Queued);
    return account_operation(store, services.lock_wait, [&]() -> Result<void> {
        phase(microsoft::AccountPhase::Keychain);
        TRY(store_secrets(store, signed_in.account.uuid, signed_in.secrets));
        // Another process may have changed the list since the caller read it.
        auto current = load_accounts();
        bool replaced = false;
        for (auto& account : current.accounts) {
            if (account.uuid == signed_in.account.uuid) {
                account = signed_in.account;
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            current.accounts.push_back(signed_in.account);
        }
        if (selection == Selection::Select) {
            current.selected = signed_in.account.uuid;
        }
        phase(microsoft::AccountPhase::Saving);
        TRY(save_accounts(current));
        accounts = std::move(current);
        return {};
    });
}

// Reads the list without the lock, so the result may be out of date by the time it is used;
// `renew_account` reads the secrets and the list again under the lock.
Result<std::optional<records::Account>> find_listed(std::string const& who) {
    auto accounts = load_accounts();
    return find_account_by_uuid(accounts, who);
}

// The text is translated here, when the failure happens, not when it is collected.
void set_renewal_warning(std::string const& name, std::string const& error) {
    std::lock_guard lock(s_warning_mutex);
    s_warning = i18n::tr_with(
        "{name}'s renewed sign-in couldn't be saved in the keychain ({error}): you may have to sign in again next "
        "time.",
        {{"name", name}, {"error", error}});
}

Result<fs::path> create_session_file(fs::path const& folder, records::Account const& account,
                                     records::Secrets const& secrets) {
    TRY(base::create_folders(folder));
    // Set explicitly because the folder may already exist with wider permissions, which creating
    // it would not narrow.
    if (::chmod(folder.c_str(), 0700) != 0) {
        return fail(base::path_error(folder, errno));
    }
    auto path = folder / (random_hex(16) + ".json");
    // The mode is given at creation, so the tokens are never in a file with wider permissions, not
    // even briefly.
    auto fd = TRY(base::create_new_file(path, 0600));
    nlohmann::ordered_json json;
    json["version"] = 1;
    json["name"] = account.name;
    json["uuid"] = account.uuid;
    json["access_token"] = secrets.minecraft_token;
    // The key is written even without a value, as null, so a reader finds the same set of keys in
    // each file.
    json["xuid"] = secrets.xuid ? nlohmann::ordered_json(*secrets.xuid) : nullptr;
    json["expires_at"] = secrets.minecraft_expires_at;
    json["user_type"] = "msa";
    // The `replace` handler substitutes bytes that are not valid UTF-8; the default handler would
    // throw. The -1 keeps the JSON on one line.
    auto written = base::write_all_and_sync(
        fd.get(), json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace), path);
    // A partly written file is removed so that no tokens stay behind. A failure to remove it is
    // ignored, so the caller gets the write error, which is the cause.
    if (!written) {
        std::error_code ignored;
        fs::remove(path, ignored);
        return fail(written.error());
    }
    return path;
}

}  // namespace

// One deadline, taken before the first wait, covers both locks: with 30 s allowed, 12 s spent on
// the mutex leave 18 s for the file lock. The mutex comes first, so threads sharing this store
// queue here and only one of them goes on to the file. Both locks are held while `body` runs, and
// no body in this file starts another account operation; nesting one would wait on locks its own
// caller holds.
Result<void> account_operation(KeychainBackend& store, LockWait wait, std::function<Result<void>()> const& body) {
    auto deadline = std::chrono::steady_clock::now() + wait.deadline;
    std::unique_lock guard(store.operation_mutex(), std::defer_lock);
    if (wait.wait_forever) {
        guard.lock();
    } else {
        // The lock is tried before the clock is checked, so even a deadline of zero gets one
        // attempt.
        while (!guard.try_lock()) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return fail(k_account_busy);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    // Every store is serialised between processes, even those the keychain's table
    // gives no lock file: the accounts list is shared by all of them.
    auto lock_path = store.operation_lock_path().value_or(account_session_lock_path());
    TRY(base::create_folders(lock_path.parent_path()));
    auto lock = TRY(base::FileLock::open(lock_path));
    if (wait.wait_forever) {
        if (auto locked = lock.lock(base::LockMode::Exclusive); !locked) {
            return fail("{}: {}", lock_path.string(), locked.error().text);
        }
    } else if (auto locked = lock.lock_until(base::LockMode::Exclusive, deadline, std::chrono::milliseconds(50));
               !locked) {
        // Running out of time is reported as a busy account; other lock failures name the lock
        // file and the system's reason.
        if (locked.error().kind == base::LockFailure::WouldBlock) {
            return fail(k_account_busy);
        }
        return fail("{}: {}", lock_path.string(), locked.error().text);
    }
    return body();
}

// The default `LockWait` gives up after 30 s rather than waiting forever.
SignInServices default_sign_in_services() {
    return {microsoft::microsoft_endpoints(), microsoft::microsoft_client_id(), microsoft::system_now_seconds,
            LockWait{}};
}

Result<std::optional<records::Secrets>> load_secrets(KeychainBackend& store, std::string const& uuid) {
    auto text = TRY(store.load(uuid));
    // Nothing stored is a success holding an empty optional, which callers treat as signed out. A
    // keychain that fails and text that cannot be parsed are errors, so neither is mistaken for a
    // missing sign-in.
    if (!text) {
        return std::optional<records::Secrets>();
    }
    auto secrets = records::read_secrets(*text);
    if (!secrets) {
        return fail(k_unreadable_saved_sign_in);
    }
    return std::optional<records::Secrets>(std::move(*secrets));
}

Result<void> add_signed_in_account(records::Accounts& accounts, KeychainBackend& store,
                                   microsoft::SignedIn const& signed_in, SignInServices const& services,
                                   microsoft::PhaseReport const& report) {
    return put_signed_in_account(accounts, store, signed_in, services, Selection::Select, report);
}

Result<void> update_signed_in_account(records::Accounts& accounts, KeychainBackend& store,
                                      microsoft::SignedIn const& signed_in, SignInServices const& services,
                                      microsoft::PhaseReport const& report) {
    return put_signed_in_account(accounts, store, signed_in, services, Selection::Keep, report);
}

// The secrets go first: if the keychain refuses, the account stays listed and the sign-out can be
// repeated.
Result<void> sign_out_account(records::Accounts& accounts, KeychainBackend& store, std::string const& uuid,
                              SignInServices const& services) {
    return account_operation(store, services.lock_wait, [&]() -> Result<void> {
        TRY(store.delete_secret(uuid));
        auto current = load_accounts();
        std::erase_if(current.accounts, [&](records::Account const& account) { return account.uuid == uuid; });
        if (current.selected == uuid) {
            current.selected.reset();
        }
        current.offline.push_back(compact_uuid(uuid));
        TRY(save_accounts(current));
        // The uuid is needed only in the saved copy; the list handed back to the caller has an
        // empty `offline`.
        current.offline.clear();
        accounts = std::move(current);
        return {};
    });
}

// The body fills `status` through the capture; when the lock or the keychain fails, that value is
// dropped and the error is turned into a status instead.
Status with_account_operation(KeychainBackend& store, std::string const& uuid, SignInServices const& services) {
    Status status;
    auto done = account_operation(store, services.lock_wait, [&]() -> Result<void> {
        auto secrets = TRY(load_secrets(store, uuid));
        status = status_from_secrets(secrets, services.now());
        return {};
    });
    if (!done) {
        return status_from_failure(done.error());
    }
    return status;
}

// Success does not mean there are tokens: callers must check `secrets`, and `status` explains why
// it is empty. The lock is held across the network requests, so two callers cannot spend the same
// refresh token at once; the second one reads what the first stored.
Result<Renewed> renew_account(KeychainBackend& store, records::Account const& account, Renew when,
                              SignInServices const& services) {
    Renewed renewed;
    renewed.account = account;
    TRY(account_operation(store, services.lock_wait, [&]() -> Result<void> {
        auto secrets = TRY(load_secrets(store, account.uuid));
        renewed.status = status_from_secrets(secrets, services.now());
        // Without secrets, or once they are marked, there is nothing to renew with, so even
        // `Renew::Always` returns here without contacting Microsoft.
        if (!secrets || secrets->sign_in_required) {
            return {};
        }
        if (when == Renew::WhenNeeded && renewed.status.state == AuthState::Ready) {
            renewed.secrets = secrets;
            return {};
        }
        // Checked only after the fresh-token return above, so a build without a client id can
        // still use stored tokens until they need renewing.
        if (!services.client_id) {
            return fail("This build of the launcher has no Microsoft sign-in (VARNETH_MSA_CLIENT_ID), so it can't "
                        "renew the sign-in.");
        }
        auto tokens = microsoft::refresh_microsoft_token(services.endpoints, *services.client_id,
                                                         secrets->refresh_token);
        if (!tokens) {
            if (!tokens.error().sign_in_required) {
                return fail(tokens.error().text);
            }
            // The mark is stored so that later calls stop at the check above instead of sending
            // the refused token again. The old tokens stay in the record, but `renewed.secrets`
            // stays empty.
            secrets->sign_in_required = true;
            TRY(store_secrets(store, account.uuid, *secrets));
            renewed.status = status_from_secrets(secrets, services.now());
            return {};
        }
        auto signed_in = TRY(microsoft::complete_sign_in(services.endpoints, *tokens, {}, services.now));
        // Compared in compact form, so hyphens and letter case do not make the same account look
        // like another. This runs before anything is stored, so a different account's tokens never
        // overwrite this one's.
        if (compact_uuid(signed_in.account.uuid) != compact_uuid(account.uuid)) {
            return fail("You signed in as {}, not {}. Use the Microsoft account of {}.", signed_in.account.name,
                        account.name, account.name);
        }
        // Keeps the spelling the account is already listed under. It is the keychain key, and the
        // loop below compares it exactly, so another spelling would store a second item and miss
        // the list entry.
        signed_in.account.uuid = account.uuid;
        if (auto stored = store_secrets(store, account.uuid, signed_in.secrets); !stored) {
            // The new tokens still serve this launch.
            set_renewal_warning(account.name, stored.error());
        }
        // Saves only when the account's record changed, for example after a new player name. An
        // account that has left the list meanwhile is not put back.
        auto current = load_accounts();
        for (auto& listed : current.accounts) {
            if (listed.uuid == account.uuid && listed != signed_in.account) {
                listed = signed_in.account;
                TRY(save_accounts(current));
                break;
            }
        }
        renewed.account = signed_in.account;
        renewed.secrets = signed_in.secrets;
        renewed.status = status_from_secrets(signed_in.secrets, services.now());
        return {};
    }));
    return renewed;
}

// An unknown account is an error, while a failed renewal comes back as a successful result holding
// a status.
Result<Status> refresh_account_now(KeychainBackend& store, std::string const& who, SignInServices const& services) {
    auto account = TRY(find_listed(who));
    if (!account) {
        return fail(k_account_not_signed_in);
    }
    auto renewed = renew_account(store, *account, Renew::Always, services);
    if (!renewed) {
        return status_from_failure(renewed.error());
    }
    return renewed->status;
}

// Three outcomes: an error when the account is unknown or the file cannot be written, a status
// when renewal fails or a sign-in is needed, and otherwise the path.
Result<std::variant<fs::path, Status>> write_session_file(KeychainBackend& store, fs::path const& sessions_folder,
                                                          std::string const& who, SignInServices const& services) {
    auto account = TRY(find_listed(who));
    if (!account) {
        return fail(k_account_not_signed_in);
    }
    auto renewed = renew_account(store, *account, Renew::WhenNeeded, services);
    if (!renewed) {
        return std::variant<fs::path, Status>(status_from_failure(renewed.error()));
    }
    if (!renewed->secrets) {
        return std::variant<fs::path, Status>(renewed->status);
    }
    return std::variant<fs::path, Status>(
        TRY(create_session_file(sessions_folder, renewed->account, *renewed->secrets)));
}

Result<LaunchSession> launch_session(KeychainBackend& store, std::optional<std::string> const& who,
                                     SignInServices const& services) {
    auto accounts = load_accounts();
    auto account = who ? find_account_by_uuid(accounts, *who) : find_account(accounts);
    if (!account) {
        return fail("No account is signed in to play online. Sign in with `varneth-launcher account sign-in`.");
    }
    auto renewed = TRY(renew_account(store, *account, Renew::WhenNeeded, services));
    if (!renewed.secrets) {
        return fail("{}: {} Sign in with `varneth-launcher account sign-in`.", account->name, renewed.status.message);
    }
    LaunchSession session;
    // Taken from `renewed`, not from the account looked up above, so a name changed by the renewal
    // reaches the game.
    session.player = {renewed.account.name, renewed.account.uuid, renewed.secrets->minecraft_token,
                      renewed.secrets->xuid};
    session.session_file = TRY(create_session_file(data_location::varneth_home() / "sessions", renewed.account,
                                                   *renewed.secrets));
    // Registered only once the file is complete; a failed write has already cleaned up after
    // itself.
    session_file_registry().add(session.session_file);
    return session;
}

// Files from `write_session_file` were never registered, so they are left alone.
std::size_t remove_launch_sessions() {
    return session_file_registry().remove_all();
}

Result<void> join_mojang_session(KeychainBackend& store, std::string const& uuid, std::string const& server_id,
                                 SignInServices const& services) {
    // By uuid only: a player name that happens to look like the uuid must not match.
    auto accounts = load_accounts();
    auto account = std::find_if(accounts.accounts.begin(), accounts.accounts.end(), [&](records::Account const& listed) {
        return compact_uuid(listed.uuid) == compact_uuid(uuid);
    });
    if (account == accounts.accounts.end()) {
        return fail(std::string(i18n::tr(k_sign_in_first)));
    }
    // Mojang refuses a token that ran out; renewing a nearly spent one here spares the
    // player a refusal that a sign-in would not have fixed.
    auto renewed = TRY(renew_account(store, *account, Renew::WhenNeeded, services));
    // An empty token is treated like a missing one, so the request is not sent without a
    // credential.
    if (!renewed.secrets || renewed.secrets->minecraft_token.empty()) {
        return fail(std::string(i18n::tr(k_sign_in_first)));
    }
    return microsoft::join_mojang_session(services.endpoints, renewed.secrets->minecraft_token,
                                          compact_uuid(renewed.account.uuid), server_id);
}

Result<void> join_mojang_session(std::string const& uuid, std::string const& server_id) {
    return join_mojang_session(*token_store().store, uuid, server_id, default_sign_in_services());
}

// Taking the message empties the slot under the same lock, so two threads cannot both show it.
// Later calls return nothing until another renewal fails to be stored.
std::optional<std::string> take_account_notice() {
    std::lock_guard lock(s_warning_mutex);
    return std::exchange(s_warning, std::nullopt);
}

}  // namespace varneth::account
