// Sharing a hosted server over Tailscale, the state and actions of the servers page's
// "Invite a friend" panel: the status check every 10 seconds while the page shows, the
// API access token (kept in the keychain, or only in memory where there is none; never
// drawn, logged or copied), the device invitations, and limiting shared friends to the
// server's port through the tailnet's access controls. One change runs at a time
// (`busy`); every call to Tailscale runs on a worker that answers with a
// `TailscaleMessage`.
// Thread rule: the window's thread owns `ShareState`; workers hold only a post.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "servers/hosted_servers/device_invite.hpp"
#include "servers/tailscale/tailscale_status.hpp"
#include "window/kit/line_edit/line_edit.hpp"

namespace varneth::servers_page {

// What Tailscale's API access tokens begin with.
inline constexpr std::string_view k_token_prefix = "tskey-";

using Invite = hosted_servers::DeviceInvite;

// The tailnet's access-control document as read, with the entity tag it came with.
struct AclDocument {
    std::shared_ptr<nlohmann::ordered_json const> document{};
    std::optional<std::string> entity_tag{};
};

namespace tailscale_message {
struct Status {
    tailscale::TailscaleStatus status{};
};
struct Token {
    std::optional<std::string> token{};
};
struct Shares {
    std::variant<std::string, std::vector<Invite>> shares{};
};
struct AccessControls {
    std::variant<std::string, AclDocument> acl{};
};
struct Done {
    bool failed = false;
    std::string text{};
    // What Tailscale said of a failure, for under the sentence.
    std::string details{};
};
struct Invited {
    std::variant<std::string, Invite> invite{};
};
}  // namespace tailscale_message
using TailscaleMessage = std::variant<tailscale_message::Status, tailscale_message::Token, tailscale_message::Shares,
                                      tailscale_message::AccessControls, tailscale_message::Done, tailscale_message::Invited>;
using TailscalePost = std::function<void(TailscaleMessage)>;

enum class TokenState : std::uint8_t { NotLoaded, None, Present };
enum class MessageKind : std::uint8_t { None, Info, Error };
// Tailscale's refusal in the player's language where it says what to do (an access
// token to make again, access controls to look at again); nothing for any other.
std::optional<std::string> worded_refusal(std::string const& error);

// The panel's line, and under it what Tailscale (or the keychain) said of a failure.
struct ShareMessage {
    MessageKind kind = MessageKind::None;
    std::string text;
    std::string details{};
};

struct ShareState {
    TokenState token_state = TokenState::NotLoaded;
    std::string token;
    std::optional<tailscale::TailscaleStatus> status;
    std::optional<std::variant<std::string, std::vector<Invite>>> shares;
    std::optional<std::variant<std::string, AclDocument>> acl;
    std::optional<Invite> fresh_invite;
    // The panel's status line; its texts are shown as they came.
    ShareMessage message;
    bool busy = false;
    bool checking = false;
    bool token_form_open = false;
    bool confirm_limit = false;
    std::optional<std::chrono::steady_clock::time_point> last_check;
    std::optional<std::chrono::steady_clock::time_point> last_refresh;
    // The text a copy button copied last, and when: its button reads "Copied" for 2 s.
    std::optional<std::string> copied_text;
    std::chrono::steady_clock::time_point copied_at{};
};

tailscale::Running const* running_status(ShareState const& share);
// This computer's first Tailscale IPv4 address, or the empty text.
std::string tailscale_ipv4(tailscale::Running const& running);
// The address friends type: the MagicDNS name or the IPv4 address, ":" and the port
// unless it is 25565.
std::string share_address(tailscale::Running const& running, std::uint16_t port);

bool check_due(ShareState const& share, std::chrono::steady_clock::time_point now);
void check_tailscale(ShareState& share, std::chrono::steady_clock::time_point now, TailscalePost const& post);
void refresh_shares(ShareState& share, std::chrono::steady_clock::time_point now, TailscalePost const& post);

// Field 7: a token with Tailscale's prefix is kept; anything else is refused and stays.
void save_token(ShareState& share, line_edit::TextFields& fields, std::chrono::steady_clock::time_point now,
                TailscalePost const& post);
void forget_tailscale_token(ShareState& share);
// Field 8: an optional e-mail address.
void invite_friend(ShareState& share, line_edit::TextFields& fields, TailscalePost const& post);
void withdraw_invite(ShareState& share, Invite const& invite, TailscalePost const& post);
// The shown policy limited to (host, port), or opened again; needs a token and no change running.
void change_access_controls(ShareState& share, nlohmann::ordered_json const& document,
                            std::optional<std::string> const& entity_tag, std::string success, TailscalePost const& post);

void apply(ShareState& share, line_edit::TextFields& fields, TailscaleMessage message,
           std::chrono::steady_clock::time_point now, TailscalePost const& post);

}  // namespace varneth::servers_page
