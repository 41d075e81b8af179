/*
 * Runs the cosmetics client against a fake local service that answers from scripts and records
 * what it received. Each test scripts replies per method and path, makes the call, then checks
 * both the result and the requests seen, since several rules are about what must not be sent.
 * Sessions and the Mojang join are built by two small helpers, so no test contacts Mojang. The
 * address test changes the environment variable through a temporary root instead of using the fake
 * service.
 */
#include "services/cosmetics_service/cosmetics_client.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/json_record.hpp"
#include "support/fake_cosmetics_service.hpp"
#include "support/temp_root.hpp"

namespace varneth::cosmetics_service {
namespace {

using fixtures::FakeCosmeticsService;
using fixtures::me_json;
using Kind = CosmeticsError::Kind;

// The time left counts from now: zero gives a session that has already expired, while the default
// hour outlasts the test.
SharedSession session_for(std::string uuid, std::chrono::seconds left = std::chrono::hours(1)) {
    return std::make_shared<CosmeticsSession const>(CosmeticsSession{"secret-token", std::move(uuid), "Alex", Clock::now() + left});
}

// The returned function keeps the pointer, so the counter must outlive it. Calls are counted
// whether or not they succeed.
JoinSession joins(bool ok, int* count = nullptr) {
    return [ok, count](std::string const&, std::string const&) -> Result<void> {
        if (count) ++*count;
        if (ok) return {};
        return fail("Mojang's session server is not answering. Try again later.");
    };
}

TEST(CosmeticsClient, RequestsAndTheirErrors) {
    // The /api prefix shows that a base with its own path is kept in front of /v1.
    FakeCosmeticsService service("/api");
    auto session = session_for("u1");
    service.script("GET /api/v1/me", {{200, me_json()}});
    ASSERT_TRUE(fetch_me(service.base(), *session));
    EXPECT_EQ(service.seen().back().authorization, "Bearer secret-token");

    // The pairs differ in one thing at a time. A 401 wins over its body's code, a 400 or 404 needs
    // the right code to become ItemMissing, and the last reply is a 200 whose record lacks
    // equipped, reported as Unexpected 200.
    std::vector<std::pair<fixtures::Reply, CosmeticsError>> const cases = {
        {{401, R"({"error":"item"})"}, {Kind::SessionEnded, {}, 0}},
        {{400, R"({"error":"wrong_slot"})"}, {Kind::ItemMissing, {}, 0}},
        {{400, R"({"error":"other"})"}, {Kind::Unexpected, {}, 400}},
        {{404, "<html>gone</html>"}, {Kind::Unexpected, {}, 404}},
        {{404, R"({"error":5})"}, {Kind::Unexpected, {}, 404}},
        {{404, R"({"error":"item"})"}, {Kind::ItemMissing, {}, 0}},
        {{503, ""}, {Kind::Unexpected, {}, 503}},
        {{200, R"({"uuid":"u1","name":"Alex"})"}, {Kind::Unexpected, {}, 200}},
    };
    for (auto const& [reply, expected] : cases) {
        SCOPED_TRACE(reply.body);
        service.script("PUT /api/v1/equipped", {reply});
        auto result = set_equipped(service.base(), *session, "head", std::nullopt);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), expected);
    }
    // An empty item must travel as null; the slot comes first because the body keeps insertion
    // order.
    EXPECT_EQ(service.seen().back().body, R"({"slot":"head","item":null})");

    // An expired session must fail before sending, so the number of requests seen may not grow.
    std::size_t before = service.seen().size();
    EXPECT_EQ(fetch_me(service.base(), *session_for("u1", std::chrono::seconds(0))).error().kind, Kind::SessionEnded);
    EXPECT_EQ(service.seen().size(), before);
    EXPECT_EQ(fetch_catalogue("http://127.0.0.1:1").error().kind, Kind::Unreachable);
}

TEST(CosmeticsClient, ItemFilesAreCutAtOneMebibyte) {
    FakeCosmeticsService service;
    cosmetics::Entry hat;
    hat.id = "hat";
    hat.hash = "abc";
    // Twice the limit, so that the transfer has to be stopped midway and still count as a success.
    service.script("GET /v1/items/hat", {{200, std::string(2u << 20, 'x')}});
    auto bytes = fetch_item_file(service.base(), hat);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 1u << 20);
    service.script("GET /v1/items/hat", {{500, ""}});
    EXPECT_EQ(fetch_item_file(service.base(), hat).error(), (CosmeticsError{Kind::Unexpected, {}, 500}));
}

