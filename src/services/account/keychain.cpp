#include "services/account/keychain.hpp"

#include <pthread.h>

#include <condition_variable>
#include <system_error>
#include <thread>

#include "services/data_location/paths.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::account {

std::mutex& shared_account_mutex() {
    static std::mutex s_mutex;
    return s_mutex;
}

fs::path account_session_lock_path() {
    return data_location::launcher_home() / "account-session.lock";
}

std::string keyring_timeout_text(std::chrono::milliseconds limit) {
    auto seconds = std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count());
    return i18n::tr_with(
        "Your system keyring didn't answer within {seconds} seconds. Make sure it is running and unlocked, then "
        "restart the launcher.",
        {{"seconds", seconds}});
}

KeychainStore::KeychainStore(std::shared_ptr<KeychainBackend> backend, std::chrono::milliseconds limit)
    : m_backend(std::move(backend)), m_timed_out(std::make_shared<std::atomic<int>>(0)), m_limit(limit) {}

template <class T, class Call>
Result<T> KeychainStore::on_keyring_thread(Call call) {
    if (m_timed_out->load() > 0) {
        return fail(keyring_timeout_text(m_limit));
    }
    // The slot outlives this call: a thread that answers too late still writes into it.
    struct Slot {
        std::mutex mutex;
        std::condition_variable ready;
        std::optional<Result<T>> result;
    };
    auto slot = std::make_shared<Slot>();
    std::thread thread;
    try {
        thread = std::thread([slot, backend = m_backend, call = std::move(call)]() mutable {
            pthread_setname_np(pthread_self(), "keyring");
            Result<T> result = call(*backend);
            std::lock_guard lock(slot->mutex);
            slot->result.emplace(std::move(result));
            slot->ready.notify_all();
        });
    } catch (std::system_error const& error) {
        return fail("{}", error.what());
    }
    std::unique_lock lock(slot->mutex);
    if (!slot->ready.wait_for(lock, m_limit, [&] { return slot->result.has_value(); })) {
        // Detached: a late answer. A keyring call cannot be called off, and joining would
        // make the caller wait past the limit it was promised; the thread owns its slot
        // and backend and ends on its own.
        thread.detach();
        m_timed_out->fetch_add(1);
        return fail(keyring_timeout_text(m_limit));
    }
    lock.unlock();
    // The answer is in and only the thread's own clean-up (GLib's per-thread state) is
    // left; waiting for it keeps that from running into the process's exit.
    thread.join();
    return std::move(*slot->result);
}

Result<std::optional<std::string>> KeychainStore::load(std::string const& key) {
    return on_keyring_thread<std::optional<std::string>>(
        [key](KeychainBackend& backend) { return backend.load(key); });
}

Result<void> KeychainStore::store(std::string const& key, std::string const& secret) {
    return on_keyring_thread<void>(
        [key, secret](KeychainBackend& backend) { return backend.store(key, secret); });
}

Result<void> KeychainStore::delete_secret(std::string const& key) {
    return on_keyring_thread<void>([key](KeychainBackend& backend) { return backend.delete_secret(key); });
}

Result<std::optional<std::string>> MemoryStore::load(std::string const& key) {
    std::lock_guard lock(m_mutex);
    auto found = m_secrets.find(key);
    if (found == m_secrets.end()) {
        return std::optional<std::string>();
    }
    return std::optional<std::string>(found->second);
}

Result<void> MemoryStore::store(std::string const& key, std::string const& secret) {
    std::lock_guard lock(m_mutex);
    m_secrets[key] = secret;
    return {};
}

Result<void> MemoryStore::delete_secret(std::string const& key) {
    std::lock_guard lock(m_mutex);
    m_secrets.erase(key);
    return {};
}

}  // namespace varneth::account
