/*
 * Runs the status and sharing calls in a fixed order and hands each result to its callback as soon
 * as it is there; a callback left empty is skipped.
 */
#include "servers/tailscale/tailscale_tasks.hpp"

namespace varneth::tailscale {

void run_tailscale_check(bool want_token, CheckReport const& report) {
    auto status = tailscale_check();
    if (report.status) report.status(std::move(status));
    if (want_token && report.token) report.token(saved_api_token());
}

void refresh_sharing(std::string const& token, std::string const& device_id, SharingReport const& report) {
    auto api = tailscale_api(token);
    // Without a client no request can be made, so both callbacks get the same error and neither is
    // left waiting. Past this point the two reports are independent.
    if (!api) {
        if (report.invites) report.invites(tl::unexpected(api.error()));
        if (report.acl) report.acl(tl::unexpected(api.error()));
        return;
    }
    if (report.invites) report.invites(list_invites(*api, device_id));
    if (report.acl) report.acl(get_acl(*api));
}

Result<Invite> invite_friend(std::string const& token, std::string const& device_id,
                             std::optional<std::string> const& email) {
    auto api = TRY(tailscale_api(token));
    return create_invite(api, device_id, email);
}

}  // namespace varneth::tailscale
