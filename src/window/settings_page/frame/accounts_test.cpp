// The settings page's accounts: playing offline and as an account, the glass account
// card, each row's sign-in status, and the account jobs in order with sign-out.
#include "window/settings_page/frame/settings_page.hpp"

#include <gtest/gtest.h>

#include "services/i18n/i18n.hpp"
#include "support/both_looks.hpp"
#include "support/window/settings_page_fixture.hpp"

namespace varneth::settings_page {
namespace {

// The tests that hold in both looks: each runs once in the glass look and once in the blocks look.
class AccountRowsLooks : public testing::LookTest {};
INSTANTIATE_TEST_SUITE_P(BothLooks, AccountRowsLooks, testing::k_both_looks, testing::look_name);

constexpr char const* k_alex = "0123456789abcdef0123456789abcdef";

// Alex's account, saved and selected, as the page reads it.
void sign_in_alex(Page& page) {
    account::records::Accounts accounts;
    accounts.accounts.push_back({k_alex, "Alex", std::nullopt, std::nullopt});
    accounts.selected = k_alex;
    ASSERT_TRUE(account::save_accounts(accounts));
    page.launcher.update([](Launcher& l) { l.shared.accounts = account::load_accounts(); });
}

TEST(SettingsPage, AccountsRowsPlayOfflineAndPlayAs) {
    Page page(false, {1280, 4000});
    sign_in_alex(page);
    ASSERT_FALSE(HasFatalFailure());
    page.window.draw();
    EXPECT_EQ(page.text_of("account-0123456789abcdef0123456789abcdef/kind"), "Microsoft account \u00B7 plays");
    page.window.click("offline-0");
    EXPECT_EQ(page.text_of("account-0123456789abcdef0123456789abcdef/kind"), "Microsoft account");
    EXPECT_TRUE(page.shows("select-0"));
    EXPECT_FALSE(account::load_accounts().selected.has_value());
    page.window.click("select-0");
    EXPECT_EQ(account::load_accounts().selected, std::string(k_alex));
    EXPECT_EQ(page.text_of("sign-in-title"), "Another account");
    // An accounts file that can't be written: the row stays as it was and says why.
    std::filesystem::remove(account::accounts_path());
    std::filesystem::create_directories(account::accounts_path() / "blocked");
    page.window.click("offline-0");
    EXPECT_EQ(page.launcher.read().shared.accounts.selected, std::string(k_alex));
    EXPECT_TRUE(std::holds_alternative<launcher::sign_in_state::Failed>(page.launcher.read().account_work.sign_in()));
    EXPECT_FALSE(page.text_of("sign-in-status").empty());

    // "Sign in again" for an account that left the list meanwhile starts nothing; its
    // "Cancel" lets the account go.
    page.launcher.update([](Launcher& l) {
        // A sign-in again whose worker could not start, showing nothing.
        l.account_work.begin_sign_in(nullptr, account::records::Account{"fedcba9876543210fedcba9876543210", "Gone", std::nullopt, std::nullopt});
        l.account_work.show(launcher::sign_in_state::Idle{});
    });
    page.window.draw();
    EXPECT_EQ(page.text_of("sign-in-title"), "Sign in again as Gone");
    page.window.click("sign-in");
    EXPECT_FALSE(page.launcher.read().account_work.has_worker());
    EXPECT_TRUE(std::holds_alternative<launcher::sign_in_state::Idle>(page.launcher.read().account_work.sign_in()));
    page.window.click("sign-in-cancel-target");
    EXPECT_FALSE(page.launcher.read().account_work.signing_in_again());
    EXPECT_EQ(page.text_of("sign-in-title"), "Another account");
}

// The glass Accounts section: the chosen account's card beside the account panel from
// 1280 px, above it below that, and no card once the player plays offline. The Varneth
// card names a Nightly by its day.
TEST(SettingsPage, TheGlassAccountCardAndTheNightlysDay) {
    for (float width : {1280.0f, 1279.0f}) {
        SCOPED_TRACE(width);
        Page page(true, {width, 4000});
        account::records::Accounts accounts;
        accounts.accounts.push_back({"0123456789abcdef0123456789abcdef", "Alex", std::nullopt, std::nullopt});
        accounts.selected = accounts.accounts[0].uuid;
        ASSERT_TRUE(account::save_accounts(accounts));
        page.launcher.update([](Launcher& l) {
            l.shared.accounts = account::load_accounts();
            l.shared.settings.selected = "nightly-2026-11-10";
        });
        page.window.draw();
        EXPECT_EQ(page.text_of("selected-account-name"), "Alex");
        EXPECT_EQ(page.text_of("selected-account-kind"), "Microsoft account \u00B7 online servers too");
        EXPECT_NE(ui::testing::drawn_text(page.window.draw()).find("Nov 10 update"), std::string::npos);
        auto card = page.window.window.find("selected-account")->bounds;
        auto panel = page.window.window.find("account-card")->bounds;
        EXPECT_EQ(card.origin.y == panel.origin.y, width >= 1280);
        page.launcher.update([](Launcher& l) { launcher::play_offline(l.account_parts()); });
        page.window.draw();
        EXPECT_FALSE(page.shows("selected-account"));
        EXPECT_TRUE(page.shows("account-card"));
    }
}

// Each account row's status line follows its state: the running job's step with the
// clock, else the last check's label in its colour, else "Sign-in not checked"; the
// check's own words stand under it only while no job runs.
TEST_P(AccountRowsLooks, AccountRowsShowTheirSignInStatus) {
    bool glass = GetParam();
    using Kind = launcher::AccountCheckKind;
    std::string const uuid = "0123456789abcdef0123456789abcdef";
    Page page(glass, {1280, 4000});
    account::records::Accounts accounts;
    accounts.accounts.push_back({uuid, "Alex", std::nullopt, std::nullopt});
    accounts.selected = uuid;
    ASSERT_TRUE(account::save_accounts(accounts));
    auto const& palette = page.launcher.read().shared.palette;
    struct Case {
        std::optional<launcher::SignInStep> step;
        std::optional<launcher::AccountCheck> check;
        char const* label;
        palette::Colour colour;
        char const* message;  // "" when no line of its own
        bool signing_in = false;  // a sign-in again of this account waits for the browser
    };
    Case const cases[] = {
        {std::nullopt, std::nullopt, "Sign-in not checked", palette.ink_muted(), ""},
        {launcher::SignInStep::ReadingKeychain, launcher::AccountCheck{Kind::CouldNotCheck, "No connection"},
         "Reading keychain\u2026", palette.ink_muted(), ""},
        {std::nullopt, launcher::AccountCheck{Kind::Ready, "Ready for online play"}, "Ready for online play", palette.success, ""},
        {std::nullopt, launcher::AccountCheck{Kind::NeedsRefresh, "Needs refresh"}, "Needs refresh", palette.warning, ""},
        {std::nullopt, launcher::AccountCheck{Kind::SignInAgain, "Sign in again in your browser."}, "Sign in again",
         palette.danger, "Sign in again in your browser."},
        {std::nullopt, launcher::AccountCheck{Kind::CouldNotCheck, "No connection"}, "Could not check sign-in",
         palette.warning, "No connection"},
        {std::nullopt, launcher::AccountCheck{Kind::SignInAgain, "Sign in again in your browser."},
         "Waiting for browser sign-in\u2026", palette.ink_muted(), "", true},
    };
    // The job each case starts, ended by the next.
    std::optional<std::uint64_t> request;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        page.launcher.update([&](Launcher& l) {
            l.shared.accounts = account::load_accounts();
            if (request) l.account_work.end_job(uuid, *request);
            request.reset();
            l.account_work.forget_check(uuid);
            if (c.step) {
                request = l.account_work.begin_job(uuid);
                l.account_work.job_step(uuid, *request, *c.step);
            }
            if (c.check) l.account_work.record_check(uuid, *c.check);
            l.account_work.cancel_sign_in();
            if (c.signing_in) {
                l.account_work.begin_sign_in(nullptr, l.shared.accounts.accounts[0]);
                l.account_work.show(launcher::sign_in_state::Code{"ABCD-1234", "https://www.microsoft.com/link"});
            }
        });
        page.window.draw();
        auto label = page.window.window.find("account-" + uuid + "/status/label");
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text, c.label);
        EXPECT_EQ(label->text_color, c.colour.rgba());
        EXPECT_EQ(page.text_of("account-" + uuid + "/message"), c.message);
    }
    page.launcher.update([](Launcher& l) { l.account_work.cancel_sign_in(); });
    page.window.draw();
    // A settings row: in the narrow glass card its buttons go under it, in the blocks
    // look they stand at the end of its filled panel.
    auto row = page.window.window.find("account-" + uuid);
    auto status = page.window.window.find("account-" + uuid + "/status");
    auto button = page.window.window.find("offline-0");
    ASSERT_TRUE(row && status && button);
    if (glass) {
        EXPECT_GT(button->bounds.origin.y, status->bounds.origin.y + status->bounds.size.height);
    } else {
        EXPECT_LT(button->bounds.origin.y, status->bounds.origin.y + status->bounds.size.height);
        EXPECT_GT(button->bounds.origin.x, status->bounds.origin.x + status->bounds.size.width);
        auto const* fill = row->style.background ? std::get_if<ui::Rgba>(&*row->style.background) : nullptr;
        ASSERT_TRUE(fill);
        EXPECT_GT(fill->a, 0.5f);
    }
}

