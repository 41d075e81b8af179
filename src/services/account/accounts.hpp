// The accounts list of this computer, `accounts.json` in the launcher's data folder:
// loading (a missing or unreadable file is the empty list, an unreadable one told on
// standard error by `base::tell_damaged_record`), saving, and finding and selecting an
// account.
// Thread rule: plain functions; changes that must not race with another process go
// through the account operations, which hold the account-operation lock.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "services/account/records/account_records.hpp"

namespace varneth::account {

namespace fs = std::filesystem;

fs::path accounts_path();

records::Accounts load_accounts();
Result<void> save_accounts(records::Accounts const& accounts);

// The account whose `uuid` equals `selected`, or none.
std::optional<records::Account> find_account(records::Accounts const& accounts);

// The first account whose name equals `who` with ASCII case ignored, or whose uuid
// equals it with hyphens removed and ASCII letters lowered.
std::optional<records::Account> find_account_by_uuid(records::Accounts const& accounts, std::string_view who);

// Selects the account with exactly this uuid; "That account isn't signed in." else.
Result<void> select_account(records::Accounts& accounts, std::string const& uuid);

// Hyphens removed, ASCII letters lowered.
std::string compact_uuid(std::string_view uuid);

}  // namespace varneth::account
