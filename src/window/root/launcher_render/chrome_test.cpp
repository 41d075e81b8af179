// The chrome as a user meets it: a real `Launcher` over a private data folder, drawn
// by the render root with the manual clock, clicked by element id.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <thread>

#include "base/files.hpp"
#include "game/instances/create.hpp"
#include "game/releases/launcher_links.hpp"
#include "services/account/accounts.hpp"
#include "window/root/launcher/accounts.hpp"
#include "game/self_update/update_check.hpp"
#include "services/settings/settings_file.hpp"
#include "support/both_looks.hpp"
#include "support/fake_services.hpp"
#include "support/stand_in.hpp"
#include "support/temp_root.hpp"
#include "support/test_frame.hpp"
#include "window/chrome/frame/frame.hpp"
#include "window/root/launcher_render/frame_links.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "window/root/launcher_render/render.hpp"

namespace varneth::launcher_render {
namespace {

// The tests that hold in both looks: each runs once in the glass look and once in the blocks look.
class ChromeLooks : public testing::LookTest {};
INSTANTIATE_TEST_SUITE_P(BothLooks, ChromeLooks, testing::k_both_looks, testing::look_name);

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Chrome {
    testing::TempRoot root;
    ui::RecordingWindowOps ops;
    std::vector<instances::Instance> made;
    std::optional<ui::Entity<Launcher>> launcher;
    std::optional<ui::testing::TestWindow> window;

    explicit Chrome(std::vector<std::string> const& names, std::optional<std::string> theme = std::nullopt,
                    ui::Size viewport = {1180, 760}, std::function<void(testing::TempRoot&)> const& before = {}) {
        root.env().set("VARNETH_LAUNCHER_MOTION", "full");
        if (before) before(root);
        root.env().set("VARNETH_LAUNCHER_DESKTOP", (root.path() / "Desktop").string());
        root.env().set("VARNETH_LAUNCHER_TRASH", (root.path() / "trash").string());
        for (auto const& name : names) made.push_back(instances::instance_new_dir(name, std::nullopt).value());
        launcher::LauncherContext context;
        context.start_workers = false;
        context.ops = &ops;
        launcher = launcher::create_launcher(context);
        launcher->update([&](Launcher& l) {
            l.first_run.reveal = launcher::Reveal::Done;
            l.answer_data_collection(telemetry::Choices{});
            l.shared.signed_in = true;
            if (theme) {
                l.shared.settings.theme = *theme;
                l.shared.palette_dirty = true;
            }
        });
        window.emplace([this](ui::Window& w) { return render(*launcher, w); },
                       viewport);
        launcher->update([&](Launcher& l) { l.context.clock = &window->clock; });
        if (shows("owner-later")) window->click("owner-later");
        window->draw();
    }
    bool shows(std::string_view id) { return window->window.find(id).has_value(); }
    // The pointer comes over the rail, which opens for it.
    void point_at_rail() { window->send(ui::MouseMoveEvent{window->middle("rail"), std::nullopt, {}}); }
    Launcher const& state() { return launcher->read(); }
    frame::ChromeState const& chrome_state() { return launcher->read().chrome.read(); }
    void pass(ui::Duration time) {
        window->clock.advance(time);
        window->draw();
    }
};

TEST(Chrome, ANewUsersTwoInstancesAreListedSelectedAndSettingsOpens) {
    Chrome chrome({"Survival", "Creative"});
    auto const& second = chrome.made[1];
    ASSERT_TRUE(chrome.shows("side-instance-" + chrome.made[0].id));
    ASSERT_TRUE(chrome.shows("side-instance-" + second.id));
    // Closed, the rail shows each instance's monogram.
    auto drawn = ui::testing::drawn_text(chrome.window->draw());
    EXPECT_NE(drawn.find("S|"), std::string::npos);
    EXPECT_NE(drawn.find("C|"), std::string::npos);
    chrome.window->click("side-instance-" + second.id);
    EXPECT_EQ(chrome.state().shared.settings.instance, second.id);
    EXPECT_EQ(chrome.state().nav.page, launcher::Page::Home);
    auto saved = base::read_whole_file(chrome.root.launcher_home() / "settings.json");
    ASSERT_TRUE(saved);
    EXPECT_NE(saved->find("\"instance\": \"" + second.id + "\""), std::string::npos) << *saved;
    chrome.window->click("rail-settings");
    EXPECT_TRUE(chrome.shows("settings-dialog"));
}

TEST(Chrome, TheBlocksLookListsTheInstancesInItsSideBarAndItsTabsSwitchPages) {
    Chrome chrome({"Survival", "Creative"}, "nord");
    ASSERT_FALSE(chrome.state().shared.palette.glass);
    EXPECT_TRUE(chrome.shows("sidebar"));
    EXPECT_FALSE(chrome.shows("rail"));
    for (auto const& made : chrome.made) EXPECT_TRUE(chrome.shows("side-instance-" + made.id));
    for (auto [tab, page] : {std::pair{"nav-Versions", launcher::Page::Versions}, {"nav-Servers", launcher::Page::Servers},
                             {"nav-Home", launcher::Page::Home}, {"nav-Settings", launcher::Page::Settings}}) {
        chrome.window->click(tab);
        EXPECT_EQ(chrome.state().nav.page, page) << tab;
    }
    chrome.window->click("nav-Home");
    chrome.window->click("side-instance-" + chrome.made[0].id);
    EXPECT_EQ(chrome.state().shared.settings.instance, chrome.made[0].id);
    // Choosing an instance puts away the native-code question of the one before (the
    // question covers the window, so the choice comes from the row's own operation).
    chrome.launcher->update([&](Launcher& l) {
        l.permission.native_prompt = launcher::permission::BuildInstance{{"glow-worms"}, l.shared.instances.back().home};
        launcher_render::open_instance_row(l, chrome.made[1]);
    });
    EXPECT_EQ(chrome.state().shared.settings.instance, chrome.made[1].id);
    EXPECT_FALSE(chrome.state().permission.native_prompt);
    // A port's row opens that port in the Modpacks view and leaves the selection alone.
    instances::Instance port;
    port.id = "port:Cabin";
    port.name = "Cabin";
    port.kind = instances::InstanceKind::Port;
    chrome.launcher->update([&](Launcher& l) { launcher_render::open_instance_row(l, port); });
    EXPECT_EQ(chrome.state().nav.page, launcher::Page::Mods);
    EXPECT_EQ(chrome.state().mods.read().kind, mod_browser::sources::ProjectKind::Modpack);
    EXPECT_EQ(chrome.state().mods.read().selected_port, "Cabin");
    EXPECT_EQ(chrome.state().shared.settings.instance, chrome.made[1].id);
    chrome.window->click("nav-Home");
    chrome.window->click("side-instance-" + chrome.made[0].id);
    // The side bar's links lead with the sponsor and name Discord alone.
    EXPECT_NE(ui::testing::drawn_text(chrome.window->draw()).find("Sponsor|Discord|"), std::string::npos);
    // The title row only under the window manager's frame; the lists start at the top otherwise.
    EXPECT_FALSE(chrome.shows("sidebar-title"));
    chrome.ops.server_side = true;
    chrome.window->draw();
    ASSERT_TRUE(chrome.shows("sidebar-title"));
    EXPECT_NE(ui::testing::drawn_text(chrome.window->draw()).find("Varneth Launcher"), std::string::npos);
    EXPECT_LT(chrome.window->window.find("sidebar-title")->bounds.origin.y,
              chrome.window->window.find("side-instance-" + chrome.made[0].id)->bounds.origin.y);
}

// The blocks top bar marks the open page: its tab stands on the raised plate in the
// full ink, the others stay flat in the quiet ink until the pointer lights their plate.
TEST(Chrome, TheBlocksTabsShowTheOpenPage) {
    Chrome chrome({"Survival"}, "nord");
    auto const& palette = chrome.state().shared.palette;
    for (auto const* open : {"nav-Versions", "nav-Home"}) {
        SCOPED_TRACE(open);
        chrome.window->click(open);
        for (auto const* tab : {"nav-Versions", "nav-Home"}) {
            bool selected = std::string_view(tab) == open;
            auto label = chrome.window->window.find(std::string(tab) + "/label").value();
            EXPECT_EQ(label.text_color, (selected ? palette.control_ink() : palette.quiet_ink()).rgba()) << tab;
            EXPECT_EQ(chrome.shows(std::string(tab) + "/selected-plate"), selected) << tab;
        }
    }
    auto plate = chrome.window->window.find("nav-Home/selected-plate").value();
    EXPECT_EQ(plate.bounds, chrome.window->window.find("nav-Home")->bounds);
    EXPECT_EQ(chrome.window->window.find("nav-Settings")->style.shadows.size(), 0u);
    // After a Tab press the focused control wears the focus rings.
    for (int i = 0; i < 200 && !chrome.window->window.find("nav-Settings")->focused; ++i) chrome.window->key("tab");
    ASSERT_TRUE(chrome.window->window.find("nav-Settings")->focused);
    EXPECT_EQ(chrome.window->window.find("nav-Settings")->style.shadows.size(), 2u);
}

TEST(Chrome, TheRailOpensOnHoverAndAnOpenRowMenuKeepsItOpen) {
    Chrome chrome({"Survival"});
    auto id = chrome.made[0].id;
    EXPECT_FALSE(chrome.shows("side-more-" + id));  // closed: no more buttons
    chrome.point_at_rail();  // the frame that sees the pointer starts the animation
    chrome.pass(100ms);
    float early = chrome.chrome_state().rail.value;
    EXPECT_GT(early, 0.0f);
    EXPECT_LT(early, 1.0f);
    chrome.pass(320ms);
    EXPECT_EQ(chrome.chrome_state().rail.value, 1.0f);
    // Hairlines over the bottom group and over the version line.
    auto top = chrome.window->window.find("rail-divider-top");
    auto over_version = chrome.window->window.find("rail-divider-version");
    auto version = chrome.window->window.find("launcher-version");
    ASSERT_TRUE(top && over_version && version);
    EXPECT_EQ(over_version->bounds.size.height, 1);
    EXPECT_LT(top->bounds.origin.y, over_version->bounds.origin.y);
    EXPECT_LE(over_version->bounds.origin.y + 1, version->bounds.origin.y);
    ASSERT_TRUE(chrome.shows("side-more-" + id));
    chrome.window->click("side-more-" + id);
    ASSERT_TRUE(chrome.shows("row-menu"));
    chrome.window->send(ui::MouseMoveEvent{chrome.window->middle("content"), std::nullopt, {}});
    ASSERT_FALSE(chrome.chrome_state().rail.hovered);
    chrome.pass(400ms);
    EXPECT_EQ(chrome.chrome_state().rail.value, 1.0f);
    // A press outside closes the menu; the click it belongs to does not reopen it.
    auto more = chrome.window->middle("side-more-" + id);
    chrome.window->send(ui::MouseDownEvent{ui::MouseButton::Left, more, {}, 1});
    chrome.window->send(ui::MouseUpEvent{ui::MouseButton::Left, more, {}, 1});
    EXPECT_FALSE(chrome.chrome_state().row_menu);
}

TEST(Chrome, DeleteAsksTwiceAndTheDefaultHomeCannotBeDeleted) {
    Chrome chrome({"Survival", "Creative"});
    auto id = chrome.made[1].id;
    chrome.window->click("side-instance-" + id);
    chrome.launcher->update([&](Launcher& l) { frame::toggle_row_menu(l.nav, l.chrome, id, std::nullopt); });
    chrome.window->draw();
    ASSERT_TRUE(chrome.shows("row-menu-delete"));
    chrome.window->click("row-menu-delete");
    ASSERT_TRUE(chrome.chrome_state().row_menu);
    EXPECT_TRUE(chrome.chrome_state().row_menu->confirm);
    EXPECT_NE(ui::testing::drawn_text(chrome.window->draw()).find("Click again to delete"), std::string::npos);
    chrome.window->click("row-menu-delete");
    EXPECT_FALSE(chrome.chrome_state().row_menu);
    EXPECT_FALSE(chrome.shows("side-instance-" + id));
    EXPECT_FALSE(fs::exists(chrome.made[1].folder));
    EXPECT_FALSE(chrome.state().shared.settings.instance);  // the default home is selected again
    auto toast = glass_toast::current(chrome.window->clock.now());
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->message, "Deleted Creative");

