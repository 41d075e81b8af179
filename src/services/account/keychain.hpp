// Where each account's secret text (its tokens, as the compact JSON of `Secrets`) is
// kept. `KeychainBackend` is the interface of every such store: the desktop keychain
// (`SecretServiceKeychain`, over the freedesktop Secret Service), the keychain behind a
// keyring thread with a time limit (`KeychainStore`), the memory-only store used when
// no keychain is allowed (`MemoryStore`), and the keychain with the sealed file as its
// fallback (`KeychainFallbackStore`, in fallback_store.hpp).
//
// Guarantees: a store never logs, prints or puts a secret into an error text. The
// keychain item of an account has the label `k_keychain_item_label` and exactly two
// attributes, "service" = `k_keychain_service_id` and "account" = the account key.
// A `KeychainStore` never makes its caller wait longer than its limit: once a call has
// run out of time, every later call fails at once with the keyring sentence.
// Thread rule: every store may be called from any thread; `SecretServiceKeychain` keeps
// no state between calls, `KeychainStore` starts one thread named "keyring" per call,
// `MemoryStore` guards its map with its own mutex.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.hpp"

namespace varneth::account {

namespace fs = std::filesystem;

inline constexpr char const* k_keychain_item_label = "Varneth launcher: Minecraft account";
inline constexpr char const* k_keychain_service_id = "dev.varnethlab.launcher";
// The account key the probe reads; nothing is ever stored under it.
inline constexpr char const* k_keychain_probe_key = "probe";

class KeychainBackend {
public:
    virtual ~KeychainBackend() = default;
    // The stored text, nothing when none is stored, or an error text.
    virtual Result<std::optional<std::string>> load(std::string const& key) = 0;
    // Creates or replaces the account's secret.
    virtual Result<void> store(std::string const& key, std::string const& secret) = 0;
    // Removes the account's secret; nothing to remove is success. (The interface's
    // `delete`, which C++ keeps as a keyword.)
    virtual Result<void> delete_secret(std::string const& key) = 0;
    // Whether stored secrets survive a launcher restart.
    virtual bool is_persistent() const = 0;
    // The file that serialises account operations between processes, if any.
    virtual std::optional<fs::path> operation_lock_path() const = 0;
    // The mutex that serialises account operations inside the process.
    virtual std::mutex& operation_mutex() = 0;
};

// The one mutex that serialises account operations in this process.
std::mutex& shared_account_mutex();

// `account-session.lock` in the launcher's data folder.
fs::path account_session_lock_path();

// The desktop keychain through the Secret Service on the session bus. Every call opens
// its own bus connection and session and closes them before it returns. Items are
// found by their two attributes; the label plays no part in finding them. The label
// is what the user sees in the keyring's own tools, so stores of other secrets than
// account tokens give their own.
class SecretServiceKeychain final : public KeychainBackend {
public:
    explicit SecretServiceKeychain(std::string label = k_keychain_item_label) : m_label(std::move(label)) {}

    Result<std::optional<std::string>> load(std::string const& key) override;
    Result<void> store(std::string const& key, std::string const& secret) override;
    Result<void> delete_secret(std::string const& key) override;
    bool is_persistent() const override { return true; }
    std::optional<fs::path> operation_lock_path() const override { return account_session_lock_path(); }
    std::mutex& operation_mutex() override { return shared_account_mutex(); }

private:
    std::string m_label;
};

// "Your system keyring didn't answer within {seconds} seconds. Make sure it is running
// and unlocked, then restart the launcher."
std::string keyring_timeout_text(std::chrono::milliseconds limit);

// Runs every call of the back end on a new thread named "keyring" and waits for it at
// most `limit`. A call that runs out of time is left to finish on its own; from then
// on every call fails at once, without starting a thread.
class KeychainStore final : public KeychainBackend {
public:
    explicit KeychainStore(std::shared_ptr<KeychainBackend> backend,
                           std::chrono::milliseconds limit = std::chrono::seconds(20));

    Result<std::optional<std::string>> load(std::string const& key) override;
    Result<void> store(std::string const& key, std::string const& secret) override;
    Result<void> delete_secret(std::string const& key) override;
    bool is_persistent() const override { return m_backend->is_persistent(); }
    std::optional<fs::path> operation_lock_path() const override { return m_backend->operation_lock_path(); }
    std::mutex& operation_mutex() override { return m_backend->operation_mutex(); }

    // How many calls ran out of time.
    int timed_out_calls() const { return m_timed_out->load(); }

private:
    template <class T, class Call>
    Result<T> on_keyring_thread(Call call);

    std::shared_ptr<KeychainBackend> m_backend;
    std::shared_ptr<std::atomic<int>> m_timed_out;
    std::chrono::milliseconds m_limit;
};

// Secrets kept in memory until the process ends; used when no keychain is allowed.
class MemoryStore final : public KeychainBackend {
public:
    Result<std::optional<std::string>> load(std::string const& key) override;
    Result<void> store(std::string const& key, std::string const& secret) override;
    Result<void> delete_secret(std::string const& key) override;
    bool is_persistent() const override { return false; }
    std::optional<fs::path> operation_lock_path() const override { return std::nullopt; }
    std::mutex& operation_mutex() override { return m_operation_mutex; }

private:
    std::mutex m_mutex;  // guards m_secrets
    std::map<std::string, std::string> m_secrets;
    std::mutex m_operation_mutex;
};

}  // namespace varneth::account
