// Sharing over Tailscale from the servers page, against a loopback fake of Tailscale's
// API: the access token's refusals and the memory-only store, one withdrawal for two
// presses, and limiting an open policy with the tag it was read with.
#include "window/servers/servers_page/sharing.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "servers/tailscale/acl_sharing.hpp"
#include "services/i18n/i18n.hpp"
#include "services/i18n/languages.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_root.hpp"

namespace varneth::servers_page {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// Handlers run on the server's side while the test's thread reads, so `seen` is touched only under
// `mutex`. The handlers hold `this`, so the object must keep its address; the mutex member already
// rules out copying and moving it.
struct FakeTailscale {
    std::unique_ptr<testing::LoopbackServer> server = testing::LoopbackServer::http();
    std::mutex mutex;
    std::vector<std::string> seen;
    // The write handler reads this without the mutex, so tests set it only while no change runs:
    // before the first one, or after `drain_until_idle`.
    int write_status = 200;

    FakeTailscale() {
        auto& http = server->server();
        // One request becomes one line: method, path and If-Match, with the body added for the
        // policy write alone. A request without the header leaves an empty third part, so a
        // withdrawal reads "DELETE /api/v2/device-invites/inv1 " with its trailing space.
        auto note = [this](httplib::Request const& request) {
            std::lock_guard lock(mutex);
            seen.push_back(request.method + " " + request.path + " " + request.get_header_value("If-Match") +
                           (request.path == "/api/v2/tailnet/-/acl" ? " " + request.body : ""));
        };
        http.Delete("/api/v2/device-invites/inv1", [note](auto const& request, auto& response) {
            note(request);
            // Slow enough that a second press arrives while the first runs.
            std::this_thread::sleep_for(50ms);
            response.set_content("{}", "application/json");
        });
        // Validation succeeds whatever `write_status` says, so a status such as 412 is met at the
        // write itself.
        http.Post("/api/v2/tailnet/-/acl/validate", [note](auto const& request, auto& response) {
            note(request);
            response.set_content("{}", "application/json");
        });
        http.Post("/api/v2/tailnet/-/acl", [this, note](auto const& request, auto& response) {
            note(request);
            response.status = write_status;
            response.set_content("{}", "application/json");
        });
    }
    // Hands out a copy made under the lock, so a test can walk it while a handler adds another
    // line.
    std::vector<std::string> requests() {
        std::lock_guard lock(mutex);
        return seen;
    }
};

// Collects the workers' messages and applies them as the window would.
struct Sharing {
    testing::TempRoot root;
    FakeTailscale fake;
    ShareState share;
    line_edit::TextFields fields;
    // Shared pointers, because every post holds its own references: a worker that answers after
    // the test has ended still finds a living mutex and inbox.
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<TailscaleMessage>> inbox = std::make_shared<std::vector<TailscaleMessage>>();