    std::string home(instances::k_main_id);
    chrome.launcher->update([&](Launcher& l) { frame::toggle_row_menu(l.nav, l.chrome, home, std::nullopt); });
    chrome.window->draw();
    auto entry = chrome.window->window.find("row-menu-delete");
    ASSERT_TRUE(entry);
    EXPECT_FLOAT_EQ(entry->style.opacity, 0.4f);
    chrome.window->click("row-menu-delete");
    EXPECT_FALSE(chrome.chrome_state().row_menu->confirm);
}

TEST(Chrome, TheShortcutEntryCreatesThenTrashesTheDesktopFile) {
    Chrome chrome({"Survival"});
    auto id = chrome.made[0].id;
    auto desktop_files = [&] {
        std::vector<fs::path> found;
        std::error_code error;
        for (auto const& entry : fs::directory_iterator(chrome.root.path() / "Desktop", error)) found.push_back(entry.path());
        return found;
    };
    for (std::size_t expected : {1u, 0u}) {
        chrome.launcher->update([&](Launcher& l) { frame::toggle_row_menu(l.nav, l.chrome, id, std::nullopt); });
        chrome.window->draw();
        chrome.window->click("row-menu-shortcut");
        EXPECT_EQ(desktop_files().size(), expected);
        EXPECT_FALSE(chrome.chrome_state().row_menu);
    }
}

TEST(Chrome, TheGlassTopBarFollowsTheWindowWidth) {
    struct Case {
        float width;
        float search;
        bool toast_line;
    } const cases[] = {{1179, 38, false}, {1180, 230, false}, {1279, 230, false}, {1280, 230, true}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.width);
        Chrome chrome({}, std::nullopt, {c.width, 760});
        auto search = chrome.window->window.find("topbar-search");
        ASSERT_TRUE(search);
        EXPECT_FLOAT_EQ(search->bounds.size.width, c.search);
        EXPECT_EQ(chrome.shows("topbar-toast"), c.toast_line);
    }
    Chrome chrome({});
    chrome.window->key("k", ui::Modifiers{.control = true, .shift = true});
    EXPECT_FALSE(chrome.state().command_palette.read().open);
    chrome.window->click("topbar-search");
    EXPECT_TRUE(chrome.state().command_palette.read().open);
}

