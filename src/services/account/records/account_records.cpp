/*
 * Turns JSON text into account and token structs and back, and keeps the account list on disk.
 * Reading runs from parse_json through a RecordReader that is given the record's keys, and the
 * first TRY that fails ends the whole read. Writing fills an ordered JSON object, so keys come out
 * in the order they are assigned. save_accounts joins both directions: it tries to read the
 * standing file before replacing it, and deletes pictures only after the write.
 */
#include "services/account/records/account_records.hpp"

#include <nlohmann/json.hpp>
#include <system_error>

#include "base/damaged_record.hpp"
#include "base/files.hpp"
#include "base/json_record.hpp"
#include "base/text.hpp"
#include "base/record_fields.hpp"

namespace varneth::account::records {

namespace {

using Json = nlohmann::ordered_json;
using base::Positional;
using base::RecordReader;

// ["url"] fails the length check, while ["url", 1] passes it and fails when the second element is
// read as a string.
Result<std::pair<std::string, std::string>> read_skin(Json const& value) {
    if (!value.is_array() || value.size() != 2) {
        return fail("invalid value: expected an array of two strings, URL then variant");
    }
    return std::pair{TRY(base::read_value<std::string>(value[0])), TRY(base::read_value<std::string>(value[1]))};
}

// The order of the key names is also the order of the array form: ["u", "n", null, "c"] fills
// uuid, name and cape. Moving a name changes what such arrays mean.
Result<Account> read_account(Json const& value) {
    auto reader = TRY(RecordReader::open(value, {"uuid", "name", "skin", "cape"},
                                         {.positional = Positional::Allowed, .description = "struct Account"}));
    Account account;
    account.uuid = TRY(reader.required<std::string>("uuid"));
    account.name = TRY(reader.required<std::string>("name"));
    // A null skin counts as absent and skips read_skin, which would refuse it as not an array.
    if (auto const* skin = base::optional_raw(reader, "skin")) {
        account.skin = TRY(read_skin(*skin));
    }
    account.cape = TRY(reader.optional<std::string>("cape"));
    return account;
}

Json account_json(Account const& account) {
    Json json = Json::object();
    json["uuid"] = account.uuid;
    json["name"] = account.name;
    json["skin"] = account.skin ? Json::array({account.skin->first, account.skin->second}) : Json(nullptr);
    json["cape"] = account.cape ? Json(*account.cape) : Json(nullptr);
    return json;
}

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

// Each accepted character is a hexadecimal digit or one of four hyphens, so no dot or path
// separator gets through. save_accounts relies on that when it builds file names from ids.
bool is_uuid_text(std::string_view text) {
    if (text.size() == 32) {
        return std::all_of(text.begin(), text.end(), is_hex_digit);
    }
    if (text.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Groups of 8, 4, 4 and 4 digits put the hyphens at 8, 8+1+4 = 13, 18 and 23.
        bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen_place ? text[i] != '-' : !is_hex_digit(text[i])) {
            return false;
        }
    }
    return true;
}

Result<Accounts> read_accounts(std::string_view text) {
    auto document = TRY(base::parse_json(text));
    auto reader = TRY(RecordReader::open(document, {"accounts", "selected", "offline"},
                                         {.positional = Positional::Allowed, .description = "struct Accounts"}));
    Accounts accounts;
    auto const* list = TRY(base::required_raw(reader, "accounts"));
    if (!list->is_array()) {
        return fail("invalid type: expected a sequence of accounts");
    }
    // Ids are not compared, so two entries with the same uuid both stay, in file order.
    for (auto const& element : *list) {
        accounts.accounts.push_back(TRY(read_account(element)));
    }
    // In the array form `selected` has no default: the element must be there.
    if (document.is_array() && document.size() < 2) {
        return fail("invalid length {}, expected struct Accounts with 2 elements", document.size());
    }
    // The value is not looked up in the list, so it may name an account that is not there.
    accounts.selected = TRY(reader.optional<std::string>("selected"));
    // A missing list gives an empty one, but null or a non-string element fails the read.
    accounts.offline = TRY(base::text_list_or_empty(reader, "offline"));
    return accounts;
}

std::string write_accounts(Accounts const& accounts) {
    Json list = Json::array();
    for (auto const& account : accounts.accounts) {
        list.push_back(account_json(account));
    }
    Json json = Json::object();
    json["accounts"] = std::move(list);
    json["selected"] = accounts.selected ? Json(*accounts.selected) : Json(nullptr);
    return base::to_pretty_json(json);
}

Result<Secrets> read_secrets(std::string_view text) {
    auto document = TRY(base::parse_json(text));
    // Positional is not asked for here, so an array is refused even with its values in key order.
    auto reader = TRY(RecordReader::open(
        document, {"refresh_token", "sign_in_required", "minecraft_token", "minecraft_expires_at", "xuid"},
        {.description = "struct Secrets"}));
    Secrets secrets;
    secrets.refresh_token = TRY(reader.required<std::string>("refresh_token"));
    // Without this key the struct's default of false stands.
    if (reader.raw("sign_in_required")) {
        secrets.sign_in_required = TRY(reader.required<bool>("sign_in_required"));
    }
    secrets.minecraft_token = TRY(reader.required<std::string>("minecraft_token"));
    secrets.minecraft_expires_at = TRY(reader.required<std::uint64_t>("minecraft_expires_at"));
    secrets.xuid = TRY(reader.optional<std::string>("xuid"));
    return secrets;
}

std::string write_secrets(Secrets const& secrets) {
    Json json = Json::object();
    json["refresh_token"] = secrets.refresh_token;
    json["sign_in_required"] = secrets.sign_in_required;
    json["minecraft_token"] = secrets.minecraft_token;
    json["minecraft_expires_at"] = secrets.minecraft_expires_at;
    json["xuid"] = secrets.xuid ? Json(*secrets.xuid) : Json(nullptr);
    // dump throws when a string is not valid UTF-8, so the tokens must be.
    return json.dump();
}

Result<void> save_accounts(std::filesystem::path const& path, Accounts const& accounts) {
    // The list being saved was read from this file; one that did not read came in as
    // empty, and writing it would lose every other account.
    auto standing = TRY(base::read_file_if_exists(path, base::k_record_file_limit));
    if (auto blank = base::blank_record_reason(path, standing)) {
        // If setting aside fails, the save stops here and the standing file is not replaced.
        TRY(base::set_aside_damaged_record(path, *blank));
    } else if (standing) {
        // Only whether the text reads matters; the parsed list is dropped, and the error becomes
        // the reason given for setting the file aside.
        if (auto read = read_accounts(*standing); !read) {
            TRY(base::set_aside_damaged_record(path, read.error()));
        }
    }
    TRY(base::write_file_atomic(path, write_accounts(accounts), {.mode = 0600}));
    auto skins = path.parent_path() / "skins";
    for (auto const& id : accounts.offline) {
        // Only an account id names skin files: a crafted entry cannot reach outside `skins`.
        if (!is_uuid_text(id)) {
            continue;
        }
        // Hyphens are kept, so a hyphenated id looks for a hyphenated file name.
        auto lower = base::ascii_lower(id);
        std::error_code ignored;
        // The error_code overload reports failure without throwing, and a file that is not there
        // is no error.
        std::filesystem::remove(skins / (lower + ".png"), ignored);
        std::filesystem::remove(skins / (lower + ".cape.png"), ignored);
    }
    return {};
}

}  // namespace varneth::account::records
