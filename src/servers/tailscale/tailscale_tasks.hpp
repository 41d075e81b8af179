// The bodies of the servers page's Tailscale tasks, each reporting through callbacks
// that the page turns into messages for the window: the status check (and the saved
// token when asked), the refresh of the sharing panel, and making an invitation.
// Thread rule: blocking; run off the window's thread. Callbacks run on that thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "servers/tailscale/tailscale_api.hpp"
#include "servers/tailscale/tailscale_status.hpp"

namespace varneth::tailscale {

struct CheckReport {
    std::function<void(TailscaleStatus)> status;
    // Called only when the token was asked for: the token, or nothing.
    std::function<void(std::optional<std::string>)> token;
};

void run_tailscale_check(bool want_token, CheckReport const& report);

struct SharingReport {
    std::function<void(Result<std::vector<Invite>>)> invites;
    std::function<void(Result<ApiAnswer>)> acl;
};

// The device's invitations, then the access controls with their entity tag.
void refresh_sharing(std::string const& token, std::string const& device_id, SharingReport const& report);

Result<Invite> invite_friend(std::string const& token, std::string const& device_id,
                             std::optional<std::string> const& email);

}  // namespace varneth::tailscale
