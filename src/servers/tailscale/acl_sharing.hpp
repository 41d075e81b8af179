// Sharing this computer's Minecraft server through the tailnet's access controls.
// Tailscale's default lets every device, shared-in ones too, reach everything; sharing
// rewrites that default so the tailnet's members and tagged devices keep everything
// while users this computer is shared with reach only the server's port, and
// withdrawing puts the default back. Only a document in one of those two forms is
// changed: a policy written by hand is never touched (`acl_snippet` says how to edit
// it). Every other key and rule stays where it was.
// Thread rule: pure functions.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace varneth::tailscale {

enum class AclState { Open, Limited, Custom };
enum class AclForm { Grants, Acls };

AclState acl_sharing_state(nlohmann::ordered_json const& document, std::string_view host, std::uint16_t port);

std::optional<nlohmann::ordered_json> share_server_in_acl(nlohmann::ordered_json const& document,
                                                          std::string_view host, std::uint16_t port);
std::optional<nlohmann::ordered_json> unshare_server_in_acl(nlohmann::ordered_json const& document,
                                                            std::string_view host, std::uint16_t port);

// The rule that lets shared-in users reach the server.
nlohmann::ordered_json share_rule(std::string_view host, std::uint16_t port, AclForm form);

// The lines a user who edits the access controls by hand adds.
std::string acl_snippet(std::string_view host, std::uint16_t port);

}  // namespace varneth::tailscale
