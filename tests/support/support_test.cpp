/*
 * Checks test helpers from the outside: a recorder program run by name through PATH, loopback HTTP
 * and HTTPS servers, and a server with canned replies, the servers being asked real requests
 * through httplib. The tests check what comes back, and the recorder and the canned server are
 * also asked which calls they saw. Environment changes go through a ScopedEnv, alone or inside a
 * TempRoot, so they end with the scope that made them.
 */
#include <httplib.h>

#include <gtest/gtest.h>

#include "base/process.hpp"
#include "support/canned_server.hpp"
#include "support/loopback_server.hpp"
#include "support/stand_in.hpp"
#include "support/temp_root.hpp"

namespace varneth::testing {
namespace {

TEST(StandInPath, RecorderKeepsEachCallApartAndInOrder) {
    TempRoot root;
    StandInPath stand_ins(root.path() / "bin");
    stand_ins.add_recorder("git", 5, "it's done\n");
    // The change is made through the root's ScopedEnv, so it lasts only as long as `root`, which
    // is declared first and therefore outlives `stand_ins`.
    stand_ins.put_first_on_path(root.env());

    // No arguments and one empty argument are different calls and must stay so.
    std::vector<std::vector<std::string>> expected{{"clone", "a b"}, {}, {""}, {"multi\nline", "'"}};
    for (auto const& args : expected) {
        auto run = base::run_capture({.program = "git", .args = args});
        ASSERT_TRUE(run) << run.error();
        // A non-zero exit is still a successful capture: `run` holds a value and the 5 arrives in
        // its status.
        EXPECT_EQ(run->status.code, 5);
        EXPECT_EQ(run->stdout_text, "it's done\n");
    }
    EXPECT_EQ(stand_ins.calls("git"), expected);
    // Asking about a name that has no recorder gives an empty list, not a failure.
    EXPECT_EQ(stand_ins.calls("never-added"), std::vector<std::vector<std::string>>{});
}

TEST(LoopbackServer, ServesPlainHttp) {
    auto server = LoopbackServer::http();
    server->server().Get("/hello", [](httplib::Request const&, httplib::Response& response) {
        response.set_content("hello there", "text/plain");
    });
    // The port is known only once the server exists, so the expected address is built from port().
    EXPECT_EQ(server->base_url(), "http://127.0.0.1:" + std::to_string(server->port()));

    httplib::Client client(server->base_url());
    auto response = client.Get("/hello");
    ASSERT_TRUE(response) << httplib::to_string(response.error());
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "hello there");
}

TEST(LoopbackServer, HttpsIsTrustedOnlyThroughTheTestCa) {
    auto server = LoopbackServer::https();
    server->server().Get("/secret", [](httplib::Request const&, httplib::Response& response) {
        response.set_content("over tls", "text/plain");
    });
    EXPECT_EQ(server->base_url(), "https://127.0.0.1:" + std::to_string(server->port()));

    enum class Trust { CaFile, Environment, Nothing };
    struct Case {
        char const* name;
        Trust trust;
        bool verified;
    };
    std::vector<Case> cases{
        {"CA file given to the client", Trust::CaFile, true},
        // OpenSSL's default verify paths read SSL_CERT_FILE, as curl's do.
        {"CA trusted through the environment", Trust::Environment, true},
        {"CA not trusted", Trust::Nothing, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case, so the certificate variables set for one case are restored before
        // the next one starts.
        ScopedEnv env;
        TempRoot root;
        // The CaFile case takes the else branch too. With the environment emptied of trust, its
        // success can come only from the file handed to the client.
        if (c.trust == Trust::Environment) {
            trust_test_ca(env);
        } else {
            // Nothing the machine trusts may stand in for the test CA.
            env.set("SSL_CERT_FILE", (root.path() / "no-such-bundle.pem").string());
            env.set("SSL_CERT_DIR", root.path().string());
        }
        // The client is made after the environment is settled, so its default verify paths are
        // those of this case.
        httplib::SSLClient client("127.0.0.1", server->port());
        if (c.trust == Trust::CaFile) {
            client.set_ca_cert_path(ca_file().string());
        }
        client.enable_server_certificate_verification(true);
        auto response = client.Get("/secret");
        if (c.verified) {
            ASSERT_TRUE(response) << httplib::to_string(response.error());
            EXPECT_EQ(response->body, "over tls");
        } else {
            ASSERT_FALSE(response);
            // The exact error matters: a refused connection would also give no response, but would
            // prove nothing about certificates.
            EXPECT_EQ(response.error(), httplib::Error::SSLServerVerification);
        }
    }
}

// Replies are chosen by the whole target, query included; what has no reply is a 404
// that still counts as asked.
TEST(CannedServer, AnswersByExactTargetAndKeepsWhatWasAsked) {
    CannedServer server;
    server.reply("/list?page=1", Reply{"limited", 403, {{"x-ratelimit-remaining", "0"}}});
    // The last field asks for a chunked reply, which the header checks below confirm.
    server.reply("/file", Reply{"in chunks", 200, {}, true});
    server.reply("/plain", "plain");
    struct Case {
        std::string target;
        int status;
        std::string body;
    };
    httplib::Client client(server.base_url());
    for (Case const& c : std::vector<Case>{{"/list?page=1", 403, "limited"},
                                           {"/list", 404, ""},
                                           {"/file", 200, "in chunks"},
                                           {"/plain", 200, "plain"}}) {
        SCOPED_TRACE(c.target);
        auto response = client.Get(c.target);
        ASSERT_TRUE(response) << httplib::to_string(response.error());
        EXPECT_EQ(response->status, c.status);
        EXPECT_EQ(response->body, c.body);
    }
    auto chunked = client.Get("/file");
    ASSERT_TRUE(chunked);
    EXPECT_EQ(chunked->get_header_value("Transfer-Encoding"), "chunked");
    EXPECT_FALSE(chunked->has_header("Content-Length"));
    EXPECT_EQ(client.Get("/list?page=1")->get_header_value("x-ratelimit-remaining"), "0");

    // Four requests from the loop, then the two single ones above. Repeats are kept and the 404
    // for "/list" is listed in its place.
    EXPECT_EQ(server.seen(), (std::vector<std::string>{"/list?page=1", "/list", "/file", "/plain", "/file",
                                                       "/list?page=1"}));
    EXPECT_EQ(server.times_asked("/file"), 2u);
    EXPECT_TRUE(server.was_asked("/list"));
    EXPECT_FALSE(server.was_asked("/list?page=2"));

    // A hook runs before the answer goes out, and may call back into the server.
    server.forget_seen();
    std::vector<std::string> seen_by_hook;
    // The hook finds "/plain" in the list, so a request is recorded before its hook runs.
    server.before("/plain", [&] { seen_by_hook = server.seen(); });
    EXPECT_EQ(client.Get("/plain")->body, "plain");
    // An empty function removes the hook. Were it still active, the second request would leave two
    // entries in `seen_by_hook` and the check below would fail.
    server.before("/plain", {});
    EXPECT_EQ(client.Get("/plain")->body, "plain");
    EXPECT_EQ(seen_by_hook, std::vector<std::string>{"/plain"});
    EXPECT_EQ(server.times_asked("/plain"), 2u);
}

}  // namespace
}  // namespace varneth::testing
