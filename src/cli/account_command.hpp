// The `account` command: lists the signed-in Microsoft accounts with the state of their
// sign-in, signs an account in by device code (or a known one again), renews a session,
// hands a running game a fresh session file, signs an account out and picks the one the
// game plays as. The work is the account operations'; this runner calls them in order
// and prints. Its texts are English only; no token is ever printed.
// Thread rule: the main thread; `sign-in --for` owns a worker thread for its run.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "cli/command.hpp"
#include "cli/output.hpp"
#include "services/account/accounts.hpp"
#include "services/account/operations.hpp"

namespace varneth::cli {

// The one record of the signed-in accounts that `--json account list` prints and the
// MCP tool `account_list` answers: `accounts` (each `name`, `uuid`, `selected` and its
// sign-in status as `authentication`), `plays_as` (the selected account's name, or
// null), `sign_in_configured`, where the tokens are kept (`keychain`, `secrets_file`),
// and `sign_in`, null here: the MCP server puts the sign-in it started in its place.
// Never a token.
nlohmann::ordered_json account_list_json(account::records::Accounts const& accounts,
                                         account::SignInServices const& services);


}  // namespace varneth::cli
