// The keychain with the sealed secrets file as its fallback, account by account. While
// the keychain works, secrets live in it and the file holds none; once a keychain call
// fails, secrets go to the file for the rest of the process (a tombstone in the file
// stands for a deletion), and the caller of `store` or `delete_secret` sees success as
// long as the file took the secret. Several processes may work on the same accounts at
// once: `account-secrets.keychain.lock` makes each store or delete (read the file's
// entry, call the keychain, remove the entry only if it is still the one read) one
// step, and the file lock makes each file read or rewrite one step. Lock order: the
// keychain lock, then the file lock, then the `file_accounts` mutex.
// Thread rule: any thread; `keychain_failed` is an atomic flag, `file_accounts` has
// its own mutex.
#pragma once

#include <atomic>
#include <memory>

#include "services/account/keychain.hpp"
#include "services/account/secrets_file.hpp"

namespace varneth::account {

inline constexpr char const* k_keychain_failed_earlier =
    "The keychain didn't answer earlier: sign in again to keep this account.";

class KeychainFallbackStore final : public KeychainBackend {
public:
    KeychainFallbackStore(fs::path secrets_path, std::shared_ptr<KeychainBackend> keychain);

    Result<std::optional<std::string>> load(std::string const& key) override;
    Result<void> store(std::string const& key, std::string const& secret) override;
    Result<void> delete_secret(std::string const& key) override;
    bool is_persistent() const override { return true; }
    std::optional<fs::path> operation_lock_path() const override { return std::nullopt; }
    std::mutex& operation_mutex() override { return shared_account_mutex(); }

    fs::path const& secrets_path() const { return m_secrets_path; }
    KeychainBackend& keychain() { return *m_keychain; }
    FileAccounts& file_accounts() { return m_file_accounts; }
    bool keychain_failed() const { return m_keychain_failed.load(); }
    void set_keychain_failed() { m_keychain_failed.store(true); }

    // `account-secrets.keychain.lock` beside the secrets file.
    fs::path keychain_lock_path() const;

    // Opening: every account present in the file is marked as kept there; when the
    // keychain answers, the file's entries move into it (a tombstone deletes), and the
    // first failure leaves the rest in the file and marks the keychain failed.
    void adopt_file_entries();

private:
    // store and delete_secret: `secret` nothing means delete (a tombstone in the file).
    Result<void> change(std::string const& key, std::optional<std::string> const& secret);

    fs::path m_secrets_path;
    std::shared_ptr<KeychainBackend> m_keychain;
    FileAccounts m_file_accounts;
    std::atomic<bool> m_keychain_failed{false};
};

}  // namespace varneth::account
