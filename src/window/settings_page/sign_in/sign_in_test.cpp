/*
 * Drives the sign-in panel in a headless window against a loopback fake of Microsoft's services,
 * and checks the content and link helpers with tables of cases. `Panel` holds a real `Launcher`
 * whose settings save and account store stay in memory. A click, or a call through `asks`, starts
 * the sign-in on the account worker; what the worker sends back reaches the launcher's state only
 * when `drain_until` handles its messages and draws again. So a test reads an immediate effect
 * straight after the click, and waits with `drain_until` for whatever needs an answer from the
 * fake.
 */
#include "window/settings_page/sign_in/sign_in.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "services/account/accounts.hpp"
#include "support/both_looks.hpp"
#include "support/fake_services.hpp"
#include "support/temp_root.hpp"
#include "support/test_frame.hpp"
#include "window/kit/glass_ui/look.hpp"
#include "window/root/launcher/accounts.hpp"
#include "window/root/launcher_render/render.hpp"

namespace varneth::settings_page::sign_in {
namespace {

// The tests that hold in both looks: each runs once in the glass look and once in the blocks look.
class SignInPanelLooks : public testing::LookTest {};
INSTANTIATE_TEST_SUITE_P(BothLooks, SignInPanelLooks, testing::k_both_looks, testing::look_name);

using launcher::Launcher;
using varneth::testing::FakeServices;

// The panel alone over a headless window, driving the real `Launcher`, its account
// worker and the loopback Microsoft fake.
struct Panel {
    // The order of the members matters, as they are built downwards and destroyed upwards:
    // `make()` uses `root`, `fake`, `store` and `ops`, `asks` needs the launcher, and the window's
    // draw function uses both.
    testing::TempRoot root;
    FakeServices fake;
    std::shared_ptr<account::MemoryStore> store = std::make_shared<account::MemoryStore>();
    // The launcher is given this by address, so it is declared before the launcher and destroyed
    // after it.
    ui::RecordingWindowOps ops;
    ui::Entity<Launcher> launcher = make();
    // What the panel asks of the window, as the render root binds it.
    SignInWindow asks = launcher_render::sign_in_window(launcher.downgrade());
    ui::testing::TestWindow window;

    // The look is set inside the draw function, before the panel is built, so each draw uses this
    // fixture's look whatever an earlier test left behind.
    explicit Panel(bool glass = false)
        : window(
              [this, glass](ui::Window&) {
                  glass_ui::look().look_glass = glass;
                  return launcher.update([&](Launcher& l) {
                      return microsoft_sign_in_panel(l.shared, l.first_run, l.account_work, l.page_context(), asks);
                  });
              },
              {1000, 700}) {}

