/*
 * Loads, saves and searches the accounts list as a plain value. Nothing is cached here, so a
 * caller loads the list, changes it and saves it; `select_account` alone leaves the disk
 * untouched. The lookups return copies, so editing a found account doesn't change the list.
 */
#include "services/account/accounts.hpp"

#include <algorithm>

#include "services/data_location/paths.hpp"
#include "base/damaged_record.hpp"
#include "base/files.hpp"
#include "base/text.hpp"

namespace varneth::account {

fs::path accounts_path() {
    return data_location::launcher_home() / "accounts.json";
}

records::Accounts load_accounts() {
    auto path = accounts_path();
    auto text = base::read_file_if_exists(path, base::k_record_file_limit);
    if (!text) {
        base::tell_damaged_record(path, text.error());
        return {};
    }
    if (auto blank = base::blank_record_reason(path, *text)) {
        base::tell_damaged_record(path, *blank);
        return {};
    }
    // The read succeeded but there is no file: the normal state before a first sign-in, so nothing
    // is told.
    if (!*text) {
        return {};
    }
    auto accounts = records::read_accounts(**text);
    if (!accounts) {
        // Read as no account, as before; but the user hears that the file is why.
        base::tell_damaged_record(path, accounts.error());
        return {};
    }
    return std::move(*accounts);
}

Result<void> save_accounts(records::Accounts const& accounts) {
    auto path = accounts_path();
    // The data folder may not exist yet; if it can't be created, its error is returned and nothing
    // is written.
    TRY(base::create_folders(path.parent_path()));
    return records::save_accounts(path, accounts);
}

std::optional<records::Account> find_account(records::Accounts const& accounts) {
    if (!accounts.selected) {
        return std::nullopt;
    }
    for (auto const& account : accounts.accounts) {
        if (account.uuid == *accounts.selected) {
            return account;
        }
    }
    // Also reached when `selected` names an account that is no longer in the list.
    return std::nullopt;
}

std::string compact_uuid(std::string_view uuid) {
    std::string text;
    for (char c : uuid) {
        if (c != '-') {
            text += c;
        }
    }
    return base::ascii_lower(text);
}

std::optional<records::Account> find_account_by_uuid(records::Accounts const& accounts, std::string_view who) {
    // Both sides are compacted, so "01234567-89AB-…" finds "0123456789ab…". The name is compared
    // with `who` as typed, hyphens included.
    auto wanted = compact_uuid(who);
    for (auto const& account : accounts.accounts) {
        if (base::equal_ignoring_ascii_case(account.name, who) || compact_uuid(account.uuid) == wanted) {
            return account;
        }
    }
    return std::nullopt;
}

Result<void> select_account(records::Accounts& accounts, std::string const& uuid) {
    for (auto const& account : accounts.accounts) {
        if (account.uuid == uuid) {
            accounts.selected = uuid;
            return {};
        }
    }
    // The previous selection stays as it was.
    return fail("That account isn't signed in.");
}

}  // namespace varneth::account
