// Tailscale on this computer, as the servers page shows it: the `tailscale` program is
// found, asked for its status, and its answer becomes one state. The user installs
// Tailscale and signs in inside Tailscale itself; the launcher only reads the result.
// Thread rule: blocking (at most 10 seconds per check); run off the window's thread.
#pragma once

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/result.hpp"

namespace varneth::tailscale {

struct NotInstalled {
    bool operator==(NotInstalled const&) const = default;
};
struct Problem {
    std::string message;
    bool operator==(Problem const&) const = default;
};
struct NeedsLogin {
    std::optional<std::string> url;
    bool operator==(NeedsLogin const&) const = default;
};
struct Running {
    std::string id;
    std::string host_name;
    std::string dns_name;
    std::vector<std::string> ips{};
    std::string tailnet;
    bool magic_dns = false;
    bool operator==(Running const&) const = default;
};

using TailscaleStatus = std::variant<NotInstalled, Problem, NeedsLogin, Running>;

// VARNETH_LAUNCHER_TAILSCALE alone when set; else `tailscale` on the PATH, then the
// usual install places. Only regular files count.
std::optional<std::filesystem::path> find_tailscale();

// "status --json" of the program; "Tailscale didn't answer within 10 seconds." for
// one that hangs.
TailscaleStatus tailscale_status(std::optional<std::filesystem::path> const& program);

TailscaleStatus read_tailscale_status(nlohmann::json const& answer);

TailscaleStatus tailscale_check();

std::string tailscale_hint();

// The key the Tailscale API token is kept under in the secret store.
inline constexpr char const* k_api_token_key = "tailscale-api-token";

// The saved API token, or nothing when none is saved or the store fails.
std::optional<std::string> saved_api_token();

// Keeps the token (trimmed) in the secret store, never in a file in the clear; the
// answer says whether it outlives the launcher (a keychain) or not (memory).
Result<bool> save_api_token(std::string const& token);
Result<void> forget_api_token();

}  // namespace varneth::tailscale
