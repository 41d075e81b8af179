#include "window/settings_page/frame/settings_page.hpp"

#include <gtest/gtest.h>

#include "services/account/accounts.hpp"
#include "services/shortcut/menu_entry.hpp"
#include "window/palette/palette.hpp"
#include "support/temp_root.hpp"
#include "support/test_frame.hpp"
#include "window/glass_ui/look.hpp"
#include "window/settings_page/frame/search.hpp"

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
}

TEST(SettingsPage, SwitchesSaveAndTheMenuEntryGoes) {
    Page page(false, {1280, 4000});
    auto entry = page.root.path() / "data" / "applications";
    ASSERT_TRUE(shortcut::install_menu_entry(page.root.path() / "varneth-launcher").has_value());
    ASSERT_FALSE(std::filesystem::is_empty(entry));
    page.window.click("desktop-entry");
    EXPECT_EQ(page.launcher.read().settings.desktop_entry, false);
    EXPECT_TRUE(!std::filesystem::exists(entry) || std::filesystem::is_empty(entry));
    page.window.click("auto-prune");
    ASSERT_FALSE(page.saved.empty());
    EXPECT_EQ(page.saved.back().prune_old_versions, false);
    page.window.click("theme-taiga");
    EXPECT_EQ(page.launcher.read().settings.theme, "taiga");
    EXPECT_TRUE(page.launcher.read().palette_dirty);
}

}  // namespace
}  // namespace varneth::settings_page
