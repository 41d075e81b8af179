// The account token store of this process, chosen once: with VARNETH_NO_KEYCHAIN set,
// a memory store; otherwise the keychain (behind its keyring thread, probed with the
// key "probe") with the sealed secrets file as its fallback. A probe that fails sends
// tokens to the file; a probe that answers moves the file's entries into the keychain.
// The notices say where sign-ins are kept when that is not the keychain.
// Thread rule: any thread; the process-wide store is built once under a once-flag.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "services/account/fallback_store.hpp"
#include "services/account/keychain.hpp"

namespace varneth::account {

inline constexpr char const* k_no_keychain_notice =
    "No keychain available: you are signed in until the launcher closes, then you will have to sign in again.";
inline constexpr char const* k_sealed_file_notice =
    "No keychain available: your sign-in is kept in the launcher's own sealed file instead.";

// Probes a keychain store over `backend` (the Secret Service when none is given).
// Fails with "VARNETH_NO_KEYCHAIN is set." when that variable is set, else with the
// probe's error text.
Result<std::shared_ptr<KeychainStore>> open_keychain_store(
    std::shared_ptr<KeychainBackend> backend = nullptr,
    std::chrono::milliseconds limit = std::chrono::seconds(20));

struct OpenedStore {
    std::shared_ptr<KeychainBackend> store;
    // Set when the store is the keychain with the sealed file.
    std::shared_ptr<KeychainFallbackStore> fallback;
    // Why the keychain is not used, when it was refused at opening.
    std::optional<std::string> keychain_detail;

    bool is_keychain() const { return fallback != nullptr; }
    // Whether tokens go to `account-secrets.json` now.
    bool secrets_file_in_use() const { return fallback && fallback->keychain_failed(); }
};

OpenedStore open_token_store(fs::path const& secrets_path, std::shared_ptr<KeychainBackend> backend = nullptr,
                             std::chrono::milliseconds limit = std::chrono::seconds(20));

// The process-wide store over the Secret Service and `account-secrets.json`.
OpenedStore& token_store();

// The sentence that tells where sign-ins are kept when not in the keychain; nothing
// when the keychain keeps them. Without a store, the process's own: opening it may wait
// for the keychain, so the window asks from a worker.
std::optional<std::string> keychain_warning(OpenedStore const& opened);
std::optional<std::string> keychain_warning();

}  // namespace varneth::account
