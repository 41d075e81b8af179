// The token stores: the keyring thread's time limit, the keychain with its sealed-file
// fallback, the sealed file itself, and two processes changing accounts at once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <nlohmann/json.hpp>

#include "services/account/accounts.hpp"
#include "services/account/fallback_store.hpp"
#include "services/account/operations.hpp"
#include "services/account/secret_store.hpp"
#include "services/account/secrets_file.hpp"
#include "support/test_keyring.hpp"
#include "services/account/token_store.hpp"
#include "base/env.hpp"
#include "base/files.hpp"
#include "base/process.hpp"
#include "support/temp_root.hpp"

namespace varneth::account {
namespace {

using testing::FakeKeychain;
using varneth::testing::TempRoot;

// The first call runs into the one-second limit. After that the store answers with the same
// sentence at once, whichever operation is asked for, and the backend's count stays at one. A hung
// keyring thus costs one wait, not one per call.
TEST(KeychainStore, ARunawayCallFailsThisAndEveryLaterCall) {
    auto fake = std::make_shared<FakeKeychain>();
    fake->hanging = true;
    KeychainStore store(fake, std::chrono::seconds(1));
    std::string const sentence =
        "Your system keyring didn't answer within 1 seconds. Make sure it is running and unlocked, then restart the "
        "launcher.";
    EXPECT_EQ(store.load("a").error(), sentence);
    EXPECT_EQ(store.store("a", "x").error(), sentence);
    EXPECT_EQ(store.delete_secret("a").error(), sentence);
    EXPECT_EQ(fake->calls.load(), 1) << "later calls start no thread";
    // The number in the sentence comes from the limit passed in, so another limit must give
    // another text.
    EXPECT_EQ(keyring_timeout_text(std::chrono::seconds(20)).find("within 20 seconds") != std::string::npos, true);
    // Lets the call still held in the fake go before the test ends.
    fake->release();
}

// One private root, sealed file path and fake keychain for a block. The declaration order matters:
// `secrets` is built from `root`, and `store` from both `secrets` and `keychain`.
struct Stores {
    TempRoot root;
    fs::path secrets = root.path() / "data/account-secrets.json";
    std::shared_ptr<FakeKeychain> keychain = std::make_shared<FakeKeychain>();
    KeychainFallbackStore store{secrets, keychain};

