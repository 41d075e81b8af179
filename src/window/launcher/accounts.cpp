// The window's sign-in and account jobs. Each job runs on a detached thread that owns
// a share of the token store, so a job that outlives the window still has its store.
#include "window/launcher/accounts.hpp"

#include <algorithm>
#include <bit>

#include "services/account/accounts.hpp"
#include "services/account/operations.hpp"
#include "services/account/token_store.hpp"
#include "services/microsoft/sign_in.hpp"
#include "services/i18n/i18n.hpp"
#include "game/instances/store.hpp"
#include "services/desktop/private_browser.hpp"
#include "window/launcher/handlers.hpp"
#include "window/scenery/art/art.hpp"
#include "ui/display_list.hpp"
#include "window/launcher/workers.hpp"

namespace varneth::launcher {

namespace {

// The process's token store, opened on its first use: that is a job's thread, never
// the window's, since opening may wait for the keychain.
class ProcessTokenStore final : public account::KeychainBackend {
public:
    // Building this object opens nothing. Each call goes through real(), so whichever call comes
    // first opens the store on the thread it is made from.
    Result<std::optional<std::string>> load(std::string const& key) override { return real().load(key); }
    Result<void> store(std::string const& key, std::string const& secret) override { return real().store(key, secret); }
    Result<void> delete_secret(std::string const& key) override { return real().delete_secret(key); }
    bool is_persistent() const override { return real().is_persistent(); }
    std::optional<std::filesystem::path> operation_lock_path() const override { return real().operation_lock_path(); }
    std::mutex& operation_mutex() override { return real().operation_mutex(); }

private:
    // The object keeps no state of its own: the process's store is looked up again on every call,
    // so a job may hold this wrapper long before the real store exists.
    static account::KeychainBackend& real() { return *account::token_store().store; }
};

// The first call fills the context's empty slot and later calls hand out shares of the same
// object. A store put into the context beforehand is used as it is.
std::shared_ptr<account::KeychainBackend> store_of(Launcher& launcher) {
    auto& store = launcher.context.account_store;
    if (!store) store = std::make_shared<ProcessTokenStore>();
    return store;
}

// A factory in the context is called anew for each job or sign-in, so it must be able to run more
// than once.
account::SignInServices services_of(Launcher const& launcher) {
    return launcher.context.sign_in_services ? launcher.context.sign_in_services() : account::default_sign_in_services();
}

// Lets a worker go without waiting on the window's thread: its handle is dropped on a
// thread of its own, which waits for the polling to notice the stop.
void let_go(SignInJob job) {
    // cancel_sign_in comes through here even when no sign-in runs, so an empty job is an ordinary
    // input.
    if (!job) return;
    account::account_worker_done(*job);
    // The handle moves into the closure, so this function keeps no share whose end would make the
    // caller wait. The lambda is mutable because reset() changes its captured copy.
    auto gone = spawn_detached([job = std::move(job)]() mutable { job.reset(); });
    // Without a thread the handle is dropped here, which waits for the worker.
    (void)gone;
}

// The sign-in's worker goes, and with it the sign-in's place among the long jobs.
void end_sign_in_job(Launcher& launcher) {
    // The exchange empties the launcher's handle first, so the next poll_sign_in finds no job and
    // returns at once. Nothing the old worker still reports can reach the window's state.
    let_go(std::exchange(launcher.sign_in_job, nullptr));
    launcher.sign_in_ticket.leave();
}

// Replaces the window's copy with what is saved; running jobs and earlier checks stay as they are.
void reload_accounts(Launcher& launcher) { launcher.accounts = account::load_accounts(); }

}  // namespace

// The result is a key of the translation tables, not translated text. The switch has no default,
// so a compiler can warn when a new step lacks its text.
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
    // Reached only by a value that is none of the enumerators.
    return i18n::tr_key("Waiting for account access\u2026");
}

// Only the sign-in worker reports phases and needs this mapping; the account jobs send their
// SignInStep values directly.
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

// Looks at the shown state alone. Whether a worker is still held is a separate question, which
// request_sign_in asks through sign_in_job.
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

