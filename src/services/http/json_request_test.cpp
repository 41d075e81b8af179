#include "services/http/json_request.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "support/loopback_server.hpp"
#include "support/temp_root.hpp"

namespace varneth::http {
namespace {

using namespace std::chrono_literals;

// Answers with the body it got, its content type and how many content types came.
void register_echo(httplib::Server& server) {
    server.Post("/echo", [](httplib::Request const& request, httplib::Response& response) {
        response.set_header("X-Content-Types", std::to_string(request.get_header_value_count("Content-Type")));
        response.set_content(request.body, request.get_header_value("Content-Type"));
    });
}

Response answered(Outcome const& outcome) {
    if (auto const* failed = std::get_if<Failed>(&outcome)) {
        ADD_FAILURE() << failed->message();
        return {};
    }
    EXPECT_TRUE(std::holds_alternative<Answered>(outcome));
    return std::holds_alternative<Answered>(outcome) ? std::get<Answered>(outcome).response : Response{};
}

TEST(JsonRequest, BodyIsCompactInInsertionOrderWithContentType) {
    testing::TempRoot root;
    testing::trust_test_ca(root.env());
    auto server = testing::LoopbackServer::https();
    register_echo(server->server());

    Request request{"POST", server->base_url() + "/echo", {}, panel_agent()};
    nlohmann::ordered_json value;
    value["b"] = 1.5;
    value["a"] = {{"z", nullptr}, {"y", "t\"x"}};
    Response response = answered(send_json_request(request, value));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, R"({"b":1.5,"a":{"z":null,"y":"t\"x"}})");
    EXPECT_EQ(response.header("content-type"), "application/json");

    response = answered(send_json_request(request, nullptr));
    EXPECT_EQ(response.body, "null");
    EXPECT_EQ(response.header("Content-Type"), "application/json");

    // A content type the caller set goes out alone and unchanged.
    request.headers.push_back({"content-type", "text/plain"});
    response = answered(send_json_request(request, nlohmann::ordered_json::array()));
    EXPECT_EQ(response.header("Content-Type"), "text/plain");
    EXPECT_EQ(response.header("X-Content-Types"), "1");
}

TEST(JsonRequest, StatusOf400OrMoreIsRefusedWithBody) {
    auto server = testing::LoopbackServer::http();
    server->server().Put("/acl", [](httplib::Request const&, httplib::Response& response) {
        response.status = 412;
        response.set_content(R"({"message":"precondition failed"})", "application/json");
    });
    Outcome outcome = send_json_request(Request{"PUT", server->base_url() + "/acl", {}, tailscale_agent({})}, {{"k", 1}});
    ASSERT_TRUE(std::holds_alternative<Refused>(outcome));
    EXPECT_EQ(std::get<Refused>(outcome).response.status, 412);
    EXPECT_EQ(std::get<Refused>(outcome).response.body, R"({"message":"precondition failed"})");
}

TEST(JsonRequest, SilentServerEndsAsFailedAfterTheOverallLimit) {
    auto server = testing::LoopbackServer::http();
    server->server().Get("/silent", [](httplib::Request const&, httplib::Response& response) {
        std::this_thread::sleep_for(1500ms);
        response.set_content("late", "text/plain");
    });
    Agent agent = panel_agent();
    agent.overall_timeout = 200ms;
    Outcome outcome = send_request(Request{"GET", server->base_url() + "/silent", {}, agent});
    ASSERT_TRUE(std::holds_alternative<Failed>(outcome));
    auto const& failed = std::get<Failed>(outcome);
    EXPECT_EQ(failed.url, server->base_url() + "/silent");
    EXPECT_THAT(failed.description, ::testing::Not(::testing::HasSubstr(failed.url)));
    EXPECT_EQ(failed.message(), failed.url + ": " + failed.description);
}

TEST(JsonRequest, UntrustedCertificateFails) {
    testing::TempRoot root;
    root.env().set("CURL_CA_BUNDLE", (root.path() / "none.pem").string());
    root.env().set("SSL_CERT_FILE", (root.path() / "none.pem").string());
    auto server = testing::LoopbackServer::https();
    register_echo(server->server());
    Outcome outcome = send_json_request(Request{"POST", server->base_url() + "/echo", {}, panel_agent()}, 1);
    EXPECT_TRUE(std::holds_alternative<Failed>(outcome));
}

TEST(JsonRequest, RedirectToPlainHttpIsRefusedWithTheDownloadersSentence) {
    testing::TempRoot root;
    testing::trust_test_ca(root.env());
    auto plain = testing::LoopbackServer::http();
    plain->server().Get("/file", [](httplib::Request const&, httplib::Response& response) {
        response.set_content("downgraded", "text/plain");
    });
    auto server = testing::LoopbackServer::https();
    std::string target = plain->base_url() + "/file";
    server->server().Get("/moved", [&](httplib::Request const&, httplib::Response& response) {
        response.set_redirect(target, 302);
    });
    Agent agent = panel_agent();
    agent.redirect_limit = 5;
    agent.redirect_schemes = RedirectSchemes::HttpsOnly;
    Outcome outcome = send_request(Request{"GET", server->base_url() + "/moved", {}, agent});
    ASSERT_TRUE(std::holds_alternative<Failed>(outcome));
    auto const& failed = std::get<Failed>(outcome);
    EXPECT_TRUE(failed.refused_redirect);
    EXPECT_EQ(failed.message(), server->base_url() + "/moved: Redirect target must use HTTPS");

    // Where plain HTTP may follow, it does; and a failure that is no redirect stays one.
    agent.redirect_schemes = RedirectSchemes::HttpAndHttps;
    EXPECT_EQ(answered(send_request(Request{"GET", server->base_url() + "/moved", {}, agent})).body, "downgraded");
    Outcome unreachable = send_request(Request{"GET", "http://127.0.0.1:9/none", {}, agent});
    ASSERT_TRUE(std::holds_alternative<Failed>(unreachable));
    EXPECT_FALSE(std::get<Failed>(unreachable).refused_redirect);
}

}  // namespace
}  // namespace varneth::http
