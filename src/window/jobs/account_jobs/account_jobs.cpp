/*
 * Turns what the account services report into the states, steps and labels that the window shows,
 * and tracks two kinds of work in AccountJobs. The interactive sign-in has at most one worker,
 * whose snapshots poll turns into m_sign_in until it fails or finishes. Account jobs run
 * alongside, one per uuid: begin_job gives out a request number, and job_step and end_job act only
 * when they bring that number back. Both kinds hold a long-jobs ticket for the data folder while
 * they run.
 */
#include "window/jobs/account_jobs/account_jobs.hpp"

#include <algorithm>

#include "services/account/accounts.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::account_jobs {

std::string_view sign_in_step_text(SignInStep step) {
    switch (step) {
        case SignInStep::WaitingForAccess: return i18n::tr_key("Waiting for account access\u2026");
        case SignInStep::ReadingKeychain: return i18n::tr_key("Reading keychain\u2026");
        case SignInStep::RenewingMicrosoft: return i18n::tr_key("Renewing Microsoft sign-in\u2026");
        case SignInStep::XboxLive: return i18n::tr_key("Signing in to Xbox Live\u2026");
        case SignInStep::MinecraftSession: return i18n::tr_key("Getting Minecraft session\u2026");
        case SignInStep::LoadingProfile: return i18n::tr_key("Loading Minecraft profile\u2026");
        case SignInStep::SavingSignIn: return i18n::tr_key("Saving sign-in\u2026");
        case SignInStep::SigningOut: return i18n::tr_key("Signing out\u2026");
    }
    // The switch has no default, so a compiler can warn when a new step lacks a text; a value
    // outside the enum falls through to here.
    return i18n::tr_key("Waiting for account access\u2026");
}

SignInStep sign_in_step_of(microsoft::AccountPhase phase) {
    using microsoft::AccountPhase;
    switch (phase) {
        case AccountPhase::Queued: return SignInStep::WaitingForAccess;
        case AccountPhase::Keychain: return SignInStep::ReadingKeychain;
        case AccountPhase::Microsoft: return SignInStep::RenewingMicrosoft;
        case AccountPhase::Xbox: return SignInStep::XboxLive;
        case AccountPhase::Minecraft: return SignInStep::MinecraftSession;
        case AccountPhase::Profile: return SignInStep::LoadingProfile;
        case AccountPhase::Saving: return SignInStep::SavingSignIn;
        case AccountPhase::SigningOut: return SignInStep::SigningOut;
    }
    return SignInStep::WaitingForAccess;
}

// Idle, Failed and SignedIn count as not running.
bool sign_in_running(SignInState const& state) {
    return std::holds_alternative<sign_in_state::Asking>(state) || std::holds_alternative<sign_in_state::Code>(state) ||
           std::holds_alternative<sign_in_state::Step>(state);
}

std::string_view account_check_label(AccountCheckKind kind) {
    switch (kind) {
        case AccountCheckKind::Ready: return i18n::tr_key("Ready for online play");
        case AccountCheckKind::NeedsRefresh: return i18n::tr_key("Needs refresh");
        case AccountCheckKind::SignInAgain: return i18n::tr_key("Sign in again");
        case AccountCheckKind::CouldNotCheck: return i18n::tr_key("Could not check sign-in");
    }
    return i18n::tr_key("Could not check sign-in");
}

AccountCheck account_check_of(account::Status const& status) {
    switch (status.state) {
        case account::AuthState::Ready: return {AccountCheckKind::Ready, status.message};
        case account::AuthState::NeedsRefresh: return {AccountCheckKind::NeedsRefresh, status.message};
        case account::AuthState::SignInRequired: return {AccountCheckKind::SignInAgain, status.message};
        case account::AuthState::Retry: return {AccountCheckKind::CouldNotCheck, status.message};
    }
    return {AccountCheckKind::CouldNotCheck, status.message};
}

// With no earlier snapshot, the current one counts as a change, so a new worker's first state is
// reported.
std::optional<account::SignInState> accounts_changed(std::optional<account::SignInState> const& last,
                                                     account::SignInState const& now) {
    if (last && *last == now) return std::nullopt;
    return now;
}

// Both sides are compacted, so two spellings of one uuid still match. m_account outlives a failed
// sign-in, so this stays true after a failure until a cancel, a success or the next begin_sign_in.
bool AccountJobs::signing_in_again(std::string_view uuid) const {
    return m_account && account::compact_uuid(m_account->uuid) == account::compact_uuid(uuid);
}

// The lookup uses the uuid as spelled, without compacting, so it has to be the spelling given to
// begin_job.
std::optional<SignInStep> AccountJobs::progress(std::string const& uuid) const {
    auto found = m_progress.find(uuid);
    if (found == m_progress.end()) return std::nullopt;
    return found->second;
}

// The pointer leads into m_checks itself, so it must not be kept past a change to that entry; null
// means no check is recorded.
AccountCheck const* AccountJobs::check(std::string const& uuid) const {
    auto found = m_checks.find(uuid);
    return found == m_checks.end() ? nullptr : &found->second;
}

