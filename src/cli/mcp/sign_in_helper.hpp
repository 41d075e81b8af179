// The sign-in an agent starts with `account_sign_in` runs in a process of its own, the
// launcher started again as the sign-in helper: an MCP client ends its server as soon
// as the agent is done, most often before the player has typed the code, and the
// sign-in must still finish. The helper runs the account worker's device-code sign-in
// to its end (signed in, failed, or the code expired) and writes each state it reaches
// as one JSON line on its standard output, in the form `account_list` shows; the
// server reads those lines while its session lasts, and once it is gone the helper
// goes on alone. The helper has its own process group and no stream of the session,
// so the client's ending of the server reaches it in no way.
// Thread rule: a `SignInHelper` has one owner thread; the helper role runs on the main
// thread of its process.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "base/process.hpp"
#include "base/result.hpp"
#include "services/account/worker.hpp"

namespace varneth::cli {

// A sign-in state as `account_list` shows it: an object whose first key is `state`.
nlohmann::ordered_json sign_in_json(account::SignInState const& state);

// The server's side of one helper.
class SignInHelper {
public:
    // Starts the helper: "The sign-in couldn't start: {reason}." when it can't.
    static Result<SignInHelper> start();

    // The newest state the helper wrote, after reading whatever it wrote meanwhile;
    // `{"state": "starting"}` before its first line. A helper that ended before
    // reaching an end of its sign-in reads as failed.
    nlohmann::ordered_json state();

    // Ends the helper, for a sign-in that another one replaced. Dropping a helper
    // without this leaves it running to its sign-in's end.
    void stop();

private:
    explicit SignInHelper(base::Child child);
    void read_available();

    base::Child m_child;
    // What the helper wrote after its last whole line.
    std::string m_pending;
    // Its last whole line: the newest state, as JSON text.
    std::string m_last;
    bool m_ended = false;
};

// The helper role: the process's exit status when start-up made it the sign-in
// helper, nothing otherwise. Call once start-up has opened the data folders.
std::optional<int> run_sign_in_helper_if_asked();

}  // namespace varneth::cli
