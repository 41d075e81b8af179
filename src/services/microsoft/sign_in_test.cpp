// The sign-in chain against the loopback fake: the device-code polling on a fake clock,
// the refusals of Xbox Live and Minecraft services, what a finished sign-in keeps, and
// which refused refreshes ask for a new sign-in.
#include "services/microsoft/sign_in.hpp"

#include <gtest/gtest.h>

#include "services/http/proxy_choice.hpp"
#include "support/fake_services.hpp"
#include "support/refusing_proxy.hpp"
#include "support/temp_root.hpp"

namespace varneth::microsoft {
namespace {

using varneth::testing::FakeServices;
using varneth::testing::ScopedEnv;

MicrosoftEndpoints endpoints_of(FakeServices const& fake, ScopedEnv& env) {
    varneth::testing::trust_test_ca(env);
    auto url = fake.base_url();
    return {url, url, url, url, url};
}

// Time that only moves when the polling sleeps.
struct FakeClock {
    std::chrono::milliseconds elapsed{0};
    PollClock clock() {
        return {[this] { return std::chrono::steady_clock::time_point() + elapsed; },
                [this](std::chrono::milliseconds pause) { elapsed += pause; }};
    }
};

int polls_of(FakeServices const& fake) {
    int polls = 0;
    for (auto const& request : fake.requests()) {
        polls += request.path == "/oauth2/v2.0/token" ? 1 : 0;
    }
    return polls;
}

TEST(PollDeviceCode, Outcomes) {
    constexpr char const* expired = "The sign-in code expired. Start the sign-in again.";
    struct Case {
        char const* name;
        std::uint64_t interval;
        std::uint64_t expires_in;
        std::vector<std::string> words;
        int pending;
        char const* outcome;
        bool stop;
        char const* error;  // "" for success
        int polls;
        int seconds;  // on the fake clock
    };
    Case const cases[] = {
        {"approved after two pending polls", 1, 900, {}, 2, "", false, "", 3, 3},
        {"slow_down adds five seconds", 1, 900, {"slow_down"}, 0, "", false, "", 2, 1 + 6},
        {"declined", 1, 900, {}, 1, "authorization_declined", false, "The sign-in was declined in the browser.", 2, 2},
        {"expired_token", 1, 900, {}, 0, "expired_token", false, expired, 1, 1},
        {"bad_verification_code", 1, 900, {}, 0, "bad_verification_code", false, expired, 1, 1},
        {"the code's deadline passes", 2, 5, {}, 1000, "", false, expired, 2, 6},
        {"cancelled", 1, 900, {}, 0, "", true, "Sign-in was cancelled.", 0, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServices fake;
        ScopedEnv env;
        fake.script([&](auto& script) {
            script.poll_words = c.words;
            script.pending_polls = c.pending;
            script.poll_outcome = c.outcome;
        });
        FakeClock time;
        DeviceCode code{"device-0-code", "CODE-0", "https://www.microsoft.com/link", c.expires_in, c.interval};
        auto tokens = poll_device_code(endpoints_of(fake, env), "client-id", code, [&] { return c.stop; },
                                       time.clock());
        if (*c.error) {
            ASSERT_FALSE(tokens);
            EXPECT_EQ(tokens.error(), c.error);
        } else {
            ASSERT_TRUE(tokens) << tokens.error();
            EXPECT_TRUE(tokens->access_token.starts_with("msaccess-0-"));
            EXPECT_TRUE(tokens->refresh_token.starts_with("msrefresh-0-"));
            auto last = fake.requests().back();
            EXPECT_EQ(last.content_type, "application/x-www-form-urlencoded");
            EXPECT_NE(last.body.find("device_code=device-0-code"), std::string::npos) << last.body;
            EXPECT_NE(last.body.find("client_id=client-id"), std::string::npos) << last.body;
        }
        EXPECT_EQ(polls_of(fake), c.polls);
        EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(time.elapsed).count(), c.seconds);
    }
}

MicrosoftTokens fake_microsoft_tokens() {
    return {"msaccess-0-1", "msrefresh-0-1", 3600};
}

TEST(CompleteSignIn, Refusals) {
    struct Case {
        std::optional<std::uint64_t> xerr;
        int login_status;
        int profile_status;
        bool owns_game;
        char const* error;
    };
    Case const cases[] = {
        {2148916233ULL, 200, 200, true,
         "This Microsoft account has no Xbox profile yet. Sign in once at xbox.com, then try again."},
        {2148916235ULL, 200, 200, true, "Xbox Live isn't available in this account's country or region."},
        {2148916236ULL, 200, 200, true, "This account needs adult verification on the Xbox website first."},
        {2148916237ULL, 200, 200, true, "This account needs adult verification on the Xbox website first."},
        {2148916238ULL, 200, 200, true,
         "This is a child account: an adult has to add it to a Microsoft family first."},
        {2148916239ULL, 200, 200, true, "Xbox Live refused the sign-in (error 2148916239)."},
        {std::nullopt, 429, 200, true, "Minecraft services are busy. Try again in a minute."},
        {std::nullopt, 403, 200, true, "Minecraft services refused this launcher's sign-in."},
        {std::nullopt, 200, 404, false, "This Microsoft account doesn't own Minecraft: Java Edition."},
        {std::nullopt, 200, 404, true,
         "This account has no Minecraft player name yet. Choose one at minecraft.net, then sign in again."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.error);
        FakeServices fake;
        ScopedEnv env;
        fake.script([&](auto& script) {
            script.xsts_xerr = c.xerr;
            script.login_status = c.login_status;
            script.profile_status = c.profile_status;
            script.owns_game = c.owns_game;
        });
        auto signed_in = complete_sign_in(endpoints_of(fake, env), fake_microsoft_tokens());
        ASSERT_FALSE(signed_in);
        EXPECT_EQ(signed_in.error(), c.error);
    }
}

TEST(CompleteSignIn, KeepsTheAccountAndOnlyItsTokens) {
    struct Case {
        std::optional<std::uint64_t> lifetime;
        std::uint64_t kept;
    };
    Case const cases[] = {{7200, 7200}, {std::nullopt, 86'400}, {10'000'000, 604'800}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.kept);
        FakeServices fake;
        ScopedEnv env;
        fake.script([&](auto& script) { script.minecraft_lifetime = c.lifetime; });
        std::vector<AccountPhase> phases;
        auto signed_in = complete_sign_in(endpoints_of(fake, env), fake_microsoft_tokens(),
                                          [&](AccountPhase phase) { phases.push_back(phase); },
                                          [] { return std::uint64_t{1'000'000}; });
        ASSERT_TRUE(signed_in) << signed_in.error();
        EXPECT_EQ(signed_in->account.uuid, "0123456789abcdef0123456789abcdef");
        EXPECT_EQ(signed_in->account.name, "Alex");
        EXPECT_EQ(signed_in->account.skin, std::make_pair(std::string("https://textures.test/skin"), std::string("slim")));
        EXPECT_EQ(signed_in->secrets.refresh_token, "msrefresh-0-1");
        EXPECT_TRUE(signed_in->secrets.minecraft_token.starts_with("mctoken-0-"));
        EXPECT_EQ(signed_in->secrets.minecraft_expires_at, 1'000'000 + c.kept);
        EXPECT_EQ(signed_in->secrets.xuid, std::optional<std::string>("2535000000000000"));
        EXPECT_EQ(phases, (std::vector{AccountPhase::Xbox, AccountPhase::Minecraft, AccountPhase::Profile}));

        auto requests = fake.requests();
        ASSERT_EQ(requests.size(), 4U);
        EXPECT_NE(requests[0].body.find("\"RpsTicket\":\"d=msaccess-0-1\""), std::string::npos);
        EXPECT_NE(requests[2].body.find("XBL3.0 x=uhs0;xsts-0-t"), std::string::npos);
        EXPECT_EQ(requests[3].authorization, "Bearer " + signed_in->secrets.minecraft_token);
    }
}

TEST(RefreshMicrosoftToken, OnlyARefusedGrantAsksForANewSignIn) {
    struct Case {
        char const* word;
        bool sign_in_required;
    };
    Case const cases[] = {{"invalid_grant", true}, {"interaction_required", true}, {"temporarily_unavailable", false}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.word);
        FakeServices fake;
        ScopedEnv env;
        fake.script([&](auto& script) { script.refresh_outcome = c.word; });
        auto tokens = refresh_microsoft_token(endpoints_of(fake, env), "client-id", "msrefresh-0-1");
        ASSERT_FALSE(tokens);
        EXPECT_EQ(tokens.error().sign_in_required, c.sign_in_required);
        EXPECT_EQ(tokens.error().text.find("msrefresh"), std::string::npos);
    }
}

}  // namespace
}  // namespace varneth::microsoft