TEST(CosmeticsClient, SignInReplies) {
    using nlohmann::ordered_json;
    EXPECT_EQ(read_start(ordered_json::parse(R"({"server_id":"s","other":[1]})")).value().server_id, "s");
    // Parsed with the parser cosmetics_request uses, so the test covers a repeated key as it would
    // arrive in a real reply; the later value b wins.
    auto twice = varneth::base::parse_json(R"({"server_id":"a","server_id":"b"})");
    EXPECT_EQ(read_start(*twice).value().server_id, "b");
    auto missing = read_finish(ordered_json::parse(R"({"session":"t","uuid":"u","name":"n"})"));
    EXPECT_EQ(missing.error(), "missing field `expires_in`");
    // A lifetime must be a whole, non-negative number; 3600.5 is not rounded.
    for (auto text : {R"({"session":"t","uuid":"u","name":"n","expires_in":3600.5})", R"({"session":"t","uuid":"u","name":"n","expires_in":-1})"}) {
        EXPECT_FALSE(read_finish(ordered_json::parse(text))) << text;
    }
    // Only an object is a reply; its members are read in their order before a missing one is named.
    struct Case {
        char const* reply;
        bool finish;
        // The exact message matters, because it shows which check ran first. In the uuid and
        // "soon" reply, session and name are missing too, yet the wrong type is what gets
        // reported.
        std::string error;
    } const cases[] = {
        {R"(["s"])", false, "invalid type: sequence, expected struct Start"},
        {R"(["t","u","n",60])", true, "invalid type: sequence, expected struct Finish"},
        {R"({"uuid":"u","expires_in":"soon"})", true, "invalid type: string \"soon\", expected u64"},
        {R"({"expires_in":60,"uuid":"u"})", true, "missing field `session`"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.reply);
        auto value = ordered_json::parse(c.reply);
        auto error = c.finish ? read_finish(value).error() : read_start(value).error();
        EXPECT_EQ(error, c.error);
    }
    // The reverse of the usual order must read just as well, since fields are matched by key.
    auto later = read_finish(ordered_json::parse(R"({"expires_in":60,"name":"n","uuid":"u","session":"t"})"));
    ASSERT_TRUE(later);
    EXPECT_EQ(later->session, "t");
    EXPECT_EQ(later->expires_in, 60u);
}

TEST(CosmeticsClient, SyncSignsInFlushesAndFetches) {
    FakeCosmeticsService service;
    service.script("POST /v1/auth/start", {{200, R"({"server_id":"s1"})"}});
    service.script("POST /v1/auth/finish", {{200, R"({"session":"tok","uuid":"u1","name":"Alex","expires_in":3600})"}});
    // Three replies for three queued changes. The middle one refuses torso as wrong_slot, which
    // drops that change and must not hold back the one for back.
    service.script("PUT /v1/equipped", {{200, me_json(R"({"head":"a"})")}, {400, R"({"error":"wrong_slot"})"}, {200, me_json(R"({"back":"c"})")}});
    service.script("GET /v1/me", {{200, me_json(R"({"back":"c"})")}});
    cosmetics::WardrobeCache cache;
    cache.pending = {cosmetics::Equip{"head", "a"}, cosmetics::Equip{"torso", "b"}, cosmetics::Equip{"back", "c"}};
    // Unexpired, but for another account, so the handshake has to run.
    SharedSession session = session_for("someone-else");
    ASSERT_TRUE(sign_in_and_sync(service.base(), {"u1", "Alex"}, session, cache, joins(true)));
    EXPECT_EQ(session->token, "tok");
    // 3600 seconds less the 60-second margin leave 3540, so 3500 allows for a slow run.
    EXPECT_GT(session->expiry, Clock::now() + std::chrono::seconds(3500));
    EXPECT_TRUE(cache.pending.empty());
    EXPECT_EQ(cache.me->equipped.at("back"), "c");
    // The order is the point: handshake, then the queue from its oldest change, then the record.
    EXPECT_EQ(service.calls(), (std::vector<std::string>{"POST /v1/auth/start", "POST /v1/auth/finish", "PUT /v1/equipped",
                                                          "PUT /v1/equipped", "PUT /v1/equipped", "GET /v1/me"}));
    // Index 1 is the finish request, which must repeat the server id that start gave out.
    EXPECT_EQ(service.seen()[1].body, R"({"server_id":"s1","name":"Alex"})");

    // A valid session for the account: no handshake. A 502 keeps the queue.
    FakeCosmeticsService failing;
    failing.script("PUT /v1/visible", {{502, ""}});
    cache.pending = {cosmetics::Visible{false}, cosmetics::Equip{"head", std::nullopt}};
    session = session_for("u1");
    auto stopped = sign_in_and_sync(failing.base(), {"u1", "Alex"}, session, cache, joins(true));
    EXPECT_EQ(stopped.error(), (CosmeticsError{Kind::Unexpected, {}, 502}));
    // The change that met the 502 stays queued along with the one behind it. The single recorded
    // call shows that neither the second change nor the record was requested.
    EXPECT_EQ(cache.pending.size(), 2u);
    EXPECT_EQ(failing.calls(), (std::vector<std::string>{"PUT /v1/visible"}));
}

