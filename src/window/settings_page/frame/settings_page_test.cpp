#include "window/settings_page/frame/settings_page.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "services/account/accounts.hpp"
#include "services/shortcut/menu_entry.hpp"
#include "services/i18n/i18n.hpp"
#include "services/i18n/languages.hpp"
#include "services/settings/settings.hpp"
#include "window/palette/palette.hpp"
#include "support/temp_root.hpp"
#include "support/test_frame.hpp"
#include "window/glass_ui/look.hpp"
#include "window/settings_page/frame/search.hpp"
#include "window/settings_page/sign_in/sign_in.hpp"
#include "support/test_paths.hpp"
#include "ui/render/offscreen.hpp"
#include "ui/shaping/font_collection.hpp"
#include "ui/shaping/shaping_text_system.hpp"

namespace varneth::settings_page {
namespace {

using namespace std::string_view_literals;

TEST(SettingsSearch, HitsFollowTheTables) {
    struct Case {
        char const* query;
        std::vector<SearchHit> hits;
    };
    Case const cases[] = {
        {"   ", {}},
        {"storage", {{6, std::nullopt}, {6, "Storage"sv}}},
        {"sign", {{2, "Sign in with Microsoft"sv}, {2, "Sign out"sv}}},
        {"dark mode", {}},
        {"zzz", {}},
        {"accounts", {{2, std::nullopt}}},
        {"automatically install", {{3, "Install new versions automatically"sv}}},
        {"VER", {{1, "Shine on hover"sv}, {3, "Install new versions automatically"sv}, {3, "Delete old versions automatically"sv},
                 {9, "Version"sv}}},
        {"proxy", {{5, "Proxy"sv}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(settings_search(c.query), c.hits);
    }
    EXPECT_EQ(matching_sections(settings_search("ver")), (std::vector<std::uint8_t>{1, 3, 9}));
}

TEST(SettingsRows, TextsOfPruneAndProxy) {
    settings::Settings settings;
    for (auto [kept, count] : {std::pair<std::optional<std::uint64_t>, char const*>{std::nullopt, "2"}, {0, "1"}, {5, "5"}}) {
        settings.keep_versions = kept;
        EXPECT_NE(prune_description(settings).find(std::string("Keeps the ") + count + " newest"), std::string::npos);
    }
    auto [bad, error] = proxy_description("http://u:p@", false);
    EXPECT_TRUE(error);
    EXPECT_NE(bad.find("***"), std::string::npos);
    EXPECT_EQ(bad.find("u:p"), std::string::npos);
    EXPECT_FALSE(proxy_description("http://u:p@", true).second);
    EXPECT_FALSE(proxy_description("socks5://127.0.0.1:1080", false).second);
}

// The real `Launcher` and its settings page in a headless window, in either look.
struct Page {
    testing::TempRoot root;
    ui::RecordingWindowOps ops;
    std::vector<settings::Settings> saved;
    bool failing = false;
    ui::Entity<Launcher> launcher = make();
    ui::testing::TestWindow window;

    explicit Page(bool glass, ui::Size viewport = {1280, 800})
        : window(
              [this](ui::Window& w) {
                  return launcher.update([&](Launcher& l) {
                      auto& look = glass_ui::look();
                      look.glass = l.palette.glass;
                      return div_page(l, w);
                  });
              },
              viewport) {
        if (!glass) {
            launcher.update([](Launcher& l) {
                l.settings.theme = "nord";
                l.palette = palette::build_palette(l.settings, palette::WindowAppearance::Unknown);
            });
        }
        launcher.update([&](Launcher& l) { l.viewport_width = viewport.width; });
        window.draw();
    }
    ui::Element div_page(Launcher& l, ui::Window& w) { return ui::div().size_full().child(settings_page(l, launcher.downgrade(), w)); }

    ui::Entity<Launcher> make() {
        root.env().set("VARNETH_MSA_CLIENT_ID", "test-client-id");
        root.env().set("XDG_DATA_HOME", (root.path() / "data").string());
        launcher::LauncherContext context;
        context.start_workers = false;
        context.ops = &ops;
        context.save_settings = [this](settings::Settings const& s) -> Result<void> {
            if (failing) return fail("No space left on device");
            saved.push_back(s);
            return {};
        };
        return launcher::create_launcher(context);
    }
    bool shows(std::string_view id) { return window.window.find(id).has_value(); }
    std::string text_of(std::string_view id) {
        auto found = window.window.find(id);
        return found ? found->text : std::string();
    }
    void type(std::string const& text) {
        window.click("settings-search");
        window.send(ui::TextInputEvent{text});
    }
};

TEST(SettingsPage, SearchNarrowsThePaneAndTheNavigation) {
    Page page(true);
    EXPECT_TRUE(page.shows("settings-nav-7"));
    EXPECT_EQ(page.window.window.find_all("settings-pane/settings-section#").size(), 0u);
    page.type("proxy");
    EXPECT_EQ(page.launcher.read().settings_search.text, "proxy");
    EXPECT_TRUE(page.shows("settings-hit-0"));
    EXPECT_FALSE(page.shows("settings-hit-1"));
    EXPECT_FALSE(page.shows("settings-nav-0"));
    EXPECT_TRUE(page.shows("proxy-row"));
    EXPECT_FALSE(page.shows("auto-install"));
    page.window.key("escape");
    EXPECT_EQ(page.launcher.read().settings_search.text, "");
    EXPECT_TRUE(page.shows("auto-install"));
    page.type("zzz");
    EXPECT_EQ(page.text_of("settings-no-match"), "No setting has that name.");
    EXPECT_TRUE(page.shows("settings-empty"));
}

TEST(SettingsPage, NavigationScrollsToItsSection) {
    Page page(true, {1280, 500});
    page.window.click("settings-nav-7");
    page.window.draw();
    auto const& scroll = page.launcher.read().settings_scroll;
    ASSERT_GT(scroll.child_bounds().size(), 7u);
    float top = scroll.child_bounds()[7].origin.y - scroll.bounds().origin.y;
    EXPECT_GE(top, 0);
    EXPECT_LT(top, 16);
    page.window.draw();
    EXPECT_EQ(page.launcher.read().settings_active_section, 7);
}

TEST(SettingsPage, AccountsRowsPlayOfflineAndPlayAs) {
    Page page(false, {1280, 4000});
    account::records::Accounts accounts;
    accounts.accounts.push_back({"0123456789abcdef0123456789abcdef", "Alex", std::nullopt, std::nullopt});
    accounts.selected = accounts.accounts[0].uuid;
    ASSERT_TRUE(account::save_accounts(accounts));
    page.launcher.update([](Launcher& l) { l.accounts = account::load_accounts(); });
    page.window.draw();
    EXPECT_EQ(page.text_of("account-0123456789abcdef0123456789abcdef/kind"), "Microsoft account \u00B7 plays");
    page.window.click("offline-0");
    EXPECT_EQ(page.text_of("account-0123456789abcdef0123456789abcdef/kind"), "Microsoft account");
    EXPECT_TRUE(page.shows("select-0"));
    EXPECT_FALSE(account::load_accounts().selected.has_value());
    page.window.click("select-0");
    EXPECT_EQ(account::load_accounts().selected, accounts.accounts[0].uuid);
    EXPECT_EQ(page.text_of("sign-in-title"), "Another account");
    // An accounts file that can't be written: the row stays as it was and says why.
    std::filesystem::remove(account::accounts_path());
    std::filesystem::create_directories(account::accounts_path() / "blocked");
    page.window.click("offline-0");
    EXPECT_EQ(page.launcher.read().accounts.selected, accounts.accounts[0].uuid);
    EXPECT_TRUE(std::holds_alternative<launcher::sign_in_state::Failed>(page.launcher.read().sign_in_state));
    EXPECT_FALSE(page.text_of("sign-in-status").empty());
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
        l.accounts = account::load_accounts();
        auto first = launcher::begin_account_job(l, uuid);
        ASSERT_TRUE(first);
        EXPECT_FALSE(launcher::begin_account_job(l, uuid));  // one job per account
        l.sender().send(launcher::AccountJobChecked{uuid, *first + 1, {launcher::AccountCheckKind::Ready, "stale"}});
        l.handle_messages();
        EXPECT_TRUE(l.account_jobs.contains(uuid));
        l.sender().send(launcher::AccountJobChecked{uuid, *first, {launcher::AccountCheckKind::SignInAgain, "Sign in again in your browser."}});
        l.handle_messages();
        EXPECT_FALSE(l.account_jobs.contains(uuid));
    });
    page.window.draw();
    EXPECT_EQ(page.text_of("account-0123456789abcdef0123456789abcdef/status"), "Sign in again");
    EXPECT_TRUE(page.shows("refresh-0"));
    page.window.click("sign-out-0");
    EXPECT_TRUE(page.launcher.read().account_jobs.contains(uuid));
    for (int i = 0; i < 24'000 && !page.launcher.read().accounts.accounts.empty(); ++i) {
        page.launcher.update([](Launcher& l) { l.handle_messages(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(page.launcher.read().accounts.accounts.empty());
    EXPECT_TRUE(account::load_accounts().accounts.empty());
    EXPECT_FALSE(page.launcher.read().signed_in);
}

TEST(SettingsPage, LanguageMenuSwitchesAtOnceAndSystemWritesNoKey) {
    Page page(false, {1280, 4000});
    page.root.env().set("LANGUAGE", "xx:fr_CA");
    page.window.click("language-picker");
    ASSERT_TRUE(page.shows("language-pick-pt-br"));
    page.window.click("language-pick-fr");
    EXPECT_EQ(page.launcher.read().settings.language, i18n::language_from_code("fr"));
    EXPECT_EQ(i18n::current_language(), i18n::language_from_code("fr"));
    EXPECT_FALSE(page.shows("language-menu"));
    page.window.click("language-picker");
    page.window.click("language-pick-system");
    EXPECT_EQ(page.launcher.read().settings.language, i18n::follow_system);
    // Following the computer: LANGUAGE's first known entry, French.
    EXPECT_EQ(i18n::current_language(), i18n::language_from_code("fr"));
    auto text = settings::settings_json(page.saved.back());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->find("\"language\""), std::string::npos);
    page.root.env().unset("LANGUAGE");
    i18n::set_language(i18n::english);
}

TEST(SettingsPage, SwitchesSaveAndTheMenuEntryGoes) {
    Page page(false, {1280, 4000});
    page.root.env().set("VARNETH_TELEMETRY_URL", "off");
    page.window.draw();
    EXPECT_TRUE(page.shows("data-delete"));
    auto entry = page.root.path() / "data" / "applications";
    ASSERT_TRUE(shortcut::install_menu_entry(page.root.path() / "varneth-launcher").has_value());
    ASSERT_FALSE(std::filesystem::is_empty(entry));
    page.window.click("desktop-entry");
    EXPECT_EQ(page.launcher.read().settings.desktop_entry, false);
    EXPECT_TRUE(!std::filesystem::exists(entry) || std::filesystem::is_empty(entry));
    page.window.click("auto-prune");
    ASSERT_FALSE(page.saved.empty());
    EXPECT_EQ(page.saved.back().prune_old_versions, false);
    page.window.click("data-view");
    EXPECT_EQ(page.launcher.read().data_notice, "That part of data collection isn't built yet.");
    page.window.click("theme-taiga");
    EXPECT_EQ(page.launcher.read().settings.theme, "taiga");
    EXPECT_TRUE(page.launcher.read().palette_dirty);
}

// Both looks drawn for real: the sign-in panel's logo in Microsoft's red and the
// chosen section's bar in the accent.
TEST(SettingsPage, DrawsBothLooksOffScreen) {
    testing::TempRoot root;
    root.env().set("VARNETH_MSA_CLIENT_ID", "test-client-id");
    auto fonts = ui::shaping::FontCollection::create().value();
    auto offscreen = ui::render::OffscreenRenderer::create(*fonts);
    if (!offscreen) GTEST_SKIP() << offscreen.error();
    ui::shaping::ShapingTextSystem text(*fonts);
    ui::ManualClock clock;
    launcher::LauncherContext context;
    context.start_workers = false;
    context.save_settings = [](settings::Settings const&) -> Result<void> { return {}; };
    auto entity = launcher::create_launcher(context);
    for (bool glass : {true, false}) {
        SCOPED_TRACE(glass);
        entity.update([&](Launcher& l) {
            if (!glass) l.settings.theme = "nord";
            l.palette = palette::build_palette(l.settings, palette::WindowAppearance::Unknown);
            l.viewport_width = 1280;
        });
        ui::WindowOptions options;
        options.viewport = {1280, 800};
        options.text_system = &text;
        options.clock = &clock;
        ui::Window window(options);
        auto draw = [&](bool panel) {
            return window.draw([&](ui::Window& w) {
                return entity.update([&](Launcher& l) {
                    auto& look = glass_ui::look();
                    look.glass = l.palette.glass;
                    look.accent = l.palette.accent_set;
                    auto page = ui::div().relative().size_full().child(settings_page(l, entity.downgrade(), w));
                    if (panel) page = std::move(page).child(sign_in::microsoft_sign_in_panel(l, entity.downgrade()));
                    return page;
                });
            });
        };
        auto picture = (*offscreen)->render(draw(true));
        ASSERT_TRUE(picture) << picture.error();
        auto name = std::string(glass ? "glass" : "blocks");
        ASSERT_TRUE(ui::render::write_png(*picture, testing::artefact_folder() / ("sign_in_" + name + ".png")));
        auto pixel = [&](ui::ImageData const& p, float x, float y) {
            auto const* at = &p.rgba[(std::size_t(y) * p.width + std::size_t(x)) * 4];
            return (std::uint32_t(at[0]) << 16) | (std::uint32_t(at[1]) << 8) | at[2];
        };
        auto logo = window.find("owner-sign-in");
        ASSERT_TRUE(logo);
        // The logo's first square sits 1 px into the 21 px box at the button's start.
        float left = logo->bounds.origin.x + (glass ? 0 : 12);
        bool red = false;
        for (float x = left; x < left + 60 && !red; ++x) {
            for (float y = logo->bounds.origin.y; y < logo->bounds.origin.y + logo->bounds.size.height && !red; ++y) {
                red = pixel(*picture, x, y) == 0xF25022;
            }
        }
        EXPECT_TRUE(red);
        if (glass) {
            auto page = (*offscreen)->render(draw(false));
            ASSERT_TRUE(page) << page.error();
            ASSERT_TRUE(ui::render::write_png(*page, testing::artefact_folder() / "settings_glass.png"));
            auto entry = window.find("settings-nav-" + std::to_string(entity.read().settings_active_section));
            ASSERT_TRUE(entry);
            auto bar = pixel(*page, entry->bounds.origin.x + 1, entry->bounds.origin.y + entry->bounds.size.height / 2);
            auto accent = entity.read().palette.accent_set.accent;
            auto near = [](std::uint32_t a, std::uint32_t b) {
                for (int shift : {0, 8, 16}) {
                    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 24) return false;
                }
                return true;
            };
            EXPECT_TRUE(near(bar, accent)) << std::hex << bar << " " << accent;
        }
    }
}

}  // namespace
}  // namespace varneth::settings_page
