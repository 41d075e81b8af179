/*
 * Decides where sign-in tokens are kept and words the notice about it. The environment variable is
 * looked at before a backend is made; after that, one probing load settles whether the fallback
 * store starts out with the keychain marked as failed. The outcome travels in one value, and the
 * warning is worked out from it at each call.
 */
#include "services/account/token_store.hpp"

#include <mutex>

#include "base/env.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::account {

Result<std::shared_ptr<KeychainStore>> open_keychain_store(std::shared_ptr<KeychainBackend> backend,
                                                           std::chrono::milliseconds limit) {
    if (base::env_raw("VARNETH_NO_KEYCHAIN")) {
        return fail("VARNETH_NO_KEYCHAIN is set.");
    }
    if (!backend) {
        backend = std::make_shared<SecretServiceKeychain>();
    }
    auto store = std::make_shared<KeychainStore>(std::move(backend), limit);
    // A probe key that is not stored counts as success; only an error ends the opening here.
    TRY(store->load(k_keychain_probe_key));
    return store;
}

OpenedStore open_token_store(fs::path const& secrets_path, std::shared_ptr<KeychainBackend> backend,
                             std::chrono::milliseconds limit) {
    OpenedStore opened;
    if (base::env_raw("VARNETH_NO_KEYCHAIN")) {
        opened.store = std::make_shared<MemoryStore>();
        opened.keychain_detail = "VARNETH_NO_KEYCHAIN is set.";
        return opened;
    }
    if (!backend) {
        backend = std::make_shared<SecretServiceKeychain>();
    }
    auto keychain = std::make_shared<KeychainStore>(backend, limit);
    auto probe = keychain->load(k_keychain_probe_key);
    opened.fallback = std::make_shared<KeychainFallbackStore>(secrets_path, keychain);
    if (!probe) {
        // Set before the file's entries are adopted, so the store already knows about the failed
        // probe at that point.
        opened.fallback->set_keychain_failed();
        opened.keychain_detail = probe.error();
    }
    opened.fallback->adopt_file_entries();
    opened.store = opened.fallback;
    return opened;
}

OpenedStore& token_store() {
    static OpenedStore s_store;
    static std::once_flag s_once;
    // Other threads arriving during the first call wait until the opening, probe included, has
    // ended.
    std::call_once(s_once, [] { s_store = open_token_store(default_secrets_path()); });
    return s_store;
}

std::optional<std::string> keychain_warning(OpenedStore const& opened) {
    std::string detail;
    if (opened.keychain_detail) {
        detail = i18n::tr_with(" The keychain said: {detail}", {{"detail", *opened.keychain_detail}});
    }
    if (!opened.is_keychain()) {
        return std::string(i18n::tr(k_no_keychain_notice)) + detail;
    }
    // Asked afresh each time, so a keychain that fails after a good probe also brings the notice,
    // then without a detail.
    if (opened.secrets_file_in_use()) {
        return std::string(i18n::tr(k_sealed_file_notice)) + detail;
    }
    return std::nullopt;
}

std::optional<std::string> keychain_warning() {
    return keychain_warning(token_store());
}

}  // namespace varneth::account