    // The environment has to be in place before any sharing call: no keychain, the fake as
    // Tailscale's API, and a program path inside the temporary folder where nothing was put.
    Sharing() {
        root.env().set("VARNETH_NO_KEYCHAIN", "1");
        root.env().set("VARNETH_TAILSCALE_API", fake.server->base_url());
        root.env().set("VARNETH_LAUNCHER_TAILSCALE", (root.path() / "no-tailscale").string());
    }
    TailscalePost post() const {
        return [mutex = mutex, inbox = inbox](TailscaleMessage message) {
            std::lock_guard lock(*mutex);
            inbox->push_back(std::move(message));
        };
    }
    // Waits up to 2000 rounds of 5 ms, about 10 seconds, for `apply` to clear `busy`; nothing else
    // in the loop changes the state. A timeout fails the test, but the assertion leaves only this
    // function, so the caller's next lines still run.
    void drain_until_idle() {
        for (int i = 0; i < 2000 && share.busy; ++i) {
            std::vector<TailscaleMessage> arrived;
            {
                // Only the swap happens under the lock. `apply` is given a post that takes the
                // same mutex, so calling it in here could lock twice, and workers would wait while
                // messages are applied.
                std::lock_guard lock(*mutex);
                arrived.swap(*inbox);
            }
            for (auto& message : arrived) apply(share, fields, std::move(message), std::chrono::steady_clock::now(), post());
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_FALSE(share.busy);
    }
};

TEST(Sharing, TheAddressFriendsType) {
    tailscale::Running running{"n1", "box", "box.tail.ts.net", {"fd7a::1", "100.64.0.1"}, "me", true};
    EXPECT_EQ(share_address(running, 25565), "box.tail.ts.net");
    EXPECT_EQ(share_address(running, 25570), "box.tail.ts.net:25570");
    running.magic_dns = false;
    EXPECT_EQ(share_address(running, 25565), "100.64.0.1");
    // With only an IPv6 address left there is no host to show, so the result is just the port
    // part.
    running.ips = {"fd7a::1"};
    EXPECT_EQ(share_address(running, 25570), ":25570");
}

TEST(Sharing, TheTokenIsCheckedAndKeptOnlyInMemoryWithoutAKeychain) {
    Sharing sharing;
    sharing.share.token_form_open = true;
    // One character short of the prefix "tskey-". The refusal has to leave the typed text in the
    // field and the token state untouched.
    sharing.fields.by_id(line_edit::Field::TailscaleToken).set_text("tskey");
    save_token(sharing.share, sharing.fields, std::chrono::steady_clock::now(), sharing.post());
    EXPECT_EQ(sharing.share.message.kind, MessageKind::Error);
    EXPECT_NE(sharing.share.message.text.find("tskey-"), std::string::npos);
    EXPECT_EQ(sharing.fields.text(line_edit::Field::TailscaleToken), "tskey");
    EXPECT_EQ(sharing.share.token_state, TokenState::NotLoaded);

    // The spaces and the line break must be gone before the prefix is compared, or this text would
    // be refused; the stored token has neither.
    sharing.fields.by_id(line_edit::Field::TailscaleToken).set_text("  tskey-api-abc123\n");
    save_token(sharing.share, sharing.fields, std::chrono::steady_clock::now(), sharing.post());
    EXPECT_EQ(sharing.share.message.text, "No keychain here: the token is kept until the launcher closes.");
    EXPECT_EQ(sharing.share.token, "tskey-api-abc123");
    EXPECT_EQ(sharing.fields.text(line_edit::Field::TailscaleToken), "");
    EXPECT_FALSE(sharing.share.token_form_open);
}

TEST(Sharing, OneWithdrawalForTwoPressesAndALimitWithItsTag) {
    Sharing sharing;
    auto& share = sharing.share;
    share.token_state = TokenState::Present;
    share.token = "tskey-api-abc123";
    // The identifier is kept as JSON text, quotes included, while the request path carries plain
    // inv1.
    Invite invite{.identifier_json = "\"inv1\"", .invite_link = "https://login.tailscale.com/admin/invite/x"};
    // The first press sets `busy` on this thread, and only `apply` clears it, which runs in the
    // drain below. The second press therefore finds a change running, however fast the worker is.
    withdraw_invite(share, invite, sharing.post());
    withdraw_invite(share, invite, sharing.post());
    sharing.drain_until_idle();
    EXPECT_EQ(share.message.text, "Withdrawn: that friend can't reach this computer any more.");
    auto deletes = [&] {
        auto seen = sharing.fake.requests();
        return std::count_if(seen.begin(), seen.end(), [](auto const& line) { return line.starts_with("DELETE "); });
    };
    EXPECT_EQ(deletes(), 1);
    // An id that isn't Tailscale's form never reaches a request path.
    for (auto const* id : {"\"../tailnet/-/acl\"", "null"}) {
        SCOPED_TRACE(id);
        withdraw_invite(share, Invite{.identifier_json = id}, sharing.post());
        // `busy` is still false right after the call, so the refusal came without a worker and
        // there is nothing to drain.
        EXPECT_FALSE(share.busy);
        EXPECT_EQ(share.message.kind, MessageKind::Error);
        EXPECT_EQ(deletes(), 1);
    }

    auto open = Json::parse(R"({"acls":[{"action":"accept","src":["*"],"dst":["*:*"]}]})");
    // Ordered JSON keeps the keys in the order they were read, which lets the test compare the
    // sent body as text.
    auto limited = tailscale::share_server_in_acl(open, "100.64.0.1", 25565).value();
    share.confirm_limit = true;
    change_access_controls(share, limited, "\"e1\"", "Done: friends you share this computer with reach only the Minecraft server.",
                           sharing.post());
    // Checked before draining: the confirmation closes with the press itself, not with Tailscale's
    // answer.
    EXPECT_FALSE(share.confirm_limit);
    sharing.drain_until_idle();
    EXPECT_EQ(share.message.kind, MessageKind::Info);
    auto seen = sharing.fake.requests();
    // The write has to be the last request. It carries the tag with its quotes, the "*" source
    // replaced by members and tagged devices, and a second rule that lets shared users reach port
    // 25565 only.
    EXPECT_EQ(seen.back(), "POST /api/v2/tailnet/-/acl \"e1\" "
                           R"({"acls":[{"action":"accept","src":["autogroup:member","autogroup:tagged"],"dst":["*:*"]},)"
                           R"({"action":"accept","src":["autogroup:shared"],"dst":["100.64.0.1:25565"]}]})");

    sharing.fake.write_status = 412;
    change_access_controls(share, open, "\"e1\"", "unused", sharing.post());
    sharing.drain_until_idle();
    EXPECT_EQ(share.message.kind, MessageKind::Error);
    // A refusal that says what to do is the panel's own sentence, with nothing under it.
    EXPECT_EQ(share.message.text, "The access controls changed meanwhile: look again before changing them.");
    EXPECT_TRUE(share.message.details.empty());
}

// A change Tailscale refused says so in the player's language: a refusal that says what
// to do in its own sentence, any other as what failed with Tailscale's words under it.
TEST(Sharing, ARefusedChangeIsWordedInThePlayersLanguage) {
    // The language is global to the process. The guard puts English back even when the ASSERT in
    // the loop leaves the test early, so later tests still find their English sentences.
    struct LanguageGuard {
        ~LanguageGuard() { i18n::set_language(i18n::english); }
    } guard;
    i18n::set_language(i18n::language_from_code("fr"));
    struct Case {
        int status;
        char const* sentence;
        std::string details;
    };
    Case const cases[] = {
        {401, "Tailscale didn't accept the access token: it may have expired. Make a new one and paste it again.", ""},
        {412, "The access controls changed meanwhile: look again before changing them.", ""},
        {500, "Couldn't change your access controls.", "Tailscale answered 500."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.status);
        // A new fixture for each status, so no message, inbox or recorded request carries over
        // from the case before.
        Sharing sharing;
        auto& share = sharing.share;
        share.token_state = TokenState::Present;
        share.token = "tskey-api-abc123";
        sharing.fake.write_status = c.status;
        auto open = Json::parse(R"({"acls":[{"action":"accept","src":["*"],"dst":["*:*"]}]})");
        change_access_controls(share, open, "\"e1\"", "unused", sharing.post());
        sharing.drain_until_idle();
        auto said = std::string(i18n::tr(c.sentence));
        // If the lookup gave the English sentence back, the comparison of texts below would pass
        // without any translation.
        ASSERT_NE(said, c.sentence) << "the French table lacks it";
        EXPECT_EQ(share.message.kind, MessageKind::Error);
        EXPECT_EQ(share.message.text, said);
        EXPECT_EQ(share.message.details, c.details);
    }
}

// A mistyped address is refused before any request goes out; while another sharing
// action runs the press is ignored and leaves the panel as it was.
TEST(Sharing, AnInvitationToATextWithoutAtIsRefusedBeforeAnyRequest) {
    Sharing sharing;
    auto& share = sharing.share;
    share.token_state = TokenState::Present;
    share.token = "tskey-api-abc123";
    share.status = tailscale::TailscaleStatus{tailscale::Running{"n1", "box", "box.tail.ts.net", {"100.64.0.1"}, "me", true}};
    // Set by hand to stand for a running action. No worker was started, so it is also cleared by
    // hand and never drained.
    share.busy = true;
    sharing.fields.by_id(line_edit::Field::InviteEmail).set_text(" sam.example.com ");
    invite_friend(share, sharing.fields, sharing.post());
    EXPECT_EQ(share.message.kind, MessageKind::None);
    EXPECT_TRUE(share.message.text.empty());
    share.busy = false;
    invite_friend(share, sharing.fields, sharing.post());
    EXPECT_EQ(share.message.kind, MessageKind::Error);
    EXPECT_EQ(share.message.text, "That isn't an email address.");
    EXPECT_FALSE(share.busy);
    // The refused text stays exactly as typed, spaces included, so it can be corrected in place.
    EXPECT_EQ(sharing.fields.text(line_edit::Field::InviteEmail), " sam.example.com ");
    EXPECT_TRUE(sharing.fake.requests().empty());
}

}  // namespace
}  // namespace varneth::servers_page
