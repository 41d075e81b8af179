#include "services/account/secret_store.hpp"

#include <mutex>

#include "services/account/token_store.hpp"

namespace varneth::account {

std::shared_ptr<KeychainBackend> open_secret_store(std::shared_ptr<KeychainBackend> keychain,
                                                   std::chrono::milliseconds limit) {
    if (!keychain) {
        keychain = std::make_shared<SecretServiceKeychain>(k_secret_item_label);
    }
    // The probe's own failure is not kept: the caller learns all it needs from
    // `is_persistent`, and the token store's notice already explains the keychain.
    if (auto opened = open_keychain_store(std::move(keychain), limit)) {
        return std::move(*opened);
    }
    return std::make_shared<MemoryStore>();
}

KeychainBackend& secret_store() {
    static std::shared_ptr<KeychainBackend> s_store;
    static std::once_flag s_once;
    std::call_once(s_once, [] { s_store = open_secret_store(); });
    return *s_store;
}

}  // namespace varneth::account
