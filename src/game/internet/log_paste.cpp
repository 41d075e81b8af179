/*
 * Uploading posts the tail of a log as JSON and returns the address, id and token from the answer;
 * deleting sends that id and token back. Both build their address from `paste_base_url`, so a
 * paste must be deleted under the same setting it was uploaded with. `log_names_to_hide` gathers
 * the names that a shared log shouldn't show, but the upload doesn't call it.
 */
#include "game/internet/log_paste.hpp"

#include <curl/curl.h>
#include <fmt/core.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/env.hpp"
#include "base/files.hpp"
#include "base/json_record.hpp"
#include "base/text.hpp"
#include "game/game_log/log_text.hpp"
#include "services/account/accounts.hpp"
#include "services/endpoints/endpoints.hpp"
#include "services/http/curl_common.hpp"
#include "services/http/json_request.hpp"

namespace varneth::internet {

namespace {

// Gives an empty text for an answered request; both callers rule that case out first.
std::string describe(http::Outcome const& outcome) {
    if (auto const* failed = std::get_if<http::Failed>(&outcome)) return failed->description;
    if (auto const* refused = std::get_if<http::Refused>(&outcome)) {
        return fmt::format("The requested URL returned error: {}", refused->response.status);
    }
    return {};
}

// Keeps an id within one path segment: "a/b" becomes "a%2Fb". The text is copied before
// `curl_free` releases curl's buffer, and a failed escape gives an empty text.
std::string escaped(std::string_view text) {
    http::ensure_curl_initialised();
    char* raw = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
    std::string out = raw ? raw : "";
    curl_free(raw);
    return out;
}

}  // namespace

Result<std::string> paste_base_url() {
    auto value = base::env_value("VARNETH_LAUNCHER_PASTE_URL");
    // A value that isn't UTF-8 counts as unset, while a readable address that isn't accepted is a
    // failure, so the log doesn't go to the default service instead of the chosen one.
    if (!value || !base::is_valid_utf8(*value)) return endpoints::endpoint(endpoints::Endpoint::LogPaste);
    // Only https, or http to this computer: the log and its delete token never cross the network in the clear.
    if (!endpoints::accepted_replacement(*value)) {
        return fail("VARNETH_LAUNCHER_PASTE_URL must be an https address (or http on this computer); the log was not "
                    "shared.");
    }
    return *value;
}

Result<LogPaste> upload_log_paste(std::string_view log) {
    nlohmann::ordered_json body;
    body["content"] = std::string(game_log::paste_log_tail(log));
    body["source"] = "Varneth launcher";
    http::Request request;
    request.method = "POST";
    // A refused address returns here, before anything is sent.
    request.url = TRY(paste_base_url()) + "/log";
    auto outcome = http::send_json_request(request, body);
    auto const* answered = std::get_if<http::Answered>(&outcome);
    if (!answered) return fail("{} didn't take the log: {}", k_paste_service_name, describe(outcome));
    auto json = base::parse_json(answered->response.body);
    if (!json) return fail("{} answered something unexpected: {}", k_paste_service_name, json.error());
    // A missing key and a value that isn't a string both give nothing, as `get` would throw on
    // another type.
    auto text_of = [&](char const* key) -> std::optional<std::string> {
        auto found = json->find(key);
        if (found == json->end() || !found->is_string()) return std::nullopt;
        return found->get<std::string>();
    };
    auto success = json->is_object() ? json->find("success") : json->end();
    // The tests run left to right, and each guards the next: the iterator is used only for an
    // object that has the key, and `get<bool>` only on a boolean.
    bool succeeded = json->is_object() && success != json->end() && success->is_boolean() && success->get<bool>();
    if (succeeded) {
        auto url = text_of("url");
        auto id = text_of("id");
        auto token = text_of("token");
        // All three are needed, since without the id and token the paste couldn't be deleted. A
        // success that lacks one falls through to the failure below.
        if (url && id && token) return LogPaste{*url, *id, *token};
    }
    auto reason = json->is_object() ? text_of("error") : std::nullopt;
    return fail("{} didn't take the log: {}", k_paste_service_name, reason.value_or("no reason given"));
}

Result<void> delete_log_paste(LogPaste const& paste) {
    http::Request request;
    request.method = "DELETE";
    request.url = TRY(paste_base_url()) + "/log/" + escaped(paste.id);
    request.headers = {{"Authorization", "Bearer " + paste.token}};
    auto outcome = http::send_request(request);
    // An answer counts as deleted whatever its body says.
    if (std::holds_alternative<http::Answered>(outcome)) return {};
    return fail("{} didn't delete it: {}", k_paste_service_name, describe(outcome));
}

// The result runs from longest to shortest because of names within names: hiding "Anna" before
// "Annabel" would leave "bel" in the log.
std::vector<std::string> log_names_to_hide(std::vector<std::filesystem::path> const& game_folders) {
    std::vector<std::string> names;
    for (auto const& account : account::load_accounts().accounts) names.push_back(account.name);
    for (auto const& folder : game_folders) {
        // Read up to 65536 bytes. A folder whose file is missing, unreadable or not UTF-8 adds no
        // name, and the others still count.
        auto text = base::read_whole_file(folder / "varneth-player.txt", 1 << 16);
        if (text && base::is_valid_utf8(*text)) names.emplace_back(base::trim_white_space(*text));
    }
    bool user_known = false;
    for (char const* variable : {"USER", "USERNAME"}) {
        auto value = base::env_raw(variable);
        if (value && base::is_valid_utf8(*value)) {
            names.push_back(*value);
            // A user name such as "al" is dropped by the length rule below, so it doesn't count as
            // known and the home folder's name is added as well.
            user_known = user_known || base::trim_white_space(*value).size() >= 3;
        }
    }
    // The home folder's own name stands in for the user's only when the system names no
    // user: a home such as /srv/home or /root would otherwise hide every "home" or
    // "root" of the log. Its path is hidden whole either way.
    if (auto home = base::home_folder(); home && !user_known) {
        names.push_back(base::utf8_lossy(home->filename().string()));
    }
    std::erase_if(names, [](std::string const& name) {
        std::size_t characters = 0;
        // Counts characters by skipping UTF-8 continuation bytes: "Zoë" is four bytes but three
        // characters and stays, while "Al" goes. Hiding such short names would also blank parts of
        // ordinary words.
        for (unsigned char c : name) characters += (c & 0xc0) != 0x80;
        return characters < 3;
    });
    // Longest first; equal names end up side by side, so each is hidden once.
    std::sort(names.begin(), names.end(),
              [](auto const& a, auto const& b) { return a.size() != b.size() ? a.size() > b.size() : a < b; });
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

}  // namespace varneth::internet
