// The records of signed-in accounts: `Accounts` (the whole of `accounts.json`), one
// `Account` each, and `Secrets`, the tokens of one account, kept apart from the list
// in the keychain or the sealed secrets file. Values are taken as they stand; a
// required key missing, a wrong type or a known key given twice makes the whole
// document unreadable.
//
// `save_accounts` writes `accounts.json` (owner-only, as it names the people who use
// this computer) and then removes the saved skin and cape pictures of the accounts in
// `offline`. Only entries in the UUID form name a picture: any other text is passed
// over, so that an entry can never become a path outside the skins folder.
// Thread rule: plain values and pure functions; `save_accounts` writes files and is
// called under the sign-in code's lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace varneth::account::records {

// What a game launch gets of the signed-in account.
struct SignedInPlayer {
    std::string name;
    std::string uuid;
    std::string access_token;
    std::optional<std::string> xuid;
};

struct Account {
    std::string uuid;
    std::string name;
    // The skin texture's URL, then its model variant.
    std::optional<std::pair<std::string, std::string>> skin;
    std::optional<std::string> cape;

    bool operator==(Account const&) const = default;
};

struct Accounts {
    std::vector<Account> accounts;
    std::optional<std::string> selected;
    // Accounts whose saved skin and cape pictures go at the next save; never written.
    std::vector<std::string> offline{};

    bool operator==(Accounts const&) const = default;
};

struct Secrets {
    std::string refresh_token;
    bool sign_in_required = false;
    std::string minecraft_token;
    // Seconds since the Unix epoch.
    std::uint64_t minecraft_expires_at = 0;
    std::optional<std::string> xuid;

    bool operator==(Secrets const&) const = default;
};

Result<Accounts> read_accounts(std::string_view text);

// Pretty JSON with `accounts` and `selected` (null when absent); `offline` is left out.
std::string write_accounts(Accounts const& accounts);

Result<Secrets> read_secrets(std::string_view text);

// Compact JSON with every key; `xuid` null when absent.
std::string write_secrets(Secrets const& secrets);

// Writes `path` whole (mode 0600), then removes "skins/{id}.png" and
// "skins/{id}.cape.png" beside it for every `offline` entry in the UUID form, the id
// in lower case. Removals that fail are passed over. A file standing at `path` that
// does not read as accounts is set aside first (`set_aside_damaged_record`), never
// written over.
Result<void> save_accounts(std::filesystem::path const& path, Accounts const& accounts);

// 32 hexadecimal digits, bare or as 8-4-4-4-12 with hyphens, either letter case.
bool is_uuid_text(std::string_view text);

}  // namespace varneth::account::records
