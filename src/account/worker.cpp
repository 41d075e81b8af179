/*
 * Signs a user in again to one given account on a background thread and keeps the newest state
 * under a mutex for readers to copy. The thread publishes the code to enter, then the working
 * phases, and ends with finished or failed; each publish overwrites the last, so a slow reader can
 * miss phases.
 */
#include "account/worker.hpp"

#include "account/accounts.hpp"

namespace varneth::account {

// The stop request ends the code polling, the one step handed the token; a later step runs to its
// end first. Joining keeps the object alive for the thread's last publish.
AccountWorker::~AccountWorker() {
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

void AccountWorker::publish(SignInState state) {
    std::lock_guard lock(m_mutex);
    m_state = std::move(state);
}

// `store` is captured by reference and must outlive the worker; the account and services are
// copied.
std::unique_ptr<AccountWorker> spawn_account_worker_for(records::Account const& account, KeychainBackend& store,
                                                        SignInServices services) {
    auto worker = std::unique_ptr<AccountWorker>(new AccountWorker());
    AccountWorker* self = worker.get();
    worker->m_thread = std::jthread([self, account, &store, services](std::stop_token stop) {
        // An inner function lets each TRY leave early while every outcome still reaches the single
        // publish below.
        auto run = [&]() -> Result<records::Account> {
            if (!services.client_id) {
                return fail("This build of the launcher has no Microsoft sign-in (VARNETH_MSA_CLIENT_ID), so it "
                            "can't start the game.");
            }
            auto code = TRY(microsoft::start_device_code(services.endpoints, *services.client_id));
            self->publish(WorkerWaiting{code.verification_uri, code.user_code});
            auto tokens = TRY(microsoft::poll_device_code(services.endpoints, *services.client_id, code,
                                                          [&] { return stop.stop_requested(); }));
            auto report = [&](microsoft::AccountPhase phase) { self->publish(WorkerWorking{phase}); };
            report(microsoft::AccountPhase::Microsoft);
            auto signed_in = TRY(microsoft::complete_sign_in(services.endpoints, tokens, report, services.now));
            if (compact_uuid(signed_in.account.uuid) != compact_uuid(account.uuid)) {
                return fail("You signed in as {}, not {}. Use the Microsoft account of {}.", signed_in.account.name,
                            account.name, account.name);
            }
            // The ids matched in compact form but may be spelled differently, so the record's own
            // spelling is the one saved.
            signed_in.account.uuid = account.uuid;
            report(microsoft::AccountPhase::Saving);
            records::Accounts accounts;
            TRY(update_signed_in_account(accounts, store, signed_in, services));
            return signed_in.account;
        };
        auto result = run();
        if (result) {
            self->publish(WorkerFinished{*result});
        } else {
            self->publish(WorkerFailed{result.error()});
        }
    });
    return worker;
}

SignInState accounts_snapshot(AccountWorker const& worker) {
    return worker.snapshot();
}

void account_worker_done(AccountWorker& worker) {
    worker.done();
}

}  // namespace varneth::account
