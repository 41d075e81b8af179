/*
 * Turns a token into a client and sends the requests for access controls and device invitations
 * through one function, which adds the headers and makes each outcome parsed JSON or a finished
 * sentence. The functions above it supply only paths, bodies and their own reading of the answer.
 * To change the access controls, a caller reads the document with its tag, alters it, then hands
 * both to the step that checks and writes. No state is kept between calls.
 */
#include "servers/tailscale/tailscale_api.hpp"
#include "base/env.hpp"

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include <cstdlib>

#include "base/json_record.hpp"
#include "base/text.hpp"
#include "services/endpoints/endpoints.hpp"
#include "services/http/json_request.hpp"
#include "services/http/proxy_choice.hpp"

namespace varneth::tailscale {

using Json = nlohmann::ordered_json;

namespace {

// Parses without exceptions, so a body that is not JSON simply gives no message. An empty
// `message` counts as none, which keeps "()" out of the 403 sentence.
std::optional<std::string> message_of(std::string const& body) {
    auto parsed = Json::parse(body, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    auto found = parsed.find("message");
    if (found == parsed.end() || !found->is_string() || found->get<std::string>().empty()) return std::nullopt;
    return found->get<std::string>();
}

// 401 and 412 ignore the message and keep their fixed texts, which a window may recognise. A 404
// without a message becomes "Tailscale answered 404."
std::string refusal_sentence(long status, std::optional<std::string> const& message) {
    switch (status) {
        case 401: return std::string(k_token_not_accepted);
        case 403:
            return "This access token may not do that" + (message ? " (" + *message + ")" : std::string()) +
                   ". Make one as an admin of your tailnet.";
        case 412: return std::string(k_changed_meanwhile);
        default:
            return message ? "Tailscale says: " + *message : fmt::format("Tailscale answered {}.", status);
    }
}

}  // namespace

Result<TailscaleApi> tailscale_api(std::string_view token) {
    std::string base = endpoints::endpoint(endpoints::Endpoint::TailscaleApi);
    if (auto chosen = base::env_raw("VARNETH_TAILSCALE_API")) {
        auto accepted = endpoints::accepted_replacement(*chosen);
        if (!accepted) {
            return fail("VARNETH_TAILSCALE_API must be an https address (or http on this computer).");
        }
        base = *accepted;
    }
    while (base.ends_with('/')) base.pop_back();
    // A line break left over from pasting would otherwise end up inside the Authorization header.
    return TailscaleApi{base, std::string(base::trim_white_space(token))};
}

Result<ApiAnswer> tailscale_api_request(TailscaleApi const& api, std::string_view method, std::string_view path,
                                        std::optional<Json> const& body, std::optional<std::string> const& entity_tag) {
    http::Request request;
    request.method = std::string(method);
    request.url = api.base + "/api/v2" + std::string(path);
    // The proxy depends on the finished URL, so the URL is set first. The redirect rule has to
    // follow, because this assignment replaces the whole agent.
    request.agent = http::tailscale_agent(http::http_proxy_for_url(request.url));
    // Tailscale's API redirects only within itself, and the token must never travel
    // in the clear.
    request.agent.redirect_schemes = http::RedirectSchemes::HttpsOnly;
    request.headers = {{"Authorization", "Bearer " + api.token}, {"Accept", "application/json"}};
    if (entity_tag) request.headers.push_back({"If-Match", *entity_tag});
    if (!body && method != "GET") request.headers.push_back({"Content-Length", "0"});
    auto outcome = body ? http::send_json_request(request, *body) : http::send_request(request);
    if (auto const* answered = std::get_if<http::Answered>(&outcome)) {
        Json value;
        // A blank body is a success with a null value. Any other body has to parse, or the
        // parser's error becomes the failure although the request itself was answered.
        if (!base::trim_white_space(answered->response.body).empty()) {
            value = TRY(base::parse_json(answered->response.body));
        }
        return ApiAnswer{std::make_shared<Json const>(std::move(value)), answered->response.header("ETag")};
    }
    if (auto const* refused = std::get_if<http::Refused>(&outcome)) {
        return fail(refusal_sentence(refused->response.status, message_of(refused->response.body)));
    }
    return fail("Tailscale's API didn't answer: {}", std::get<http::Failed>(outcome).description);
}

Result<ApiAnswer> get_acl(TailscaleApi const& api) {
    return tailscale_api_request(api, "GET", "/tailnet/-/acl");
}

Result<void> validate_acl(TailscaleApi const& api, Json const& document) {
    auto answer = TRY(tailscale_api_request(api, "POST", "/tailnet/-/acl/validate", document));
    // An answered check can still carry a complaint: {"message":"bad rule"} fails here, while {}
    // or a null value passes.
    if (answer.value->is_object()) {
        auto message = answer.value->find("message");
        if (message != answer.value->end() && message->is_string() && !message->get<std::string>().empty()) {
            return fail("Tailscale wouldn't take the change: {}", message->get<std::string>());
        }
    }
    return {};
}

Result<void> write_acl(TailscaleApi const& api, Json const& document, std::optional<std::string> const& entity_tag) {
    // Without a tag no If-Match header is sent, and the write is then unconditional.
    TRY(tailscale_api_request(api, "POST", "/tailnet/-/acl", document, entity_tag));
    return {};
}

Result<std::vector<Invite>> list_invites(TailscaleApi const& api, std::string_view device_id) {
    auto answer = TRY(tailscale_api_request(api, "GET", "/device/" + std::string(device_id) + "/device-invites"));
    std::vector<Invite> invites;
    // An answer that is not an array gives an empty list, not a failure.
    if (answer.value->is_array()) {
        for (auto const& element : *answer.value) invites.push_back(hosted_servers::read_device_invite(nlohmann::json(element)));
    }
    return invites;
}

Result<Invite> create_invite(TailscaleApi const& api, std::string_view device_id, std::optional<std::string> email) {
    Json invite{{"multiUse", false}, {"allowExitNode", false}};
    if (email) {
        auto trimmed = base::trim_white_space(*email);
        // A blank address leaves the key out, so the invitation is made without an email.
        if (!trimmed.empty()) invite["email"] = std::string(trimmed);
    }
    // The request body is a list, so the single invitation is wrapped in an array, and the first
    // element of the answer is read back.
    auto answer = TRY(tailscale_api_request(api, "POST", "/device/" + std::string(device_id) + "/device-invites",
                                            Json::array({invite})));
    if (!answer.value->is_array() || answer.value->empty()) return fail("Tailscale made no invitation.");
    return hosted_servers::read_device_invite(nlohmann::json(answer.value->front()));
}

Result<void> delete_invite(TailscaleApi const& api, std::string_view invite_id) {
    TRY(tailscale_api_request(api, "DELETE", "/device-invites/" + std::string(invite_id)));
    return {};
}

Result<std::string> apply_acl(TailscaleApi const& api, Json const& document,
                              std::optional<std::string> const& entity_tag, std::string success) {
    // Checking first keeps a rejected document from being written. The tag goes only with the
    // write, where a mismatch comes back as 412.
    TRY(validate_acl(api, document));
    TRY(write_acl(api, document, entity_tag));
    return success;
}

}  // namespace varneth::tailscale
