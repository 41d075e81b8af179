/*
 * Routes each secret to the keychain or the sealed file, with `m_keychain_failed` as the switch.
 * Reads look in the file first, so an entry there outranks the keychain. Stores and deletions
 * share `change`, which holds the keychain lock across the file read, the keychain call and the
 * clean-up. `adopt_file_entries` moves file entries into the keychain under the same lock, and
 * `load` still finds whatever stays behind.
 */
#include "services/account/fallback_store.hpp"

#include "base/file_lock.hpp"
#include "base/files.hpp"

namespace varneth::account {

namespace {

Result<base::FileLock> take_keychain_lock(fs::path const& secrets_path, fs::path const& lock_path) {
    // The secrets path names every failure here, the folder's and the lock file's too.
    auto folder = base::create_folders(secrets_path.parent_path(), FailureText::ReasonOnly);
    if (!folder) {
        return fail("{}: {}", secrets_path.string(), folder.error());
    }
    auto lock = base::FileLock::open(lock_path, FailureText::ReasonOnly);
    if (!lock) {
        return fail("{}: {}", secrets_path.string(), lock.error());
    }
    if (auto locked = lock->lock(base::LockMode::Exclusive); !locked) {
        return fail("{}: {}", secrets_path.string(), locked.error().text);
    }
    return std::move(*lock);
}

}  // namespace

KeychainFallbackStore::KeychainFallbackStore(fs::path secrets_path, std::shared_ptr<KeychainBackend> keychain)
    : m_secrets_path(std::move(secrets_path)), m_keychain(std::move(keychain)) {}

fs::path KeychainFallbackStore::keychain_lock_path() const {
    auto path = m_secrets_path;
    // Replaces only the last extension, on a copy: `account-secrets.json` becomes
    // `account-secrets.keychain.lock`.
    return path.replace_extension("keychain.lock");
}

Result<std::optional<std::string>> KeychainFallbackStore::load(std::string const& key) {
    auto entry = TRY(read_file_secret(m_secrets_path, key));
    if (entry) {
        // An empty entry is a tombstone: the answer is "nothing stored", without asking the
        // keychain, which may still hold the old secret.
        if (entry->empty()) {
            return std::optional<std::string>();
        }
        m_file_accounts.set(key, true);
        return entry;
    }
    if (m_keychain_failed.load()) {
        bool was_in_file = false;
        {
            std::lock_guard lock(m_file_accounts.mutex);
            // Erasing the mark while testing it lets one vanished entry clear the failed flag
            // once, not on each later load.
            was_in_file = m_file_accounts.keys.erase(key) > 0;
        }
        if (was_in_file) {
            // Another process moved the secret into the keychain: it works again.
            m_keychain_failed.store(false);
        } else if (m_keychain_failed.load()) {
            return fail(k_keychain_failed_earlier);
        }
    }
    auto answer = m_keychain->load(key);
    if (!answer) {
        m_keychain_failed.store(true);
    }
    return answer;
}

Result<void> KeychainFallbackStore::change(std::string const& key, std::optional<std::string> const& secret) {
    // No secret becomes empty text, which the file keeps as a tombstone.
    std::string const file_text = secret.value_or(std::string());
    if (m_keychain_failed.load()) {
        return write_file_secret(m_secrets_path, m_file_accounts, key, file_text);
    }
    auto lock = TRY(take_keychain_lock(m_secrets_path, keychain_lock_path()));
    auto previous = TRY(read_file_secret(m_secrets_path, key));
    // Checked again because another thread may have marked the keychain failed while this one
    // waited for the lock.
    if (m_keychain_failed.load()) {
        return write_file_secret(m_secrets_path, m_file_accounts, key, file_text);
    }
    auto done = secret ? m_keychain->store(key, *secret) : m_keychain->delete_secret(key);
    if (done) {
        return forget_file_secret(m_secrets_path, m_file_accounts, key, previous);
    }
    // Set before the file is written, so later calls skip the keychain even if this write fails.
    m_keychain_failed.store(true);
    return write_file_secret(m_secrets_path, m_file_accounts, key, file_text);
}

Result<void> KeychainFallbackStore::store(std::string const& key, std::string const& secret) {
    return change(key, secret);
}

Result<void> KeychainFallbackStore::delete_secret(std::string const& key) {
    return change(key, std::nullopt);
}

void KeychainFallbackStore::adopt_file_entries() {
    auto entries = read_all_file_secrets(m_secrets_path);
    if (!entries) {
        return;
    }
    for (auto const& [key, secret] : *entries) {
        m_file_accounts.set(key, true);
    }
    if (m_keychain_failed.load() || entries->empty()) {
        return;
    }
    auto lock = take_keychain_lock(m_secrets_path, keychain_lock_path());
    if (!lock) {
        return;
    }
    for (auto const& [key, secret] : *entries) {
        // `entries` was read before the lock was taken. Reading again skips an entry removed since
        // then and moves a changed one with its present text.
        auto previous = read_file_secret(m_secrets_path, key);
        if (!previous || !*previous) {
            continue;
        }
        auto moved = previous->value().empty() ? m_keychain->delete_secret(key) : m_keychain->store(key, **previous);
        if (!moved) {
            m_keychain_failed.store(true);
            return;
        }
        // The keychain did answer, so it isn't marked failed; the remaining entries simply stay in
        // the file.
        if (!forget_file_secret(m_secrets_path, m_file_accounts, key, *previous)) {
            return;
        }
    }
}

}  // namespace varneth::account