// The service's message is carried over in every case. Retry means no verdict on the account, so
// it becomes CouldNotCheck and not a demand to sign in again.
AccountCheck account_check_of(account::Status const& status) {
    switch (status.state) {
        case account::AuthState::Ready: return {AccountCheckKind::Ready, status.message};
        case account::AuthState::NeedsRefresh: return {AccountCheckKind::NeedsRefresh, status.message};
        case account::AuthState::SignInRequired: return {AccountCheckKind::SignInAgain, status.message};
        case account::AuthState::Retry: return {AccountCheckKind::CouldNotCheck, status.message};
    }
    return {AccountCheckKind::CouldNotCheck, status.message};
}

// Also the way back from Failed or SignedIn to Idle. The last snapshot stays behind here and is
// dropped when the next worker starts.
void cancel_sign_in(Launcher& launcher) {
    end_sign_in_job(launcher);
    launcher.sign_in_state = sign_in_state::Idle{};
    launcher.sign_in_account.reset();
}

void start_account_worker(Launcher& launcher, std::optional<account::records::Account> const& account) {
    // The old worker must go first: assigning over sign_in_job below could drop its last handle on
    // this thread, which would wait for its polling to stop.
    cancel_sign_in(launcher);
    // The Code content chooses its buttons by the private-window browser: found now,
    // off the window's thread, it is ready by the time a code arrives.
    best_effort(spawn_detached([] { (void)desktop::private_window_browser(); }));
    auto store = store_of(launcher);
    auto services = services_of(launcher);
    if (account) {
        launcher.sign_in_job = account::spawn_account_worker_for(*account, *store, services);
    } else {
        launcher.sign_in_job = account::spawn_account_worker_all(*store, services);
    }
    // The ticket is taken only when a worker was started, and end_sign_in_job gives it back. Until
    // then anything that asks the registry, such as a data move, sees the data folder in use.
    if (launcher.sign_in_job) launcher.sign_in_ticket = launcher.jobs.join(long_jobs::Touches::DataFolder);
    // Set after cancel_sign_in, which clears this field.
    launcher.sign_in_account = account;
    // Without this, a new worker whose first seen state equals the old one's last would look
    // unchanged. Two failures in a row with the same text would leave the panel on Asking.
    launcher.sign_in_snapshot.reset();
    launcher.sign_in_state = sign_in_state::Asking{};
    launcher.context.redraw();
}

void request_sign_in(Launcher& launcher) {
    // Opened before the client id is looked at, so the panel appears even when no sign-in can
    // start and has a place to say so.
    launcher.sign_in_gate_open = true;
    if (!can_sign_in()) return;
    // Both halves are needed. A failed select_account can put Failed over the state while a worker
    // is still held; a click then starts afresh, and start_account_worker lets the old worker go.
    if (!(launcher.sign_in_job && sign_in_running(launcher.sign_in_state))) start_account_worker(launcher, std::nullopt);
}

bool can_sign_in() { return microsoft::microsoft_client_id().has_value(); }

std::optional<account::SignInState> accounts_changed(std::optional<account::SignInState> const& last,
                                                     account::SignInState const& now) {
    // With no earlier snapshot the current one always counts as new, so a fresh worker's first
    // state is applied whatever it is.
    if (last && *last == now) return std::nullopt;
    return now;
}

