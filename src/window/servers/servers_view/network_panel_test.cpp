#include "support/both_looks.hpp"
// The Servers page's network panel: it follows Tailscale's state, which it asks only
// while it shows; the sharing panel saves the token, invites and limits; the glass
// invite section waits for Tailscale; and the web panel opens its sign-in link or says
// why not.
#include "window/servers/servers_view/servers_view.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/window/servers_view_fixture.hpp"

namespace varneth::servers_view {
namespace {

// The tests that hold in both looks: each runs once in the glass look and once in the blocks look.
class NetworkPanelLooks : public testing::LookTest {};
INSTANTIATE_TEST_SUITE_P(BothLooks, NetworkPanelLooks, testing::k_both_looks, testing::look_name);

// How friends elsewhere get in, in each of Tailscale's states and both looks: the
// words, the buttons and what they do; and who is online with their role.
TEST_P(NetworkPanelLooks, TheNetworkPanelFollowsTailscalesState) {
    bool glass = GetParam();
    using tailscale::TailscaleStatus;
    struct Case {
        char const* name;
        std::optional<TailscaleStatus> status;
        std::vector<char const*> shown;
    };
    tailscale::Running running{"n1", "box", "box.tail1.ts.net", {"fd7a::1", "100.64.0.7"}, "tail1", true};
    std::vector<Case> cases{
        {"not asked yet", std::nullopt, {}},
        {"not installed", TailscaleStatus{tailscale::NotInstalled{}}, {"ts-install", "ts-check"}},
        {"not running", TailscaleStatus{tailscale::Problem{"Tailscale is stopped."}}, {"ts-open", "ts-check"}},
        {"needs a sign-in", TailscaleStatus{tailscale::NeedsLogin{"https://login.tailscale.com/a/xyz"}}, {"ts-login", "ts-check"}},
        {"running", TailscaleStatus{running}, {"ts-copy"}},
    };
    for (auto const& each : cases) {
        SCOPED_TRACE(each.name);
        Page page(glass);
        std::vector<std::string> opened;
        page.root.write(page.root.path() / "cabin" / "ops.json", R"([{"uuid":"u1","name":"ALEX"}])");
        page.edit([&](Launcher& l, servers_page::ServersPage& servers) {
            l.context.clock = &page.window.clock;
            servers.work.open_link = [&opened](std::string const& link) { opened.push_back(link); };
            servers.work.lan_address = []() -> std::optional<std::string> { return "192.168.1.5"; };
            servers.servers_loaded = true;
            servers.hosted_servers = {hosted_servers::ServerEntry{"Cabin", page.root.path() / "cabin", std::nullopt}};
            servers.selected_server = (page.root.path() / "cabin").string();
            auto& status = servers.server_statuses[*servers.selected_server];
            status.phase = "running";
            status.players = {{"alex", "u1", std::nullopt}, {"Sam", "u2", std::nullopt}};
            servers.share.status = each.status;
            servers.share.last_check = l.now();
        });
        page.window.draw();
        EXPECT_TRUE(page.shows("server-network"));
        for (auto const* id : {"ts-install", "ts-open", "ts-login", "ts-copy"}) {
            bool wanted = std::find(each.shown.begin(), each.shown.end(), std::string_view(id)) != each.shown.end();
            EXPECT_EQ(page.shows(id), wanted) << id;
        }
        if (glass) {
            // The operator is found whatever the case of its letters; the others are friends.
            ASSERT_TRUE(page.shows("ts-online#0/role"));
            EXPECT_EQ(page.window.window.find("ts-online#0/role")->text, "Operator");
            EXPECT_EQ(page.window.window.find("ts-online#1/role")->text, "Friend");
        } else {
            EXPECT_TRUE(page.shows("online-now#1"));
        }
        if (page.shows("ts-install")) {
            page.window.click("ts-install");
            EXPECT_EQ(opened, std::vector<std::string>{"https://tailscale.com/download/linux"});
        }
        if (page.shows("ts-open")) {
            page.window.click("ts-open");
            EXPECT_EQ(page.page().share.message.text, tailscale::tailscale_hint());
            EXPECT_FALSE(page.page().share.last_check);
        }
        if (page.shows("ts-login")) {
            page.window.click("ts-login");
            EXPECT_EQ(opened, std::vector<std::string>{"https://login.tailscale.com/a/xyz"});
            EXPECT_FALSE(page.page().share.last_check);
        }
        if (page.shows("ts-copy")) {
            EXPECT_EQ(page.window.window.find(glass ? "ts-copy-text" : "ts-copy")->text.empty(), !glass);
            if (glass) { EXPECT_EQ(page.window.window.find("ts-copy-text")->text, "box.tail1.ts.net"); }
        }
    }
}

// Tailscale's API as the sharing panel meets it: this device's invitations, an open
// policy with its entity tag, and the requests that change them.
struct FakeTailscaleApi {
    std::unique_ptr<testing::LoopbackServer> server = testing::LoopbackServer::http();
    std::mutex mutex;
    std::vector<std::string> seen;