// Walking the glass top tabs by clicks leaves no hover back on the tabs the pointer has
// left: after each page switch only the tab under the pointer may show one.
TEST(Chrome, TheGlassTabsKeepNoHoverBackAfterPageSwitches) {
    Chrome chrome({"Survival"});
    auto hover_filled = [&](std::string_view id) {
        auto tab = chrome.window->window.find(id);
        EXPECT_TRUE(tab) << id;
        if (!tab) return false;
        auto const& list = chrome.window->draw();
        return std::ranges::any_of(list.primitives, [&](ui::Primitive const& p) {
            auto const* quad = std::get_if<ui::Quad>(&p);
            auto const* fill = quad ? std::get_if<ui::Rgba>(&quad->background) : nullptr;
            return fill && fill->a > 0.001f && std::abs(quad->bounds.origin.x - tab->bounds.origin.x) < 0.5f &&
                   std::abs(quad->bounds.size.width - tab->bounds.size.width) < 0.5f &&
                   std::abs(quad->bounds.size.height - tab->bounds.size.height) < 0.5f;
        });
    };
    std::vector<std::string> const tabs{"nav-Home", "nav-Mods", "nav-Servers", "nav-Versions"};
    for (auto const& tab : tabs) {
        SCOPED_TRACE(tab);
        chrome.window->click(tab);
        chrome.pass(1s);
        for (auto const& other : tabs) {
            if (other != tab) { EXPECT_FALSE(hover_filled(other)) << other; }
        }
    }
}

// The glass chrome: the top bar runs across the whole window with the rail under it,
// at the left beside the page. Opening the rail lays it over the page at every window
// size: the page keeps its place and width, so its content tabs are not squeezed.
TEST(Chrome, TheTopBarSpansTheWindowAndTheRailOpensOverThePage) {
    for (ui::Size size : {ui::Size{900, 600}, ui::Size{1180, 760}, ui::Size{1600, 900}}) {
        SCOPED_TRACE(size.width);
        Chrome chrome({}, std::nullopt, size);
        chrome.pass(1s);
        auto bar = chrome.window->window.find("top-bar");
        auto rail = chrome.window->window.find("rail");
        auto page = chrome.window->window.find("content");
        ASSERT_TRUE(bar && rail && page);
        EXPECT_FLOAT_EQ(bar->bounds.origin.x, 0);
        EXPECT_FLOAT_EQ(bar->bounds.size.width, size.width);
        EXPECT_FLOAT_EQ(bar->bounds.size.height, 64);
        float under_bar = bar->bounds.origin.y + 64;
        EXPECT_FLOAT_EQ(rail->bounds.origin.y, under_bar);
        EXPECT_FLOAT_EQ(rail->bounds.origin.x, 14);
        EXPECT_FLOAT_EQ(rail->bounds.size.width, 80);
        EXPECT_FLOAT_EQ(rail->bounds.origin.y + rail->bounds.size.height, size.height - 14);
        EXPECT_FLOAT_EQ(page->bounds.origin.x, 94);
        EXPECT_FLOAT_EQ(page->bounds.origin.y, under_bar + 14);
        EXPECT_FLOAT_EQ(page->bounds.origin.x + page->bounds.size.width, size.width);
        auto before = page->bounds;
        chrome.window->send(ui::MouseMoveEvent{chrome.window->middle("rail"), std::nullopt, {}});
        chrome.pass(1s);
        ASSERT_TRUE(chrome.chrome_state().rail.hovered);
        EXPECT_FLOAT_EQ(chrome.window->window.find("rail")->bounds.size.width, 248);
        EXPECT_EQ(chrome.window->window.find("content")->bounds, before);
        // The rail is drawn over the page and takes the clicks there.
        auto add = chrome.window->window.find("add-instance");
        ASSERT_TRUE(add);
        EXPECT_GT(add->bounds.origin.x + add->bounds.size.width, before.origin.x);
        chrome.window->click("add-instance");
        EXPECT_TRUE(chrome.state().instance_form.read());
    }
}

TEST(Chrome, AddInstanceOpensTheNewInstanceForm) {
    Chrome chrome({});
    chrome.window->click("add-instance");
    ASSERT_TRUE(chrome.state().instance_form.read());
}


TEST_P(ChromeLooks, TheAccountPickerSwitchesAccountsAndTheClosingPressDoesNotReopenIt) {
    bool glass = GetParam();
    account::records::Accounts two{{{"0f1e2d3c4b5a69788796a5b4c3d2e1f0", "Alex", {}, {}},
                                    {"1f1e2d3c4b5a69788796a5b4c3d2e1f0", "Steve", {}, {}}},
                                   "0f1e2d3c4b5a69788796a5b4c3d2e1f0",
                                   {}};
    Chrome chrome({}, glass ? std::nullopt : std::optional<std::string>("nord"), {1280, 760});
    ASSERT_TRUE(account::save_accounts(two));
    chrome.window->click("account");
    ASSERT_TRUE(chrome.shows("account-menu"));
    EXPECT_TRUE(chrome.shows("account-pick-1"));
    // Each look its own rows: the glass tick, the blocks look's small square.
    EXPECT_EQ(chrome.window->window.find("account-pick-0")->bounds.size.height, (testing::EachLook<float>{.glass = 48, .blocks = 46}.in(glass)));
    EXPECT_EQ(chrome.shows("account-chosen"), !glass);
    if (glass) { EXPECT_TRUE(chrome.window->window.find("account-arrow")->style.rotate_180); }
    chrome.window->click("account-pick-1");
    EXPECT_FALSE(chrome.shows("account-menu"));
    EXPECT_EQ(account::load_accounts().selected, two.accounts[1].uuid);
    EXPECT_EQ(chrome.state().shared.accounts.selected, two.accounts[1].uuid);

    // The press on the button closes the open menu; its click does not reopen it.
    chrome.window->click("account");
    auto at = chrome.window->middle("account");
    chrome.window->send(ui::MouseDownEvent{ui::MouseButton::Left, at, {}, 1});
    chrome.window->send(ui::MouseUpEvent{ui::MouseButton::Left, at, {}, 1});
    EXPECT_FALSE(chrome.shows("account-menu"));
    // A keyboard activation toggles whatever the last press was.
    chrome.launcher->update([&](Launcher& l) { l.nav.menu_dismiss = std::pair(std::string("account-menu"), at); });
    chrome.launcher->update([](Launcher& l) { launcher_render::toggle_account_menu(l, std::nullopt); });
    chrome.window->draw();
    ASSERT_TRUE(chrome.shows("account-menu"));

    // An account removed since the menu opened is refused and the menu closes.
    ASSERT_TRUE(account::save_accounts({{two.accounts[1]}, two.accounts[1].uuid, {}}));
    chrome.window->click("account-pick-0");
    EXPECT_FALSE(chrome.shows("account-menu"));
    auto const* failed = std::get_if<launcher::sign_in_state::Failed>(&chrome.state().account_work.sign_in());
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->message, "That account isn't signed in.");
    ASSERT_TRUE(account::save_accounts(two));
}

