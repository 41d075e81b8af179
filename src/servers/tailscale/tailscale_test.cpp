// Tailscale: the program's status against a stand-in, the API client against a
// loopback fake (the address, the headers, every refusal sentence) and the sharing
// rule of the access controls.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <httplib.h>

#include <mutex>

#include "servers/tailscale/acl_sharing.hpp"
#include "servers/tailscale/tailscale_api.hpp"
#include "servers/tailscale/tailscale_status.hpp"
#include "servers/tailscale/tailscale_tasks.hpp"
#include "support/loopback_server.hpp"
#include "support/stand_in.hpp"
#include "support/temp_root.hpp"

namespace varneth::tailscale {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using testing::TempRoot;

// Follows a check from the search for the program to the resulting state, then tries the reader
// alone on a table of answers.
TEST(TailscaleStatus, ProgramAndAnswers) {
    TempRoot root;
    testing::StandInPath bin(root.path() / "bin");
    // The variable names a file that does not exist, and the search must stop there instead of
    // going on to PATH.
    root.env().set("VARNETH_LAUNCHER_TAILSCALE", (root.path() / "missing").string());
    EXPECT_EQ(tailscale_check(), TailscaleStatus(NotInstalled{}));
    root.env().unset("VARNETH_LAUNCHER_TAILSCALE");
    fs::create_directories(root.path() / "dir" / "tailscale");
    root.env().set("PATH", (root.path() / "dir").string() + ":" + bin.folder().string());
    // Stdout holds only a line break, which is not JSON, so the message must come from stderr with
    // its surrounding spaces removed.
    auto program = bin.add("tailscale", "echo; echo '  not logged in  ' >&2; exit 1");
    EXPECT_EQ(find_tailscale(), program);
    EXPECT_EQ(tailscale_check(), TailscaleStatus(Problem{"not logged in"}));

    struct Case {
        std::string answer;
        TailscaleStatus status;
    };
    // The cases include a missing state, which leaves the gap in "Tailscale is .", an http login
    // link that is dropped, two trailing dots that both go, and the number 5 among the addresses,
    // which is skipped.
    for (auto const& each : std::vector<Case>{
             {R"({"BackendState":"Starting"})", Problem{"Tailscale is starting."}},
             {R"({"BackendState":"Stopped"})", Problem{"Tailscale is switched off."}},
             {R"({})", Problem{"Tailscale is ."}},
             {R"({"BackendState":"NeedsLogin","AuthURL":"http://login"})", NeedsLogin{}},
             {R"({"BackendState":"NoState","AuthURL":"https://login"})", NeedsLogin{"https://login"}},
             {R"({"BackendState":"Running","Self":{"ID":"n1","HostName":"box","DNSName":"box.tail.ts.net..",)"
              R"("TailscaleIPs":["100.64.0.1",5,"fd7a::1"]},"CurrentTailnet":{"Name":"me","MagicDNSEnabled":true}})",
              Running{"n1", "box", "box.tail.ts.net", {"100.64.0.1", "fd7a::1"}, "me", true}},
         }) {
        SCOPED_TRACE(each.answer);
        EXPECT_EQ(read_tailscale_status(nlohmann::json::parse(each.answer)), each.status);
    }
    bin.add("tailscale", "echo '{\"BackendState\":\"Stopped\"}'");
    EXPECT_EQ(tailscale_check(), TailscaleStatus(Problem{"Tailscale is switched off."}));
}

TEST(TailscaleStatus, TheTokenLivesInTheSecretStore) {
    TempRoot root;
    root.env().set("VARNETH_NO_KEYCHAIN", "1");
    EXPECT_EQ(saved_api_token(), std::nullopt);
    // With the keychain turned off the token is still kept, but `false` says that it will not
    // outlive the launcher.
    EXPECT_EQ(save_api_token(" tskey-api-1\n").value(), false);
    root.env().set("VARNETH_LAUNCHER_TAILSCALE", (root.path() / "missing").string());
    std::vector<std::string> reported;
    // Both callbacks note what they receive, which also pins their order. The status is noted as
    // its index in the variant: 0 is `NotInstalled`, since the program's path is missing.
    run_tailscale_check(true, {[&](TailscaleStatus status) { reported.push_back(std::to_string(status.index())); },
                               [&](std::optional<std::string> token) { reported.push_back(token.value_or("-")); }});
    EXPECT_EQ(reported, (std::vector<std::string>{"0", "tskey-api-1"}));
    EXPECT_EQ(saved_api_token(), "tskey-api-1");
    ASSERT_TRUE(forget_api_token().has_value());
    EXPECT_EQ(saved_api_token(), std::nullopt);
    // Nothing of it is written to the data folder.
    EXPECT_FALSE(fs::exists(root.launcher_home()) && !fs::is_empty(root.launcher_home()));
}

// A loopback server with one fixed answer per route, chosen so that each leads the client to a
// different result. Most handlers record the request first, so the test can compare exactly what
// was sent.
struct FakeApi {
    std::unique_ptr<testing::LoopbackServer> server = testing::LoopbackServer::http();
    std::mutex mutex;
    std::vector<std::string> seen;

    FakeApi() {
        auto& http = server->server();
        // The handlers copy this lambda and with it the pointer to this object, so the object must
        // stay in place. The lock is needed because the handlers run on the server's threads.
        auto note = [this](httplib::Request const& request) {
            std::lock_guard lock(mutex);
            // An absent header gives an empty string but keeps its separating space, so a GET
            // without tag or body ends in two spaces.
            seen.push_back(request.method + " " + request.path + " " + request.get_header_value("Authorization") +
                           " " + request.get_header_value("If-Match") + " " + request.body);
        };
        // An empty body together with a tag: the client must return a null value and still pass
        // the tag on.
        http.Get("/api/v2/tailnet/-/acl", [note](auto const& request, auto& response) {
            note(request);
            response.set_header("ETag", "\"e1\"");
            response.set_content("", "application/json");
        });
        http.Post("/api/v2/tailnet/-/acl", [note](auto const& request, auto& response) {
            note(request);
            response.status = 412;
            response.set_content("{}", "application/json");
        });
        // Answers with success although the message reports a problem, so only a client that reads
        // the body notices it.
        http.Post("/api/v2/tailnet/-/acl/validate", [note](auto const& request, auto& response) {
            note(request);
            response.set_content(R"({"message":"bad rule"})", "application/json");
        });
        http.Get("/api/v2/device/d1/device-invites", [note](auto const& request, auto& response) {
            note(request);
            response.status = 401;
        });
        http.Post("/api/v2/device/d1/device-invites", [note](auto const& request, auto& response) {
            note(request);
            response.set_content("[]", "application/json");
        });
        // The empty message must leave no brackets in the 403 sentence; the DELETE route below
        // sends a real one for comparison.
        http.Post("/api/v2/device/d2/device-invites", [note](auto const& request, auto& response) {
            note(request);
            response.status = 403;
            response.set_content(R"({"message":""})", "application/json");
        });
        // Not recorded, so the request for d3 does not appear in the list compared at the end.
        http.Get("/api/v2/device/d3/device-invites", [](auto const&, auto& response) {
            response.set_content("<html>busy</html>", "text/html");
        });
        http.Delete("/api/v2/device-invites/i1", [note](auto const& request, auto& response) {
            note(request);
            response.status = 403;
            response.set_content(R"({"message":"read only"})", "application/json");
        });
    }
};

TEST(TailscaleApi, RequestsAndRefusals) {
    TempRoot root;
    FakeApi fake;
    // Plain http is accepted only for this computer, so another host must be refused before any
    // request is made.
    root.env().set("VARNETH_TAILSCALE_API", "http://example.org");
    EXPECT_EQ(tailscale_api("t").error(), "VARNETH_TAILSCALE_API must be an https address (or http on this computer).");
    // Both trailing slashes must go, or the joined address would contain "//api/v2". The token's
    // line break must go as well.
    root.env().set("VARNETH_TAILSCALE_API", fake.server->base_url() + "//");
    auto api = tailscale_api("s3cret\n").value();
    EXPECT_EQ(api.base, fake.server->base_url());
    EXPECT_EQ(api.token, "s3cret");

    auto acl = get_acl(api);
    ASSERT_TRUE(acl.has_value()) << acl.error();
    ASSERT_TRUE(acl->value);
    EXPECT_TRUE(acl->value->is_null());
    EXPECT_EQ(acl->entity_tag, "\"e1\"");
    // The fake always answers 412 here, as if somebody else had changed the document since it was
    // read.
    EXPECT_EQ(write_acl(api, Json{{"acls", Json::array()}}, acl->entity_tag).error(),
              "The access controls changed meanwhile: look again before changing them.");
    EXPECT_EQ(validate_acl(api, Json::object()).error(), "Tailscale wouldn't take the change: bad rule");
    EXPECT_EQ(list_invites(api, "d1").error(),
              "Tailscale didn't accept the access token: it may have expired. Make a new one and paste it again.");
    // The blank address must not be sent as an email, which the recorded body confirms. The empty
    // list in the answer then counts as no invitation.
    EXPECT_EQ(create_invite(api, "d1", "   ").error(), "Tailscale made no invitation.");
    // A page in place of JSON names where the reading stopped, not the library's own codes.
    EXPECT_EQ(list_invites(api, "d3").error(), "expected value at line 1 column 1");
    EXPECT_EQ(create_invite(api, "d2", std::nullopt).error(),
              "This access token may not do that. Make one as an admin of your tailnet.");
    EXPECT_EQ(delete_invite(api, "i1").error(),
              "This access token may not do that (read only). Make one as an admin of your tailnet.");
    // The fake has no route for i2, so the server's own 404 arrives without a message to quote and
    // is not recorded.
    EXPECT_EQ(delete_invite(api, "i2").error(), "Tailscale answered 404.");
    std::vector<std::string> reported;
    // The invitations fail with 401 for d1, yet the access controls must still be fetched and
    // reported after them.
    refresh_sharing("s3cret", "d1", {[&](auto invites) { reported.push_back(invites.error()); },
                                     [&](auto acl) { reported.push_back(*acl.value().entity_tag); }});
    EXPECT_EQ(reported.back(), "\"e1\"");
    // Drops the two requests that the refresh just made, so that the list below covers only the
    // direct calls.
    fake.seen.resize(fake.seen.size() - 2);
    EXPECT_EQ(fake.seen, (std::vector<std::string>{
                             "GET /api/v2/tailnet/-/acl Bearer s3cret  ",
                             "POST /api/v2/tailnet/-/acl Bearer s3cret \"e1\" {\"acls\":[]}",
                             "POST /api/v2/tailnet/-/acl/validate Bearer s3cret  {}",
                             "GET /api/v2/device/d1/device-invites Bearer s3cret  ",
                             "POST /api/v2/device/d1/device-invites Bearer s3cret  "
                             "[{\"multiUse\":false,\"allowExitNode\":false}]",
                             "POST /api/v2/device/d2/device-invites Bearer s3cret  "
                             "[{\"multiUse\":false,\"allowExitNode\":false}]",
                             "DELETE /api/v2/device-invites/i1 Bearer s3cret  ",
                         }));
}

// Checks how a document is classed, then that sharing and withdrawing change only the rule
// concerned and give nothing when the document is not in the form they expect.
TEST(AclSharing, StatesAndChanges) {
    auto const host = "box.tail.ts.net";
    auto parse = [](std::string const& text) { return Json::parse(text); };
    struct Case {
        std::string document;
        AclState state;
    };
    // The same meaning in another order: tagged before member, and the second rule's keys
    // reversed. It must still count as limited.
    auto shared_acls = R"({"acls":[{"action":"accept","src":["autogroup:tagged","autogroup:member"],"dst":["*:*"]},)"
                       R"({"dst":["box.tail.ts.net:25565"],"src":["autogroup:shared"],"action":"accept"}]})";
    // Custom covers an empty list, a rule for port 25566 when 25565 is asked about, a document
    // without either list, and one holding both lists, even though each would be open on its own.
    for (auto const& each : std::vector<Case>{
             {R"({"grants":[]})", AclState::Custom},
             {R"({"grants":[{"src":["*"],"dst":["*"],"ip":["*"]}]})", AclState::Open},
             {R"({"acls":[{"action":"accept","users":["*"],"ports":["*:*"]}]})", AclState::Open},
             {shared_acls, AclState::Limited},
             {R"({"acls":[{"action":"accept","src":["autogroup:member","autogroup:tagged"],"dst":["*:*"]},)"
              R"({"action":"accept","src":["autogroup:shared"],"dst":["box.tail.ts.net:25566"]}]})",
              AclState::Custom},
             {R"({"acls":[{"action":"accept","src":["*"],"dst":["*:*"]}],"grants":[{"src":["*"],"dst":["*"],"ip":["*"]}]})",
              AclState::Custom},
             {R"({"tagOwners":{}})", AclState::Custom},
         }) {
        SCOPED_TRACE(each.document);
        EXPECT_EQ(acl_sharing_state(parse(each.document), host, 25565), each.state);
    }

    // Uses the `users` and `ports` spelling, with other keys before and after the rules to show
    // that they keep their places.
    auto original = parse(R"({"groups":{},"acls":[{"action":"accept","users":["*"],"ports":["*:*"]}],"ssh":[]})");
    auto shared = share_server_in_acl(original, host, 25565);
    ASSERT_TRUE(shared.has_value());
    // Comparing the dumped text also checks key order, which `ordered_json` preserves. The
    // rewritten rule uses `src` and `dst` in place of the earlier spelling.
    EXPECT_EQ(shared->dump(),
              R"({"groups":{},"acls":[{"action":"accept","src":["autogroup:member","autogroup:tagged"],"dst":["*:*"]},)"
              R"({"action":"accept","src":["autogroup:shared"],"dst":["box.tail.ts.net:25565"]}],"ssh":[]})");
    // A document that is already shared gives nothing, so sharing twice cannot add a second rule.
    EXPECT_FALSE(share_server_in_acl(*shared, host, 25565).has_value());
    // Withdrawing restores the open rule in the `src` and `dst` spelling, so the text differs from
    // the original although the meaning is the same.
    EXPECT_EQ(unshare_server_in_acl(*shared, host, 25565)->dump(),
              R"({"groups":{},"acls":[{"action":"accept","src":["*"],"dst":["*:*"]}],"ssh":[]})");
    // The shared rule names port 25565, so for 25566 the document is custom and must be left
    // alone.
    EXPECT_FALSE(unshare_server_in_acl(*shared, host, 25566).has_value());
    // In the grants form the port moves out of the destination: "box.tail.ts.net:25565" becomes
    // the bare host with "tcp:25565" under `ip`.
    auto grants = share_server_in_acl(parse(R"({"grants":[{"src":["*"],"dst":["*"],"ip":["*"]}]})"), host, 25565);
    EXPECT_EQ(grants->dump(), R"({"grants":[{"src":["autogroup:member","autogroup:tagged"],"dst":["*"],"ip":["*"]},)"
                              R"({"src":["autogroup:shared"],"dst":["box.tail.ts.net"],"ip":["tcp:25565"]}]})");
    // The snippet is meant for pasting into a longer list by hand, hence the comment lines and the
    // comma at its end.
    EXPECT_EQ(acl_snippet("box", 25565),
              "// Friends this computer is shared with reach only the Minecraft server.\n"
              "// Replace \"*\" with these two in the rule that lets everyone reach everything:\n"
              "//   \"src\": [\"autogroup:member\", \"autogroup:tagged\"]\n"
              "{\"action\": \"accept\", \"src\": [\"autogroup:shared\"], \"dst\": [\"box:25565\"]},");
}

}  // namespace
}  // namespace varneth::tailscale
