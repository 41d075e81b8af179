/*
 * Turns stored sign-in secrets, or the text of a failed operation, into a readiness state with a
 * message to show. One function holds the expiry rule; the record built from secrets goes through
 * it and only translates the outcome, so both agree for the same secrets and time. Nothing here
 * reads the clock or a file: the caller passes in both.
 */
#include "services/account/status.hpp"

#include <nlohmann/json.hpp>

#include "services/account/secrets_file.hpp"
#include "services/microsoft/sign_in.hpp"

namespace varneth::account {

namespace {
constexpr std::uint64_t k_fresh_margin = 3600;
constexpr char const* k_sign_in_again = "Sign in again in your browser.";
}  // namespace

SignInReadiness sign_in_readiness(std::optional<records::Secrets> const& secrets, std::uint64_t now) {
    if (!secrets) {
        return {std::nullopt, k_sign_in_again, ReadinessStatus::SignInAgain};
    }
    // The mark outranks the expiry: a token with two hours left still asks for a new sign-in,
    // though its expiry is kept in the result.
    if (secrets->sign_in_required) {
        return {secrets->minecraft_expires_at, k_sign_in_again, ReadinessStatus::SignInAgain};
    }
    // Compared without adding to `now`, so a clock near the end of time cannot wrap.
    bool fresh = secrets->minecraft_expires_at > now && secrets->minecraft_expires_at - now > k_fresh_margin;
    if (fresh) {
        return {secrets->minecraft_expires_at, "Ready for online play", ReadinessStatus::Ready};
    }
    return {secrets->minecraft_expires_at, "Needs refresh", ReadinessStatus::NeedsRefresh};
}

std::string_view sign_in_state_key(AuthState state) {
    switch (state) {
        case AuthState::Ready: return "ready";
        case AuthState::NeedsRefresh: return "needs_refresh";
        case AuthState::SignInRequired: return "sign_in_required";
        case AuthState::Retry: return "retry";
    }
    return "retry";
}

std::string_view sign_in_state_word(AuthState state) {
    switch (state) {
        case AuthState::Ready: return "Ready for online play";
        case AuthState::NeedsRefresh: return "Needs refresh";
        case AuthState::SignInRequired: return "Sign in again";
        case AuthState::Retry: return "Could not check sign-in";
    }
    return "Could not check sign-in";
}

Status status_from_secrets(std::optional<records::Secrets> const& secrets, std::uint64_t now) {
    auto readiness = sign_in_readiness(secrets, now);
    // Retry never comes from here. Whatever is neither ready nor refreshable, missing secrets
    // included, falls to SignInRequired.
    AuthState state = readiness.status == ReadinessStatus::Ready          ? AuthState::Ready
                        : readiness.status == ReadinessStatus::NeedsRefresh ? AuthState::NeedsRefresh
                                                                            : AuthState::SignInRequired;
    return {state, readiness.expires_at, readiness.text};
}

Status status_from_failure(std::string const& text) {
    // The whole text is compared, so an error reworded or given a prefix on its way here becomes
    // Retry.
    auto state = text == k_unreadable_saved_sign_in ? AuthState::SignInRequired : AuthState::Retry;
    return {state, std::nullopt, text};
}

nlohmann::ordered_json status_json(Status const& status) {
    nlohmann::ordered_json json;
    json["state"] = sign_in_state_key(status.state);
    // A missing expiry is written as null, not left out, so readers find the same three keys in
    // each record.
    json["expires_at"] = status.expires_at ? nlohmann::ordered_json(*status.expires_at) : nullptr;
    json["message"] = status.message;
    return json;
}

}  // namespace varneth::account
