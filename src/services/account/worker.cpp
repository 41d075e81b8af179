/*
 * Runs one device-code sign-in on a thread of its own, while others follow it through a state
 * guarded by a mutex. The thread publishes the code to enter, then the phases of work, and last
 * either the account or an error. What happens to the signed-in account is left to a `finish`
 * function: one spawner adds it, the other updates an account already known.
 */
#include "services/account/worker.hpp"

#include <system_error>

#include "services/account/accounts.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::account {

AccountWorker::~AccountWorker() {
    // There is no thread to join when starting it failed. A stop request is noticed by the polling
    // step; the steps after it run to their end, so destruction may wait for them.
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
}

SignInState AccountWorker::snapshot() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}

void AccountWorker::done() {
    std::lock_guard lock(m_mutex);
    m_taken = true;
}

bool AccountWorker::taken() const {
    std::lock_guard lock(m_mutex);
    return m_taken;
}

void AccountWorker::publish(SignInState state) {
    std::lock_guard lock(m_mutex);
    m_state = std::move(state);
}

std::unique_ptr<AccountWorker> AccountWorker::spawn(SignInServices services, Finish finish) {
    auto worker = std::unique_ptr<AccountWorker>(new AccountWorker());
    // Stays valid when the pointer is handed to the caller, since the object itself does not move,
    // and its destructor joins the thread before the fields go.
    AccountWorker* self = worker.get();
    // With no thread to be had (the system's limit reached), the sign-in fails in a
    // sentence like any other failure instead of ending the launcher.
    try {
        worker->m_thread = std::jthread([self, services, finish = std::move(finish)](std::stop_token stop) {
            // Wrapped in a function so that an error from any step returns to one place, which
            // publishes it.
            auto run = [&]() -> Result<records::Account> {
                if (!services.client_id) {
                    return fail(k_no_client_id);
                }
                auto code = TRY(microsoft::start_device_code(services.endpoints, *services.client_id));
                self->publish(WorkerWaiting{code.verification_uri, code.user_code});
                auto tokens = TRY(microsoft::poll_device_code(services.endpoints, *services.client_id, code,
                                                              [&] { return stop.stop_requested(); }));
                auto report = [&](microsoft::AccountPhase phase) { self->publish(WorkerWorking{phase}); };
                report(microsoft::AccountPhase::Microsoft);
                auto signed_in = TRY(microsoft::complete_sign_in(services.endpoints, tokens, report, services.now));
                return finish(std::move(signed_in), report);
            };
            auto result = run();
            if (result) {
                self->publish(WorkerFinished{*result});
            } else {
                self->publish(WorkerFailed{result.error()});
            }
        });
    } catch (std::system_error const& error) {
        worker->publish(
            WorkerFailed{i18n::tr_with("The sign-in couldn't start: {reason}.", {{"reason", error.what()}})});
    }
    return worker;
}

// The store is captured by reference and used on the worker's thread, so it must outlive the
// worker.
std::unique_ptr<AccountWorker> spawn_account_worker_all(KeychainBackend& store, SignInServices services) {
    auto finish = [&store, services](microsoft::SignedIn signed_in,
                                     microsoft::PhaseReport const& report) -> Result<records::Account> {
        records::Accounts accounts;
        TRY(add_signed_in_account(accounts, store, signed_in, services, report));
        return signed_in.account;
    };
    return AccountWorker::spawn(services, finish);
}

std::unique_ptr<AccountWorker> spawn_account_worker_for(records::Account const& account, KeychainBackend& store,
                                                        SignInServices services) {
    auto finish = [account, &store, services](microsoft::SignedIn signed_in,
                                              microsoft::PhaseReport const& report) -> Result<records::Account> {
        // Checked before anything is saved, so signing in with another account leaves the stored
        // one as it was.
        if (compact_uuid(signed_in.account.uuid) != compact_uuid(account.uuid)) {
            return fail("You signed in as {}, not {}. Use the Microsoft account of {}.", signed_in.account.name,
                        account.name, account.name);
        }
        // Keeps the known spelling of the id, so that the update applies to the existing account
        // instead of a second form of the same id.
        signed_in.account.uuid = account.uuid;
        records::Accounts accounts;
        TRY(update_signed_in_account(accounts, store, signed_in, services, report));
        return signed_in.account;
    };
    return AccountWorker::spawn(services, finish);
}

SignInState accounts_snapshot(AccountWorker const& worker) {
    return worker.snapshot();
}

void account_worker_done(AccountWorker& worker) {
    worker.done();
}

}  // namespace varneth::account
