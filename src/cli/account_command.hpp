// The `account` command: lists the signed-in Microsoft accounts with the state of their
// sign-in, signs an account in by device code (or a known one again), renews a session,
// hands a running game a fresh session file, signs an account out and picks the one the
// game plays as. The work is the account operations'; this runner calls them in order
// and prints. Its texts are English only; no token is ever printed.
// Thread rule: the main thread; `sign-in --for` owns a worker thread for its run.
#pragma once

#include "cli/command.hpp"
#include "cli/output.hpp"

namespace varneth::cli {

RunResult run_account_command(Command const& command, bool json);

}  // namespace varneth::cli
