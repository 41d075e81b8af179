// The Tailscale API, with the access token the user made in Tailscale's admin console:
// the tailnet's access-control document (read with its entity tag, checked, then
// written only if nobody changed it meanwhile) and this device's invitations. The
// token goes only into the `Authorization` header of these requests, to the API's own
// address; a redirect is followed only to https on the same host. Every refusal is
// one finished sentence.
// Thread rule: blocking (at most 20 seconds a request); run off the window's thread.
#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "servers/hosted_servers/device_invite.hpp"

namespace varneth::tailscale {

struct TailscaleApi {
    // Without trailing "/".
    std::string base;
    // Trimmed of white space; a secret, never shown.
    std::string token;
};

struct ApiAnswer {
    // The answer's JSON, null where its body was empty; shared, as the window keeps the
    // access controls it read while the player changes them.
    std::shared_ptr<nlohmann::ordered_json const> value;
    std::optional<std::string> entity_tag;
};

using Invite = hosted_servers::DeviceInvite;

// The refusals that say what to do, each a whole failure text: a window that meets one
// words it in its own sentence.
inline constexpr std::string_view k_token_not_accepted =
    "Tailscale didn't accept the access token: it may have expired. Make a new one and paste it again.";
inline constexpr std::string_view k_changed_meanwhile = "The access controls changed meanwhile: look again before changing them.";

// The client for the token. VARNETH_TAILSCALE_API replaces Tailscale's own address
// when it is https, or http on this computer; any other value is refused.
Result<TailscaleApi> tailscale_api(std::string_view token);

Result<ApiAnswer> tailscale_api_request(TailscaleApi const& api, std::string_view method, std::string_view path,
                                        std::optional<nlohmann::ordered_json> const& body = std::nullopt,
                                        std::optional<std::string> const& entity_tag = std::nullopt);

Result<ApiAnswer> get_acl(TailscaleApi const& api);
Result<void> validate_acl(TailscaleApi const& api, nlohmann::ordered_json const& document);
Result<void> write_acl(TailscaleApi const& api, nlohmann::ordered_json const& document,
                       std::optional<std::string> const& entity_tag);
Result<std::vector<Invite>> list_invites(TailscaleApi const& api, std::string_view device_id);
Result<Invite> create_invite(TailscaleApi const& api, std::string_view device_id, std::optional<std::string> email);
Result<void> delete_invite(TailscaleApi const& api, std::string_view invite_id);

// Checks the changed document, then writes it with the tag it was read with; the
// page's own success sentence on success.
Result<std::string> apply_acl(TailscaleApi const& api, nlohmann::ordered_json const& document,
                              std::optional<std::string> const& entity_tag, std::string success);

}  // namespace varneth::tailscale