bool AccountJobs::checks_due(account::records::Accounts const& accounts, std::chrono::steady_clock::time_point now) const {
    bool missing = std::any_of(accounts.accounts.begin(), accounts.accounts.end(),
                               [&](auto const& entry) { return !m_checks.contains(entry.uuid); });
    // An account without a result makes checks due at once, whatever the time. Otherwise the age
    // must exceed 59 seconds: exactly 59 is not yet due, 60 is.
    return missing || !m_checked_at || now - *m_checked_at > std::chrono::seconds(59);
}

void AccountJobs::end_worker() {
    // m_worker is emptied before the callback runs, so code called from there already finds no
    // worker.
    if (auto worker = std::exchange(m_worker, nullptr); worker && m_let_go) m_let_go(std::move(worker));
    m_worker_ticket.leave();
}

void AccountJobs::begin_sign_in(SignInJob worker, std::optional<account::records::Account> account) {
    end_worker();
    m_worker = std::move(worker);
    if (m_worker) m_worker_ticket = m_jobs.join(long_jobs::Touches::DataFolder);
    m_account = std::move(account);
    // Without this reset, a new worker whose first snapshot equals the last one of the old worker
    // would look unchanged to poll.
    m_snapshot.reset();
    m_sign_in = sign_in_state::Asking{};
}

void AccountJobs::cancel_sign_in() {
    end_worker();
    m_sign_in = sign_in_state::Idle{};
    m_account.reset();
}

SignInPolled AccountJobs::poll() {
    if (!m_worker) return SignInPolled::Same;
    auto before = m_sign_in;
    auto changed = accounts_changed(m_snapshot, account::accounts_snapshot(*m_worker));
    if (!changed) return SignInPolled::Same;
    m_snapshot = changed;
    // This refers to the local copy, not to the worker, so the texts read below stay valid after
    // end_worker.
    auto const& snapshot = *changed;
    if (auto* waiting = std::get_if<account::WorkerWaiting>(&snapshot)) {
        m_sign_in = sign_in_state::Code{waiting->code, waiting->link};
    } else if (auto* working = std::get_if<account::WorkerWorking>(&snapshot)) {
        m_sign_in = sign_in_state::Step{sign_in_step_of(working->phase)};
    } else if (auto* failed = std::get_if<account::WorkerFailed>(&snapshot)) {
        end_worker();
        // Offline is said as every page says it; any other refusal as a failed sign-in,
        // with what Microsoft, Xbox Live or Minecraft's services said on the details line.
        bool const offline = failed->text.rfind("No connection", 0) == 0;
        // The search from position 0 matches only at the start: "No connection: timed out" counts
        // as offline, "Xbox: No connection" doesn't.
        m_sign_in = sign_in_state::Failed{
            offline ? i18n::tr_key("Varneth couldn't reach the internet. Check your connection, then try again.")
                    : i18n::tr_key("Couldn't sign in to Microsoft."),
            failed->text};
    } else if (auto* finished = std::get_if<account::WorkerFinished>(&snapshot)) {
        end_worker();
        m_sign_in = sign_in_state::SignedIn{finished->account.name};
        m_account.reset();
        // Returned in place of Changed, so the caller can tell the one poll that completes a
        // sign-in; the next finds no worker and returns Same.
        return SignInPolled::SignedIn;
    }
    return m_sign_in != before ? SignInPolled::Changed : SignInPolled::Same;
}

std::optional<std::uint64_t> AccountJobs::begin_job(std::string const& uuid) {
    if (m_running.contains(uuid)) return std::nullopt;
    // The counter is shared by all accounts. If job 4 ends and job 5 starts for the same uuid, a
    // late message carrying 4 no longer matches and is dropped.
    auto seq = ++m_request_counter;
    m_running[uuid] = seq;
    m_jobs.hold(m_jobs_ticket, true, long_jobs::Touches::DataFolder);
    m_progress[uuid] = SignInStep::WaitingForAccess;
    return seq;
}

// No request number is compared here, so call it only for the job that begin_job has just
// registered. The recorded result also keeps checks_due from counting the account as missing.
void AccountJobs::job_not_started(std::string const& uuid, std::string reason) {
    m_running.erase(uuid);
    m_jobs.hold(m_jobs_ticket, !m_running.empty(), long_jobs::Touches::DataFolder);
    m_progress.erase(uuid);
    m_checks[uuid] = {AccountCheckKind::CouldNotCheck, std::move(reason)};
}

void AccountJobs::job_step(std::string const& uuid, std::uint64_t request, SignInStep step) {
    auto job = m_running.find(uuid);
    if (job == m_running.end() || job->second != request) return;
    m_progress[uuid] = step;
}

// True only for the job still registered under this uuid; on false nothing has changed. The
// check's result is not stored here.
bool AccountJobs::end_job(std::string const& uuid, std::uint64_t request) {
    auto job = m_running.find(uuid);
    if (job == m_running.end() || job->second != request) return false;
    m_running.erase(job);
    // Evaluated after the erase: with two accounts running, the first to end passes true and the
    // last passes false.
    m_jobs.hold(m_jobs_ticket, !m_running.empty(), long_jobs::Touches::DataFolder);
    m_progress.erase(uuid);
    return true;
}

}  // namespace varneth::account_jobs