// Account jobs answer through the drain; an answer of an older job is dropped, and a
// sign-out on its own thread takes the account off the list.
TEST(SettingsPage, AccountJobsKeepTheirOrderAndSignOutRemoves) {
    Page page(false, {1280, 4000});
    page.root.env().set("VARNETH_NO_KEYCHAIN", "1");
    account::records::Accounts accounts;
    accounts.accounts.push_back({"0123456789abcdef0123456789abcdef", "Alex", std::nullopt, std::nullopt});
    accounts.selected = accounts.accounts[0].uuid;
    ASSERT_TRUE(account::save_accounts(accounts));
    auto uuid = accounts.accounts[0].uuid;
    page.launcher.update([&](Launcher& l) {
        l.shared.accounts = account::load_accounts();
        auto first = l.account_work.begin_job(uuid);
        ASSERT_TRUE(first);
        EXPECT_FALSE(l.account_work.begin_job(uuid));  // one job per account
        l.message_sender().send(launcher::AccountJobChecked{uuid, *first + 1, {launcher::AccountCheckKind::Ready, "stale"}});
        l.handle_messages();
        EXPECT_TRUE(l.account_work.job_running(uuid));
        l.message_sender().send(launcher::AccountJobChecked{uuid, *first, {launcher::AccountCheckKind::SignInAgain, "Sign in again in your browser."}});
        l.handle_messages();
        EXPECT_FALSE(l.account_work.job_running(uuid));
    });
    page.window.draw();
    EXPECT_EQ(page.text_of("account-0123456789abcdef0123456789abcdef/status/label"), "Sign in again");
    EXPECT_TRUE(page.shows("refresh-0"));
    page.window.click("sign-out-0");
    EXPECT_TRUE(page.launcher.read().account_work.job_running(uuid));
    for (int i = 0; i < 24'000 && !page.launcher.read().shared.accounts.accounts.empty(); ++i) {
        page.launcher.update([](Launcher& l) { l.handle_messages(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(page.launcher.read().shared.accounts.accounts.empty());
    EXPECT_TRUE(account::load_accounts().accounts.empty());
    EXPECT_FALSE(page.launcher.read().shared.signed_in);
}

// An accounts file that can't be written reads in the player's language; what the files
// said stays in English, on the details line under the sentence.
TEST(SettingsPage, AnAccountsFileThatCantBeWrittenIsWordedInThePlayersLanguage) {
    struct LanguageGuard {
        ~LanguageGuard() { i18n::set_language(i18n::english); }
    } guard;
    Page page(false, {1280, 4000});
    sign_in_alex(page);
    ASSERT_FALSE(HasFatalFailure());
    // After the launcher opened, which takes the language of its settings.
    i18n::set_language(i18n::language_from_code("fr"));
    std::filesystem::remove(account::accounts_path());
    std::filesystem::create_directories(account::accounts_path() / "blocked");
    page.window.draw();
    page.window.click("offline-0");
    auto const* failed = std::get_if<launcher::sign_in_state::Failed>(&page.launcher.read().account_work.sign_in());
    ASSERT_TRUE(failed);
    ASSERT_FALSE(failed->details.empty());
    EXPECT_EQ(page.text_of("sign-in-status"), "Impossible d'enregistrer vos comptes.");
    bool beneath = false;
    for (auto const& shown : page.window.window.shown_texts()) {
        if (shown.text.find(failed->details) == std::string::npos) continue;
        EXPECT_TRUE(shown.near.ends_with("details")) << shown.near;
        beneath = true;
    }
    EXPECT_TRUE(beneath);
}

}  // namespace
}  // namespace varneth::settings_page
