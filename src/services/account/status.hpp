// How ready an account's sign-in is, from its stored tokens: `sign_in_readiness` for
// the account views, and `Status` (state, expiry, message) for the command line, the
// MCP server and `--json` output. A token is fresh while more than 3600 seconds of it
// remain. Neither ever carries a token.
// Thread rule: plain values and pure functions.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "services/account/records/account_records.hpp"

namespace varneth::account {

enum class ReadinessStatus { Ready, NeedsRefresh, SignInAgain };

struct SignInReadiness {
    // Seconds since the Unix epoch, when tokens are stored.
    std::optional<std::uint64_t> expires_at;
    std::string text;
    ReadinessStatus status = ReadinessStatus::SignInAgain;
};

// `now` in seconds since the Unix epoch.
SignInReadiness sign_in_readiness(std::optional<records::Secrets> const& secrets, std::uint64_t now);

enum class AuthState { Ready, NeedsRefresh, SignInRequired, Retry };

// "ready", "needs_refresh", "sign_in_required", "retry".
std::string_view sign_in_state_key(AuthState state);
// "Ready for online play", "Needs refresh", "Sign in again", "Could not check sign-in".
std::string_view sign_in_state_word(AuthState state);

struct Status {
    AuthState state = AuthState::SignInRequired;
    std::optional<std::uint64_t> expires_at;
    std::string message;

    bool operator==(Status const&) const = default;
};

Status status_from_secrets(std::optional<records::Secrets> const& secrets, std::uint64_t now);

// A failed account operation: sign-in required when the saved sign-in cannot be read,
// else retry; no expiry; the failure's text as the message.
Status status_from_failure(std::string const& text);

// {"state", "expires_at", "message"}.
nlohmann::ordered_json status_json(Status const& status);

}  // namespace varneth::account
