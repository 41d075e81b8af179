// A sign-in on a thread of its own, for front ends that must stay responsive: the
// worker runs the device-code flow and the sign-in chain and publishes where it is.
// `spawn_account_worker_all` signs in whichever account the player chooses in the
// browser, adds it (or updates it when already listed) and selects it.
// `spawn_account_worker_for` signs a known account in again: another Microsoft account
// is refused and `selected` stays as it is.
// Thread rule: the worker's state is read with `accounts_snapshot` from any thread,
// under the worker's mutex; dropping the handle asks the worker to stop and waits.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>

#include "services/account/keychain.hpp"
#include "services/account/operations.hpp"
#include "services/microsoft/sign_in.hpp"
#include "services/account/records/account_records.hpp"

namespace varneth::account {

struct WorkerStarting {
    bool operator==(WorkerStarting const&) const = default;
};
struct WorkerWaiting {
    std::string link;
    std::string code;
    bool operator==(WorkerWaiting const&) const = default;
};
struct WorkerWorking {
    microsoft::AccountPhase phase = microsoft::AccountPhase::Queued;
    bool operator==(WorkerWorking const&) const = default;
};
struct WorkerFinished {
    records::Account account;
    bool operator==(WorkerFinished const&) const = default;
};
struct WorkerFailed {
    std::string text;
    bool operator==(WorkerFailed const&) const = default;
};

using SignInState = std::variant<WorkerStarting, WorkerWaiting, WorkerWorking, WorkerFinished, WorkerFailed>;

class AccountWorker {
public:
    ~AccountWorker();

    SignInState snapshot() const;
    // Marks the result as taken, so that no other reader takes it too.
    void done();
    bool taken() const;

private:
    // What the worker does with a finished sign-in; the account as saved.
    using Finish = std::function<Result<records::Account>(microsoft::SignedIn, microsoft::PhaseReport const&)>;
    static std::unique_ptr<AccountWorker> spawn(SignInServices services, Finish finish);
    friend std::unique_ptr<AccountWorker> spawn_account_worker_all(KeychainBackend&, SignInServices);
    friend std::unique_ptr<AccountWorker> spawn_account_worker_for(records::Account const&, KeychainBackend&,
                                                                   SignInServices);
    void publish(SignInState state);

    mutable std::mutex m_mutex;  // guards m_state and m_taken
    SignInState m_state;
    bool m_taken = false;
    std::jthread m_thread;
};

// `store` must outlive the worker.
std::unique_ptr<AccountWorker> spawn_account_worker_all(KeychainBackend& store, SignInServices services);

std::unique_ptr<AccountWorker> spawn_account_worker_for(records::Account const& account, KeychainBackend& store,
                                                        SignInServices services);

SignInState accounts_snapshot(AccountWorker const& worker);
void account_worker_done(AccountWorker& worker);

}  // namespace varneth::account
