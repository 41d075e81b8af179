/*
 * Runs the account subcommands. Each entry point loads the account list and the sign-in services,
 * takes the process's token store, and hands them to a helper that carries out the operation and
 * prints the outcome. Wherever the user names an account, it is looked up in the list first, so an
 * unknown one gets the same refusal from every subcommand. Refresh and session share that lookup
 * through one wrapper, which receives the helper as a function pointer.
 */
#include "cli/account_command.hpp"
#include "cli/args.hpp"
#include "cli/runners.hpp"

#include <fmt/core.h>

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <thread>

#include "services/account/accounts.hpp"
#include "services/account/operations.hpp"
#include "services/account/token_store.hpp"
#include "services/account/worker.hpp"
#include "services/data_location/paths.hpp"

namespace varneth::cli {

namespace {

using nlohmann::ordered_json;

std::string unknown_account(std::string const& who) {
    return fmt::format("No signed-in account {}. See `varneth-launcher account`.", who);
}

// The JSON form leaves everything to `account_list_json`, which fetches the token store itself;
// `store` serves only the text form.
RunResult run_list(account::KeychainBackend& store, account::SignInServices const& services,
                   account::records::Accounts const& accounts, bool json) {
    if (json) {
        TRY(print_json(account_list_json(accounts, services)));
        return 0u;
    }
    if (accounts.accounts.empty()) {
        stdout_line_sink("No Microsoft account is signed in. Sign in with `varneth-launcher account sign-in`.");
        return 0u;
    }
    for (auto const& entry : accounts.accounts) {
        auto status = account::with_account_operation(store, entry.uuid, services);
        // With no selection stored, no account is marked.
        bool selected = accounts.selected.has_value() && *accounts.selected == entry.uuid;
        std::string line = fmt::format("{} {}  {}  {}", selected ? '*' : ' ', one_line_text(entry.name),
                                       one_line_text(entry.uuid),
                                       account::sign_in_state_word(status.state));
        // Only this state adds its message to the line; the others show just their state word.
        if (status.state == account::AuthState::Retry) {
            line += ": " + status.message;
        }
        stdout_line_sink(line);
    }
    return 0u;
}

RunResult run_sign_in(account::KeychainBackend& store, account::SignInServices const& services,
                      account::records::Accounts& accounts) {
    // The dereferences below rely on this check. `run_account_sign_in` makes the same one earlier,
    // before it opens the token store.
    if (!services.client_id) {
        return fail(account::k_no_client_id);
    }
    auto code = TRY(microsoft::start_device_code(services.endpoints, *services.client_id));
    // Shown before polling starts, because the poll can succeed only once the user has entered
    // this code.
    stderr_line_sink(fmt::format("To sign in, open {} in a browser and enter the code {}", code.verification_uri,
                                   code.user_code));
    auto tokens = TRY(microsoft::poll_device_code(services.endpoints, *services.client_id, code, never_stop));
    // Nothing has been stored up to here, so a failure in any of these network steps leaves the
    // account list and the tokens as they were.
    auto signed_in = TRY(microsoft::complete_sign_in(services.endpoints, tokens, {}, services.now));
    // Stores the tokens, selects the account and saves the list, under the lock.
    TRY(account::add_signed_in_account(accounts, store, signed_in, services));
    stdout_line_sink(fmt::format("Signed in as {}.", signed_in.account.name));
    // The sign-in has already succeeded, so a warning goes to the error stream and the exit code
    // stays 0.
    if (auto warning = account::keychain_warning()) {
        stderr_line_sink(*warning);
    }
    return 0u;
}

// Signs a known account in again through a worker, whose state this thread samples until it has
// finished or failed. With `json` a successful run can print two records: first the link and code,
// then the uuid that was signed in.
RunResult run_sign_in_again(account::KeychainBackend& store, account::SignInServices const& services,
                            account::records::Accounts const& accounts, std::string const& target, bool json) {
    auto found = account::find_account_by_uuid(accounts, target);
    if (!found) {
        return fail(unknown_account(target));
    }
    auto worker = account::spawn_account_worker_for(*found, store, services);
    // The waiting state turns up in many samples, yet the prompt must appear once: a user who
    // takes 10 seconds is sampled about 50 times.
    bool prompted = false;
    while (true) {
        auto state = account::accounts_snapshot(*worker);
        if (auto const* waiting = std::get_if<account::WorkerWaiting>(&state)) {
            if (!prompted) {
                prompted = true;
                if (json) {
                    ordered_json prompt;
                    prompt["link"] = waiting->link;
                    prompt["code"] = waiting->code;
                    TRY(print_json(prompt));
                } else {
                    stderr_line_sink(fmt::format("To sign {} in again, open {} in a browser and enter the code {}",
                                                   found->name, waiting->link, waiting->code));
                }
            }
        } else if (auto const* finished = std::get_if<account::WorkerFinished>(&state)) {
            // Called before any printing, because a failing `print_json` returns from the function
            // at once.
            account::account_worker_done(*worker);
            if (json) {
                ordered_json done;
                done["signed_in"] = finished->account.uuid;
                TRY(print_json(done));
            } else {
                stdout_line_sink(fmt::format("Signed in as {} again.", finished->account.name));
            }
            return 0u;
        } else if (auto const* failed = std::get_if<account::WorkerFailed>(&state)) {
            account::account_worker_done(*worker);
            return fail(failed->text);
        }
        // Reached while the worker is still busy, whether or not it has a code to show; without
        // the pause this loop would spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

RunResult run_refresh(account::KeychainBackend& store, account::SignInServices const& services,
                      std::string const& who, bool json) {
    // An error from the refresh itself fails the command in both forms. A status that merely is
    // not ready differs: JSON prints it and returns 0, while the text form below turns it into a
    // failure.
    auto status = TRY(account::refresh_account_now(store, who, services));
    if (json) {
        TRY(print_json(account::status_json(status)));
        return 0u;
    }
    if (status.state == account::AuthState::Ready) {
        stdout_line_sink(fmt::format("Ready for online play: {}", status.message));
        return 0u;
    }
    return fail("{}: {}", account::sign_in_state_word(status.state), status.message);
}

RunResult run_session(account::KeychainBackend& store, account::SignInServices const& services,
                      std::string const& who, bool json) {
    // The answer is either the path of the written file or a status saying why there is none.
    auto written = TRY(account::write_session_file(store, data_location::varneth_home() / "sessions", who, services));
    if (auto const* path = std::get_if<std::filesystem::path>(&written)) {
        if (json) {
            ordered_json answer;
            answer["session_file"] = path->string();
            TRY(print_json(answer));
        } else {
            stdout_line_sink(path->string());
        }
        return 0u;
    }
    // Only the status is left at this point. JSON reports it with exit code 0, so a caller tells
    // the outcomes apart by the key: `session_file` or `authentication`.
    auto const& status = std::get<account::Status>(written);
    if (json) {
        ordered_json answer;
        answer["authentication"] = account::status_json(status);
        TRY(print_json(answer));
        return 0u;
    }
    return fail(status.message);
}

RunResult run_sign_out(account::KeychainBackend& store, account::SignInServices const& services,
                       account::records::Accounts& accounts, std::string const& who) {
    auto found = account::find_account_by_uuid(accounts, who);
    if (!found) {
        return fail(unknown_account(who));
    }
    // Deletes the tokens, drops the account and saves the list, under the lock.
    TRY(account::sign_out_account(accounts, store, found->uuid, services));
    stdout_line_sink(fmt::format("Signed out {}.", found->name));
    return 0u;
}

RunResult run_select(account::KeychainBackend& store, account::SignInServices const& services,
                     account::records::Accounts& accounts, std::string const& who) {
    // This lookup uses the list loaded before the lock, only to refuse an unknown account early
    // and to have its name for the closing message.
    auto found = account::find_account_by_uuid(accounts, who);
    if (!found) {
        return fail(unknown_account(who));
    }
    // Selecting re-reads the list under the lock, so a concurrent change is kept.
    TRY(account::account_operation(store, services.lock_wait, [&]() -> Result<void> {
        // The account may have been signed out since the first lookup, so the choice is made
        // against this fresh list, and an error from `select_account` ends the operation before
        // anything is saved.
        auto current = account::load_accounts();
        TRY(account::select_account(current, found->uuid));
        TRY(account::save_accounts(current));
        // The caller's list is replaced only after the save has succeeded; a failed save leaves it
        // as it was.
        accounts = std::move(current);
        return {};
    }));
    stdout_line_sink(fmt::format("The game plays as {}.", found->name));
    return 0u;
}

}  // namespace

ordered_json account_list_json(account::records::Accounts const& accounts, account::SignInServices const& services) {
    auto& opened = account::token_store();
    ordered_json list = ordered_json::array();
    // Stays empty when nothing is selected, and also when the selected uuid matches no account in
    // the list; `plays_as` is then null.
    std::optional<std::string> plays_as;
    for (auto const& entry : accounts.accounts) {
        bool selected = accounts.selected.has_value() && *accounts.selected == entry.uuid;
        ordered_json item;
        item["name"] = entry.name;
        item["uuid"] = entry.uuid;
        item["selected"] = selected;
        item["authentication"] =
            account::status_json(account::with_account_operation(*opened.store, entry.uuid, services));
        list.push_back(std::move(item));
        if (selected && !plays_as) {
            plays_as = entry.name;
        }
    }
    ordered_json answer;
    answer["accounts"] = std::move(list);
    // Both branches are made JSON values because the conditional needs one common type, and the
    // null keeps the key present for readers.
    answer["plays_as"] = plays_as ? ordered_json(*plays_as) : ordered_json(nullptr);
    answer["sign_in_configured"] = services.client_id.has_value();
    // A keychain that could not be reached hands its tokens to the sealed file: they
    // are then kept there, not in the keychain.
    answer["keychain"] = opened.is_keychain() && !opened.secrets_file_in_use();
    // When this is true, `keychain` above is false. Both are false when the store is not a
    // keychain and the secrets file is not in use. They are read after the status checks, so they
    // describe the store as those checks left it.
    answer["secrets_file"] = opened.secrets_file_in_use();
    // A sign-in of this process's own; a command runs none in the background.
    answer["sign_in"] = nullptr;
    return answer;
}

RunResult run_account_list(Command const&, bool json) {
    auto accounts = account::load_accounts();
    auto services = account::default_sign_in_services();
    return run_list(*account::token_store().store, services, accounts, json);
}

RunResult run_account_sign_in(Command const& command, bool json) {
    auto accounts = account::load_accounts();
    auto services = account::default_sign_in_services();
    auto target = command[account_args::target];
    // Fails before the keychain is probed when the build has no sign-in.
    if (!target && !services.client_id) {
        return fail(account::k_no_client_id);
    }
    auto& store = *account::token_store().store;
    // A target means renewing an account already in the list; without one, a new account is signed
    // in.
    if (target) {
        return run_sign_in_again(store, services, accounts, *target, json);
    }
    return run_sign_in(store, services, accounts);
}

namespace {

using AccountRun = RunResult (*)(account::KeychainBackend& store, account::SignInServices const& services,
                                 std::string const& who, bool json);

// Refresh and session name a signed-in account; the refusal names whom the user asked
// for, as sign-out and select do.
RunResult on_signed_in_account(Command const& command, bool json, AccountRun run) {
    auto accounts = account::load_accounts();
    auto services = account::default_sign_in_services();
    auto& store = *account::token_store().store;
    auto const& who = command[account_args::who];
    // `run_refresh` and `run_session` do no lookup of their own, so this check has to come before
    // either is called.
    if (!account::find_account_by_uuid(accounts, who)) {
        return fail(unknown_account(who));
    }
    return run(store, services, who, json);
}

}  // namespace

RunResult run_account_refresh(Command const& command, bool json) {
    return on_signed_in_account(command, json, run_refresh);
}

RunResult run_account_session(Command const& command, bool json) {
    return on_signed_in_account(command, json, run_session);
}

RunResult run_account_sign_out(Command const& command, bool) {
    auto accounts = account::load_accounts();
    auto services = account::default_sign_in_services();
    return run_sign_out(*account::token_store().store, services, accounts, command[account_args::who]);
}

RunResult run_account_select(Command const& command, bool) {
    // Serves the lookup in `run_select`, which loads the list again under the lock before changing
    // it.
    auto accounts = account::load_accounts();
    auto services = account::default_sign_in_services();
    return run_select(*account::token_store().store, services, accounts, command[account_args::who]);
}

}  // namespace varneth::cli