TEST(CosmeticsClient, SignInFailures) {
    cosmetics::WardrobeCache cache;
    // Shared by the three blocks. The first leaves it empty because its sign-in fails; the second
    // leaves an expired session, so the third has to sign in as well.
    SharedSession session;
    {
        FakeCosmeticsService service;
        service.script("POST /v1/auth/start", {{200, R"({"server_id":"s1"})"}});
        service.script("POST /v1/auth/finish", {{401, ""}});
        auto result = sign_in_and_sync(service.base(), {"u1", "Alex"}, session, cache, joins(true));
        EXPECT_EQ(cosmetics_error_text(result.error()), "Mojang could not confirm your account. Sign in again and retry.");
    }
    {
        FakeCosmeticsService service;
        service.script("POST /v1/auth/start", {{200, R"({"server_id":"s1"})"}});
        // 30 seconds is less than the 60-second margin, so the session has expired as soon as it
        // is made.
        service.script("POST /v1/auth/finish", {{200, R"({"session":"tok","uuid":"u1","name":"Alex","expires_in":30})"}});
        int joined = 0;
        auto result = sign_in_and_sync(service.base(), {"u1", "Alex"}, session, cache, joins(true, &joined));
        EXPECT_EQ(result.error().kind, Kind::SessionEnded);
        // The first session fails when the record is fetched, the second sign-in meets the same
        // end, and the loop stops there, so the join runs exactly twice.
        EXPECT_EQ(joined, 2);
        // Only handshake requests may arrive: an expired session is refused before GET /v1/me goes
        // out.
        for (auto const& call : service.calls()) EXPECT_TRUE(call.starts_with("POST /v1/auth/")) << call;
    }
    {
        FakeCosmeticsService service;
        service.script("POST /v1/auth/start", {{200, R"({"server_id":"s1"})"}});
        auto result = sign_in_and_sync(service.base(), {"u1", "Alex"}, session, cache, joins(false));
        // The join's own sentence comes through unchanged as the error text.
        EXPECT_EQ(result.error(), (CosmeticsError{Kind::SignInFailed, "Mojang's session server is not answering. Try again later."}));
    }
}

TEST(CosmeticsClient, ServiceAddress) {
    testing::TempRoot root;
    root.env().unset("VARNETH_COSMETICS_API");
    EXPECT_EQ(cosmetics_base_url(), "https://cosmetics.varneth.dev");
    root.env().set("VARNETH_COSMETICS_API", "https://example.test/api///");
    EXPECT_EQ(cosmetics_base_url(), "https://example.test/api");
    root.env().set("VARNETH_COSMETICS_API", "http://127.0.0.1:8080/");
    EXPECT_EQ(cosmetics_base_url(), "http://127.0.0.1:8080");
    // Plain http is accepted for this computer, as above, but not for another host, so the
    // built-in address returns and a refusal is reported.
    root.env().set("VARNETH_COSMETICS_API", "http://example.test");
    EXPECT_EQ(cosmetics_base_url(), "https://cosmetics.varneth.dev");
    EXPECT_TRUE(cosmetics_api_refusal());
    // Only slashes trim to nothing, which gives an empty address, not the built-in one.
    root.env().set("VARNETH_COSMETICS_API", "///");
    EXPECT_EQ(cosmetics_base_url(), "");
    EXPECT_EQ(url_without_scheme("https://a.test/x"), "a.test/x");
    EXPECT_EQ(url_without_scheme("plain"), "plain");
}

}  // namespace
}  // namespace varneth::cosmetics_service