    // Reads the sealed file directly, past the store, so a block can tell where a secret was kept.
    // No value means no entry, while an empty text is the mark of a deletion.
    std::optional<std::string> file_entry(std::string const& key) { return read_file_secret(secrets, key).value(); }
};

TEST(KeychainFallbackStore, EdgeCases) {
    {
        SCOPED_TRACE("a working keychain keeps the secret, the file none; the missing folder is made");
        Stores s;
        ASSERT_TRUE(s.store.store("u1", "secret-1"));
        EXPECT_TRUE(fs::exists(s.secrets.parent_path()));
        EXPECT_EQ(s.file_entry("u1"), std::nullopt);
        EXPECT_EQ(s.store.load("u1").value(), "secret-1");
        EXPECT_EQ(s.keychain->items.size(), 1u);
    }
    {
        SCOPED_TRACE("a failing store goes to the file and is read back without the keychain");
        Stores s;
        s.keychain->failing = true;
        ASSERT_TRUE(s.store.store("u1", "secret-1"));
        EXPECT_EQ(s.file_entry("u1"), "secret-1");
        EXPECT_TRUE(s.store.file_accounts().contains("u1"));
        // Counted after the failed store, so that the comparison below covers the load alone: a
        // secret found in the file must not cost another keychain call.
        int calls = s.keychain->calls;
        EXPECT_EQ(s.store.load("u1").value(), "secret-1");
        EXPECT_EQ(s.keychain->calls, calls);
        // A key missing from the file gives an error, not "nothing stored": the keychain could not
        // be asked and may well hold that secret.
        EXPECT_EQ(s.store.load("never-seen").error(), k_keychain_failed_earlier);
    }
    {
        SCOPED_TRACE("a failing delete leaves a tombstone, read as nothing");
        Stores s;
        ASSERT_TRUE(s.store.store("u1", "secret-1"));
        s.keychain->failing = true;
        ASSERT_TRUE(s.store.delete_secret("u1"));
        // The keychain could not delete its copy, so an empty entry stays in the file to hide it.
        // With no entry at all, a later load could bring the deleted secret back.
        EXPECT_EQ(s.file_entry("u1"), "");
        int calls = s.keychain->calls;
        EXPECT_EQ(s.store.load("u1").value(), std::nullopt);
        EXPECT_EQ(s.keychain->calls, calls);
    }
    {
        SCOPED_TRACE("another process moved the secret into the keychain");
        Stores s;
        s.keychain->failing = true;
        ASSERT_TRUE(s.store.store("u1", "secret-1"));
        // Stands for a second process on the same sealed file whose keychain works. Storing there
        // puts the new secret in the keychain and makes the file's "secret-1" outdated.
        auto other_keychain = std::make_shared<FakeKeychain>();
        KeychainFallbackStore other(s.secrets, other_keychain);
        ASSERT_TRUE(other.store("u1", "secret-2"));
        s.keychain->failing = false;
        // The two fakes share nothing, so the write is repeated by hand here, as if both processes
        // saw one system keychain.
        s.keychain->items["u1"] = "secret-2";
        // The load must follow the secret to the keychain instead of answering "secret-1" from
        // memory, and afterwards the store no longer counts the keychain as failed.
        EXPECT_EQ(s.store.load("u1").value(), "secret-2");
        EXPECT_FALSE(s.store.keychain_failed());
    }
    {
        SCOPED_TRACE("a folder that cannot be made is told with the secrets file's path");
        Stores s;
        // A regular file takes the folder's name, so the folder cannot be made.
        ASSERT_TRUE(base::write_file_atomic(s.secrets.parent_path(), "a file where the folder goes"));
        auto stored = s.store.store("u1", "secret-1");
        ASSERT_FALSE(stored);
        EXPECT_TRUE(stored.error().starts_with(s.secrets.string() + ": ")) << stored.error();
        // The error has to come before the keychain is written; otherwise a store reported as
        // failed would leave a secret behind.
        EXPECT_TRUE(s.keychain->items.empty());
    }
    {
        SCOPED_TRACE("a newer file entry written meanwhile is not forgotten");
        Stores s;
        FileAccounts accounts;
        ASSERT_TRUE(write_file_secret(s.secrets, accounts, "u1", "newer"));
        // The entry is removed only while it still holds the given text. Here the file says
        // "newer", so asking to forget "older" succeeds but changes nothing; the second call names
        // the current text and removes it.
        ASSERT_TRUE(forget_file_secret(s.secrets, accounts, "u1", std::string("older")));
        EXPECT_EQ(s.file_entry("u1"), "newer");
        ASSERT_TRUE(forget_file_secret(s.secrets, accounts, "u1", std::string("newer")));
        EXPECT_EQ(s.file_entry("u1"), std::nullopt);
    }
}

// Writes two accounts, checks that neither token is readable in the file, then damages copies of
// it in different ways and expects the matching error for each.
TEST(SealedSecretsFile, SealsEachEntryToItsAccount) {
    TempRoot root;
    auto path = root.path() / "account-secrets.json";
    FileAccounts accounts;
    ASSERT_TRUE(write_file_secret(path, accounts, "alex", "token-text-alex"));
    ASSERT_TRUE(write_file_secret(path, accounts, "sam", "token-text-sam"));
    auto text = base::read_whole_file(path).value();
    // Both tokens contain this piece of text, so one search covers both entries.
    EXPECT_EQ(text.find("token-text"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask leaves the permission bits, which must allow reading and writing to the owner
    // alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    auto json = nlohmann::json::parse(text);
    EXPECT_EQ(json["format"], "varneth-sealed-secrets");
    EXPECT_EQ(json["key_id"].get<std::string>().size(), 16u);

    struct Case {
        char const* name;
        std::function<void(nlohmann::json&)> damage;
        std::string expected;
    } cases[] = {
        {"a flipped byte inside the sealed text",
         [](nlohmann::json& j) {
             auto sealed = j["entries"]["alex"].get<std::string>();
             // Picks a letter that differs from the present one, so the damage is a real change
             // whatever the sealed text holds at this position.
             sealed[40] = sealed[40] == 'A' ? 'B' : 'A';
             j["entries"]["alex"] = sealed;
         },
         k_unreadable_saved_sign_in},
        {"an entry moved to another account", [](nlohmann::json& j) { j["entries"]["alex"] = j["entries"]["sam"]; },
         k_unreadable_saved_sign_in},
        {"another key id", [](nlohmann::json& j) { j["key_id"] = "0000000000000000"; },
         path.string() + ": unreadable sealed secrets file"},
        {"another version", [](nlohmann::json& j) { j["version"] = 2; },
         path.string() + ": unreadable sealed secrets file"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages a fresh copy of the intact document, so damages do not add up. Writing
        // it out again also puts a file back in place after a case whose file was moved aside.
        auto damaged = json;
        c.damage(damaged);
        ASSERT_TRUE(base::write_file_atomic(path, damaged.dump(), {.mode = 0600}));
        // Damage inside one entry asks for a new sign-in, while a wrong key id or version makes
        // the whole file unreadable and names its path.
        EXPECT_EQ(read_file_secret(path, "alex").error(), c.expected);
    }
    // The unreadable file went aside; the next write starts a new one that reads.
    EXPECT_TRUE(fs::exists(path.string() + ".bad"));
    ASSERT_TRUE(write_file_secret(path, accounts, "alex", "again"));
    EXPECT_EQ(read_file_secret(path, "alex").value(), "again");
}

// The key file lies beside the secrets file. The link planted in its place points to a file that
// does not exist, so a write that followed it would create `elsewhere`. The store must fail and
// leave the target missing.
TEST(SealedSecretsFile, TheKeyIsNeverWrittenThroughALink) {
    TempRoot root;
    auto path = root.path() / "account-secrets.json";
    auto target = root.path() / "elsewhere";
    fs::create_symlink(target, root.path() / "account-secrets.key");
    FileAccounts accounts;
    EXPECT_FALSE(write_file_secret(path, accounts, "alex", "x"));
    EXPECT_FALSE(fs::exists(target));
}

TEST(TokenStore, OpeningChoosesTheStore) {
    TempRoot root;
    auto secrets = root.path() / "account-secrets.json";
    {
        SCOPED_TRACE("VARNETH_NO_KEYCHAIN");
        root.env().set("VARNETH_NO_KEYCHAIN", "1");
        auto opened = open_token_store(secrets, std::make_shared<FakeKeychain>());
        EXPECT_FALSE(opened.store->is_persistent());
        EXPECT_EQ(keychain_warning(opened),
                  "No keychain available: you are signed in until the launcher closes, then you will have to sign in "
                  "again. The keychain said: VARNETH_NO_KEYCHAIN is set.");
        EXPECT_EQ(open_keychain_store(std::make_shared<FakeKeychain>()).error(), "VARNETH_NO_KEYCHAIN is set.");
        // The later blocks share this root and need the variable gone; with it set they would get
        // the memory store and never reach their keychains.
        root.env().unset("VARNETH_NO_KEYCHAIN");
    }
    {
        SCOPED_TRACE("the probe gives nothing stored and the file's entries move in");
        FileAccounts accounts;
        ASSERT_TRUE(write_file_secret(secrets, accounts, "u1", "kept"));
        // An empty entry marks a deletion that the keychain has not carried out yet. Taking over
        // the file must therefore delete "u2" from the keychain, not store an empty secret there.
        ASSERT_TRUE(write_file_secret(secrets, accounts, "u2", ""));
        auto keychain = std::make_shared<FakeKeychain>();
        keychain->items["u2"] = "deleted meanwhile";
        auto opened = open_token_store(secrets, keychain);
        EXPECT_EQ(keychain_warning(opened), std::nullopt);
        // The whole map is compared, which also shows that the probe left no item of its own
        // behind.
        EXPECT_EQ(keychain->items, (std::map<std::string, std::string>{{"u1", "kept"}}));
        EXPECT_EQ(read_file_secret(secrets, "u1").value(), std::nullopt);
        EXPECT_EQ(read_file_secret(secrets, "u2").value(), std::nullopt);
    }
    {
        SCOPED_TRACE("a failing probe sends tokens to the sealed file");
        auto keychain = std::make_shared<FakeKeychain>();
        keychain->failing = true;
        auto opened = open_token_store(secrets, keychain);
        EXPECT_TRUE(opened.secrets_file_in_use());
        EXPECT_EQ(keychain_warning(opened),
                  "No keychain available: your sign-in is kept in the launcher's own sealed file instead. The "
                  "keychain said: The keychain is locked");
    }
}

// Each row says whether the keychain may be used and whether it answers. `in_keychain` is the
// expected result twice over: the store outlives the process, and the secret lands in the
// keychain.
TEST(SecretStore, TheKeychainOnlyWhenItAnswersAndIsAllowed) {
    struct Case {
        char const* name;
        bool no_keychain;
        bool keychain_fails;
        bool in_keychain;
    } const cases[] = {
        {"the keychain answers", false, false, true},
        {"the keychain does not answer", false, true, false},
        {"VARNETH_NO_KEYCHAIN with a working keychain", true, false, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TempRoot root;
        if (c.no_keychain) {
            root.env().set("VARNETH_NO_KEYCHAIN", "1");
        } else {
            // Cleared explicitly, so that a value from the surrounding environment cannot decide
            // the row.
            root.env().unset("VARNETH_NO_KEYCHAIN");
        }
        auto keychain = std::make_shared<FakeKeychain>();
        keychain->failing = c.keychain_fails;
        auto store = open_secret_store(keychain, std::chrono::seconds(5));
        EXPECT_EQ(store->is_persistent(), c.in_keychain);
        // A keychain that failed its probe is not asked again.
        keychain->failing = false;

        ASSERT_TRUE(store->store("tailscale-api-token", "tskey-api-secret"));
        EXPECT_EQ(store->load("tailscale-api-token").value(), "tskey-api-secret");
        EXPECT_EQ(keychain->items.contains("tailscale-api-token"), c.in_keychain);
        ASSERT_TRUE(store->delete_secret("tailscale-api-token"));
        EXPECT_EQ(store->load("tailscale-api-token").value(), std::nullopt);
        // Holds for each row: the secret was either deleted from the keychain or never got there.
        EXPECT_TRUE(keychain->items.empty());
        if (c.no_keychain) {
            EXPECT_EQ(keychain->calls.load(), 0) << "the keychain is never asked";
        }
    }
}

// Derived from the uuid alone, so the parent process can work out what a child stored, and a
// secret filed under the wrong account shows up.
records::Secrets secrets_for(std::string const& uuid) {
    return {"refresh-" + uuid, false, "token-" + uuid, 4'000'000'000, std::nullopt};
}

// Run by TwoProcessesKeepEveryAccount in child processes; does nothing on its own.
TEST(AccountChild, AddsAccounts) {
    auto which = base::env_value("VARNETH_TEST_ACCOUNT_CHILD");
    auto home = base::env_value("VARNETH_TEST_ACCOUNT_HOME");
    // In an ordinary run the variables are not set and the test is skipped.
    if (!which || !home) {
        GTEST_SKIP();
    }
    // The test main pointed this process at a private root; the parent's is wanted.
    varneth::testing::ScopedEnv env;
    env.set("VARNETH_LAUNCHER_HOME", *home);
    auto keychain = std::make_shared<FakeKeychain>();
    // The fake keychain exists only inside this process, so the secrets have to go to the sealed
    // file, which both children and the parent share.
    keychain->failing = true;
    KeychainFallbackStore store(default_secrets_path(), keychain);
    store.set_keychain_failed();
    auto services = default_sign_in_services();
    for (int i = 0; i < 15; ++i) {
        microsoft::SignedIn signed_in;
        signed_in.account.uuid = *which + "-" + std::to_string(i);
        signed_in.account.name = "player";
        signed_in.secrets = secrets_for(signed_in.account.uuid);
        // Each round starts with an empty list, although the disk already holds accounts from
        // earlier rounds and from the other child. The operation has to merge with the saved list,
        // not overwrite it.
        records::Accounts accounts;
        ASSERT_TRUE(add_signed_in_account(accounts, store, signed_in, services));
    }
}

// Starts this test program twice, each time filtered to the child test, with both writing to one
// launcher home. With 15 accounts from each child, 30 must remain; an update lost between the two
// shows as a smaller number.
TEST(AccountOperations, TwoProcessesKeepEveryAccount) {
    TempRoot root;
    std::vector<base::Child> children;
    root.env().set("VARNETH_TEST_ACCOUNT_HOME", root.launcher_home().string());
    for (char const* which : {"a", "b"}) {
        // Set anew before each spawn so the children use different prefixes: "a" gives a-0 to
        // a-14, "b" gives b-0 to b-14.
        root.env().set("VARNETH_TEST_ACCOUNT_CHILD", which);
        children.push_back(base::spawn({.program = "/proc/self/exe",
                                        .args = {"--gtest_filter=AccountChild.AddsAccounts"},
                                        .stdout_ = base::Stdio::Null})
                               .value());
    }
    root.env().unset("VARNETH_TEST_ACCOUNT_CHILD");
    root.env().unset("VARNETH_TEST_ACCOUNT_HOME");
    // Waiting starts only after both children are running, since waiting inside the loop above
    // would run them one after the other. A failed assertion in a child shows here as an
    // unsuccessful exit.
    for (auto& child : children) {
        EXPECT_TRUE(child.wait().value().succeeded());
    }
    auto accounts = load_accounts();
    EXPECT_EQ(accounts.accounts.size(), 30u);
    for (auto const& account : accounts.accounts) {
        SCOPED_TRACE(account.uuid);
        // The account list and the sealed file are separate, so each listed account is also
        // checked for its own secret. The outer result tells whether the file could be read, the
        // inner optional whether the entry exists.
        auto secret = read_file_secret(default_secrets_path(), account.uuid).value();
        ASSERT_TRUE(secret);
        EXPECT_EQ(records::read_secrets(*secret).value(), secrets_for(account.uuid));
    }
}

}  // namespace
}  // namespace varneth::account