namespace varneth::microsoft {
namespace {

// A computer that cannot look the sign-in host up hears that in one finished sentence,
// not as the resolver's bare code. ".invalid" never resolves, online or not.
TEST(StartDeviceCode, UnknownHostIsASentence) {
    std::string host = "https://sign-in.invalid";
    auto code = start_device_code({host, host, host, host, host}, "client");
    ASSERT_FALSE(code);
    EXPECT_TRUE(code.error().starts_with("No connection: sign-in.invalid:443: ")) << code.error();
    EXPECT_TRUE(code.error().ends_with(". Check that this computer is online, then try again.")) << code.error();
}

// Behind the launcher's proxy a sign-in goes through it, and the proxy looks the host up.
TEST(StartDeviceCode, GoesThroughTheLaunchersProxy) {
    ScopedEnv env;
    for (char const* name : {"NO_PROXY", "no_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"}) {
        env.unset(name);
    }
    varneth::testing::RefusingProxy proxy;
    http::set_configured_proxy("http://127.0.0.1:" + std::to_string(proxy.port()));
    std::string host = "https://sign-in.invalid";
    auto code = start_device_code({host, host, host, host, host}, "client");
    http::set_configured_proxy(std::nullopt);
    proxy.finish();
    EXPECT_EQ(proxy.first_line, "CONNECT sign-in.invalid:443 HTTP/1.1");
    ASSERT_FALSE(code);
    EXPECT_FALSE(code.error().starts_with("No connection: sign-in.invalid:443: ")) << code.error();
}

}  // namespace
}  // namespace varneth::microsoft
