/*
 * Signs a Microsoft account in with a device code and trades the result, token by token, for a
 * Minecraft account. start_device_code gets the code and poll_device_code waits for the user's
 * approval; for a saved account refresh_microsoft_token takes their place. Either way
 * complete_sign_in then runs the Xbox user, Xbox security, Minecraft login and profile requests,
 * in that order because each needs the token of the one before. Requests are built by
 * make_request, and their outcome is Failed, Refused or Answered, with failures turned into
 * sentences for the user. No state is kept between calls.
 */
#include "services/microsoft/sign_in.hpp"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/env.hpp"
#include "base/text.hpp"
#include "services/endpoints/endpoints.hpp"
#include "services/http/json_request.hpp"
#include "services/http/proxy_choice.hpp"
#include "services/microsoft/address.hpp"

#ifndef VARNETH_DEFAULT_MSA_CLIENT_ID
// A value given by the build is kept; VARNETH_MSA_CLIENT_ID in the environment replaces it at run
// time.
#define VARNETH_DEFAULT_MSA_CLIENT_ID ""
#endif

namespace varneth::microsoft {

namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// One day in seconds, assumed by expiry_from when an answer gives no lifetime.
constexpr std::uint64_t k_default_lifetime = 86'400;
// Seven days in seconds, the most expiry_from accepts from an answer.
constexpr std::uint64_t k_longest_lifetime = 604'800;
// offline_access is what makes Microsoft issue a refresh token; without it the user would have to
// approve each new sign-in.
constexpr char const* k_scope = "XboxLive.signin offline_access";
// Shared by the local deadline and Microsoft's own expiry answer, so the user reads the same
// sentence for both.
constexpr char const* k_code_expired = "The sign-in code expired. Start the sign-in again.";

Result<http::Request> make_request(std::string method, std::string url) {
    http::Request request;
    request.method = std::move(method);
    // The limit holds for one request, not for the whole sign-in, and the name lookup below
    // happens before it starts.
    request.agent.overall_timeout = std::chrono::milliseconds(15'000);
    // Sign-ins take the proxy that downloads and updates take; through one, the proxy
    // looks the name up, which a computer behind it may not be able to do itself.
    request.agent.proxy = http::http_proxy_for_url(url);
    if (!request.agent.proxy) {
        // The address is looked up here, before the request's own failure texts apply, so
        // an offline computer hears it in a sentence of its own rather than as a resolver code.
        auto entry = resolve_entry_for_url(url);
        if (!entry) {
            return fail("No connection: {}. Check that this computer is online, then try again.", entry.error());
        }
        // The addresses stay with the request, so a request that is sent repeatedly, as in
        // poll_device_code, is looked up once.
        request.resolve = {std::move(*entry)};
    }
    // Moved only here, because the proxy choice and the lookup above still read the URL.
    request.url = std::move(url);
    request.headers.push_back({"Accept", "application/json"});
    return request;
}

// The answer's body as JSON, or nothing when it is not JSON.
std::optional<Json> body_json(http::Response const& response) {
    // The false turns parse exceptions off; a malformed body comes back as a discarded value
    // instead.
    auto json = Json::parse(response.body, nullptr, false);
    if (json.is_discarded()) {
        return std::nullopt;
    }
    return json;
}

// A missing field, a value that is no string and JSON that is no object all give an empty text, so
// callers check required fields with empty().
std::string text_field(Json const& json, char const* name) {
    if (json.is_object()) {
        auto found = json.find(name);
        if (found != json.end() && found->is_string()) {
            return found->get<std::string>();
        }
    }
    return {};
}

// Accepts a whole number of zero or more, or the same written in digits. A negative number, a
// fraction or other text gives nothing, and the caller picks the default.
std::optional<std::uint64_t> number_field(Json const& json, char const* name) {
    if (json.is_object()) {
        auto found = json.find(name);
        if (found != json.end() && found->is_number_unsigned()) {
            return found->get<std::uint64_t>();
        }
        if (found != json.end() && found->is_number_integer() && found->get<std::int64_t>() >= 0) {
            return static_cast<std::uint64_t>(found->get<std::int64_t>());
        }
        // Some services send numbers as text.
        if (found != json.end() && found->is_string()) {
            auto text = found->get<std::string>();
            // Nineteen digits always fit in 64 bits, whose largest value has twenty, so stoull
            // can't overflow. The digit check also keeps out the signs and spaces that stoull
            // would accept.
            if (!text.empty() && text.size() < 20 && text.find_first_not_of("0123456789") == std::string::npos) {
                return std::stoull(text);
            }
        }
    }
    return std::nullopt;
}

// Microsoft's error word of a refused answer ("invalid_grant"), when it gave one.
std::string error_word(http::Response const& response) {
    auto json = body_json(response);
    return json ? text_field(*json, "error") : std::string();
}

// With a word the text reads, for example, "Microsoft's sign-in refused the request (HTTP 400,
// invalid_grant)."; without one it ends after the status.
std::string refusal_text(char const* service, http::Response const& response, std::string const& word = {}) {
    if (word.empty()) {
        return fmt::format("{} refused the request (HTTP {}).", service, response.status);
    }
    return fmt::format("{} refused the request (HTTP {}, {}).", service, response.status, word);
}

// Reads the token answer for both polling and refreshing. Only the access token is required; an
// empty refresh token is passed on for the caller to deal with.
Result<MicrosoftTokens, ChainError> tokens_from(http::Response const& response) {
    auto json = body_json(response);
    MicrosoftTokens tokens;
    if (json) {
        tokens.access_token = text_field(*json, "access_token");
        tokens.refresh_token = text_field(*json, "refresh_token");
        // An answer without a lifetime counts as one hour.
        tokens.expires_in = number_field(*json, "expires_in").value_or(3600);
    }
    if (tokens.access_token.empty()) {
        // The false is the flag that refresh_microsoft_token sets for words such as invalid_grant;
        // an unreadable answer says nothing about the saved sign-in.
        return tl::unexpected(ChainError{"Microsoft's answer held no access token.", false});
    }
    return tokens;
}

// Turns a lifetime into the second at which it ends. With now at 1,000, a lifetime of 3,600 gives
// 4,600, and one of 1,000,000 is cut to 604,800 and gives 605,800.
std::uint64_t expiry_from(std::uint64_t now, std::optional<std::uint64_t> lifetime) {
    std::uint64_t seconds = std::min(lifetime.value_or(k_default_lifetime), k_longest_lifetime);
    // Compared before adding, because an unsigned sum would wrap round to a small number and the
    // token would look long expired.
    return now > std::numeric_limits<std::uint64_t>::max() - seconds ? std::numeric_limits<std::uint64_t>::max()
                                                                       : now + seconds;
}

// The codes are larger than a signed 32-bit number can hold, hence the 64-bit type. A code not
// listed is put into the text, so a user can still report it.
std::string xsts_refusal(std::uint64_t code) {
    switch (code) {
        case 2148916233ULL:
            return "This Microsoft account has no Xbox profile yet. Sign in once at xbox.com, then try again.";
        case 2148916235ULL:
            return "Xbox Live isn't available in this account's country or region.";
        case 2148916236ULL:
        case 2148916237ULL:
            return "This account needs adult verification on the Xbox website first.";
        case 2148916238ULL:
            return "This is a child account: an adult has to add it to a Microsoft family first.";
        default:
            return fmt::format("Xbox Live refused the sign-in (error {}).", code);
    }
}

// The first Xbox step's result. The token goes into the security request, and the hash stands in
// if that answer has none.
struct XboxUser {
    std::string token;
    std::string user_hash;
};

Result<XboxUser> xbox_user_token(MicrosoftEndpoints const& endpoints, std::string const& access_token) {
    auto request = TRY(make_request("POST", endpoints.xbox_user_auth + "/user/authenticate"));
    request.headers.push_back({"x-xbl-contract-version", "1"});
    // Nested pairs become JSON objects here, and the ordered type keeps the members in the order
    // written.
    OrderedJson body = {
        {"Properties",
         {{"AuthMethod", "RPS"}, {"SiteName", "user.auth.xboxlive.com"}, {"RpsTicket", "d=" + access_token}}},
        {"RelyingParty", "http://auth.xboxlive.com"},
        {"TokenType", "JWT"},
    };
    auto outcome = http::send_json_request(request, body);
    if (auto* failed = std::get_if<http::Failed>(&outcome)) {
        return fail("Could not reach Xbox Live: {}", failed->message());
    }
    if (auto* refused = std::get_if<http::Refused>(&outcome)) {
        return fail(refusal_text("Xbox Live", refused->response));
    }
    // With Failed and Refused handled above, Answered is the case left. The same three-way split
    // follows each request in the chain.
    auto json = body_json(std::get<http::Answered>(outcome).response);
    XboxUser user;
    if (json) {
        user.token = text_field(*json, "Token");
        // The path leads to the first entry of the xui list. If an object lacks it, the null
        // default is used and text_field reads an empty hash from that.
        auto claims = json->value("/DisplayClaims/xui/0"_json_pointer, Json());
        user.user_hash = text_field(claims, "uhs");
    }
    // The hash is required here because xbox_security_token falls back on it.
    if (user.token.empty() || user.user_hash.empty()) {
        return fail("Xbox Live's answer held no user token.");
    }
    return user;
}

struct XboxSecurity {
    std::string token;
    std::string user_hash;
    std::optional<std::string> xuid;
};

// Trades the user token for one meant for Minecraft services, which RelyingParty names.
// minecraft_login sends the result on.
Result<XboxSecurity> xbox_security_token(MicrosoftEndpoints const& endpoints, XboxUser const& user) {
    auto request = TRY(make_request("POST", endpoints.xbox_xsts + "/xsts/authorize"));
    request.headers.push_back({"x-xbl-contract-version", "1"});
    // UserTokens has to be a list even for one token, so the array is built explicitly rather than
    // left to the braces.
    OrderedJson body = {
        {"Properties", {{"SandboxId", "RETAIL"}, {"UserTokens", OrderedJson::array({user.token})}}},
        {"RelyingParty", "rp://api.minecraftservices.com/"},
        {"TokenType", "JWT"},
    };
    auto outcome = http::send_json_request(request, body);
    if (auto* failed = std::get_if<http::Failed>(&outcome)) {
        return fail("Could not reach Xbox Live: {}", failed->message());
    }
    if (auto* refused = std::get_if<http::Refused>(&outcome)) {
        auto json = body_json(refused->response);
        // A 401 can carry the reason in XErr, such as a missing Xbox profile. Without a usable
        // code the general refusal below is given.
        if (refused->response.status == 401 && json) {
            if (auto code = number_field(*json, "XErr")) {
                return fail(xsts_refusal(*code));
            }
        }
        return fail(refusal_text("Xbox Live", refused->response));
    }
    auto json = body_json(std::get<http::Answered>(outcome).response);
    XboxSecurity security;
    if (json) {
        security.token = text_field(*json, "Token");
        auto claims = json->value("/DisplayClaims/xui/0"_json_pointer, Json());
        security.user_hash = text_field(claims, "uhs");
        // The xuid is optional: without it the sign-in goes on and the saved secrets simply have
        // none.
        if (auto xid = text_field(claims, "xid"); !xid.empty()) {
            security.xuid = xid;
        }
    }
    if (security.token.empty()) {
        return fail("Xbox Live's answer held no security token.");
    }
    // Both steps concern the same user, so the earlier hash fills the gap.
    if (security.user_hash.empty()) {
        security.user_hash = user.user_hash;
    }
    return security;
}

// The lifetime stays optional, so that expiry_from alone decides what a missing one means.
struct MinecraftLogin {
    std::string access_token;
    std::optional<std::uint64_t> expires_in;
};

Result<MinecraftLogin> minecraft_login(MicrosoftEndpoints const& endpoints, XboxSecurity const& security) {
    auto request = TRY(make_request("POST", endpoints.minecraft_services + "/authentication/login_with_xbox"));
    // Hash and token travel in one text: hash "12" and token "ab" give "XBL3.0 x=12;ab".
    OrderedJson body = {{"identityToken", "XBL3.0 x=" + security.user_hash + ";" + security.token}};
    auto outcome = http::send_json_request(request, body);
    if (auto* failed = std::get_if<http::Failed>(&outcome)) {
        return fail("Could not reach Minecraft services: {}", failed->message());
    }
    if (auto* refused = std::get_if<http::Refused>(&outcome)) {
        // Nothing is retried here. A 429 passes with time, so the user is told to wait, while a
        // 403 gets a sentence of its own because waiting doesn't help.
        if (refused->response.status == 429) {
            return fail("Minecraft services are busy. Try again in a minute.");
        }
        if (refused->response.status == 403) {
            return fail("Minecraft services refused this launcher's sign-in.");
        }
        return fail(refusal_text("Minecraft services", refused->response));
    }
    auto json = body_json(std::get<http::Answered>(outcome).response);
    MinecraftLogin login;
    if (json) {
        login.access_token = text_field(*json, "access_token");
        login.expires_in = number_field(*json, "expires_in");
    }
    if (login.access_token.empty()) {
        return fail("Minecraft services' answer held no access token.");
    }
    return login;
}

// Takes the request by value, so the header is added to this function's own object and the caller
// gets that back.
http::Request with_bearer(http::Request request, std::string const& token) {
    request.headers.push_back({"Authorization", "Bearer " + token});
    return request;
}

// The first entry of a list of skins or capes whose state is ACTIVE.
Json const* active_profile_entry(Json const& profile, char const* list) {
    // find needs an object, which minecraft_profile checks before it calls this. A missing list is
    // normal and means no skin or cape.
    auto found = profile.find(list);
    if (found == profile.end() || !found->is_array()) {
        return nullptr;
    }
    for (auto const& entry : *found) {
        if (text_field(entry, "state") == "ACTIVE") {
            // Points into the profile, so it is valid only while that JSON lives unchanged.
            return &entry;
        }
    }
    return nullptr;
}

// Fetches the player and the active skin and cape. A 404 alone doesn't tell whether the game isn't
// owned or the player name is missing, so a second request asks what the account owns.
Result<account::records::Account> minecraft_profile(MicrosoftEndpoints const& endpoints, std::string const& token) {
    auto request = with_bearer(TRY(make_request("GET", endpoints.minecraft_services + "/minecraft/profile")), token);
    auto outcome = http::send_request(request);
    if (auto* failed = std::get_if<http::Failed>(&outcome)) {
        return fail("Could not reach Minecraft services: {}", failed->message());
    }
    if (auto* refused = std::get_if<http::Refused>(&outcome)) {
        // Other refusals say nothing about ownership and are reported as they are.
        if (refused->response.status != 404) {
            return fail(refusal_text("Minecraft services", refused->response));
        }
        // From here each path ends in a failure; the ownership answer only selects the sentence.
        auto store = with_bearer(TRY(make_request("GET", endpoints.minecraft_services + "/entitlements/mcstore")),
                                 token);
        auto owned = http::send_request(store);
        if (auto* failed = std::get_if<http::Failed>(&owned)) {
            return fail("Could not reach Minecraft services: {}", failed->message());
        }
        if (auto* answered = std::get_if<http::Answered>(&owned)) {
            auto json = body_json(answered->response);
            // An answer without an items list counts as owning nothing.
            auto items = json && json->is_object() ? json->value("items", Json::array()) : Json::array();
            if (!items.is_array() || items.empty()) {
                return fail("This Microsoft account doesn't own Minecraft: Java Edition.");
            }
            // The account owns something but has no profile, so what is left to do is choose a
            // name.
            return fail("This account has no Minecraft player name yet. Choose one at minecraft.net, then sign in again.");
        }
        return fail(refusal_text("Minecraft services", std::get<http::Refused>(owned).response));
    }
    auto json = body_json(std::get<http::Answered>(outcome).response);
    if (!json || !json->is_object()) {
        return fail("Minecraft services' profile answer could not be read.");
    }
    account::records::Account account;
    account.uuid = text_field(*json, "id");
    account.name = text_field(*json, "name");
    // Id and name are both required, while skin and cape below may be absent.
    if (account.uuid.empty() || account.name.empty()) {
        return fail("Minecraft services' profile answer held no player.");
    }
    if (auto const* skin = active_profile_entry(*json, "skins")) {
        auto url = text_field(*skin, "url");
        // Lower-cased so that "SLIM" and "slim" are stored alike. An empty variant doesn't keep
        // the skin from being stored.
        auto variant = base::ascii_lower(text_field(*skin, "variant"));
        if (!url.empty()) {
            account.skin = std::make_pair(url, variant);
        }
    }
    if (auto const* cape = active_profile_entry(*json, "capes")) {
        if (auto url = text_field(*cape, "url"); !url.empty()) {
            account.cape = url;
        }
    }
    return account;
}

}  // namespace

// The switch has no default, so the compiler can warn when a new phase lacks a word. The last
// return covers a value outside the enumeration.
std::string_view account_phase_word(AccountPhase phase) {
    switch (phase) {
        case AccountPhase::Queued: return "queued";
        case AccountPhase::Keychain: return "keychain";
        case AccountPhase::Microsoft: return "microsoft";
        case AccountPhase::Xbox: return "xbox";
        case AccountPhase::Minecraft: return "minecraft";
        case AccountPhase::Profile: return "profile";
        case AccountPhase::Saving: return "saving";
        case AccountPhase::SigningOut: return "signing_out";
    }
    return "queued";
}

MicrosoftEndpoints microsoft_endpoints() {
    using endpoints::Endpoint;
    // The values are matched to the fields by position and all come from the same function, so two
    // swapped entries would still compile and send requests to the wrong service.
    return {
        endpoints::endpoint(Endpoint::MsaAuthority),      endpoints::endpoint(Endpoint::XboxUserAuth),
        endpoints::endpoint(Endpoint::XboxXsts),          endpoints::endpoint(Endpoint::MinecraftServices),
        endpoints::endpoint(Endpoint::MojangSession),
    };
}

std::optional<std::string> microsoft_client_id() {
    std::string chosen = VARNETH_DEFAULT_MSA_CLIENT_ID;
    // A readable environment value wins even when it is blank: set to spaces, it is trimmed to
    // nothing and the result is no client id, not the built-in one. Invalid UTF-8 is ignored.
    if (auto given = base::env_value("VARNETH_MSA_CLIENT_ID"); given && base::is_valid_utf8(*given)) {
        chosen = *given;
    }
    auto trimmed = std::string(base::trim_white_space(chosen));
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return trimmed;
}

// The steady clock isn't moved by changes to the computer's time, so such a change can't shorten
// or stretch the polling deadline.
PollClock system_poll_clock() {
    return {[] { return std::chrono::steady_clock::now(); },
            [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }};
}

std::uint64_t system_now_seconds() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    // A clock set before 1970 gives a negative count, which the unsigned cast would turn into a
    // huge one.
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

// Starts the sign-in. The user opens verification_uri and types user_code, while device_code is
// kept for poll_device_code to ask with.
Result<DeviceCode> start_device_code(MicrosoftEndpoints const& endpoints, std::string const& client_id) {
    auto request = TRY(make_request("POST", endpoints.authority + "/oauth2/v2.0/devicecode"));
    auto outcome = http::send_form_request(request, {{"client_id", client_id}, {"scope", k_scope}});
    if (auto* failed = std::get_if<http::Failed>(&outcome)) {
        return fail("Could not reach Microsoft's sign-in: {}", failed->message());
    }
    if (auto* refused = std::get_if<http::Refused>(&outcome)) {
        return fail(refusal_text("Microsoft's sign-in", refused->response, error_word(refused->response)));
    }
    auto json = body_json(std::get<http::Answered>(outcome).response);
    DeviceCode code;
    if (json) {
        code.device_code = text_field(*json, "device_code");
        code.user_code = text_field(*json, "user_code");
        code.verification_uri = text_field(*json, "verification_uri");
        // Without these fields the code is taken to last 15 minutes and to be asked about every 5
        // seconds.
        code.expires_in = number_field(*json, "expires_in").value_or(900);
        code.interval = number_field(*json, "interval").value_or(5);
    }
    if (code.device_code.empty() || code.user_code.empty() || code.verification_uri.empty()) {
        return fail("Microsoft's sign-in answer held no device code.");
    }
    return code;
}

// Asks for the tokens at intervals until the user has approved, declined or cancelled, or the code
// expires. Each round waits, checks for a stop, checks the deadline and only then sends a request.
Result<MicrosoftTokens> poll_device_code(MicrosoftEndpoints const& endpoints, std::string const& client_id,
                                         DeviceCode const& code, StopCheck const& stop, PollClock const& clock) {
    // Counted from this call, so polling should start right after start_device_code.
    auto deadline = clock.now() + std::chrono::seconds(code.expires_in);
    auto interval = std::chrono::seconds(code.interval);
    auto request = TRY(make_request("POST", endpoints.authority + "/oauth2/v2.0/token"));
    while (true) {
        // The wait comes first, since the user can't have approved yet when the code has just been
        // shown.
        auto wake = clock.now() + interval;
        while (clock.now() < wake) {
            if (stop && stop()) {
                return fail("Sign-in was cancelled.");
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(wake - clock.now());
            // Sleeping at most 250 ms at a time lets a cancel be noticed quickly; a 5-second
            // interval is about 20 such naps.
            clock.sleep(std::min(left, std::chrono::milliseconds(250)));
        }
        // Catches a stop made during the last nap, and with an interval of 0, where the loop above
        // doesn't run, it is the only check.
        if (stop && stop()) {
            return fail("Sign-in was cancelled.");
        }
        // With 900 seconds, an interval of 5 and instant answers, the last request goes out at 895
        // seconds and the round at 900 ends here.
        if (clock.now() >= deadline) {
            return fail(k_code_expired);
        }
        auto outcome = http::send_form_request(request, {{"grant_type", "urn:ietf:params:oauth:grant-type:device_code"},
                                                         {"client_id", client_id},
                                                         {"device_code", code.device_code}});
        // A lost connection may come back, so polling goes on; the deadline keeps this from
        // lasting forever.
        if (std::holds_alternative<http::Failed>(outcome)) {
            continue;
        }
        if (auto* answered = std::get_if<http::Answered>(&outcome)) {
            auto tokens = tokens_from(answered->response);
            if (!tokens) {
                return fail(tokens.error().text);
            }
            return *tokens;
        }
        auto const& refused = std::get<http::Refused>(outcome).response;
        auto word = error_word(refused);
        // The usual answer until the user has finished in the browser: it arrives as a refusal but
        // isn't an error.
        if (word == "authorization_pending") {
            continue;
        }
        if (word == "slow_down") {
            // The longer wait holds for all later rounds and adds up: 5 seconds becomes 10, then
            // 15.
            interval += std::chrono::seconds(5);
            continue;
        }
        if (word == "authorization_declined") {
            return fail("The sign-in was declined in the browser.");
        }
        if (word == "expired_token" || word == "bad_verification_code") {
            return fail(k_code_expired);
        }
        // Tested after the error words, so a known word decides whatever the status. A server
        // fault or a busy server is waited out at the unchanged interval.
        if (refused.status >= 500 || refused.status == 429) {
            continue;
        }
        return fail(refusal_text("Microsoft's sign-in", refused, word));
    }
}

// Gets new tokens for a saved account without the user. The error's flag tells the caller whether
// the account has to be signed in again or the failure may pass.
Result<MicrosoftTokens, ChainError> refresh_microsoft_token(MicrosoftEndpoints const& endpoints,
                                                            std::string const& client_id,
                                                            std::string const& refresh_token) {
    auto request = make_request("POST", endpoints.authority + "/oauth2/v2.0/token");
    // The error type here is ChainError, so make_request's plain text is wrapped by hand. Being
    // offline leaves the flag false.
    if (!request) {
        return tl::unexpected(ChainError{request.error(), false});
    }
    auto outcome = http::send_form_request(*request, {{"grant_type", "refresh_token"},
                                                      {"client_id", client_id},
                                                      {"refresh_token", refresh_token},
                                                      {"scope", k_scope}});
    if (auto* failed = std::get_if<http::Failed>(&outcome)) {
        return tl::unexpected(ChainError{"Could not reach Microsoft's sign-in: " + failed->message(), false});
    }
    if (auto* refused = std::get_if<http::Refused>(&outcome)) {
        auto word = error_word(refused->response);
        // Only these two words mean that the saved token won't work without the user. An HTTP 500
        // or an unknown word leaves the flag false.
        bool required = word == "invalid_grant" || word == "interaction_required";
        return tl::unexpected(ChainError{refusal_text("Microsoft's sign-in", refused->response, word), required});
    }
    auto tokens = tokens_from(std::get<http::Answered>(outcome).response);
    // The answer may leave out a new refresh token. The old one is then kept, as otherwise
    // complete_sign_in would put an empty one into the secrets.
    if (tokens && tokens->refresh_token.empty()) {
        tokens->refresh_token = refresh_token;
    }
    return tokens;
}

// Runs the chain from Microsoft's tokens to a finished account. The first failing step ends it
// with its own sentence, and nothing partly filled is returned.
Result<SignedIn> complete_sign_in(MicrosoftEndpoints const& endpoints, MicrosoftTokens const& tokens,
                                  PhaseReport const& report, NowSeconds const& now) {
    // The report is optional, so it is tested before each call.
    auto phase = [&](AccountPhase which) {
        if (report) {
            report(which);
        }
    };
    // This phase covers both Xbox requests.
    phase(AccountPhase::Xbox);
    auto user = TRY(xbox_user_token(endpoints, tokens.access_token));
    auto security = TRY(xbox_security_token(endpoints, user));
    phase(AccountPhase::Minecraft);
    auto login = TRY(minecraft_login(endpoints, security));
    // Read right after the login answer, so the time spent on the profile requests isn't added to
    // the token's life. An empty `now` means the system clock.
    std::uint64_t started = now ? now() : system_now_seconds();
    phase(AccountPhase::Profile);
    SignedIn signed_in;
    signed_in.account = TRY(minecraft_profile(endpoints, login.access_token));
    signed_in.secrets.refresh_token = tokens.refresh_token;
    signed_in.secrets.minecraft_token = login.access_token;
    // Stored as a moment, not a length, so it can be compared with the clock later: a login at
    // 1,700,000,000 without a stated lifetime expires at 1,700,086,400.
    signed_in.secrets.minecraft_expires_at = expiry_from(started, login.expires_in);
    signed_in.secrets.xuid = security.xuid;
    return signed_in;
}

// Stands apart from the sign-in chain and uses the Minecraft token that chain ends with. Success
// carries no value, as the answer's body isn't read.
Result<void> join_mojang_session(MicrosoftEndpoints const& endpoints, std::string const& minecraft_token,
                                 std::string const& profile_id, std::string const& server_id) {
    auto request = TRY(make_request("POST", endpoints.mojang_session + "/session/minecraft/join"));
    OrderedJson body = {{"accessToken", minecraft_token}, {"selectedProfile", profile_id}, {"serverId", server_id}};
    auto outcome = http::send_json_request(request, body);
    if (auto* failed = std::get_if<http::Failed>(&outcome)) {
        return fail("Could not reach Mojang's session server: {}", failed->message());
    }
    if (auto* refused = std::get_if<http::Refused>(&outcome)) {
        // A 403 is about the account, so signing in again is suggested; other refusals are put
        // down to the server.
        if (refused->response.status == 403) {
            return fail("Mojang could not confirm your account. Sign in again and retry.");
        }
        return fail("Mojang's session server is not answering. Try again later.");
    }
    // Whole-number division keeps the first digit: 204 gives 2 and passes, while 304 gives 3 and
    // counts as a failure.
    if (std::get<http::Answered>(outcome).response.status / 100 != 2) {
        return fail("Mojang's session server is not answering. Try again later.");
    }
    return {};
}

}  // namespace varneth::microsoft