// The blocks account chip shows its lines (the kind alone, centred, without an account), and
// "Manage accounts" opens Settings on the accounts in both looks.
TEST_P(ChromeLooks, TheAccountChipShowsItsLinesAndManageAccountsOpensTheAccounts) {
    bool glass = GetParam();
    account::records::Accounts one{{{"0f1e2d3c4b5a69788796a5b4c3d2e1f0", "Alex", {}, {}}}, "0f1e2d3c4b5a69788796a5b4c3d2e1f0", {}};
    Chrome chrome({}, glass ? std::nullopt : std::optional<std::string>("nord"));
    chrome.pass(1s);
    if (!glass) {
        for (bool signed_in : {false, true}) {
            SCOPED_TRACE(signed_in ? "an account" : "no account");
            if (signed_in) {
                ASSERT_TRUE(account::save_accounts(one));
                chrome.launcher->update([&](Launcher& l) { l.shared.accounts = one; });
                chrome.pass(1s);
            }
            auto text = chrome.window->window.find("account-text");
            ASSERT_TRUE(text);
            EXPECT_GT(text->bounds.size.width, 60);
            auto line = signed_in ? "Alex" : launcher::can_sign_in() ? "Sign in with Microsoft" : "No Microsoft sign-in";
            auto chip = chrome.window->window.find("account");
            ASSERT_TRUE(chip);
            float chip_middle = chip->bounds.origin.y + chip->bounds.size.height / 2;
            bool whole = false;
            for (auto const& shown : chrome.window->window.find_texts(line)) {
                whole |= shown.bounds.size.width > 0 && shown.bounds.origin.x >= text->bounds.origin.x;
                // Without an account the one line stands in the chip's middle, not on
                // its bottom edge under an empty name row.
                if (!signed_in) {
                    EXPECT_NEAR(shown.bounds.origin.y + shown.bounds.size.height / 2, chip_middle, 3) << line;
                }
            }
            EXPECT_TRUE(whole) << line;
        }
    }
    chrome.launcher->update([](Launcher& l) { l.switch_page(launcher::Page::Mods); });
    chrome.pass(1s);
    chrome.window->click("account");
    ASSERT_TRUE(chrome.shows("account-manage"));
    chrome.window->click("account-manage");
    for (int i = 0; i < 4; ++i) chrome.pass(100ms);
    EXPECT_EQ(chrome.state().nav.page, launcher::Page::Settings);
    EXPECT_FALSE(chrome.shows("account-menu"));
    if (glass) {
        EXPECT_EQ(chrome.state().settings_state.read().pane.settings_active_section, launcher::k_accounts_section);
    } else {
        // The blocks page opens on its top, where its Account section stands first.
        EXPECT_EQ(chrome.state().nav.content_scroll.offset().y, 0);
    }
}

TEST(Chrome, TheGlassAccountButtonFollowsTheWindowWidth) {
    account::records::Accounts one{{{"0f1e2d3c4b5a69788796a5b4c3d2e1f0", "Alex", {}, {}}}, "0f1e2d3c4b5a69788796a5b4c3d2e1f0", {}};
    struct Case {
        float width;
        bool text;
        float max_width;
    } const cases[] = {{999, false, 0}, {1000, true, 100}, {1179, true, 100}, {1180, true, 150}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.width);
        Chrome chrome({}, std::nullopt, {c.width, 760});
        ASSERT_TRUE(account::save_accounts(one));
        chrome.launcher->update([](Launcher& l) { l.shared.accounts = account::load_accounts(); });
        chrome.window->draw();
        auto column = chrome.window->window.find("account-text");
        EXPECT_EQ(column.has_value(), c.text);
        if (column) { EXPECT_EQ(column->style.max_width, ui::Length(c.max_width)); }
    }
}

