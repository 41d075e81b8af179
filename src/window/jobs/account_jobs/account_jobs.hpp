// The window's side of signing in and of the saved accounts, as a service the window
// holds: the sign-in state the panel and the accounts section draw (`SignInState`,
// copied from the account worker once per drain), the worker itself and the saved
// account it signs in again, the steps of an account operation, the last check of each
// account, and the account jobs (status check, refresh, sign-out), each registered with
// a sequence number before its thread starts so that a late answer of an older job is
// dropped. Its fields are written only by its own changes, so its places among the long
// jobs follow every change of them. Tokens never reach this state: jobs send steps,
// checks and sentences only.
// Thread rule: the UI thread owns it; jobs run on threads of their own and answer
// through the window's messages.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "services/account/worker.hpp"
#include "services/account/records/account_records.hpp"
#include "window/jobs/long_jobs/long_jobs.hpp"

namespace varneth::account_jobs {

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
// How the service lets a worker go once it no longer wants its result.
using LetGo = std::function<void(SignInJob)>;

// What a look at the sign-in's worker found.
enum class SignInPolled : std::uint8_t {
    // Nothing new to show.
    Same,
    // The state shown changed (a code, a step, a failure).
    Changed,
    // The worker saved the account: the state is `SignedIn` and the worker is let go.
    SignedIn,
};

// The sign-in and the account jobs. While a sign-in worker is held it has a ticket in
// the window's registry of long jobs, and so have the account jobs while any runs.
class AccountJobs {
public:
    AccountJobs(long_jobs::LongJobs jobs, LetGo let_go) : m_jobs(std::move(jobs)), m_let_go(std::move(let_go)) {}

    // The sign-in's state as the pages show it.
    SignInState const& sign_in() const { return m_sign_in; }
    // Whether a sign-in worker is held: the drain polls it while it is.
    bool has_worker() const { return m_worker != nullptr; }
    // The saved account being signed in again, none for a new account.
    std::optional<account::records::Account> const& signing_in_again() const { return m_account; }
    // Whether the running sign-in is that of the saved account `uuid`.
    bool signing_in_again(std::string_view uuid) const;

    // Whether a job (check, refresh, sign-out) of the account runs.
    bool job_running(std::string const& uuid) const { return m_running.contains(uuid); }
    // The running job's last step.
    std::optional<SignInStep> progress(std::string const& uuid) const;
    // The account's last check; none before its first.
    AccountCheck const* check(std::string const& uuid) const;
    // Whether the accounts are due for a check: one has none yet, none was made, or the
    // last was made more than 59 s before `now`.
    bool checks_due(account::records::Accounts const& accounts, std::chrono::steady_clock::time_point now) const;
    // When every saved account's check was last asked for.
    std::optional<std::chrono::steady_clock::time_point> const& checked_at() const { return m_checked_at; }
    // Where sign-ins are kept when not in the keychain, as the keychain said.
    std::optional<std::string> const& keychain_notice() const { return m_keychain_notice; }

    // A sign-in starts with `worker` (none when it could not start) for the saved
    // account given (none: a new one), and shows Asking; a worker held before is let go.
    void begin_sign_in(SignInJob worker, std::optional<account::records::Account> account);
    // Stops waiting for the running sign-in: its worker is let go, the state becomes
    // Idle and no account is being signed in again.
    void cancel_sign_in();
    // Copies the worker's new state into the state shown; at its end the worker is let go.
    SignInPolled poll();
    // Shows `state` (a failure of the accounts file, a page's own preview), the worker
    // left as it is.
    void show(SignInState state) { m_sign_in = std::move(state); }

    // Registers a job for the uuid unless one runs: its sequence number, else none.
    std::optional<std::uint64_t> begin_job(std::string const& uuid);
    // The job's thread did not start: it ends at once with `reason` as its check.
    void job_not_started(std::string const& uuid, std::string reason);
    // A step of the job numbered `request`; a step of an older job is dropped.
    void job_step(std::string const& uuid, std::uint64_t request, SignInStep step);
    // The job numbered `request` ended; false (nothing changes) for an older job's answer.
    bool end_job(std::string const& uuid, std::uint64_t request);
    void record_check(std::string const& uuid, AccountCheck check) { m_checks[uuid] = std::move(check); }
    void forget_check(std::string const& uuid) { m_checks.erase(uuid); }
    // Every saved account's check was asked for at `now`.
    void mark_checked(std::chrono::steady_clock::time_point now) { m_checked_at = now; }
    void set_keychain_notice(std::optional<std::string> text) { m_keychain_notice = std::move(text); }

private:
    void end_worker();

    long_jobs::LongJobs m_jobs;
    LetGo m_let_go;
    SignInState m_sign_in;
    SignInJob m_worker;
    long_jobs::Ticket m_worker_ticket;  // held while `m_worker` is
    // The worker's state acted on last, so an unchanged one is not applied again.
    std::optional<account::SignInState> m_snapshot;
    std::optional<account::records::Account> m_account;
    std::map<std::string, std::uint64_t> m_running;
    long_jobs::Ticket m_jobs_ticket;  // held while `m_running` has any
    std::uint64_t m_request_counter = 0;
    std::map<std::string, SignInStep> m_progress;
    std::map<std::string, AccountCheck> m_checks;
    std::optional<std::chrono::steady_clock::time_point> m_checked_at;
    std::optional<std::string> m_keychain_notice;
};

}  // namespace varneth::account_jobs
