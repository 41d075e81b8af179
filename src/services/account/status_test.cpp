// Sign-in readiness and the status record, from stored tokens and the clock.
#include "services/account/status.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace varneth::account {
namespace {

records::Secrets secrets_expiring_at(std::uint64_t expires_at, bool sign_in_required = false) {
    return {"refresh", sign_in_required, "token", expires_at, std::nullopt};
}

// Runs each row through both functions and expects the same expiry and text from each, so the
// record cannot drift from the readiness it is built on. The rows sit closely around the margin:
// 3600 seconds left needs a refresh, 3601 is ready.
TEST(SignInReadiness, FollowsTheTokenExpiry) {
    constexpr std::uint64_t now = 1'700'000'000;
    struct Case {
        char const* name;
        std::optional<records::Secrets> secrets;
        ReadinessStatus status;
        char const* text;
        std::optional<std::uint64_t> expires_at;
        AuthState state;
    } cases[] = {
        {"nothing stored", std::nullopt, ReadinessStatus::SignInAgain, "Sign in again in your browser.", std::nullopt,
         AuthState::SignInRequired},
        {"marked", secrets_expiring_at(now + 7200, true), ReadinessStatus::SignInAgain,
         "Sign in again in your browser.", now + 7200, AuthState::SignInRequired},
        {"exactly 3600 s left", secrets_expiring_at(now + 3600), ReadinessStatus::NeedsRefresh, "Needs refresh",
         now + 3600, AuthState::NeedsRefresh},
        {"3601 s left", secrets_expiring_at(now + 3601), ReadinessStatus::Ready, "Ready for online play", now + 3601,
         AuthState::Ready},
        {"7200 s left", secrets_expiring_at(now + 7200), ReadinessStatus::Ready, "Ready for online play", now + 7200,
         AuthState::Ready},
        {"1800 s left", secrets_expiring_at(now + 1800), ReadinessStatus::NeedsRefresh, "Needs refresh", now + 1800,
         AuthState::NeedsRefresh},
        {"expired", secrets_expiring_at(now - 10), ReadinessStatus::NeedsRefresh, "Needs refresh", now - 10,
         AuthState::NeedsRefresh},
        {"the end of time", secrets_expiring_at(UINT64_MAX), ReadinessStatus::Ready, "Ready for online play",
         UINT64_MAX, AuthState::Ready},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The expired row guards the order of the two comparisons: its expiry lies 10 seconds
        // before `now`, and without the check that it is later, the unsigned difference would wrap
        // to a huge remainder and read as ready.
        auto readiness = sign_in_readiness(c.secrets, now);
        EXPECT_EQ(readiness.status, c.status);
        EXPECT_EQ(readiness.text, c.text);
        EXPECT_EQ(readiness.expires_at, c.expires_at);
        auto status = status_from_secrets(c.secrets, now);
        EXPECT_EQ(status.state, c.state);
        EXPECT_EQ(status.expires_at, c.expires_at);
        EXPECT_EQ(status.message, c.text);
    }
}

TEST(SignInStatus, FailuresAndWords) {
    // The literal has to equal `k_unreadable_saved_sign_in` to the letter, since other text gives
    // Retry. Spelling it out here makes a change of that sentence show up as a failing test.
    EXPECT_EQ(status_from_failure("Could not read the saved sign-in. Sign in again.").state,
              AuthState::SignInRequired);
    EXPECT_EQ(status_from_failure("Could not reach Microsoft's sign-in: boom").state, AuthState::Retry);
    // Comparing the dumped text, not parsed values, also pins the order of the keys and the expiry
    // as a bare number.
    EXPECT_EQ(status_json({AuthState::NeedsRefresh, 12, "Needs refresh"}).dump(),
              R"({"state":"needs_refresh","expires_at":12,"message":"Needs refresh"})");
    // Without an expiry the key stays, holding null.
    EXPECT_EQ(status_json({AuthState::Retry, std::nullopt, "x"}).dump(),
              R"({"state":"retry","expires_at":null,"message":"x"})");
    EXPECT_EQ(sign_in_state_word(AuthState::SignInRequired), "Sign in again");
    EXPECT_EQ(sign_in_state_word(AuthState::Retry), "Could not check sign-in");
}

}  // namespace
}  // namespace varneth::account