TEST(Chrome, TheGlassSignInButtonOpensSettingsAndStartsTheSignIn) {
    varneth::testing::FakeServices microsoft;
    Chrome chrome({});
    chrome.root.env().set("VARNETH_MSA_CLIENT_ID", "test-client-id");
    varneth::testing::trust_test_ca(chrome.root.env());
    chrome.launcher->update([&](Launcher& l) {
        l.context.account_store = std::make_shared<account::MemoryStore>();
        l.context.sign_in_services = [url = microsoft.base_url()] {
            return account::SignInServices{{url, url, url, url, url}, "test-client-id",
                                           [] { return std::uint64_t{1'700'000'000}; }, account::LockWait{}};
        };
    });
    chrome.window->draw();
    chrome.window->click("topbar-sign-in");
    EXPECT_EQ(chrome.state().nav.page, launcher::Page::Settings);
    EXPECT_TRUE(chrome.state().first_run.sign_in_gate_open);
    // The worker asks Microsoft for a device code, once however often the window drains.
    std::size_t codes = 0;
    for (int i = 0; i < 2'000 && codes == 0; ++i) {
        chrome.launcher->update([](Launcher& l) { l.handle_messages(); });
        for (auto const& request : microsoft.requests()) codes += request.path.ends_with("/devicecode");
        if (codes == 0) std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(codes, 1u);
}

TEST(Chrome, TheRailFoldsItsLinksWhenTheRowsLeaveNoRoomAndDrawsOnlyWebLinks) {
    for (auto [height, folded] : {std::pair{900.0f, true}, {1200.0f, false}}) {
        SCOPED_TRACE(height);
        Chrome chrome({}, std::nullopt, {1180, height});
        chrome.launcher->update([](Launcher& l) { l.servers.update([&](servers_page::ServersPage& servers) {
            l.shared.instances.assign(10, instances::Instance{});
            for (std::size_t i = 0; i < l.shared.instances.size(); ++i) {
                l.shared.instances[i].id = "i" + std::to_string(i);
                l.shared.instances[i].kind = instances::InstanceKind::Folder;
                l.shared.instances[i].name = "Instance " + std::to_string(i);
            }
            servers.servers_loaded = true;
            servers.hosted_servers = {{"Alpha", "/srv/alpha", {}}, {"Beta", "/srv/beta", {}}};
            l.shared.links = releases::launcher_links();
            l.shared.links->docs = "https://docs.example.org/";
            l.shared.links->website = "javascript:alert(1)";
            l.shared.links->sponsor = "file:///etc/passwd";
        }); });
        chrome.window->draw();
        EXPECT_EQ(chrome.shows("rail-links"), folded);
        EXPECT_EQ(chrome.shows("docs"), !folded);
        if (folded) {
            chrome.window->click("rail-links");
            EXPECT_TRUE(chrome.shows("docs"));
        }
        EXPECT_FALSE(chrome.shows("website"));
        EXPECT_FALSE(chrome.shows("sponsor"));
        EXPECT_TRUE(chrome.shows("side-server-/srv/beta"));
    }
    Chrome blocks({}, "nord");
    blocks.launcher->update([](Launcher& l) {
        l.shared.links = releases::launcher_links();
        l.shared.links->docs = "https://docs.example.org/";
        l.shared.links->website = "javascript:alert(1)";
    });
    blocks.window->draw();
    EXPECT_TRUE(blocks.shows("docs"));
    EXPECT_FALSE(blocks.shows("website"));
}

void list_instances(Launcher& l, std::size_t count, std::size_t servers) {
    l.shared.instances.assign(count, instances::Instance{});
    for (std::size_t i = 0; i < count; ++i) {
        l.shared.instances[i].id = "i" + std::to_string(i);
        l.shared.instances[i].kind = instances::InstanceKind::Folder;
        l.shared.instances[i].name = "Instance " + std::to_string(i);
    }
    l.caches.side_lists_loaded_at = l.now();
    l.servers.update([&](servers_page::ServersPage& page) {
        page.servers_loaded = true;
        page.hosted_servers.clear();
        for (std::size_t i = 0; i < servers; ++i) page.hosted_servers.push_back({"Server", "/srv/" + std::to_string(i), {}});
    });
}

// Hundreds of instances: the rail builds the rows near its view, the selected one
// wherever it is, and the others once scrolled to.
TEST(Chrome, ALongRailBuildsTheRowsInViewAndTheSelectedOne) {
    Chrome chrome({});
    chrome.launcher->update([](Launcher& l) {
        list_instances(l, 200, 0);
        l.shared.settings.instance = "i150";
    });
    chrome.window->draw();
    chrome.window->draw();
    EXPECT_TRUE(chrome.shows("side-instance-i0"));
    EXPECT_TRUE(chrome.shows("side-instance-i150"));
    EXPECT_FALSE(chrome.shows("side-instance-i100"));
    EXPECT_FALSE(chrome.shows("side-instance-i199"));
    // Scrolled to its end, the last rows are there and the first are not.
    auto scroll = chrome.chrome_state().side_list_scroll;
    for (int i = 0; i < 4; ++i) {
        scroll.set_offset({0, -scroll.max_offset().y});
        chrome.window->draw();
    }
    EXPECT_TRUE(chrome.shows("side-instance-i199"));
    EXPECT_FALSE(chrome.shows("side-instance-i0"));

    // The blocks look's side bar, which scrolls as a whole.
    Chrome blocks({}, "nord");
    blocks.launcher->update([](Launcher& l) {
        list_instances(l, 200, 0);
        l.shared.settings.instance = "i150";
    });
    blocks.window->draw();
    blocks.window->draw();
    EXPECT_TRUE(blocks.shows("side-instance-i0"));
    EXPECT_TRUE(blocks.shows("side-instance-i150"));
    EXPECT_FALSE(blocks.shows("side-instance-i100"));
    auto bar = blocks.chrome_state().side_bar_scroll;
    for (int i = 0; i < 4; ++i) {
        bar.set_offset({0, -bar.max_offset().y});
        blocks.window->draw();
    }
    EXPECT_TRUE(blocks.shows("side-instance-i199"));
    EXPECT_TRUE(blocks.shows("launcher-version"));
}

// The open rail counts its rows against the room it really has under the top bar and
// the window's own title bar: two instances show whole, with no "More" pill, and the
// partner card comes only where the rows leave it room.
TEST(Chrome, TheOpenRailShowsEveryRowThatFitsItsRealRoom) {
    struct Case {
        ui::Size size;
        bool server_side;
        std::size_t named;
        bool more;
    };
    Case const cases[] = {
        {{1180, 760}, false, 1, false},
        {{1180, 760}, true, 1, false},
        {{900, 600}, false, 1, false},
        {{900, 600}, true, 1, false},
        {{900, 600}, false, 6, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size.width << "x" << c.size.height << (c.server_side ? " framed" : "") << " "
                                        << c.named + 1 << " rows");
        std::vector<std::string> names;
        for (std::size_t i = 0; i < c.named; ++i) names.push_back("World " + std::to_string(i));
        Chrome chrome(names, std::nullopt, c.size);
        chrome.ops.server_side = c.server_side;
        chrome.point_at_rail();
        chrome.pass(10ms);
        chrome.pass(1s);
        chrome.pass(10ms);
        EXPECT_EQ(chrome.shows("titlebar"), !c.server_side);
        auto list = chrome.window->window.find("side-list");
        ASSERT_TRUE(list);
        ASSERT_EQ(chrome.state().shared.instances.size(), c.named + 1);
        EXPECT_EQ(chrome.shows("rail-more"), c.more);
        auto foot = list->bounds.origin.y + list->bounds.size.height;
        if (!c.more) {
            for (auto const& entry : chrome.state().shared.instances) {
                auto row = chrome.window->window.find("side-instance-" + entry.id);
                ASSERT_TRUE(row) << entry.id;
                EXPECT_LE(row->bounds.origin.y + row->bounds.size.height, foot + 0.5f) << entry.id;
            }
        }
        // A partner card never stands where it would hide a row.
        if (auto card = chrome.window->window.find("partner-side")) {
            EXPECT_FALSE(c.more);
            EXPECT_GE(card->bounds.origin.y, foot);
        }
    }
}

TEST(Chrome, ThePartnerCardTakesTheRoomTheRowsLeave) {
    struct Case {
        char const* name;
        std::optional<std::string> theme;
        float height;
        std::size_t instances, servers;
        bool shown, compact;
    };
    // The rail under the title bar and the top bar is the window less 110 px, and its
    // pieces besides the rows take 356 px: twelve rows of 61.75 px overflow 900 px;
    // in 1400 px they leave 193 px, room for the compact card; no rows leave 734 px.
    // The blocks side bar: 900 − 56 − 80 − 52 × 8 − 110 = 238 px.
    Case const cases[] = {
        {"rail, rows overflow", std::nullopt, 900, 10, 2, false, false},
        {"rail, little room", std::nullopt, 1400, 10, 2, true, true},
        {"rail, room", std::nullopt, 1200, 0, 0, true, false},
        {"side bar, 238 px", "nord", 900, 6, 2, true, true},
        {"side bar, room", "nord", 1200, 1, 0, true, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Chrome chrome({}, c.theme, {1180, c.height});
        chrome.launcher->update([&](Launcher& l) {
            list_instances(l, c.instances, c.servers);
        });
        if (!c.theme) chrome.point_at_rail();
        chrome.pass(10ms);  // the rail starts opening
        chrome.pass(1s);
        EXPECT_EQ(chrome.shows("partner-side"), c.shown);
        EXPECT_EQ(chrome.shows("partner-get"), c.shown && !c.compact);
        EXPECT_FALSE(chrome.shows("partner-hide"));
    }
}

TEST(Chrome, ThePartnerCardOpensTheOfferAndHideComesAt180) {
    Chrome chrome({}, std::nullopt, {1180, 1200});
    testing::StandInPath stand_ins(chrome.root.path() / "bin");
    stand_ins.add_recorder("xdg-open");
    stand_ins.put_first_on_path(chrome.root.env());
    chrome.point_at_rail();
    chrome.pass(10ms);
    chrome.pass(1s);
    chrome.window->click("partner-side");
    for (int i = 0; i < 500 && stand_ins.calls("xdg-open").empty(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(stand_ins.calls("xdg-open").size(), 1u);
    EXPECT_EQ(stand_ins.calls("xdg-open")[0], std::vector<std::string>{"https://partner.varneth.dev/ref/varneth"});

    chrome.launcher->update([](Launcher& l) { l.shared.settings.partner_seen_secs = 170; });
    chrome.pass(10ms);
    EXPECT_FALSE(chrome.shows("partner-hide"));
    chrome.launcher->update([](Launcher& l) { launcher::partner_tick(l); });
    chrome.pass(10ms);
    ASSERT_TRUE(chrome.shows("partner-hide"));
    chrome.window->click("partner-hide");
    EXPECT_FALSE(chrome.shows("partner-side"));
    EXPECT_TRUE(settings::load_settings().partner_hidden);
}

TEST(Chrome, TheOpenRailTellsWhereTheLaunchersUpdateStands) {
    Chrome chrome({});
    auto drawn = [&] { return ui::testing::drawn_text(chrome.window->draw()); };
    chrome.launcher->update([](Launcher& l) { l.own_update.launcher_update = launcher::update_state::Downloading{"0.3.0", 0.999f}; });
    chrome.window->draw();
    EXPECT_FALSE(chrome.shows("update-notice"));  // closed: the Settings entry's dot stands for it
    chrome.point_at_rail();
    chrome.pass(400ms);
    ASSERT_TRUE(chrome.shows("update-notice"));
    EXPECT_NE(drawn().find("100%"), std::string::npos);
    // The thin track under it fills the share downloaded.
    auto track = chrome.window->window.find("update-progress").value().bounds;
    auto fill = chrome.window->window.find("update-progress/fill").value().bounds;
    EXPECT_FLOAT_EQ(track.size.height, 4);
    EXPECT_NEAR(fill.size.width, 0.999f * track.size.width, 0.01f);
    chrome.launcher->update([](Launcher& l) { l.own_update.launcher_update = launcher::update_state::Unavailable{"disk full"}; });
    EXPECT_EQ(self_update::update_hint("disk full"), "the update failed: disk full");
    EXPECT_NE(drawn().find("disk"), std::string::npos);
    chrome.window->click("dismiss-launcher-update");
    EXPECT_FALSE(chrome.shows("update-notice"));
    chrome.launcher->update([](Launcher& l) { l.own_update.launcher_update = launcher::update_state::Ready{"0.3.0"}; });
    chrome.window->draw();
    EXPECT_TRUE(chrome.shows("update-launcher"));
}

// "Update now" applies the staged update when pressed, even while a game runs, which
// only holds back the launcher's own restart.
TEST(Chrome, UpdateNowAppliesTheStagedUpdateWhileAGameRuns) {
    for (auto theme : {std::optional<std::string>(), std::optional<std::string>("nord")}) {
        SCOPED_TRACE(theme.value_or("glass"));
        Chrome chrome({}, theme);
        int restarts = 0, quits = 0;
        chrome.launcher->update([&](Launcher& l) {
            l.context.services.restart_into_update = [&]() -> Result<void> {
                ++restarts;
                return restarts == 1 ? Result<void>(fail("{}", "disk full")) : Result<void>{};
            };
            l.context.quit = [&] { ++quits; };
            l.own_update.launcher_update = launcher::update_state::Ready{"0.3.0"};
            l.own_update.staged_version = "0.3.0";
            l.playing.begin_launch("v1", false);
            l.restart_into_update();
        });
        EXPECT_EQ(restarts, 0);
        // The glass rail shows the notice open, under the pointer.
        if (!theme) chrome.point_at_rail();
        chrome.window->draw();
        chrome.pass(400ms);
        ASSERT_TRUE(chrome.shows("update-launcher"));
        chrome.window->click("update-launcher");
        EXPECT_EQ(restarts, 1);
        EXPECT_EQ(quits, 0);
        auto const* failed = std::get_if<launcher::update_state::Failed>(&chrome.state().own_update.launcher_update);
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->error, "disk full");
        chrome.launcher->update([](Launcher& l) { l.own_update.launcher_update = launcher::update_state::Ready{"0.3.0"}; });
        chrome.pass(400ms);
        chrome.window->click("update-launcher");
        EXPECT_EQ(restarts, 2);
        EXPECT_EQ(quits, 1);
        chrome.launcher->update([](Launcher& l) {
            l.context.quit = [] {};
            l.context.services.restart_into_update = []() -> Result<void> { return {}; };
        });
    }
}

TEST(Chrome, TheEditionSwitchPicksTheLatestPlayedInstanceOfThatEdition) {
    Chrome chrome({});
    auto fill = [](Launcher& l, bool with_java) {
        l.shared.instances.assign(1, instances::Instance{});
        l.shared.instances[0].id = "varneth";
        for (auto [id, java] : {std::pair{"a", false}, {"j1", true}, {"j2", true}}) {
            if (java && !with_java) continue;
            instances::Instance entry;
            entry.id = id;
            entry.kind = instances::InstanceKind::Folder;
            if (java) {
                entry.java.emplace();
                entry.java->minecraft = "1.21.1";
            }
            l.shared.instances.push_back(entry);
        }
    };
    chrome.launcher->update([&](Launcher& l) {
        fill(l, true);
        l.shared.settings.instance = "a";
        l.nav.page = launcher::Page::Versions;
    });
    chrome.window->draw();
    chrome.window->click("edition-switch-1");
    EXPECT_EQ(chrome.state().shared.settings.instance, "j1");  // neither played: the earlier one
    EXPECT_EQ(chrome.state().nav.page, launcher::Page::Home);
    chrome.launcher->update([](Launcher& l) { l.shared.instances[1].last_played = std::chrono::system_clock::now(); });
    chrome.window->draw();
    chrome.window->click("edition-switch-0");
    EXPECT_EQ(chrome.state().shared.settings.instance, "a");
    chrome.launcher->update([&](Launcher& l) { fill(l, false); });
    chrome.window->draw();
    chrome.window->click("edition-switch-1");
    ASSERT_TRUE(chrome.state().instance_form.read());  // no instance of that edition: the new-instance form
    EXPECT_EQ(chrome.state().instance_form.read()->kind, instance_form::k_vanilla);  // of that edition
    EXPECT_EQ(chrome.state().nav.page, launcher::Page::Home);
}

// Export… and Launch… select the row's instance, show Home and open its form on their
// own sections; Edit… opens on the first.
TEST(Chrome, TheRowMenusFormEntriesOpenTheirSections) {
    Chrome chrome({"Survival", "Creative"});
    auto id = chrome.made[1].id;
    struct Case {
        char const* entry;
        std::optional<std::uint8_t> section;  // none: the copy form
    } const cases[] = {{"row-menu-export", 4}, {"row-menu-launch", 2}, {"row-menu-edit", 0}, {"row-menu-duplicate", std::nullopt}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.entry);
        chrome.launcher->update([&](Launcher& l) {
            l.instance_form.update([](auto& form) { form.reset(); });
            l.shared.settings.instance = chrome.made[0].id;
            l.nav.page = launcher::Page::Mods;
            frame::toggle_row_menu(l.nav, l.chrome, id, std::nullopt);
        });
        chrome.window->draw();
        chrome.window->click(c.entry);
        EXPECT_FALSE(chrome.chrome_state().row_menu);
        ASSERT_TRUE(chrome.state().instance_form.read());
        if (c.section) { EXPECT_EQ(chrome.state().sheet.read().sheet_section, *c.section); }
        EXPECT_EQ(chrome.state().instance_form.read()->copy_from_selected, !c.section);
        if (c.section != 0) {
            EXPECT_EQ(chrome.state().shared.settings.instance, id);
            EXPECT_EQ(chrome.state().nav.page, launcher::Page::Home);
        }
    }
}

// A wheel notch moves every pane by three lines of body text, in both looks: the long
// blocks Settings page under the window's scroll and the glass Settings dialog's pane.
TEST(Chrome, AWheelNotchMovesEveryPaneThreeLines) {
    struct Case {
        char const* name;
        std::optional<std::string> theme;
        char const* pane;
        ui::ScrollHandle (*scroll)(Launcher const&);
    } const cases[] = {{"blocks page", "nord", "content", [](Launcher const& l) { return l.nav.content_scroll; }},
                       {"glass dialog", std::nullopt, "settings-pane",
                        [](Launcher const& l) { return l.settings_state.read().pane.settings_scroll; }}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Chrome chrome({}, c.theme);
        chrome.launcher->update([](Launcher& l) { l.switch_page(launcher::Page::Settings); });
        chrome.pass(1s);
        auto scroll = c.scroll(chrome.state());
        ASSERT_GT(scroll.max_offset().y, 2 * k_wheel_line);
        for (int notches = 1; notches <= 2; ++notches) {
            chrome.window->send(ui::ScrollWheelEvent{chrome.window->middle(c.pane), {0, -1}, ui::WheelUnit::Lines, {}});
            for (int i = 0; i < 8; ++i) chrome.pass(50ms);  // the eased notch plays out
            EXPECT_FLOAT_EQ(scroll.offset().y, -notches * k_wheel_line);
        }
    }
}

TEST(Chrome, NoSideListRowStandsCutUnderTheMorePill) {
    std::vector<std::string> names;
    for (int i = 0; i < 14; ++i) names.push_back("World " + std::to_string(i));
    for (ui::Size size : {ui::Size{900, 600}, ui::Size{1180, 760}}) {
        SCOPED_TRACE(size.height);
        Chrome chrome(names, std::nullopt, size);
        chrome.pass(1s);
        chrome.pass(1s);  // the list's room, measured by the frame before, holds
        auto pill = chrome.window->window.find("rail-more");
        auto list = chrome.window->window.find("side-list");
        ASSERT_TRUE(pill && list);
        float foot = list->bounds.origin.y + list->bounds.size.height;
        EXPECT_LE(foot, pill->bounds.origin.y);
        int shown = 0;
        for (auto const& made : chrome.made) {
            auto row = chrome.window->window.find("side-instance-" + made.id);
            if (!row || row->bounds.origin.y >= foot) continue;
            SCOPED_TRACE(made.id);
            ++shown;
            EXPECT_LE(row->bounds.origin.y + row->bounds.size.height, foot + 0.5f);  // whole above the pill
        }
        EXPECT_GE(shown, 2);
    }
}

// The rail lists the hosted servers known at start before the servers page has read its
// own list, and each reload of the side lists asks for the ports again.
TEST(Chrome, TheRailListsKnownServersBeforeTheServersPageLoads) {
    Chrome chrome({"Survival"}, std::nullopt, {1180, 760}, [](testing::TempRoot& root) {
        root.write("srv/alpha/server.toml", "");
        root.write("launcher/servers.json",
                   "[{\"name\":\"Alpha\",\"dir\":\"" + (root.path() / "srv/alpha").string() + "\"}]");
    });
    ASSERT_FALSE(chrome.state().servers.read().servers_loaded);
    auto folder = (chrome.root.path() / "srv/alpha").string();
    EXPECT_TRUE(chrome.shows("side-server-" + folder));
    chrome.window->click("side-server-" + folder);
    EXPECT_EQ(chrome.state().nav.page, launcher::Page::Servers);
    EXPECT_EQ(chrome.state().servers.read().selected_server, folder);
    // The server chosen under another spelling of its folder is still the one marked.
    auto marked = [&](std::string const& chosen) {
        chrome.launcher->update([&](Launcher& l) { l.servers.update([&](servers_page::ServersPage& servers) { servers.selected_server = chosen; }); });
        chrome.window->draw();
        return chrome.window->window.find("side-server-" + folder)->style.border_color;
    };
    auto plain = marked("/srv/elsewhere");
    std::string doubled = folder;
    doubled.insert(doubled.rfind('/'), "/");
    for (auto const& spelling : {folder, folder + "/", folder + "//", doubled}) {
        EXPECT_NE(marked(spelling), plain) << spelling;
    }

    auto asked = chrome.state().mods.read().ports_refresh_request;
    chrome.launcher->update([](Launcher& l) { l.caches.side_lists_loaded_at.reset(); });
    chrome.window->draw();
    EXPECT_EQ(chrome.state().mods.read().ports_refresh_request, asked + 1);
    EXPECT_TRUE(chrome.state().mods.read().import_scan_started);
}

// While the list goes on below, it fades into the rail above the "More" pill.
TEST(Chrome, TheMorePillComesWithTheFade) {
    Chrome chrome({});
    for (std::size_t count : {3u, 40u}) {
        chrome.launcher->update([&](Launcher& l) { list_instances(l, count, 0); });
        chrome.window->draw();
        chrome.window->draw();
        EXPECT_EQ(chrome.shows("rail-more"), count == 40);
        EXPECT_EQ(chrome.shows("rail-fade"), count == 40);
    }
}

// "More" shows the end of the list at the window's smallest size, whatever the count:
// after its click the last row stands whole in the list, and a list that fits the rail
// without the pill keeps no pill.
TEST(Chrome, TheMorePillBringsTheListsEndIntoView) {
    Chrome chrome({}, std::nullopt, {960, 600});
    std::size_t pills = 0;
    for (std::size_t count = 2; count <= 24; ++count) {
        SCOPED_TRACE(count);
        chrome.launcher->update([&](Launcher& l) {
            list_instances(l, count, 0);
            l.chrome.update([](frame::ChromeState& c) { c.side_list_scroll.set_offset({}); });
        });
        chrome.pass(1s);
        chrome.pass(1s);
        if (!chrome.shows("rail-more")) continue;
        ++pills;
        // The pointer rests on the rail, which opens under it; then the click.
        chrome.window->send(ui::MouseMoveEvent{chrome.window->middle("rail"), std::nullopt, {}});
        chrome.pass(1s);
        chrome.window->click("rail-more");
        chrome.pass(1s);
        chrome.pass(1s);
        auto list = chrome.window->window.find("side-list");
        auto last = chrome.window->window.find("side-instance-i" + std::to_string(count - 1));
        ASSERT_TRUE(list && last);
        EXPECT_LE(last->bounds.origin.y + last->bounds.size.height, list->bounds.origin.y + list->bounds.size.height + 0.5f);
        EXPECT_FALSE(chrome.shows("rail-more"));
    }
    EXPECT_GT(pills, 0u);
}

// The Discord entry wears Discord's colours: solid under the pointer, with white words.
TEST(Chrome, TheDiscordEntryTurnsSolidUnderThePointer) {
    Chrome chrome({});
    chrome.point_at_rail();
    chrome.launcher->update([](Launcher& l) {
        l.shared.links = releases::launcher_links();
        l.shared.links->discord = "https://discord.example.org/invite";
    });
    chrome.pass(400ms);
    ASSERT_TRUE(chrome.shows("discord"));
    auto white = std::optional(ui::Rgba::hex(0xFFFFFF, 1));
    auto label = [&] { return chrome.window->window.find("discord-label")->style.text.color; };
    EXPECT_NE(label(), white);
    chrome.window->send(ui::MouseMoveEvent{chrome.window->middle("discord"), std::nullopt, {}});
    chrome.window->draw();
    auto fill = chrome.window->window.find("discord")->style.background;
    ASSERT_TRUE(fill && std::holds_alternative<ui::Rgba>(*fill));
    EXPECT_EQ(std::get<ui::Rgba>(*fill), ui::Rgba::hex(0x4752C4, 1));
    EXPECT_EQ(label(), white);
}

// Before its head has arrived an account shows the "user" placeholder at 0.6 of its
// tile, never a letter.
TEST_P(ChromeLooks, AnAccountWithoutItsHeadShowsThePlaceholder) {
    bool glass = GetParam();
    account::records::Accounts one{{{"0f1e2d3c4b5a69788796a5b4c3d2e1f0", "Alex", {}, {}}}, "0f1e2d3c4b5a69788796a5b4c3d2e1f0", {}};
    Chrome chrome({}, glass ? std::nullopt : std::optional<std::string>("nord"), {1280, 760});
    ASSERT_TRUE(account::save_accounts(one));
    chrome.launcher->update([&](Launcher& l) { l.shared.accounts = one; });
    chrome.window->draw();
    auto placeholder = chrome.window->window.find("account-placeholder");
    ASSERT_TRUE(placeholder);
    EXPECT_FLOAT_EQ(placeholder->bounds.size.width, (testing::EachLook<float>{.glass = 26, .blocks = 28}.in(glass) * 0.6f));
    EXPECT_FALSE(chrome.shows("account-face"));
    // Signed out, the blocks button's tile holds the icon at 16 px.
    ASSERT_TRUE(account::save_accounts({}));
    chrome.launcher->update([](Launcher& l) { l.shared.accounts = {}; });
    chrome.window->draw();
    EXPECT_FLOAT_EQ(chrome.window->window.find("account-placeholder")->bounds.size.width, (testing::EachLook<float>{.glass = 26 * 0.6f, .blocks = 16}.in(glass)));
}

// A ported pack's row tells what the port holds and opens it on the mods page's
// modpacks view; while the page works on it, its row is the marked one.
TEST(Chrome, APortedPacksRowOpensItOnTheModpacksView) {
    Chrome chrome({"Survival"});
    auto survival = chrome.made[0].id;
    std::string line = "Minecraft 1.21.1  \u00B7  Fabric 0.16.9  \u00B7  12 files";
    chrome.launcher->update([&](Launcher& l) {
        instances::Instance port;
        port.id = "port:skyblock";
        port.name = "Skyblock";
        port.kind = instances::InstanceKind::Port;
        l.shared.instances.push_back(port);
        l.caches.side_lists_loaded_at = l.now();
        l.mods.update([&](mods_state::ModsPageState& m) {
            m.ports = {mods_state::PortedPack{}};
            m.ports[0].name = "skyblock";
            m.ports[0].title = "Skyblock";
            m.ports[0].files_line = line;
        });
        l.shared.settings.instance = survival;
    });
    chrome.window->draw();
    EXPECT_EQ(frame::row_status(launcher_render::chrome_reads(chrome.state()), chrome.state().shared.instances.back(), true).text, line);
    chrome.window->click("side-instance-port:skyblock");
    EXPECT_EQ(chrome.state().nav.page, launcher::Page::Mods);
    EXPECT_EQ(chrome.state().mods.read().kind, mod_browser::sources::ProjectKind::Modpack);
    EXPECT_EQ(chrome.state().mods.read().selected_port, "skyblock");
    EXPECT_TRUE(launcher_render::chrome_reads(chrome.state()).working_on_port);
    // The selected instance is still the one Home plays.
    EXPECT_EQ(chrome.state().shared.settings.instance, survival);
}

// The blocks side bar tells the update on its own raised card: the download with two
// blanks before its percent and a bar, the blocked update until dismissed.
TEST(Chrome, TheBlocksSideBarTellsTheLaunchersUpdateOnItsCard) {
    Chrome chrome({}, "nord");
    auto drawn = [&] { return ui::testing::drawn_text(chrome.window->draw()); };
    chrome.launcher->update([](Launcher& l) { l.own_update.launcher_update = launcher::update_state::Downloading{"0.3.0", 0.5f}; });
    ASSERT_NE(drawn().find("Launcher 0.3.0  50%"), std::string::npos) << drawn();
    chrome.launcher->update([](Launcher& l) { l.own_update.launcher_update = launcher::update_state::Unavailable{"disk full"}; });
    EXPECT_NE(drawn().find("disk"), std::string::npos) << drawn();
    ASSERT_TRUE(chrome.shows("dismiss-launcher-update"));
    chrome.window->click("dismiss-launcher-update");
    EXPECT_FALSE(chrome.shows("update-notice"));
    chrome.launcher->update([](Launcher& l) { l.own_update.launcher_update = launcher::update_state::Ready{"0.3.0"}; });
    chrome.window->draw();
    EXPECT_TRUE(chrome.shows("update-launcher"));
}

// The blocks side bar's foot: its links in their order (Discord by its own name), each
// lit under the pointer by a body of the control fill at half strength; with no links
// the version line follows the partner card, which the servers page leaves out; a
// download just short of done reads 100 %.
TEST(Chrome, TheBlocksSideBarFootListsItsLinksThenTheVersion) {
    Chrome chrome({}, "nord", {1180, 900});
    auto drawn = [&] { return ui::testing::drawn_text(chrome.window->draw()); };
    chrome.launcher->update([](Launcher& l) {
        l.shared.links = releases::launcher_links();
        l.shared.links->sponsor = "https://sponsor.example.org";
        l.shared.links->discord = "https://discord.example.org/invite";
        l.shared.links->roadmap = "https://roadmap.example.org";
        l.shared.links->docs = "https://docs.example.org";
        l.shared.links->website = "https://varneth.example.org";
    });
    EXPECT_NE(drawn().find("Sponsor|Discord|Roadmap|Documentation|Website|Launcher "), std::string::npos) << drawn();
    auto row = chrome.window->window.find("roadmap")->bounds;
    chrome.window->send(ui::MouseMoveEvent{chrome.window->middle("roadmap"), std::nullopt, {}});
    chrome.pass(400ms);
    auto control = chrome.state().shared.palette.control_fill().rgb;
    auto frame = chrome.window->draw();
    bool lit = std::ranges::any_of(frame.primitives, [&](ui::Primitive const& p) {
        auto const* quad = std::get_if<ui::Quad>(&p);
        return quad && quad->bounds == row && std::holds_alternative<ui::Rgba>(quad->background) &&
               std::get<ui::Rgba>(quad->background) == ui::Rgba::hex(control, 0.5f);
    });
    EXPECT_TRUE(lit);
    chrome.launcher->update([](Launcher& l) {
        *l.shared.links = {};
        l.own_update.launcher_update = launcher::update_state::Downloading{"0.3.0", 0.999f};
    });
    EXPECT_NE(drawn().find("Launcher 0.3.0  100%"), std::string::npos) << drawn();
    for (auto const* id : {"sponsor", "discord", "roadmap", "docs", "website"}) EXPECT_FALSE(chrome.shows(id)) << id;
    ASSERT_TRUE(chrome.shows("partner-side"));
    auto card = chrome.window->window.find("partner-side")->bounds;
    auto version = chrome.window->window.find("launcher-version")->bounds;
    EXPECT_GE(version.origin.y, card.origin.y + card.size.height);
    chrome.window->click("nav-Servers");
    EXPECT_FALSE(chrome.shows("partner-side"));
}

// The blocks bar's "Build log" button appears once a native build has been asked for
// and stays; pressing it opens the log afresh, without the last notice.
TEST(Chrome, TheBlocksBuildLogButtonComesWithTheFirstBuildRequest) {
    Chrome chrome({}, "nord");
    EXPECT_FALSE(chrome.shows("topbar-native-log"));
    chrome.launcher->update([](Launcher& l) {
        l.chrome.update([](frame::ChromeState& c) { c.build_log_available = true; });
        l.build_log.notice = "Copied build log.";
    });
    chrome.window->draw();
    ASSERT_TRUE(chrome.shows("topbar-native-log"));
    chrome.window->click("topbar-native-log");
    EXPECT_TRUE(chrome.state().build_log.open);
    EXPECT_FALSE(chrome.state().build_log.notice);
}

}  // namespace
}  // namespace varneth::launcher_render

