/*
 * Runs the paste client against a small HTTP server on this computer, which
 * VARNETH_LAUNCHER_PASTE_URL points it to, and checks both what is sent and how answers become
 * results or failure texts. The last test covers the names to hide, with the environment and the
 * player files set up in a temporary root. The variable has to be set before the client is called.
 */
#include "game/internet/log_paste.hpp"

#include <gtest/gtest.h>

#include "base/env.hpp"
#include "game/game_log/log_text.hpp"
#include <httplib.h>

#include "support/loopback_server.hpp"
#include "support/temp_root.hpp"

namespace varneth::internet {
namespace {

TEST(LogPaste, AcceptsOnlyACompleteAnswer) {
    testing::TempRoot root;
    auto server = testing::LoopbackServer::http();
    std::string answer;
    int status = 200;
    std::string received;
    // The handler holds references to answer and status, so each case can set them just before its
    // upload.
    server->server().Post("/1/log", [&](httplib::Request const& request, httplib::Response& response) {
        received = request.body;
        response.status = status;
        response.set_content(answer, "application/json");
    });
    root.env().set("VARNETH_LAUNCHER_PASTE_URL", server->base_url() + "/1");
    struct Case {
        char const* answer;
        int status;
        std::optional<std::string> failure;
    };
    // Success needs the boolean true and a token: the text "true", or an answer without a token,
    // fails even with status 200. Failures are compared by their start, since more words may
    // follow, as in the HTML case.
    Case const cases[] = {
        {R"({"success":true,"id":"i","url":"u","token":"t"})", 200, std::nullopt},
        {R"({"success":true,"id":"i","url":"u"})", 200, "mclo.gs didn't take the log: no reason given"},
        {R"({"success":"true","id":"i","url":"u","token":"t"})", 200, "mclo.gs didn't take the log: no reason given"},
        {R"({"success":false,"error":"too big"})", 200, "mclo.gs didn't take the log: too big"},
        {"<html></html>", 200, "mclo.gs answered something unexpected: "},
        {"{}", 500, "mclo.gs didn't take the log: The requested URL returned error: 500"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.answer);
        answer = c.answer;
        status = c.status;
        auto paste = upload_log_paste("");
        if (!c.failure) {
            ASSERT_TRUE(paste) << paste.error();
            EXPECT_EQ(paste->token, "t");
        } else {
            ASSERT_FALSE(paste);
            EXPECT_TRUE(paste.error().starts_with(*c.failure)) << paste.error();
        }
    }
    // This is the body of the last case: an empty log is still sent, as an empty content.
    EXPECT_EQ(received, R"({"content":"","source":"Varneth launcher"})");

    // Plain http is accepted above for the loopback server, but not for another host.
    root.env().set("VARNETH_LAUNCHER_PASTE_URL", "http://paste.example.org");
    EXPECT_FALSE(upload_log_paste("log"));
}

TEST(LogPaste, DeletesWithTheTokenAndAnEncodedId) {
    testing::TempRoot root;
    auto server = testing::LoopbackServer::http();
    std::string path, authorization;
    server->server().Delete(R"(/1/log/(.*))", [&](httplib::Request const& request, httplib::Response& response) {
        // The raw target is kept instead of the decoded path, so that the percent-encoding itself
        // can be checked.
        path = request.target;
        authorization = request.get_header_value("Authorization");
        response.status = request.target.ends_with("gone") ? 404 : 200;
    });
    root.env().set("VARNETH_LAUNCHER_PASTE_URL", server->base_url() + "/1");
    ASSERT_TRUE(delete_log_paste({"", "../x", "secret"}));
    // The dots stay and the slash becomes %2F, which keeps "../x" a single path segment.
    EXPECT_EQ(path, "/1/log/..%2Fx");
    EXPECT_EQ(authorization, "Bearer secret");
    auto refused = delete_log_paste({"", "gone", "secret"});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "mclo.gs didn't delete it: The requested URL returned error: 404");
}

TEST(LogPaste, HidesNamesOfThreeCharactersOrMoreLongestFirst) {
    testing::TempRoot root;
    root.write("game/varneth-player.txt", "  Steve \n");
    root.write("other/varneth-player.txt", "Al");
    root.env().set("USER", "stevenson");
    root.env().unset("USERNAME");
    // "Steve" comes from the file with its spaces and line end trimmed; "Al" has two characters
    // and is dropped. Nine characters sort before five.
    auto names = log_names_to_hide({root.path() / "game", root.path() / "other"});
    // The home folder here is ".../home": with a user named, that common word stays.
    EXPECT_EQ(names, (std::vector<std::string>{"stevenson", "Steve"}));
    auto text = game_log::game_log_text("Home sweet Home: stevenson joined\n", base::home_folder(), names);
    EXPECT_EQ(text, "Home sweet Home: <player> joined\n");
    // With no user named, the home folder's own name is the best guess of it.
    root.env().unset("USER");
    EXPECT_EQ(log_names_to_hide({root.path() / "game"}), (std::vector<std::string>{"Steve", "home"}));
    // A name known twice, with another of its length between, is kept once.
    root.env().set("USER", "Alexa");
    root.env().set("USERNAME", "Steve");
    EXPECT_EQ(log_names_to_hide({root.path() / "game"}), (std::vector<std::string>{"Alexa", "Steve"}));
}

}  // namespace
}  // namespace varneth::internet