bool poll_sign_in(Launcher& launcher) {
    if (!launcher.sign_in_job) return false;
    // Kept for the comparison at the end: a new snapshot may still map to the state already shown,
    // and then no change is reported.
    auto before = launcher.sign_in_state;
    auto changed = accounts_changed(launcher.sign_in_snapshot, account::accounts_snapshot(*launcher.sign_in_job));
    if (!changed) return false;
    // Stored before it is acted on, so each snapshot is applied once and a finished sign-in does
    // not reload the accounts again.
    launcher.sign_in_snapshot = changed;
    // Refers to the local copy, not to the worker, so the texts read below stay valid after
    // end_sign_in_job has dropped the worker.
    auto const& snapshot = *changed;
    if (auto* waiting = std::get_if<account::WorkerWaiting>(&snapshot)) {
        launcher.sign_in_state = sign_in_state::Code{waiting->code, waiting->link};
    } else if (auto* working = std::get_if<account::WorkerWorking>(&snapshot)) {
        launcher.sign_in_state = sign_in_state::Step{sign_in_step_of(working->phase)};
    } else if (auto* failed = std::get_if<account::WorkerFailed>(&snapshot)) {
        end_sign_in_job(launcher);
        // Offline is said as every page says it; any other refusal as a failed sign-in,
        // with what Microsoft, Xbox Live or Minecraft's services said on the details line.
        bool const offline = failed->text.rfind("No connection", 0) == 0;
        // The rfind from position 0 matches only at the start: "No connection to the service"
        // counts as offline, while "Error: No connection" does not and gets the general sentence.
        launcher.sign_in_state = sign_in_state::Failed{
            offline ? i18n::tr_key("Varneth couldn't reach the internet. Check your connection, then try again.")
                    : i18n::tr_key("Couldn't sign in to Microsoft."),
            failed->text};
    } else if (auto* finished = std::get_if<account::WorkerFinished>(&snapshot)) {
        end_sign_in_job(launcher);
        launcher.sign_in_state = sign_in_state::SignedIn{finished->account.name};
        launcher.sign_in_account.reset();
        // The reload comes before the checks because refresh_account_profiles walks
        // launcher.accounts; the other way round, a newly added account would get no check.
        reload_accounts(launcher);
        // Without force this only looks at each account's status. One that already has a job keeps
        // that job.
        refresh_account_profiles(launcher, false);
        launcher.signed_in = true;
        launcher.playing.play_needs_sign_in = false;
        launcher.playing.play_error.reset();
        launcher.sign_in_gate_open = false;
        // The first sign-in to finish with the start gate still closed passes it and reads the
        // instance list; later sign-ins leave the list alone.
        if (!launcher.start_gate_done) {
            launcher.start_gate_done = true;
            launcher.instances = instances::all_instances();
        }
        launcher.refresh_profile_heads();
    }
    return launcher.sign_in_state != before;
}

std::optional<std::uint64_t> begin_account_job(Launcher& launcher, std::string const& uuid) {
    // One job per account at a time: a second request gets no number, and callers then start no
    // thread.
    if (launcher.account_jobs.contains(uuid)) return std::nullopt;
    // One counter serves all accounts, so a later job of the same account never shares a number
    // with an earlier one. With the counter at 4, the next job is 5.
    auto seq = ++launcher.profile_request_counter;
    launcher.account_jobs[uuid] = seq;
    // All account jobs share one ticket, held while the map has entries. With two jobs running,
    // the end of the first leaves one entry and the ticket stays; the end of the second lets it
    // go.
    launcher.jobs.hold(launcher.accounts_job, !launcher.account_jobs.empty(), long_jobs::Touches::DataFolder);
    launcher.account_progress[uuid] = SignInStep::WaitingForAccess;
    return seq;
}

namespace {

// Starts the body on a thread of its own; without one the job ends at once with the
// reason as its check, so the row does not stay busy.
template <class Body>
void run_account_job(Launcher& launcher, std::string const& uuid, std::uint64_t seq, Body body) {
    // Everything the thread needs is captured by value and nothing points into the launcher, which
    // may be gone before the job ends. The uuid needs its copy too: the caller's may sit in an
    // accounts list that is replaced meanwhile.
    auto started = spawn_detached([sender = launcher.message_sender(), store = store_of(launcher), services = services_of(launcher),
                                   uuid, seq, body] { body(sender, *store, services, uuid, seq); });
    if (!started) {
        // Undoes what begin_account_job registered, in the order the message handlers use: the
        // entry goes first, then the ticket is judged by what is left.
        launcher.account_jobs.erase(uuid);
        launcher.jobs.hold(launcher.accounts_job, !launcher.account_jobs.empty(), long_jobs::Touches::DataFolder);
        launcher.account_progress.erase(uuid);
        launcher.account_checks[uuid] = {AccountCheckKind::CouldNotCheck, started.error()};
    }
}

void send_step(MessageSender const& sender, std::string const& uuid, std::uint64_t seq, SignInStep step) {
    // The number travels with every step, so the handler can tell this job from a later one of the
    // same account.
    sender.send(AccountJobStep{uuid, seq, step});
}

}  // namespace

