// The account services other parts of the launcher call: joining Mojang's session
// server against the loopback fake, telling whether an account must sign in again, the
// sign-in worker for a new account, and the sweeper of per-launch session files.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <thread>

#include "services/account/accounts.hpp"
#include "services/account/operations.hpp"
#include "services/account/secrets_file.hpp"
#include "services/account/session_files.hpp"
#include "support/test_keyring.hpp"
#include "services/account/worker.hpp"
#include "base/files.hpp"
#include "support/fake_services.hpp"
#include "support/temp_root.hpp"

namespace varneth::account {
namespace {

using varneth::testing::FakeServices;
using varneth::testing::TempRoot;

// The uuid that a sign-in against the fake ends with, as the worker test checks.
constexpr char const* k_services_uuid = "0123456789abcdef0123456789abcdef";
// The services read this fixed time instead of the real clock, so the time a token has left is the
// same on every run.
constexpr std::uint64_t k_now = 1'700'000'000;

// All five endpoints point at the one fake, so a test that cares which service was called has to
// look at the request path.
SignInServices services_of(FakeServices const& fake, TempRoot& root) {
    varneth::testing::trust_test_ca(root.env());
    auto url = fake.base_url();
    return {{url, url, url, url, url}, "test-client-id", [] { return k_now; }, LockWait{}};
}

// The Minecraft token lasts a day past k_now, well beyond the hour at which a join renews, so it
// is used as stored. Its "mctoken" prefix is what the tests search for in error texts.
records::Secrets fresh_secrets() {
    return {"msrefresh-0-stored", false, "mctoken-0-stored", k_now + 86'400, "2535000000000000"};
}

// A failed ASSERT_TRUE returns from this helper only; the calling test carries on.
void save_one_account(std::string const& uuid, std::string const& name) {
    records::Accounts accounts;
    accounts.accounts.push_back({uuid, name, std::nullopt, std::nullopt});
    accounts.selected = uuid;
    ASSERT_TRUE(save_accounts(accounts));
}

// Waits for a condition that a thread of the code under test brings about; a set-up
// guard, not a timing check. A loaded machine may take many seconds; the bound only
// ends a wait for something that never comes.
template <class Condition>
bool eventually(Condition condition) {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < give_up) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last look, so that a condition met during the final sleep still counts.
    return condition();
}

TEST(JoinMojangSession, Outcomes) {
    constexpr char const* sign_in_first = "Sign in with a Minecraft account first.";
    // The error text also decides whether a join request is expected: the sign-in-first refusal
    // must come before the session server is contacted, while the 403 and 500 cases need its
    // answer.
    struct Case {
        char const* name;
        std::string who;
        std::optional<records::Secrets> secrets;
        int join_status;
        char const* error;  // "" for success
        bool renews;
    };
    // The tokens are otherwise fresh, so only the flag can cause the refusal.
    auto marked = fresh_secrets();
    marked.sign_in_required = true;
    auto nearly_spent = fresh_secrets();
    // Exactly 3600 seconds left is the edge of the rule: a renewal that began only below an hour
    // would fail this case.
    nearly_spent.minecraft_expires_at = k_now + 3600;
    std::vector<Case> const cases = {
        {"204 joins", k_services_uuid, fresh_secrets(), 204, "", false},
        {"any 2xx joins; the uuid may carry hyphens", "01234567-89ab-cdef-0123-456789abcdef", fresh_secrets(), 200,
         "", false},
        {"403", k_services_uuid, fresh_secrets(), 403, "Mojang could not confirm your account. Sign in again and retry.",
         false},
        {"another error status", k_services_uuid, fresh_secrets(), 500,
         "Mojang's session server is not answering. Try again later.", false},
        {"an account that is not listed", "fedcba9876543210fedcba9876543210", fresh_secrets(), 204, sign_in_first,
         false},
        {"the player's name is not an account uuid", "Alex", fresh_secrets(), 204, sign_in_first, false},
        {"no saved tokens", k_services_uuid, std::nullopt, 204, sign_in_first, false},
        {"a sign-in that must be made again", k_services_uuid, marked, 204, sign_in_first, false},
        {"an hour or less left renews first", k_services_uuid, nearly_spent, 204, "", true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder and the fake are new for each case, so the requests counted below belong to
        // this case alone.
        TempRoot root;
        FakeServices fake;
        auto services = services_of(fake, root);
        fake.script([&](auto& s) { s.join_status = c.join_status; });
        save_one_account(k_services_uuid, "Alex");
        MemoryStore store;
        if (c.secrets) {
            ASSERT_TRUE(store.store(k_services_uuid, records::write_secrets(*c.secrets)));
        }

        auto joined = join_mojang_session(store, c.who, "server-hash", services);
        EXPECT_EQ(joined ? "" : joined.error(), c.error);
        if (!joined) {
            // An error text may be shown or logged, so it must not carry the access token.
            EXPECT_EQ(joined.error().find("mctoken"), std::string::npos);
        }

        std::vector<varneth::testing::FakeRequest> joins;
        // Filtered by path because a renewal sends the fake other requests before the join.
        for (auto const& request : fake.requests()) {
            if (request.path == "/session/minecraft/join") {
                joins.push_back(request);
            }
        }
        // The conversion to std::string makes this compare the text; two char pointers would
        // compare addresses.
        bool sent = c.error != std::string(sign_in_first);
        ASSERT_EQ(joins.size(), sent ? 1u : 0u);
        if (!sent) {
            continue;
        }
        auto body = nlohmann::json::parse(joins[0].body);
        EXPECT_EQ(joins[0].method, "POST");
        // Also holds for the case that passes a hyphenated uuid: the server is sent the form
        // without hyphens.
        EXPECT_EQ(body["selectedProfile"], k_services_uuid);
        EXPECT_EQ(body["serverId"], "server-hash");
        auto token = body["accessToken"].get<std::string>();
        if (c.renews) {
            EXPECT_NE(token, "mctoken-0-stored");
            // Being different from the stored token is not enough; the new one must come from the
            // fake's own list.
            auto issued = fake.issued_tokens();
            EXPECT_NE(std::find(issued.begin(), issued.end(), token), issued.end()) << "a token the fake issued";
        } else {
            EXPECT_EQ(token, "mctoken-0-stored");
        }
    }
}

TEST(JoinMojangSession, NoAnswerNamesTheSessionServerWithoutTheToken) {
    TempRoot root;
    FakeServices fake;
    auto services = services_of(fake, root);
    // A loopback port that nobody listens on: the server of a fake that has gone.
    {
        FakeServices gone;
        // The address is copied into the services before the closing brace destroys that fake,
        // while the other endpoints keep pointing at the live one.
        services.endpoints.mojang_session = gone.base_url();
    }
    save_one_account(k_services_uuid, "Alex");
    MemoryStore store;
    ASSERT_TRUE(store.store(k_services_uuid, records::write_secrets(fresh_secrets())));
    auto joined = join_mojang_session(store, k_services_uuid, "server-hash", services);
    ASSERT_FALSE(joined);
    // Only the start is compared, since the rest describes the connection failure and can vary
    // between systems.
    EXPECT_TRUE(joined.error().starts_with("Could not reach Mojang's session server: ")) << joined.error();
    EXPECT_EQ(joined.error().find("mctoken"), std::string::npos);
}

TEST(AccountWorker, SignsInANewAccountAndSelectsIt) {
    TempRoot root;
    FakeServices fake;
    auto services = services_of(fake, root);
    fake.script([](auto& s) { s.pending_polls = 2; });
    records::Accounts before;
    // Another account is already listed and selected, so the test can see that the new one is
    // added behind it and takes over the selection.
    before.accounts.push_back({"fedcba9876543210fedcba9876543210", "Sam", std::nullopt, std::nullopt});
    before.selected = before.accounts[0].uuid;
    ASSERT_TRUE(save_accounts(before));
    MemoryStore store;

    auto worker = spawn_account_worker_all(store, services);
    // Waits for either ending, so a failed sign-in shows its text at once instead of using up the
    // two-minute limit.
    ASSERT_TRUE(eventually([&] {
        auto state = accounts_snapshot(*worker);
        return std::holds_alternative<WorkerFinished>(state) || std::holds_alternative<WorkerFailed>(state);
    }));
    auto state = accounts_snapshot(*worker);
    if (auto* failed = std::get_if<WorkerFailed>(&state)) {
        FAIL() << failed->text;
    }
    EXPECT_EQ(std::get<WorkerFinished>(state).account.uuid, k_services_uuid);
    // Finishing alone does not mark the worker as taken; that needs the account_worker_done call,
    // which is why it is checked on both sides.
    EXPECT_FALSE(worker->taken());
    account_worker_done(*worker);
    EXPECT_TRUE(worker->taken());

    auto after = load_accounts();
    ASSERT_EQ(after.accounts.size(), 2u);
    EXPECT_EQ(after.accounts[1].name, "Alex");
    EXPECT_EQ(after.selected, k_services_uuid);
    auto secrets = load_secrets(store, k_services_uuid).value();
    ASSERT_TRUE(secrets);
    EXPECT_TRUE(secrets->minecraft_token.starts_with("mctoken-0-"));
    for (auto const& token : fake.issued_tokens()) {
        // The tokens belong in the secret store, so none that the fake issued may appear in the
        // accounts file on disk.
        EXPECT_EQ(base::read_whole_file(accounts_path()).value().find(token), std::string::npos);
    }
}

TEST(AccountWorker, WithoutAClientIdTheWorkerFails) {
    TempRoot root;
    FakeServices fake;
    auto services = services_of(fake, root);
    // The worker has to fail before it contacts a service, which the empty request list at the end
    // confirms.
    services.client_id.reset();
    MemoryStore store;
    auto worker = spawn_account_worker_all(store, services);
    ASSERT_TRUE(eventually([&] { return std::holds_alternative<WorkerFailed>(accounts_snapshot(*worker)); }));
    EXPECT_EQ(std::get<WorkerFailed>(accounts_snapshot(*worker)).text,
              "This build of the launcher has no Microsoft sign-in (VARNETH_MSA_CLIENT_ID), so it can't start the "
              "game.");
    EXPECT_TRUE(fake.requests().empty());
}

TEST(SessionFileRegistry, SweepsFilesTwoMinutesOld) {
    TempRoot root;
    // Taken once and used both for dating the files and as the registry's clock, so the ages are
    // exact and the 119 and 120 second cases cannot drift across the limit.
    auto now = fs::file_time_type::clock::now();
    // The sweeper would wait an hour: these registries are swept by hand.
    struct Case {
        char const* name;
        std::chrono::seconds age;
        bool kept;
    } const cases[] = {
        {"just written", std::chrono::seconds(0), true},
        {"119 seconds old", std::chrono::seconds(119), true},
        {"120 seconds old", std::chrono::seconds(120), false},
        {"an hour old", std::chrono::seconds(3600), false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = root.write(std::string("sessions/") + c.name + ".json", "{}");
        fs::last_write_time(path, now - c.age);
        SessionFileRegistry one(std::chrono::hours(1), std::chrono::seconds(120), [&] { return now; });
        // Adding a path starts the background thread, but its first sweep is an hour away, so the
        // sweep called by hand does the work and its count can be checked.
        one.add(path);
        EXPECT_EQ(one.sweep(), c.kept ? 0u : 1u);
        EXPECT_EQ(fs::exists(path), c.kept);
        EXPECT_EQ(one.size(), c.kept ? 1u : 0u);
        one.stop();
    }
    {
        SCOPED_TRACE("a file the game already deleted is forgotten");
        SessionFileRegistry one(std::chrono::hours(1), std::chrono::seconds(120), [&] { return now; });
        // This path is never created. The sweep drops it from the list but counts 0, because the
        // count covers only files it deleted itself.
        one.add(root.path() / "sessions/read-by-the-game.json");
        EXPECT_EQ(one.sweep(), 0u);
        EXPECT_EQ(one.size(), 0u);
    }
}

TEST(SessionFileRegistry, TheSweeperEndsWhenEmptyAndStartsAgain) {
    TempRoot root;
    // Every file is old on this clock, so each sweep removes what is registered.
    auto later = fs::file_time_type::clock::now() + std::chrono::hours(1);
    SessionFileRegistry registry(std::chrono::milliseconds(1), std::chrono::seconds(120), [&] { return later; });
    // The second file is added after the first sweeper has ended, so it is removed only if add
    // starts a new thread.
    for (char const* name : {"first.json", "second.json"}) {
        SCOPED_TRACE(name);
        auto path = root.write(fs::path("sessions") / name, "{}");
        registry.add(path);
        // The mark clears only after a sweep has emptied the list, so the two checks below need no
        // waiting of their own.
        ASSERT_TRUE(eventually([&] { return !registry.sweeping(); }));
        EXPECT_FALSE(fs::exists(path));
        EXPECT_EQ(registry.size(), 0u);
    }
    registry.stop();
    auto kept = root.write("sessions/after-stop.json", "{}");
    // After stop a path is ignored: no thread starts, nothing is listed and the file stays on
    // disk.
    registry.add(kept);
    EXPECT_FALSE(registry.sweeping());
    EXPECT_EQ(registry.size(), 0u);
    EXPECT_TRUE(fs::exists(kept));
}

}  // namespace
}  // namespace varneth::account
