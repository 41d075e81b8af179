// The accounts as a service: its tickets among the long jobs follow the sign-in's worker
// and the account jobs, whichever way they end, and a late answer of an older job
// changes nothing.
#include "window/jobs/account_jobs/account_jobs.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "services/account/keychain.hpp"

namespace varneth::account_jobs {
namespace {

bool held(long_jobs::LongJobs const& jobs) { return jobs.any_touching(long_jobs::Touches::DataFolder); }

TEST(AccountJobs, AJobHoldsTheDataFolderFromItsStartToItsEndOrFailure) {
    long_jobs::LongJobs jobs;
    AccountJobs accounts(jobs, {});
    std::optional<std::uint64_t> alex, sam;
    struct Step {
        char const* change;
        std::function<void()> apply;
        bool held;
    };
    Step const steps[] = {
        {"a check of Alex starts", [&] { alex = accounts.begin_job("alex"); }, true},
        {"a second job of Alex is refused", [&] { EXPECT_FALSE(accounts.begin_job("alex")); }, true},
        {"a check of Sam starts", [&] { sam = accounts.begin_job("sam"); }, true},
        {"an older answer for Alex ends nothing", [&] { EXPECT_FALSE(accounts.end_job("alex", *alex - 1)); }, true},
        {"Alex's check ends", [&] { EXPECT_TRUE(accounts.end_job("alex", *alex)); }, true},
        {"Sam's thread could not start", [&] { accounts.job_not_started("sam", "Could not start a worker thread."); }, false},
        {"Sam's late answer ends nothing", [&] { EXPECT_FALSE(accounts.end_job("sam", *sam)); }, false},
    };
    EXPECT_FALSE(held(jobs));
    for (auto const& step : steps) {
        SCOPED_TRACE(step.change);
        step.apply();
        EXPECT_EQ(held(jobs), step.held);
        EXPECT_LE(jobs.count(long_jobs::Touches::DataFolder), 1u);
    }
    EXPECT_FALSE(accounts.job_running("alex"));
    ASSERT_TRUE(accounts.check("sam"));
    EXPECT_EQ(accounts.check("sam")->kind, AccountCheckKind::CouldNotCheck);
    EXPECT_FALSE(accounts.check("alex"));
}

// A job's steps show while it runs, a step of an older job is dropped, and none is
// left once it has ended.
TEST(AccountJobs, AJobsStepsAreItsOwn) {
    long_jobs::LongJobs jobs;
    AccountJobs accounts(jobs, {});
    auto first = accounts.begin_job("alex");
    ASSERT_TRUE(first);
    EXPECT_EQ(accounts.progress("alex"), SignInStep::WaitingForAccess);
    accounts.job_step("alex", *first + 1, SignInStep::SigningOut);
    EXPECT_EQ(accounts.progress("alex"), SignInStep::WaitingForAccess);
    accounts.job_step("alex", *first, SignInStep::ReadingKeychain);
    EXPECT_EQ(accounts.progress("alex"), SignInStep::ReadingKeychain);
    ASSERT_TRUE(accounts.end_job("alex", *first));
    EXPECT_FALSE(accounts.progress("alex"));
    auto second = accounts.begin_job("alex");
    ASSERT_TRUE(second);
    EXPECT_GT(*second, *first);
}

TEST(AccountJobs, ChecksAreDueForANewAccountOrAfterAMinute) {
    long_jobs::LongJobs jobs;
    AccountJobs accounts(jobs, {});
    account::records::Accounts saved;
    saved.accounts.push_back({"alex", "Alex", std::nullopt, std::nullopt});
    auto start = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    EXPECT_TRUE(accounts.checks_due(saved, start)) << "none was made";
    accounts.mark_checked(start);
    EXPECT_TRUE(accounts.checks_due(saved, start)) << "Alex has no check yet";
    accounts.record_check("alex", {AccountCheckKind::Ready, ""});
    EXPECT_FALSE(accounts.checks_due(saved, start + std::chrono::seconds(59)));
    EXPECT_TRUE(accounts.checks_due(saved, start + std::chrono::seconds(60)));
    accounts.forget_check("alex");
    EXPECT_TRUE(accounts.checks_due(saved, start));
}

// The sign-in's worker holds its own ticket: a cancel lets the worker go and leaves the
// registry, and so does a sign-in that fails.
TEST(AccountJobs, TheSignInsWorkerHoldsTheDataFolderUntilItIsLetGoOrFails) {
    long_jobs::LongJobs jobs;
    int let_go = 0;
    AccountJobs accounts(jobs, [&](SignInJob worker) {
        ++let_go;
        worker.reset();
    });
    account::MemoryStore store;
    // A port nothing listens on: the sign-in fails as soon as it asks.
    std::string nowhere = "https://127.0.0.1:1";
    account::SignInServices services{{nowhere, nowhere, nowhere, nowhere, nowhere}, "test-client-id",
                                     [] { return std::uint64_t{1'700'000'000}; }, account::LockWait{}};
    account::records::Account alex{"0123456789abcdef0123456789abcdef", "Alex", std::nullopt, std::nullopt};

    accounts.begin_sign_in(account::spawn_account_worker_all(store, services), alex);
    EXPECT_TRUE(held(jobs));
    EXPECT_TRUE(account_jobs::sign_in_running(accounts.sign_in()));
    EXPECT_TRUE(accounts.signing_in_again("01234567-89ab-cdef-0123-456789abcdef"));
    accounts.cancel_sign_in();
    EXPECT_FALSE(held(jobs));
    EXPECT_EQ(let_go, 1);
    EXPECT_FALSE(accounts.has_worker());
    EXPECT_FALSE(accounts.signing_in_again());
    EXPECT_TRUE(std::holds_alternative<sign_in_state::Idle>(accounts.sign_in()));

    // A sign-in that could not start holds nothing, and shows Asking as before.
    accounts.begin_sign_in(nullptr, std::nullopt);
    EXPECT_FALSE(held(jobs));
    EXPECT_TRUE(account_jobs::sign_in_running(accounts.sign_in()));

    accounts.begin_sign_in(account::spawn_account_worker_all(store, services), std::nullopt);
    EXPECT_TRUE(held(jobs));
    for (int polls = 0; polls < 4000 && accounts.has_worker(); ++polls) {
        (void)accounts.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(accounts.has_worker());
    EXPECT_FALSE(held(jobs));
    EXPECT_EQ(let_go, 2);
    EXPECT_TRUE(std::holds_alternative<sign_in_state::Failed>(accounts.sign_in()));
    EXPECT_EQ(accounts.poll(), SignInPolled::Same);
}

}  // namespace
}  // namespace varneth::account_jobs