    FakeTailscaleApi() {
        auto& http = server->server();
        auto note = [this](httplib::Request const& request) {
            std::lock_guard lock(mutex);
            seen.push_back(request.method + " " + request.path + " " + request.get_header_value("If-Match") + " " +
                           request.body);
        };
        http.Get("/api/v2/device/n1/device-invites", [](auto const&, auto& response) {
            response.set_content(R"([{"id":"i1","created":"2025-03-07T10:00:00Z","accepted":true,"acceptedBy":{"loginName":"sam@github"}},)"
                                 R"({"id":"i2","created":"2025-03","email":"ann@example.com"},)"
                                 R"({"id":"i3","created":"2025-04-01T08:00:00Z","inviteUrl":"https://login.tailscale.com/i/3"}])",
                                 "application/json");
        });
        http.Get("/api/v2/tailnet/-/acl", [](auto const&, auto& response) {
            response.set_header("ETag", "\"e1\"");
            response.set_content(R"({"acls":[{"action":"accept","src":["*"],"dst":["*:*"]}]})", "application/json");
        });
        http.Post("/api/v2/device/n1/device-invites", [note](auto const& request, auto& response) {
            note(request);
            response.set_content(R"([{"id":"i4","inviteUrl":"https://login.tailscale.com/i/4"}])", "application/json");
        });
        http.Post("/api/v2/tailnet/-/acl/validate", [note](auto const& request, auto& response) {
            note(request);
            response.set_content("{}", "application/json");
        });
        http.Post("/api/v2/tailnet/-/acl", [note](auto const& request, auto& response) {
            note(request);
            response.set_content("{}", "application/json");
        });
    }
    std::vector<std::string> requests() {
        std::lock_guard lock(mutex);
        return seen;
    }
};

std::size_t occurrences(std::string const& text, std::string const& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// The sharing panel through its clicks in both looks: the token typed with white space
// around it and saved with Enter, the invitations as rows, an invitation without an
// e-mail, and limiting friends to Minecraft with the tag the policy came with. Every
// status line shows once, under the section's note.
TEST_P(NetworkPanelLooks, TheSharingPanelSavesTheTokenInvitesAndLimitsInBothLooks) {
    bool glass = GetParam();
    Page page(glass);
    // Room for the whole panel under the server's.
    page.window.window.resize({1180, 2600}, 1);
    FakeTailscaleApi fake;
    page.root.env().set("VARNETH_NO_KEYCHAIN", "1");
    page.root.env().set("VARNETH_TAILSCALE_API", fake.server->base_url());
    page.edit([&](Launcher& l, servers_page::ServersPage& servers) {
        l.context.clock = &page.window.clock;
        servers.work.lan_address = []() -> std::optional<std::string> { return "192.168.1.5"; };
        page.host_cabin(servers).phase = "running";
        // Tailscale runs here and its keychain held no token; no new check falls due.
        servers.share.status =
            tailscale::TailscaleStatus{tailscale::Running{"n1", "box", "box.tail1.ts.net", {"fd7a::1", "100.64.0.7"}, "t", true}};
        servers.share.token_state = servers_page::TokenState::None;
        servers.share.last_check = l.now();
        servers.server_tab = testing::EachLook<servers_page::ServerTab>{.glass = servers_page::ServerTab::Players, .blocks = servers_page::ServerTab::Overview}.in(glass);
    });
    page.window.draw();
    ASSERT_TRUE(page.shows("ts-token"));
    EXPECT_FALSE(page.shows("field-7"));
    page.window.click("ts-token");
    ASSERT_TRUE(page.shows("field-7"));
    EXPECT_FALSE(page.shows("ts-console"));
    page.window.click("field-7");
    page.window.send(ui::TextInputEvent{" tskey-api-abc123 "});
    page.window.key("enter");
    EXPECT_EQ(page.page().share.token, "tskey-api-abc123");
    page.drain_until([](auto const& p) { return p.share.shares.has_value() && p.share.acl.has_value(); });
    auto text = ui::testing::drawn_text(page.window.draw());
    ASSERT_EQ(page.window.window.find_all("ts-notice").size(), 1u);
    EXPECT_NE(text.find("No keychain here: the token is kept until the launcher closes."), std::string::npos) << text;
    EXPECT_EQ(text.find("tskey-api-abc123"), std::string::npos);
    for (auto const* line : {"Shared with sam@github", "Sent to ann@example.com, not accepted yet", "Link not used yet",
                             "Made 2025-03-07", "Made 2025-04-01"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    EXPECT_NE(text.find("Stop sharing"), std::string::npos);
    EXPECT_EQ(occurrences(text, "Withdraw"), 2u);

    // The button in one look, Enter in the e-mail field in the other; the field is empty.
    if (glass) {
        page.window.click("ts-invite");
    } else {
        page.window.click("field-8");
        page.window.key("enter");
    }
    page.drain_until([](auto const& p) { return p.share.fresh_invite.has_value(); });
    ASSERT_TRUE(page.shows("ts-fresh-copy"));
    EXPECT_NE(ui::testing::drawn_text(page.window.draw()).find("https://login.tailscale.com/i/4"), std::string::npos);

    page.window.click("ts-limit");
    ASSERT_TRUE(page.shows("ts-limit-go"));
    EXPECT_NE(ui::testing::drawn_text(page.window.draw()).find("100.64.0.7:25565."),
              std::string::npos);
    page.window.click("ts-limit-go");
    EXPECT_TRUE(page.page().share.busy);
    page.drain_until([](auto const& p) { return !p.share.busy; });
    text = ui::testing::drawn_text(page.window.draw());
    ASSERT_EQ(page.window.window.find_all("ts-notice").size(), 1u);
    EXPECT_NE(text.find("Done: friends you share this computer with reach only the Minecraft server."), std::string::npos)
        << text;
    EXPECT_EQ(fake.requests(),
              (std::vector<std::string>{
                  R"(POST /api/v2/device/n1/device-invites  [{"multiUse":false,"allowExitNode":false}])",
                  R"(POST /api/v2/tailnet/-/acl/validate  {"acls":[{"action":"accept","src":["autogroup:member","autogroup:tagged"],"dst":["*:*"]},{"action":"accept","src":["autogroup:shared"],"dst":["100.64.0.7:25565"]}]})",
                  R"(POST /api/v2/tailnet/-/acl "e1" {"acls":[{"action":"accept","src":["autogroup:member","autogroup:tagged"],"dst":["*:*"]},{"action":"accept","src":["autogroup:shared"],"dst":["100.64.0.7:25565"]}]})",
              }));
}

// Until Tailscale runs the glass look draws no invite section; what "Open Tailscale"
// says shows once, in the card that offers it.
TEST(ServersView, TheGlassInviteSectionWaitsForTailscaleToRun) {
    Page page(true);
    page.edit([&](Launcher& l, servers_page::ServersPage& servers) {
        l.context.clock = &page.window.clock;
        servers.work.lan_address = []() -> std::optional<std::string> { return "192.168.1.5"; };
        page.host_cabin(servers).phase = "running";
        servers.server_tab = servers_page::ServerTab::Players;
        servers.share.status = tailscale::TailscaleStatus{tailscale::Problem{"Tailscale is stopped."}};
        servers.share.token_state = servers_page::TokenState::None;
        servers.share.last_check = l.now();
    });
    page.window.draw();
    EXPECT_FALSE(page.shows("ts-invite-section"));
    EXPECT_FALSE(page.shows("ts-token"));
    page.window.click("ts-open");
    EXPECT_EQ(page.page().share.message.text, tailscale::tailscale_hint());
    EXPECT_EQ(page.window.window.find_all("ts-notice").size(), 1u);
}

// The blocks look shows Tailscale on its Overview tab only, so Tailscale is asked only
// while that tab is open; the glass look shows it beside every tab.
TEST_P(NetworkPanelLooks, TailscaleIsAskedWhileItsPanelShows) {
    bool glass = GetParam();
    Page page(glass);
    page.root.env().set("VARNETH_LAUNCHER_TAILSCALE", (page.root.path() / "no-tailscale").string());
    page.root.env().set("VARNETH_NO_KEYCHAIN", "1");
    page.edit([&](servers_page::ServersPage& servers) {
        page.host_cabin(servers).phase = "running";
        servers.server_tab = servers_page::ServerTab::Settings;
    });
    page.window.draw();
    page.launcher.update([](Launcher& l) { l.handle_messages(); });
    EXPECT_EQ(page.page().share.checking, glass);
    if (glass) return;
    page.window.click("server-tabs-Overview");
    page.launcher.update([](Launcher& l) { l.handle_messages(); });
    EXPECT_TRUE(page.page().share.checking);
    page.drain_until([](auto const& p) { return p.share.status.has_value(); });
    EXPECT_TRUE(std::holds_alternative<tailscale::NotInstalled>(*page.page().share.status));
}

// "Open the web panel" asks the running server's panel for a sign-in link and hands it
// to the browser; a panel that refuses, or answers with an error, has its reason shown
// as the page's problem, and nothing is opened.
TEST_P(NetworkPanelLooks, TheWebPanelOpensItsSignInLinkOrSaysWhyNot) {
    bool glass = GetParam();
    Page page(glass);
    auto panel = testing::LoopbackServer::http();
    std::atomic<int> status = 200;
    std::string authorization;
    std::mutex mutex;
    std::vector<std::string> opened;
    panel->server().Post("/api/v1/panel/login", [&](httplib::Request const& request, httplib::Response& response) {
        {
            std::lock_guard lock(mutex);
            authorization = request.get_header_value("Authorization");
        }
        response.status = status;
        response.set_content(R"({"url":"https://127.0.0.1:8443/panel?key=k1"})", "application/json");
    });
    auto api = [&](int port) {
        page.root.write(page.root.path() / "cabin/.varneth/api.json",
                        nlohmann::json{{"address", "127.0.0.1:" + std::to_string(port)}, {"token", "t0k"}}.dump());
    };
    api(panel->port());
    page.edit([&](servers_page::ServersPage& servers) {
        page.host_cabin(servers).phase = "running";
        servers.work.open_link = [&](std::string const& link) {
            std::lock_guard lock(mutex);
            opened.push_back(link);
        };
    });
    page.window.draw();
    auto opened_count = [&] {
        std::lock_guard lock(mutex);
        return opened.size();
    };
    page.window.click("server-panel");
    page.drain_until([&](auto const&) { return opened_count() == 1; });
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(opened[0], "https://127.0.0.1:8443/panel?key=k1");
        EXPECT_EQ(authorization, "Bearer t0k");
    }
    EXPECT_FALSE(page.page().server_problem);

    // The panel answers with an error: its reason is the problem.
    status = 500;
    page.window.click("server-panel");
    page.drain_until([](auto const& p) { return p.server_problem.has_value(); });
    EXPECT_NE(page.window.window.find("server-problem"), std::nullopt);
    auto said = ui::testing::drawn_text(page.window.draw());
    EXPECT_NE(said.find(*page.page().server_problem), std::string::npos) << said;

    // Nobody listens at the panel's address any more.
    auto gone = panel->port();
    panel.reset();
    api(gone);
    page.edit([](servers_page::ServersPage& servers) { servers.server_problem.reset(); });
    page.window.click("server-panel");
    page.drain_until([](auto const& p) { return p.server_problem.has_value(); });
    EXPECT_FALSE(page.page().server_problem->empty());
    EXPECT_EQ(opened_count(), 1u);

    // A server whose panel has not said where it listens yet: the press says so.
    std::filesystem::remove(page.root.path() / "cabin/.varneth/api.json");
    page.edit([](servers_page::ServersPage& servers) { servers.server_problem.reset(); });
    page.window.click("server-panel");
    page.drain_until([](auto const& p) { return p.server_problem.has_value(); });
    EXPECT_EQ(page.page().server_problem, "The web panel isn't up yet. Wait until the server runs, then try again.");
    EXPECT_EQ(opened_count(), 1u);
}

}  // namespace
}  // namespace varneth::servers_view