void refresh_account_profiles(Launcher& launcher, bool force) {
    // Stamped when the round starts, even if the list is empty or every account is busy.
    launcher.accounts_refreshed_at = launcher.now();
    for (auto const& entry : launcher.accounts.accounts) {
        auto seq = begin_account_job(launcher, entry.uuid);
        // A busy account is passed over, and the others still get their check.
        if (!seq) continue;
        run_account_job(launcher, entry.uuid, *seq,
                        [force](MessageSender const& sender, account::KeychainBackend& store,
                                account::SignInServices const& services, std::string const& uuid, std::uint64_t seq) {
                            send_step(sender, uuid, seq, SignInStep::ReadingKeychain);
                            auto status = account::with_account_operation(store, uuid, services);
                            // Force renews only what the check found in need of it: a Ready
                            // account is left alone, and one that must sign in again cannot be
                            // helped by a renewal.
                            if (force && status.state == account::AuthState::NeedsRefresh) {
                                send_step(sender, uuid, seq, SignInStep::RenewingMicrosoft);
                                auto renewed = account::refresh_account_now(store, uuid, services);
                                // A failed renewal is turned into a status, so the row gets a
                                // verdict either way.
                                status = renewed ? *renewed : account::status_from_failure(renewed.error());
                            }
                            // This last message is what ends the job. Until it is handled, the
                            // uuid stays registered and new jobs for it are refused.
                            sender.send(AccountJobChecked{uuid, seq, account_check_of(status)});
                        });
    }
}

void refresh_account(Launcher& launcher, std::string const& uuid, bool needs_sign_in) {
    if (needs_sign_in) {
        // This way runs through the sign-in worker, so no account job is registered and the
        // progress shows in sign_in_state. A uuid not in the list starts nothing.
        if (auto found = account::find_account_by_uuid(launcher.accounts, uuid)) start_account_worker(launcher, *found);
        return;
    }
    auto seq = begin_account_job(launcher, uuid);
    if (!seq) return;
    run_account_job(launcher, uuid, *seq,
                    [](MessageSender const& sender, account::KeychainBackend& store, account::SignInServices const& services,
                       std::string const& uuid, std::uint64_t seq) {
                        send_step(sender, uuid, seq, SignInStep::ReadingKeychain);
                        // Renews without asking for the status first, unlike the round over all
                        // accounts.
                        auto renewed = account::refresh_account_now(store, uuid, services);
                        auto status = renewed ? *renewed : account::status_from_failure(renewed.error());
                        sender.send(AccountJobChecked{uuid, seq, account_check_of(status)});
                    });
    // Shows the row as waiting at once, before the job's first step arrives.
    launcher.context.redraw();
}

void sign_out_account(Launcher& launcher, std::string const& uuid) {
    auto seq = begin_account_job(launcher, uuid);
    if (!seq) return;
    run_account_job(launcher, uuid, *seq,
                    [](MessageSender const& sender, account::KeychainBackend& store, account::SignInServices const& services,
                       std::string const& uuid, std::uint64_t seq) {
                        send_step(sender, uuid, seq, SignInStep::SigningOut);
                        // The job reads its own list, because launcher.accounts belongs to the UI
                        // thread.
                        auto accounts = account::load_accounts();
                        auto done = account::sign_out_account(accounts, store, uuid, services);
                        AccountsChanged changed{uuid, seq, std::nullopt, false};
                        if (!done) changed.error = done.error();
                        // Asked of the list as the sign-out left it, so the window can stay signed
                        // in through an account that remains.
                        changed.signed_in = account::find_account(accounts).has_value();
                        sender.send(std::move(changed));
                    });
    launcher.context.redraw();
}

void play_offline(Launcher& launcher) {
    auto accounts = account::load_accounts();
    // Only the choice is dropped; the saved accounts stay in the list. Working on a freshly read
    // list keeps what others wrote since the window's copy was made.
    accounts.selected.reset();
    if (auto saved = account::save_accounts(accounts); !saved) {
        launcher.sign_in_state = sign_in_state::Failed{i18n::tr_key("Couldn't save your accounts."), saved.error()};
    } else {
        // The window's copy follows only after the write succeeded, so the two do not part when
        // saving fails.
        launcher.accounts = std::move(accounts);
    }
    launcher.context.redraw();
}

void select_account(Launcher& launcher, std::string const& uuid) {
    auto accounts = account::load_accounts();
    // The one refusal of a choice is an account no longer in the list.
    if (!account::select_account(accounts, uuid)) {
        // There are no details here: no service refused anything, the uuid simply was not found in
        // the list just read.
        launcher.sign_in_state = sign_in_state::Failed{i18n::tr_key("That account isn't signed in.")};
    } else if (auto saved = account::save_accounts(accounts); !saved) {
        launcher.sign_in_state = sign_in_state::Failed{i18n::tr_key("Couldn't save your accounts."), saved.error()};
    } else {
        launcher.accounts = std::move(accounts);
        launcher.signed_in = true;
    }
    launcher.context.redraw();
}

