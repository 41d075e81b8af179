// The Microsoft sign-in chain: the device-code flow at Microsoft's authority, then the
// Xbox Live user and XSTS tokens, the Minecraft services login and the player profile,
// plus the refresh of a Microsoft token and Mojang's session-server join. Every request
// goes through one client: form bodies for Microsoft, JSON for the rest, 15 seconds
// per request, addresses from `resolve_sign_in_address`.
//
// Guarantees: no token, request body or answer body ever reaches an error text, a log
// or standard error; errors carry the address, the HTTP status and Microsoft's error
// word at most. The service addresses come from the endpoint table, so tests replace
// them with VARNETH_ENDPOINT_<NAME>. The clock of the polling is injected.
// Thread rule: blocking calls; any thread but the window's own. Nothing is shared.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "services/account/records/account_records.hpp"

namespace varneth::microsoft {

// The step an account operation has reached, in order; `account_phase_word` gives the
// word the MCP answers and the command line show.
enum class AccountPhase { Queued, Keychain, Microsoft, Xbox, Minecraft, Profile, Saving, SigningOut };

std::string_view account_phase_word(AccountPhase phase);

using PhaseReport = std::function<void(AccountPhase)>;

struct MicrosoftEndpoints {
    std::string authority;           // "/oauth2/v2.0/devicecode", "/oauth2/v2.0/token"
    std::string xbox_user_auth;      // "/user/authenticate"
    std::string xbox_xsts;           // "/xsts/authorize"
    std::string minecraft_services;  // login, entitlements, profile
    std::string mojang_session;      // "/session/minecraft/join"
};

// From the endpoint table.
MicrosoftEndpoints microsoft_endpoints();

// VARNETH_MSA_CLIENT_ID when set and valid UTF-8, else the build's default; trimmed of
// white space; nothing when nothing remains (the build then has no sign-in). The id is
// public: it names the application, it is not a secret.
std::optional<std::string> microsoft_client_id();

struct DeviceCode {
    std::string device_code;
    std::string user_code;
    std::string verification_uri;
    std::uint64_t expires_in = 900;  // seconds
    std::uint64_t interval = 5;      // seconds
};

Result<DeviceCode> start_device_code(MicrosoftEndpoints const& endpoints, std::string const& client_id);

struct MicrosoftTokens {
    std::string access_token;
    std::string refresh_token;
    std::uint64_t expires_in = 0;
};

// The polling's sense of time, so tests need not wait.
struct PollClock {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(std::chrono::milliseconds)> sleep;
};
PollClock system_poll_clock();

// True asks the polling to stop: "Sign-in was cancelled.".
using StopCheck = std::function<bool()>;

// Polls until the user has finished in the browser, the code expired or the stop check
// answered true. Network failures keep polling until the code expires.
Result<MicrosoftTokens> poll_device_code(MicrosoftEndpoints const& endpoints, std::string const& client_id,
                                         DeviceCode const& code, StopCheck const& stop,
                                         PollClock const& clock = system_poll_clock());

// Why a refresh or a sign-in step failed: `sign_in_required` when Microsoft refused
// the refresh token itself (invalid_grant, interaction_required), which is a state to
// store rather than a failure to retry.
struct ChainError {
    std::string text;
    bool sign_in_required = false;
};

Result<MicrosoftTokens, ChainError> refresh_microsoft_token(MicrosoftEndpoints const& endpoints,
                                                            std::string const& client_id,
                                                            std::string const& refresh_token);

struct SignedIn {
    account::records::Account account;
    account::records::Secrets secrets;
};

// Seconds since the Unix epoch; injected for tests.
using NowSeconds = std::function<std::uint64_t()>;
std::uint64_t system_now_seconds();

// Xbox Live, XSTS, the Minecraft login and the profile, from finished Microsoft tokens.
// The new secrets keep the Microsoft refresh token; the Minecraft token's expiry is
// now + its lifetime (86,400 s when none is given, at most 604,800 s).
Result<SignedIn> complete_sign_in(MicrosoftEndpoints const& endpoints, MicrosoftTokens const& tokens,
                                  PhaseReport const& report = {}, NowSeconds const& now = system_now_seconds);

// Mojang's session-server join for a server id, with the account's Minecraft token.
Result<void> join_mojang_session(MicrosoftEndpoints const& endpoints, std::string const& minecraft_token,
                                 std::string const& profile_id, std::string const& server_id);

}  // namespace varneth::microsoft
