// The sealed account secrets file, `account-secrets.json`: where an account's secret
// text goes when the desktop keychain fails. The file is JSON,
//   {"format":"varneth-sealed-secrets","version":1,"key_id":"<hex>","entries":{"<uuid>":"<base64>"}}
// and each entry is the account's secret sealed with XChaCha20-Poly1305 under the key in
// `account-secrets.key` beside it (32 random bytes), a fresh nonce per write and the
// account key in the associated data, so an entry moved to another account fails.
//
// Guarantees: the file and the key are 0600; the key file is created exclusively and
// never through a link; no secret text reaches an error. Every read or rewrite holds an
// exclusive lock on `account-secrets.lock`. A file that is not this format, or was
// sealed with another key, reads as "{path}: unreadable sealed secrets file" and is
// moved aside to `account-secrets.json.bad`, so that the next write starts a new file.
// An entry that does not open gives "Could not read the saved sign-in. Sign in again.".
// An empty secret is a tombstone: the account has no secret.
// Thread rule: any thread; `FileAccounts` guards its set with its own mutex.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "base/result.hpp"

namespace varneth::account {

namespace fs = std::filesystem;

inline constexpr char const* k_unreadable_saved_sign_in = "Could not read the saved sign-in. Sign in again.";

// The accounts that, as far as this process knows, have their secret in the file.
struct FileAccounts {
    std::mutex mutex;  // guards keys
    std::set<std::string> keys;

    bool contains(std::string const& key);
    void set(std::string const& key, bool present);
};

// `account-secrets.json` in the launcher's data folder.
fs::path default_secrets_path();

// The file lock beside the secrets file: its extension replaced by "lock".
fs::path secrets_lock_path(fs::path const& secrets_path);

// The account's opened entry (possibly empty), nothing when the file or the entry is
// missing, or an error text.
Result<std::optional<std::string>> read_file_secret(fs::path const& secrets_path, std::string const& key);

// Every entry of the file, opened; an entry that does not open is left out.
Result<std::map<std::string, std::string>> read_all_file_secrets(fs::path const& secrets_path);

// Sets the account's entry (the empty text writes a tombstone), then marks the account
// as kept in the file.
Result<void> write_file_secret(fs::path const& secrets_path, FileAccounts& file_accounts, std::string const& key,
                               std::string const& secret);

// Removes the account's entry when it still equals `previous` (what was read before
// the keychain call; nothing when there was no entry), so a newer entry written by
// another process stays; then records whether the file still holds the account.
Result<void> forget_file_secret(fs::path const& secrets_path, FileAccounts& file_accounts, std::string const& key,
                                std::optional<std::string> const& previous);

}  // namespace varneth::account