void handle_account_message(Launcher& launcher, AccountJobStep& message) {
    auto job = launcher.account_jobs.find(message.account);
    // Drops steps that came too late. If job 7 has ended and job 8 runs, a step numbered 7 finds 8
    // and is ignored; with no job at all it would otherwise put a progress line back on an idle
    // row.
    if (job == launcher.account_jobs.end() || job->second != message.request) return;
    launcher.account_progress[message.account] = message.step;
}

void handle_account_message(Launcher& launcher, AccountJobChecked& message) {
    auto job = launcher.account_jobs.find(message.account);
    if (job == launcher.account_jobs.end() || job->second != message.request) return;
    // Erased before the hold below, which reads whether the map is empty; in the other order the
    // last job would keep the ticket.
    launcher.account_jobs.erase(job);
    launcher.jobs.hold(launcher.accounts_job, !launcher.account_jobs.empty(), long_jobs::Touches::DataFolder);
    launcher.account_progress.erase(message.account);
    // An account removed while its check ran keeps no answer.
    auto const& listed = launcher.accounts.accounts;
    if (std::none_of(listed.begin(), listed.end(), [&](auto const& entry) { return entry.uuid == message.account; })) {
        launcher.account_checks.erase(message.account);
        return;
    }
    // A usable session found for any saved account means the window is signed in.
    if (message.check.kind == AccountCheckKind::Ready) launcher.signed_in = true;
    // Moves the check out of the message, so its kind has to be read before this line.
    launcher.account_checks[message.account] = std::move(message.check);
    // The refresh may have stored a new name or skin: the rows and the heads show it now.
    auto stored = account::load_accounts();
    // An unchanged list ends here and spares a look at the heads after every routine check.
    if (stored == launcher.accounts) return;
    launcher.accounts = std::move(stored);
    if (launcher.context.start_workers) launcher.refresh_profile_heads();
}

void handle_account_message(Launcher& launcher, AccountsChanged& message) {
    auto job = launcher.account_jobs.find(message.account);
    if (job == launcher.account_jobs.end() || job->second != message.request) return;
    launcher.account_jobs.erase(job);
    launcher.jobs.hold(launcher.accounts_job, !launcher.account_jobs.empty(), long_jobs::Touches::DataFolder);
    launcher.account_progress.erase(message.account);
    if (message.error) {
        // A failed sign-out keeps the account's last check and the window's list. The failure
        // shows in the sign-in state, since the row's progress is already gone.
        launcher.sign_in_state = sign_in_state::Failed{i18n::tr_key("Couldn't sign out."), *message.error};
        return;
    }
    // The check belonged to a sign-in that no longer exists.
    launcher.account_checks.erase(message.account);
    reload_accounts(launcher);
    // Takes the job's answer as it is, so signing out the last usable account also turns this off.
    launcher.signed_in = message.signed_in;
}

std::shared_ptr<ui::ImageData const> account_face(Launcher const& launcher, std::optional<std::string> const& uuid, float size,
                                                  float scale) {
    if (!uuid) return nullptr;
    auto found = launcher.profile_heads.find(*uuid);
    // Covers both an account never asked for and one whose head is still pending or failed.
    if (found == launcher.profile_heads.end() || !found->second.head) return nullptr;
    auto const& entry = found->second;
    // The bit patterns give an exact, ordered key: scales 1.0 and 1.25 get separate pictures, and
    // no rounding can merge two sizes.
    auto key = std::pair(std::bit_cast<std::uint32_t>(size), std::bit_cast<std::uint32_t>(scale));
    // The first request inserts an empty slot, filled just below. This works on a const launcher
    // because the map is mutable.
    auto& picture = entry.pictures[key];
    // Eight pixels a side, each a square of an eighth of the tile, without smoothing.
    if (!picture) picture = scenery::art::sprite_image(*entry.head, 8, 8, size * 0.125f, scale);
    // The caller gets a share, so a picture being drawn outlives the entry when a new face clears
    // the map. For a 32 px tile each of the head's pixels was drawn 32 * 0.125 = 4 px wide, before
    // the scale.
    return picture;
}

}  // namespace varneth::launcher
