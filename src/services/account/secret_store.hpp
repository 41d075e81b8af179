// The process-wide store of small secrets that are not account tokens, such as the
// Tailscale API token: the desktop keychain when it answers the moment the store is
// first asked for, else a map in memory that is gone when the launcher exits. The
// choice is made once and kept; `is_persistent` tells the caller which it got, so it
// can say that a secret lasts only until the launcher closes. VARNETH_NO_KEYCHAIN
// always gives the memory store. Operations: `load` (the text, nothing when the name
// holds none, or an error text), `store`, `delete_secret` and `is_persistent`.
//
// Guarantees: a secret never reaches a log, an error text or a file in the clear; the
// keychain items carry the label `k_secret_item_label` and the attributes "service" =
// `k_keychain_service_id` and "account" = the secret's name. Keychain calls run behind
// the keyring thread's 20-second limit.
// Thread rule: any thread but the window's own: the first call probes the keychain and
// may wait for it up to the limit. The store is built once under a once-flag.
#pragma once

#include <chrono>
#include <memory>

#include "services/account/keychain.hpp"

namespace varneth::account {

inline constexpr char const* k_secret_item_label = "Varneth launcher: saved secret";

// A keychain store over `keychain` (the Secret Service when none is given) when its
// probe answers and VARNETH_NO_KEYCHAIN is unset, else a memory store.
std::shared_ptr<KeychainBackend> open_secret_store(std::shared_ptr<KeychainBackend> keychain = nullptr,
                                                   std::chrono::milliseconds limit = std::chrono::seconds(20));

// The one store of this process, opened on first use.
KeychainBackend& secret_store();

}  // namespace varneth::account
