/*
 * One end of a pipe polls an account worker and prints its state as JSON lines; the other end, in
 * the process that spawned it, parses those lines. Both ends share sign_in_json for the format and
 * sign_in_ended for telling when it is over. Nothing reads the pipe in the background: the
 * reader's view moves on only when state() is called. Once m_ended is set, later calls touch
 * neither the pipe nor the child.
 */
#include "cli/mcp/sign_in_helper.hpp"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "base/env.hpp"
#include "base/pipe_write.hpp"
#include "services/account/token_store.hpp"

namespace varneth::cli {

namespace {

using Json = nlohmann::ordered_json;

// Set in the helper's environment alone: it is how the launcher started again knows
// it is the helper.
constexpr char k_helper_variable[] = "VARNETH_MCP_SIGN_IN";
constexpr auto k_state_poll = std::chrono::milliseconds(100);
constexpr auto k_helper_stop_grace = std::chrono::seconds(5);

// Invalid UTF-8 in a name or an error text is replaced, where the default handler would throw.
// Newlines inside strings are escaped, so a raw newline on the pipe can only end a record.
std::string state_line(Json const& state) {
    return state.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

// The words must match those sign_in_json writes, or the helper's loop would not return. A failed
// parse is no object and counts as not ended.
bool sign_in_ended(Json const& state) {
    auto word = state.is_object() ? state.value("state", "") : "";
    return word == "signed in" || word == "failed";
}

}  // namespace

Json sign_in_json(account::SignInState const& state) {
    Json object = Json::object();
    std::visit(
        [&](auto const& step) {
            using Step = std::decay_t<decltype(step)>;
            if constexpr (std::is_same_v<Step, account::WorkerStarting>) {
                object["state"] = "starting";
            } else if constexpr (std::is_same_v<Step, account::WorkerWaiting>) {
                object["state"] = "waiting for the player";
                object["link"] = step.link;
                object["code"] = step.code;
            } else if constexpr (std::is_same_v<Step, account::WorkerWorking>) {
                object["state"] = "working";
                object["phase"] = microsoft::account_phase_word(step.phase);
            } else if constexpr (std::is_same_v<Step, account::WorkerFinished>) {
                object["state"] = "signed in";
                object["name"] = step.account.name;
            } else {
                // Any alternative not named above lands here and must have a `text` member to
                // compile.
                object["state"] = "failed";
                object["error"] = step.text;
            }
        },
        state);
    return object;
}

SignInHelper::SignInHelper(base::Child child)
    : m_child(std::move(child)), m_last(state_line(sign_in_json(account::WorkerStarting{}))) {}

Result<SignInHelper> SignInHelper::start() {
    base::ChildSpec spec;
    spec.program = base::launcher_exe_path();
    spec.env = base::current_environment();
    spec.env->push_back(fmt::format("{}=1", k_helper_variable));
    spec.launcher_itself = true;
    spec.stdin_ = base::Stdio::Null;
    spec.stdout_ = base::Stdio::Pipe;
    // The session's error stream is the client's: the helper outlives it.
    spec.stderr_ = base::Stdio::Null;
    auto child = base::spawn(spec, FailureText::ReasonOnly);
    if (!child) {
        return fail("The sign-in couldn't start: {}.", child.error());
    }
    return SignInHelper(std::move(*child));
}

void SignInHelper::read_available() {
    char buffer[4096];
    while (!m_ended) {
        pollfd ready{m_child.stdout_pipe().get(), POLLIN, 0};
        // A zero timeout makes this a check, not a wait. A hang-up also counts as ready, so the
        // read below gets to see the end of output.
        if (::poll(&ready, 1, 0) != 1) {
            return;
        }
        auto count = ::read(m_child.stdout_pipe().get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // Zero is the end of output; a read error other than EINTR is taken the same way.
        if (count <= 0) {
            m_ended = true;
            // The helper closed its output on its way out.
            best_effort(m_child.wait());
            break;
        }
        m_pending.append(buffer, static_cast<std::size_t>(count));
        // A read can stop in the middle of a line. When it brings two and a half lines, m_last
        // ends as the second and the half stays in m_pending for the next read.
        for (auto end = m_pending.find('\n'); end != std::string::npos; end = m_pending.find('\n')) {
            auto line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            if (Json::parse(line, nullptr, false).is_object()) {
                m_last = std::move(line);
            }
        }
    }
    // stop() sets m_ended too, so a stopped helper reads as failed unless an end state was already
    // read.
    if (m_ended && !sign_in_ended(Json::parse(m_last, nullptr, false))) {
        m_last = state_line(sign_in_json(account::WorkerFailed{"The sign-in stopped before it finished."}));
    }
}

Json SignInHelper::state() {
    read_available();
    return Json::parse(m_last, nullptr, false);
}

void SignInHelper::stop() {
    if (m_ended) {
        return;
    }
    m_ended = true;
    m_child.kill_group(SIGTERM);
    auto gone = m_child.wait_until(std::chrono::steady_clock::now() + k_helper_stop_grace);
    // SIGKILL follows only when the wait itself worked and the child outlived the five seconds;
    // the caller is held up for that long.
    if (gone && !*gone) {
        m_child.kill_group(SIGKILL);
        best_effort(m_child.wait());
    }
}

std::optional<int> run_sign_in_helper_if_asked() {
    if (!base::env_raw(k_helper_variable)) {
        return std::nullopt;
    }
    auto worker = account::spawn_account_worker_all(*account::token_store().store,
                                                    account::default_sign_in_services());
    std::string written;
    while (true) {
        auto state = sign_in_json(account::accounts_snapshot(*worker));
        auto line = state_line(state);
        // The worker is polled every 100 ms, but a state that lasts 30 seconds is written once,
        // not some 300 times.
        if (line != written) {
            // Once the server is gone the line has no reader, and the sign-in goes on.
            best_effort(base::write_to_pipe(STDOUT_FILENO, line + "\n"));
            written = std::move(line);
        }
        // Tested after the write, so the end state is in the pipe before the process exits;
        // otherwise the reader would meet a closed pipe and report a failure.
        if (sign_in_ended(state)) {
            return state["state"] == "signed in" ? 0 : 1;
        }
        std::this_thread::sleep_for(k_state_poll);
    }
}

}  // namespace varneth::cli