    // Runs as the initialiser of `launcher`, so the client id and the test certificate are in the
    // environment before the launcher is created.
    ui::Entity<Launcher> make() {
        root.env().set("VARNETH_MSA_CLIENT_ID", "test-client-id");
        varneth::testing::trust_test_ca(root.env());
        launcher::LauncherContext context;
        context.start_workers = false;
        context.ops = &ops;
        // Reports success without writing, so passing the start-up gate counts as saved.
        context.save_settings = [](settings::Settings const&) -> Result<void> { return {}; };
        context.account_store = store;
        // The address is copied into the lambda below, which then holds no reference to the
        // fixture.
        auto url = fake.base_url();
        context.sign_in_services = [url] {
            // All five service addresses lead to the one fake, and the clock stands still at a
            // fixed second.
            return account::SignInServices{{url, url, url, url, url}, "test-client-id", [] { return std::uint64_t{1'700'000'000}; },
                                           account::LockWait{}};
        };
        return launcher::create_launcher(context);
    }
    bool shows(std::string_view id) { return window.window.find(id).has_value(); }
    // A missing element and one with empty text both give an empty string; `shows` tells them
    // apart.
    std::string text_of(std::string_view id) {
        auto found = window.window.find(id);
        return found ? found->text : std::string();
    }
    // Drains the worker's state until the condition holds; a set-up guard, not a
    // timing check.
    template <class Condition>
    bool drain_until(Condition condition) {
        // 24,000 rounds with a 5 ms sleep give up after two minutes at the least.
        for (int i = 0; i < 24'000; ++i) {
            // Messages first, then the draw, then the condition, because most conditions look at
            // what was drawn.
            launcher.update([](Launcher& l) { l.handle_messages(); });
            window.draw();
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    std::size_t device_code_requests() {
        std::size_t count = 0;
        // Each comparison adds 0 or 1, so this counts the requests whose path ends in
        // "/devicecode".
        for (auto const& request : fake.requests()) count += request.path.ends_with("/devicecode");
        return count;
    }
};

// The first two rows fix the precedence: the preview wins over a failure and a missing client id,
// and the missing client id wins over a running sign-in.
TEST(SignInPanel, ContentFollowsTheState) {
    namespace s = launcher::sign_in_state;
    struct Case {
        char const* name;
        launcher::SignInState state;
        bool preview;
        bool client_id;
        PanelContent expected;
    };
    // The sign-in state's `Code` takes the code first and the panel's takes the link first, hence
    // the swapped order in the "code" row.
    Case const cases[] = {
        {"preview", s::Failed{"x"}, true, false, content::Code{k_device_login_page, "T4W-9PLD"}},
        {"no client id", s::Asking{}, false, false, content::Message{launcher::k_no_sign_in, launcher::k_no_sign_in_details}},
        {"idle", s::Idle{}, false, true, content::Nothing{}},
        {"signed in", s::SignedIn{"Alex"}, false, true, content::Nothing{}},
        {"asking", s::Asking{}, false, true, content::Status{"Asking Microsoft\u2026"}},
        {"code", s::Code{"C-1", "https://l"}, false, true, content::Code{"https://l", "C-1"}},
        {"step", s::Step{launcher::SignInStep::XboxLive}, false, true, content::Status{"Signing in to Xbox Live\u2026"}},
        {"failed", s::Failed{"Couldn't sign in to Microsoft.", "Sign-in was cancelled."}, false, true,
         content::Message{"Couldn't sign in to Microsoft.", "Sign-in was cancelled."}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = panel_content(c.state, c.preview, c.client_id);
        // Stops at a wrong alternative, since `std::get` on the expected value below would throw.
        // `Nothing` has no fields, so the index is its whole check.
        ASSERT_EQ(got.index(), c.expected.index());
        if (auto* code = std::get_if<content::Code>(&got)) {
            EXPECT_EQ(code->code, std::get<content::Code>(c.expected).code);
            EXPECT_EQ(code->link, std::get<content::Code>(c.expected).link);
        } else if (auto* status = std::get_if<content::Status>(&got)) {
            EXPECT_EQ(status->text, std::get<content::Status>(c.expected).text);
        } else if (auto* message = std::get_if<content::Message>(&got)) {
            EXPECT_EQ(message->text, std::get<content::Message>(c.expected).text);
            EXPECT_EQ(message->details, std::get<content::Message>(c.expected).details);
        }
    }
}

// The edge cases are a repeated scheme, a link that is all prefix and leaves nothing, and a scheme
// other than http, which stays.
TEST(SignInPanel, LinkDisplayText) {
    struct Case {
        char const* link;
        char const* shown;
    };
    for (auto const& c : {Case{"https://www.microsoft.com/link", "microsoft.com/link"}, Case{"http://example.com", "example.com"},
                          Case{"https://https://a.b", "a.b"}, Case{"https://www.", ""}, Case{"www.x.y", "x.y"},
                          Case{"ftp://a", "ftp://a"}}) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(link_display_text(c.link), c.shown);
    }
}

TEST_P(SignInPanelLooks, BlankClientIdSaysSoAndOffersOnlyNotNowInBothLooks) {
    bool glass = GetParam();
    Panel panel(glass);
    // Replaces the id that `make()` set. Two spaces must count as no id, and the next draw must
    // notice it without a new launcher.
    panel.root.env().set("VARNETH_MSA_CLIENT_ID", "  ");
    panel.window.draw();
    // The player's sentence, and the variable only on the details line under it.
    EXPECT_EQ(panel.text_of("owner-message"), "This copy of the launcher can't sign in to Microsoft.");
    EXPECT_EQ(panel.text_of("owner-details"), "It was built without a Microsoft client id: VARNETH_MSA_CLIENT_ID gives it one.");
    EXPECT_FALSE(panel.shows("owner-sign-in"));
    EXPECT_TRUE(panel.shows("owner-later"));
}

TEST(SignInPanel, SignsInAgainstTheFakeWithOneWorker) {
    Panel panel;
    ASSERT_TRUE(panel.shows("owner-sign-in"));
    // What Play said before the sign-in no longer holds after it.
    panel.launcher.update([](Launcher& l) { l.playing.show_play_error("Sign in to play Minecraft: Java Edition."); });
    panel.window.click("owner-sign-in");
    // Read without draining: the click itself has to show the first status.
    EXPECT_EQ(panel.text_of("owner-status"), "Asking Microsoft…");
    // The second click finds a running sign-in and starts nothing.
    panel.asks.sign_in();
    // Either outcome will do here, as the fake may finish the sign-in before a draw catches the
    // code.
    ASSERT_TRUE(panel.drain_until([&] { return panel.shows("owner-code") || panel.launcher.read().shared.signed_in; }));
    ASSERT_TRUE(panel.drain_until([&] { return panel.launcher.read().shared.signed_in; }));
    // One request for the click and the second `sign_in()` together shows that only one sign-in
    // ran.
    EXPECT_EQ(panel.device_code_requests(), 1u);
    auto const& l = panel.launcher.read();
    EXPECT_TRUE(std::holds_alternative<launcher::sign_in_state::SignedIn>(l.account_work.sign_in()));
    EXPECT_FALSE(l.first_run.sign_in_gate_open);
    EXPECT_FALSE(l.playing.play_error());
    EXPECT_TRUE(l.first_run.start_gate_done);
    ASSERT_EQ(l.shared.accounts.accounts.size(), 1u);
    EXPECT_EQ(l.shared.accounts.accounts[0].name, "Alex");
    // Loaded anew through `load_accounts`, so the selection is checked beyond the launcher's own
    // state.
    EXPECT_EQ(account::load_accounts().selected, l.shared.accounts.accounts[0].uuid);
    EXPECT_FALSE(panel_shown(l.shared, l.first_run));
}

TEST(SignInPanel, NotNowWhileACodeShowsGoesIdleAndAFreshSignInGetsANewCode) {
    Panel panel;
    panel.fake.script([](auto& script) {
        // Enough pending answers to keep the sign-in waiting, so the code stays up until the test
        // ends it.
        script.pending_polls = 100000;
        script.players.push_back({"fedcba9876543210fedcba9876543210", "Sam"});
    });
    panel.window.click("owner-sign-in");
    ASSERT_TRUE(panel.drain_until([&] { return panel.text_of("owner-code") == "CODE-0"; }));
    panel.window.click("owner-later");
    // Checked without draining: "Not now" has to take effect within the click.
    EXPECT_TRUE(std::holds_alternative<launcher::sign_in_state::Idle>(panel.launcher.read().account_work.sign_in()));
    EXPECT_FALSE(panel_shown(panel.launcher.read().shared, panel.launcher.read().first_run));
    EXPECT_TRUE(panel.launcher.read().first_run.start_gate_done);
    panel.asks.sign_in();
    // A different code shows that the second sign-in asked again and did not reuse the one put
    // off.
    ASSERT_TRUE(panel.drain_until([&] { return panel.text_of("owner-code") == "CODE-1"; }));
    // Ends the second sign-in, which would otherwise still be polling while the fixture is taken
    // down.
    panel.asks.not_now();
}

}  // namespace
}  // namespace varneth::settings_page::sign_in
