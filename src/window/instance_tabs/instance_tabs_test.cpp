// The content tabs over a real `Launcher` drawn headless, in both looks: the strip's
// counts, each tab reached by a click, and the changes each tab makes on disk.
#include "window/instance_tabs/instance_tabs.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/files.hpp"
#include "support/canned_server.hpp"
#include "support/fake_services.hpp"
#include "support/loopback_server.hpp"
#include "support/stand_in.hpp"
#include "support/zip_maker.hpp"
#include "game/releases/launcher_links.hpp"
#include "game/server_list/server_list.hpp"
#include "game/versions/installed_versions.hpp"
#include "game/worlds/worlds.hpp"
#include "window/native_panel/native_panel.hpp"
#include "content/mod_browser/installed_records.hpp"
#include "mod_package/files/install_lock.hpp"
#include "game_files/nbt.hpp"
#include "support/temp_root.hpp"
#include "support/test_frame.hpp"
#include "ui/image/picture.hpp"
#include "window/glass_toast/toast.hpp"
#include "window/glass_ui/look.hpp"
#include "window/home/home.hpp"
#include "window/launcher/accounts.hpp"
#include "window/launcher/launcher.hpp"
#include "window/scenery/art/art.hpp"

namespace varneth::instance_tabs {
namespace {

using core::NbtCompound;
using core::NbtValue;

void write_level(fs::path const& world, std::string const& name, std::int64_t played) {
    NbtCompound data;
    data.insert_or_assign(core::nbt_string_from_text("LevelName"), core::nbt_string_from_text(name));
    data.insert_or_assign(core::nbt_string_from_text("LastPlayed"), NbtValue(played));
    NbtCompound root;
    root.insert_or_assign(core::nbt_string_from_text("Data"), NbtValue(std::move(data)));
    fs::create_directories(world);
    ASSERT_TRUE(core::write_nbt_file(world / "level.dat", {{}, NbtValue(std::move(root))}, core::NbtCompression::Gzip,
                                     core::k_nbt_limits));
}

NbtCompound server(std::string_view name, std::string_view ip, bool hidden = false) {
    NbtCompound made;
    made.insert_or_assign(u"name", NbtValue(core::nbt_string_from_text(name)));
    made.insert_or_assign(u"ip", NbtValue(core::nbt_string_from_text(ip)));
    if (hidden) made.insert_or_assign(u"hidden", NbtValue(std::int8_t{1}));
    return made;
}

std::string file_text(fs::path const& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Home over a data folder whose main instance holds two worlds, a resource pack, a
// game-written server list with a hidden LAN entry, screenshots and a log. The servers
// are loopback addresses, so the glass rows' status pings stay on this machine.
struct Tabs {
    testing::TempRoot root;
    // Modrinth's icon requests of Modrinth mods go to a stand-in that knows no project.
    testing::CannedServer modrinth;
    testing::ScopedEnv env;
    ui::RecordingWindowOps ops;
    bool glass;
    fs::path game;
    std::optional<ui::Entity<launcher::Launcher>> launcher;
    std::optional<ui::testing::TestWindow> frame;
    // Icons the tabs asked for that neither built-in set holds: each would draw nothing.
    std::set<std::string> missing_icons;

    // `tab` 255 keeps the tab the launcher chose at its start. A window `height` other
    // than the default puts the page in a scrolling content area, as the window does.
    explicit Tabs(bool glass_look, std::uint8_t tab, float height = 5000,
                  std::function<void(launcher::LauncherContext&)> const& configure = {})
        : glass(glass_look) {
        ::setenv("VARNETH_LAUNCHER_TRASH", (root.path() / "trash").c_str(), 1);
        env.set("VARNETH_ENDPOINT_MODRINTH_API", modrinth.base_url());
        root.write("launcher/versions/v0.3.0/.installed", "");
        game = root.varneth_home();
        write_level(game / "saves/first", "First Light", 2'000);
        write_level(game / "saves/second", "Second Wind", 1'000);
        root.write(game / "resourcepacks/Crisp/pack.mcmeta", R"({"pack":{"pack_format":34,"description":"Sharp"}})");
        root.write(game / "options.txt", "fov:0.5\nresourcePacks:[\"vanilla\"]\n");
        EXPECT_TRUE(server_list::save_server_list({server("Lobby", "127.0.0.1:9"), server("Friends", "127.0.0.2:9"),
                                                   server("LAN", "10.0.0.2", true)},
                                                  game));
        // The official server was added to this list before.
        root.write(game / "varneth_official_server.txt", releases::launcher_links().official_server);
        root.write(game / "screenshots/a.PNG", "png");
        root.write(game / "screenshots/b.jpeg", "jpg");
        root.write(game / "screenshots/c.gif", "gif");
        root.write(game / "logs/latest.log", "[12:00:00] [Render thread/INFO]: Hello from the game\n");
        launcher::LauncherContext context;
        context.start_workers = false;
        context.ops = &ops;
        if (configure) configure(context);
        launcher = launcher::create_launcher(context);
        if (tab != 255) launcher->update([&](launcher::Launcher& l) { l.home_tab = tab; });
        frame.emplace([this, height](ui::Window& window) {
            return launcher->update([&](launcher::Launcher& l) {
                l.palette.glass = glass;
                glass_ui::look().look_glass = glass;
                auto page = home_page(l, launcher->downgrade(), window);
                if (height != 5000) {
                    page = ui::div().size_full().flex_col().overflow_y_scroll().track_scroll(l.content_scroll).child(std::move(page));
                }
                return ui::div().id("root").size_full().child(std::move(page));
            });
        }, ui::Size{1400, height}, [this](std::string_view name) -> std::shared_ptr<std::string const> {
            auto svg = scenery::art::icon_asset(name);
            if (!svg) {
                missing_icons.emplace(name);
                return nullptr;
            }
            return std::make_shared<std::string const>(*svg);
        });
    }
    ~Tabs() { ::unsetenv("VARNETH_LAUNCHER_TRASH"); }
    launcher::Launcher const& state() { return launcher->read(); }
    // Adds a Fabric instance "Fabric" over `folder` and selects it.
    void select_fabric(fs::path const& folder) {
        launcher->update([&](launcher::Launcher& l) {
            instances::Instance entry{.id = "fabric", .name = "Fabric", .folder = folder, .home = folder};
            entry.java = instances::JavaGame{.minecraft = "1.21.4"};
            entry.java->loader = instances::Loader{};
            l.instances.push_back(entry);
            l.settings.instance = "fabric";
        });
    }
    bool shows_id(std::string_view id) { return frame->window.find(id).has_value(); }
    // Moves the pointer onto the element from the window's corner, so it enters it even
    // when a list moved under a resting pointer.
    void hover(std::string_view id) {
        frame->send(ui::MouseMoveEvent{{1, 1}, std::nullopt, {}});
        frame->send(ui::MouseMoveEvent{frame->middle(id), std::nullopt, {}});
    }
    // Clicks each id in turn; "hover:" and an id only moves the pointer onto it.
    void press(std::vector<std::string> const& steps) {
        for (auto const& step : steps) {
            if (step.starts_with("hover:")) {
                hover(std::string_view(step).substr(6));
            } else {
                frame->click(step);
            }
        }
    }
    bool shows(std::string_view words) { return ui::testing::drawn_text(frame->draw()).find(words) != std::string::npos; }
    // Lets the workers answer until the condition holds; a set-up guard, not a timing check.
    template <class Condition>
    bool settle(Condition condition) {
        for (int i = 0; i < 4'000; ++i) {
            launcher->update([](launcher::Launcher& l) { l.handle_messages(); });
            frame->draw();
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Everything the page reads as it opens, the mod build's status too: its panel
    // takes room above the tabs once known, so a click aimed before then can miss.
    bool read_all() {
        return settle([&] {
            auto const& l = state();
            return l.worlds.loaded && l.packs.loaded && l.saved_servers.loaded && l.screenshots.screenshots_loaded &&
                   !l.console.log.lines.empty() && launcher::known_native_status(l.native) != 255;
        });
    }
};

// The blocks row's button, or, on the glass row, the pointer on the row, its "More"
// button (shown while the row is under the pointer) and the menu's entry.
std::vector<std::string> world_clicks(bool glass, std::string const& action, int row, std::string const& folder) {
    if (!glass) return {"world-" + action + "-" + std::to_string(row)};
    return {"hover:world-" + folder, "world-" + folder + "-more", "world-menu-" + action};
}

TEST(InstanceTabs, TheStripCountsEachListAndEveryTabIsReached) {
    for (bool glass : {true, false}) {
        SCOPED_TRACE(glass ? "glass" : "blocks");
        Tabs tabs(glass, 0);
        ASSERT_TRUE(tabs.read_all());
        EXPECT_TRUE(tabs.shows_id("home-tab-Mods"));
        EXPECT_EQ(tabs.shows_id("home-tab-Overview"), !glass);
        struct Case {
            char const* tab;
            char const* count;  // the strip's number, drawn after the label
            char const* shows;
        };
        // Two worlds, two shown servers (the LAN entry is hidden), one resource pack,
        // no shader pack, two pictures (the gif is no screenshot), and the log.
        Case const cases[] = {
            {"Worlds", "2", "First Light"},      {"Multiplayer", "2", "127.0.0.2:9"},
            {"Packs", "1", glass ? "1 pack in " : "Crisp"},
            {"Shaders", nullptr, glass ? "No shaders. Find them on the Mods page under Modrinth."
                                       : "None yet: drop a .vshader or a shader pack .zip here."},
            {"Screenshots", "2", glass ? "2 screenshots" : "Open folder"}, {"Console", nullptr, "Hello from the game"},
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(c.tab);
            auto id = std::string("home-tab-") + c.tab;
            ASSERT_TRUE(tabs.shows_id(id));
            auto strip = ui::testing::drawn_text(tabs.frame->draw());
            if (c.count) { EXPECT_NE(strip.find(c.count), std::string::npos); }
            tabs.frame->click(id);
            EXPECT_TRUE(tabs.shows(c.shows));
        }
        EXPECT_FALSE(tabs.shows("c.gif"));
    }
}

TEST(InstanceTabs, WhichTabsAnInstanceHas) {
    using glass_ui::HomeTab;
    struct Case {
        char const* name;
        bool glass;
        std::optional<instances::JavaGame> java;
        bool shots;
        std::vector<HomeTab> tabs;
    };
    instances::JavaGame plain{.minecraft = "1.21.4"};
    instances::JavaGame fabric = plain;
    fabric.loader = instances::Loader{};
    std::vector<HomeTab> const all{HomeTab::Overview, HomeTab::Mods, HomeTab::Worlds, HomeTab::Multiplayer,
                                   HomeTab::Packs, HomeTab::Shaders, HomeTab::Screenshots};
    auto without = [&](std::initializer_list<HomeTab> gone) {
        std::vector<HomeTab> out;
        for (auto tab : all) {
            if (std::find(gone.begin(), gone.end(), tab) == gone.end()) out.push_back(tab);
        }
        return out;
    };
    Case const cases[] = {
        {"Varneth, glass", true, std::nullopt, true, all},
        {"plain Java has no mods", true, plain, true, without({HomeTab::Mods})},
        {"Java with a loader", false, fabric, true, all},
        {"glass keeps Screenshots at 0", true, std::nullopt, false, all},
        {"blocks hides Screenshots at 0", false, std::nullopt, false, without({HomeTab::Screenshots})},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Tabs tabs(c.glass, 2);
        auto folder = tabs.root.path() / "java-game";
        if (c.shots) tabs.root.write(folder / "screenshots/a.png", "png");
        fs::create_directories(folder);
        tabs.launcher->update([&](launcher::Launcher& l) {
            instances::Instance entry{.id = "java", .name = "Java", .folder = folder, .home = folder};
            entry.java = c.java;
            l.instances.push_back(entry);
            l.settings.instance = "java";
        });
        ASSERT_TRUE(tabs.settle([&] { return tabs.state().screenshots.screenshots_loaded && tabs.state().worlds.loaded; }));
        std::vector<HomeTab> kinds;
        tabs.launcher->update([&](launcher::Launcher& l) {
            for (auto const& item : home_tab_entries(l)) kinds.push_back(item.kind);
        });
        EXPECT_EQ(kinds, c.tabs);
    }
}

// A Varneth instance whose version is gone keeps showing what it made, under the notice
// that it has no version; a fresh one with nothing made is the notice alone.
TEST(InstanceTabs, AnInstanceWithoutItsVersionStillShowsWhatItHas) {
    for (bool glass : {true, false}) {
        SCOPED_TRACE(glass ? "glass" : "blocks");
        Tabs tabs(glass, 255);
        fs::remove_all(tabs.root.path() / "launcher/versions");
        tabs.launcher->update([](launcher::Launcher& l) { l.installed_versions.clear(); });
        ASSERT_TRUE(tabs.read_all());
        EXPECT_TRUE(tabs.shows_id("home-no-version"));
        EXPECT_TRUE(tabs.shows("No version installed yet."));
        for (auto const* tab : {"Worlds", "Multiplayer", "Packs", "Screenshots", "Console"}) {
            EXPECT_TRUE(tabs.shows_id(std::string("home-tab-") + tab)) << tab;
        }
        tabs.frame->click("home-tab-Worlds");
        EXPECT_TRUE(tabs.shows("First Light"));
        tabs.frame->click("home-tab-Console");
        EXPECT_TRUE(tabs.shows("Hello from the game"));

        auto fresh = tabs.root.path() / "fresh";
        fs::create_directories(fresh);
        tabs.launcher->update([&](launcher::Launcher& l) {
            l.instances.push_back(instances::Instance{.id = "fresh", .name = "Fresh", .folder = fresh, .home = fresh});
            l.settings.instance = "fresh";
        });
        ASSERT_TRUE(tabs.settle([&] { return tabs.state().worlds.loaded && tabs.state().screenshots.screenshots_loaded; }));
        EXPECT_TRUE(tabs.shows_id("home-no-version"));
        EXPECT_FALSE(tabs.shows_id("home-tab-Worlds"));
    }
}

TEST(InstanceTabs, TheStartPageOpensTheWorldsTabAndBackUpWritesTheZip) {
    for (bool glass : {true, false}) {
        SCOPED_TRACE(glass ? "glass" : "blocks");
        testing::ScopedEnv env;
        env.set("VARNETH_LAUNCHER_PAGE", "worlds");
        Tabs tabs(glass, 255);
        ASSERT_TRUE(tabs.read_all());
        EXPECT_TRUE(tabs.shows_id("worlds"));
        tabs.press(world_clicks(glass, "backup", 1, "second"));
        ASSERT_TRUE(tabs.settle([&] { return !tabs.state().worlds.working && tabs.state().worlds.loaded; }));
        EXPECT_TRUE(tabs.shows("Second Wind backed up."));
        EXPECT_TRUE(fs::exists(tabs.state().worlds.notice.backup.value()));
    }
}

TEST(InstanceTabs, TheGlassWorldMenuOpensOnOneRowAtATime) {
    Tabs tabs(true, 2);
    ASSERT_TRUE(tabs.read_all());
    auto open_on = [&] { return tabs.state().open_menu.value_or(""); };
    // "More" shows only on the row under the pointer.
    EXPECT_FALSE(tabs.shows_id("world-first-more"));
    tabs.hover("world-first");
    EXPECT_EQ(tabs.state().hovered_row, "world-first");
    EXPECT_FALSE(tabs.shows_id("world-second-more"));
    tabs.frame->click("world-first-more");
    EXPECT_EQ(open_on(), "world-menu:first");
    tabs.frame->click("world-menu-delete");
    EXPECT_EQ(tabs.state().worlds.confirm_trash, "first");
    EXPECT_EQ(open_on(), "world-menu:first");
    // The More button closes its own menu; another row's opens unarmed.
    tabs.frame->click("world-first-more");
    EXPECT_EQ(open_on(), "");
    tabs.hover("world-second");
    EXPECT_FALSE(tabs.shows_id("world-first-more"));
    tabs.frame->click("world-second-more");
    EXPECT_EQ(open_on(), "world-menu:second");
    EXPECT_FALSE(tabs.state().worlds.confirm_trash);
    // The open menu keeps its button while the pointer is elsewhere; a press outside
    // the menu closes it.
    tabs.hover("world-first");
    EXPECT_TRUE(tabs.shows_id("world-second-more"));
    tabs.frame->click("world-first");
    EXPECT_EQ(open_on(), "");
    EXPECT_FALSE(tabs.state().pending_join) << "an unprepared version plays no world";
}

// The glass world row: its mode, version and last play under the name, its size at
// the end, and "Working…" while its change runs; a row left after another took the
// pointer leaves the other one hovered.
TEST(InstanceTabs, TheGlassWorldRowSaysWhatRunsAndKeepsItsHover) {
    Tabs tabs(true, 2);
    ASSERT_TRUE(tabs.read_all());
    EXPECT_FALSE(tabs.shows_id("world-icon-first")) << "no world has a picture, so no row keeps a slot";
    tabs.launcher->update([](launcher::Launcher& l) {
        track_row_hover(l, "world-first", true);
        track_row_hover(l, "world-second", true);
        track_row_hover(l, "world-first", false);
        l.worlds.working = "first";
    });
    EXPECT_EQ(tabs.state().hovered_row, "world-second");
    EXPECT_TRUE(tabs.shows("Working"));
    EXPECT_FALSE(tabs.shows_id("world-second-play")) << "no row plays while a world's change runs";
    tabs.launcher->update([](launcher::Launcher& l) { l.worlds.working.reset(); });
    tabs.root.write(tabs.game / "saves/second/icon.png", "png");
    tabs.launcher->update([](launcher::Launcher& l) { l.worlds.loaded = false; });
    ASSERT_TRUE(tabs.settle([&] { return tabs.state().worlds.loaded; }));
    EXPECT_TRUE(tabs.shows_id("world-icon-first")) << "one picture gives every row its slot";
}

// While one world's change runs, the blocks rows dim every button of the other rows
// (their clicks stay and check again) and the working row says so.
TEST(InstanceTabs, TheBlocksWorldRowsDimEveryButtonWhileAChangeRuns) {
    Tabs tabs(false, 2);
    ASSERT_TRUE(tabs.read_all());
    tabs.launcher->update([](launcher::Launcher& l) { l.worlds.working = "first"; });
    EXPECT_TRUE(tabs.shows("Working"));
    for (auto id : {"world-play-1", "world-backup-1", "world-copy-1", "world-delete-1", "world-packs-1", "world-folder-1"}) {
        SCOPED_TRACE(id);
        auto button = tabs.frame->window.find(id);
        ASSERT_TRUE(button);
        EXPECT_FLOAT_EQ(button->style.opacity, 0.4f);
    }
}

// A long list builds the worlds near the view only; a world whose menu is open stays
// built far from it.
TEST(InstanceTabs, AFarWorldIsBuiltOnlyWhileItsMenuIsOpen) {
    Tabs tabs(true, 2, 800);
    ASSERT_TRUE(tabs.read_all());
    for (int i = 10; i < 90; ++i) write_level(tabs.game / ("saves/w" + std::to_string(i)), "World " + std::to_string(i), 500);
    tabs.launcher->update([](launcher::Launcher& l) { l.worlds.loaded = false; });
    ASSERT_TRUE(tabs.settle([&] { return tabs.state().worlds.loaded && tabs.state().worlds.worlds.size() == 82; }));
    auto first = "world-" + tabs.state().worlds.worlds.front().folder;
    auto last = "world-" + tabs.state().worlds.worlds.back().folder;
    for (int i = 0; i < 4; ++i) tabs.frame->draw();
    EXPECT_TRUE(tabs.shows_id(first));
    EXPECT_FALSE(tabs.shows_id(last));
    tabs.launcher->update([&](launcher::Launcher& l) { l.open_menu = "world-menu:" + l.worlds.worlds.back().folder; });
    tabs.frame->draw();
    EXPECT_TRUE(tabs.shows_id(last));
    EXPECT_TRUE(tabs.shows_id("world-menu"));
    tabs.launcher->update([](launcher::Launcher& l) { l.open_menu.reset(); });
    tabs.frame->draw();
    EXPECT_FALSE(tabs.shows_id(last));
}

TEST(InstanceTabs, WorldsBackUpAndAHeldSessionLockRefusesEveryChange) {
    for (bool glass : {true, false}) {
        SCOPED_TRACE(glass ? "glass" : "blocks");
        Tabs tabs(glass, 2);
        ASSERT_TRUE(tabs.read_all());
        // The version isn't prepared: a world's Play (the glass row itself) starts nothing.
        tabs.frame->click(glass ? "world-first" : "world-play-0");
        EXPECT_FALSE(tabs.state().pending_join);
        EXPECT_FALSE(tabs.state().launching);
        tabs.press(world_clicks(glass, "backup", 0, "first"));
        ASSERT_TRUE(tabs.settle([&] { return !tabs.state().worlds.working && tabs.state().worlds.loaded; }));
        EXPECT_TRUE(tabs.shows("First Light backed up."));
        EXPECT_FALSE(tabs.shows_id("world-menu"));
        auto zip = tabs.state().worlds.notice.backup.value();
        EXPECT_TRUE(fs::exists(zip));
        EXPECT_EQ(zip.parent_path(), tabs.game / "backups");
        EXPECT_TRUE(tabs.shows_id("world-backups"));

        auto held = worlds::lock_world(worlds::find_world(tabs.game, "first").value());
        ASSERT_TRUE(held) << held.error();
        std::string refusal = "The world First Light is in use: it is open in the game, or being backed up, copied or "
                              "moved to the trash. Try again once that is done.";
        struct Case {
            std::vector<std::string> clicks;
        };
        Case const cases[] = {{world_clicks(glass, "backup", 0, "first")},
                              {world_clicks(glass, "copy", 0, "first")},
                              {glass ? std::vector<std::string>{"hover:world-first", "world-first-more", "world-menu-delete", "world-menu-delete"}
                                     : std::vector<std::string>{"world-delete-0", "world-trash-0"}}};
        for (auto const& c : cases) {
            SCOPED_TRACE(c.clicks.back());
            tabs.press(c.clicks);
            ASSERT_TRUE(tabs.settle([&] { return !tabs.state().worlds.working && tabs.state().worlds.loaded; }));
            EXPECT_EQ(tabs.state().worlds.notice, tab_state::Notice::error(refusal));
            EXPECT_TRUE(tabs.shows(refusal));
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(tabs.game / "backups"), fs::directory_iterator()), 1);
        EXPECT_EQ(tabs.state().worlds.worlds.size(), 2u);
        EXPECT_TRUE(fs::exists(tabs.game / "saves/first/level.dat"));
    }
}

TEST(InstanceTabs, ServersAreAddedAndRemovedAndAnUnreadableListIsLeftAlone) {
    for (bool glass : {true, false}) {
        SCOPED_TRACE(glass ? "glass" : "blocks");
        Tabs tabs(glass, 3);
        ASSERT_TRUE(tabs.read_all());
        tabs.frame->click("server-add");
        EXPECT_EQ(tabs.state().pending_focus, launcher::k_server_address_field);
        tabs.launcher->update([](launcher::Launcher& l) {
            l.text_fields.by_id(13).set_text("Survival");
            l.text_fields.by_id(14).set_text(" 127.0.0.3:9 ");
        });
        tabs.frame->click("server-save");
        ASSERT_TRUE(tabs.settle([&] { return tabs.state().saved_servers.loaded; }));
        EXPECT_FALSE(tabs.state().saved_servers.adding);
        EXPECT_TRUE(tabs.shows("127.0.0.3:9"));
        // Removing the first asks first; the hidden LAN entry keeps its place at the end.
        if (glass) tabs.hover("server-0");
        tabs.frame->click(glass ? "server-0-delete" : "server-delete-0");
        tabs.frame->click(glass ? "server-0-remove" : "server-remove-0");
        ASSERT_TRUE(tabs.settle([&] { return tabs.state().saved_servers.loaded; }));
        auto saved = server_list::load_server_list(tabs.game).value();
        std::vector<std::string> names;
        for (auto const& entry : saved) {
            auto const* name = entry.find(u"name")->get_if<core::NbtString>();
            names.push_back(core::nbt_string_to_text(*name) + (server_list::is_hidden(entry) ? "*" : ""));
        }
        EXPECT_EQ(names, (std::vector<std::string>{"Friends", "Survival", "LAN*"}));

        auto kept = file_text(tabs.game / "servers.dat_old");
        tabs.root.write(tabs.game / "servers.dat", "not nbt");
        tabs.frame->click("server-add");
        tabs.launcher->update([](launcher::Launcher& l) { l.text_fields.by_id(14).set_text("x.example"); });
        tabs.frame->click("server-save");
        ASSERT_TRUE(tabs.state().saved_servers.notice);
        EXPECT_TRUE(tabs.state().saved_servers.notice->starts_with("Could not read the server list: ")) << *tabs.state().saved_servers.notice;
        EXPECT_EQ(file_text(tabs.game / "servers.dat"), "not nbt");
        EXPECT_EQ(file_text(tabs.game / "servers.dat_old"), kept);
    }
}

// The glass servers tab counts its servers; without a game sign-in Join starts the
// sign-in, a server that doesn't answer can't be joined, and the delete icon arms the
// row's removal. An instance without servers says so.
TEST(InstanceTabs, GlassServersCountAndJoinAsksForASignInFirst) {
    testing::FakeServices fake;
    testing::ScopedEnv env;
    testing::trust_test_ca(env);
    env.set("VARNETH_MSA_CLIENT_ID", "test-client-id");
    Tabs tabs(true, 3, 5000, [&](launcher::LauncherContext& context) {
        context.account_store = std::make_shared<account::MemoryStore>();
        auto url = fake.base_url();
        context.sign_in_services = [url] {
            return account::SignInServices{{url, url, url, url, url}, "test-client-id", [] { return std::uint64_t{1'700'000'000}; },
                                           account::LockWait{}};
        };
    });
    ASSERT_TRUE(tabs.read_all());
    EXPECT_TRUE(tabs.shows("servers in "));
    EXPECT_FALSE(tabs.shows("1 server in "));
    auto first = tabs.state().saved_servers.servers.at(0).address;
    auto second = tabs.state().saved_servers.servers.at(1).address;
    // The fixture's addresses answer nothing: once the real pings are back, each
    // server's answer is set here, so the test does not hang on when they come.
    ASSERT_TRUE(tabs.settle([&] { return tabs.state().saved_servers.pinging.empty(); }));
    tabs.launcher->update([&](launcher::Launcher& l) {
        l.saved_servers.pings[first] = std::nullopt;
        l.saved_servers.pings[second] = internet::PlayerCount{1, 20};
    });
    // Each row's line tells the answer after the address (the drawn text keeps no middle dot).
    EXPECT_TRUE(tabs.shows(first + "  Offline"));
    EXPECT_TRUE(tabs.shows(second + "  1 of 20"));
    tabs.frame->click("server-0-join");
    EXPECT_FALSE(tabs.state().sign_in_gate_open) << "a server that doesn't answer asks for no sign-in";
    EXPECT_FALSE(tabs.state().pending_join);
    tabs.frame->click("server-1-join");
    EXPECT_EQ(tabs.state().page, launcher::Home) << "the sign-in runs where the player is";
    EXPECT_TRUE(tabs.state().sign_in_gate_open);
    EXPECT_FALSE(tabs.state().pending_join);
    ASSERT_TRUE(tabs.settle([&] {
        for (auto const& request : fake.requests()) {
            if (request.path.ends_with("/devicecode")) return true;
        }
        return false;
    }));
    tabs.launcher->update([](launcher::Launcher& l) { launcher::cancel_sign_in(l); });
    tabs.hover("server-0");
    EXPECT_TRUE(tabs.shows_id("server-0-delete"));
    EXPECT_FALSE(tabs.shows_id("server-1-delete")) << "the delete icon shows on the row under the pointer";
    tabs.hover("server-1");
    tabs.frame->click("server-1-delete");
    EXPECT_TRUE(tabs.shows("Click again to remove"));
    EXPECT_EQ(tabs.state().saved_servers.confirm_remove, 1u);
    // The second click is a pill of its own in the danger ink, not a soft button.
    auto pill = tabs.frame->window.find("server-1-remove");
    ASSERT_TRUE(pill);
    EXPECT_FLOAT_EQ(pill->bounds.size.height, 36);
    bool danger_label = false;
    for (auto const& primitive : tabs.frame->draw().primitives) {
        auto const* run = std::get_if<ui::GlyphRun>(&primitive);
        if (run && !run->glyphs.empty() && run->glyphs.front().glyph_id == 'C' &&
            run->glyphs.front().position.x >= pill->bounds.origin.x &&
            run->glyphs.front().position.x < pill->bounds.origin.x + pill->bounds.size.width) {
            danger_label = run->color == glass_ui::danger_ink();
        }
    }
    EXPECT_TRUE(danger_label);

    ASSERT_TRUE(server_list::save_server_list({}, tabs.game));
    tabs.launcher->update([](launcher::Launcher& l) { l.saved_servers.loaded = false; });
    ASSERT_TRUE(tabs.settle([&] { return tabs.state().saved_servers.loaded && tabs.state().saved_servers.servers.empty(); }));
    EXPECT_TRUE(tabs.shows("No servers saved in this instance."));
}

// When Play starts the developer game, which plays offline, Join asks for no sign-in.
TEST(InstanceTabs, JoinAsksNoSignInWhenPlayStartsTheDeveloperGame) {
    Tabs tabs(true, 3);
    tabs.env.set("VARNETH_LAUNCHER_DEVELOPER_OFFLINE", "1");
    tabs.root.write(versions::version_dir("developer-x") / ".installed", "");
    tabs.launcher->update([](launcher::Launcher& l) {
        for (auto& entry : l.instances) {
            if (entry.id == "varneth") entry.version = "developer-x";
        }
        l.installed_versions.push_back("developer-x");
    });
    ASSERT_TRUE(tabs.read_all());
    ASSERT_TRUE(tabs.settle([&] { return tabs.state().saved_servers.pinging.empty(); }));
    auto address = tabs.state().saved_servers.servers.at(0).address;
    tabs.launcher->update([&](launcher::Launcher& l) { l.saved_servers.pings[address] = internet::PlayerCount{1, 20}; });
    tabs.frame->draw();
    EXPECT_TRUE(home::resolve_play_target(tabs.state()));
    tabs.frame->click("server-0-join");
    EXPECT_FALSE(tabs.state().sign_in_gate_open);
    EXPECT_FALSE(tabs.shows("Sign in to join"));
}

TEST(InstanceTabs, TheOfficialServerIsListedFirstOnce) {
    for (bool glass : {true, false}) {
        SCOPED_TRACE(glass ? "glass" : "blocks");
        Tabs tabs(glass, 3);
        // The opening read adds the official server of its links to the list, so it
        // must be done before the list changes under it.
        ASSERT_TRUE(tabs.read_all());
        fs::remove(tabs.game / "varneth_official_server.txt");
        tabs.launcher->update([](launcher::Launcher& l) {
            auto links = releases::launcher_links();
            links.official_server = "127.0.0.4:9";
            l.links = links;
            // Read again, as a new window would.
            auto generation = l.saved_servers.generation;
            l.saved_servers = {};
            l.saved_servers.generation = generation;
        });
        ASSERT_TRUE(tabs.read_all());
        auto rows = server_list::visible_servers(server_list::load_server_list(tabs.game).value());
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0].name, "Varneth Official");
        EXPECT_EQ(rows[0].address, "127.0.0.4:9");
        EXPECT_TRUE(tabs.shows("Varneth Official"));
        EXPECT_EQ(file_text(tabs.game / "varneth_official_server.txt"), "127.0.0.4:9");
    }
}

TEST(InstanceTabs, APackSwitchesOnAndIsTrashedOffTheUiThread) {
    for (bool glass : {true, false}) {
        SCOPED_TRACE(glass ? "glass" : "blocks");
        Tabs tabs(glass, 4);
        ASSERT_TRUE(tabs.read_all());
        auto done = [&] { return !tabs.state().packs.working && tabs.state().packs.loaded; };
        // The glass row's controls are named after the row, the blocks ones by action.
        auto id = [&](std::string action) {
            return glass ? "pack-resource-Crisp-" + action : "pack-" + action + "-resource-crisp";
        };
        if (!glass) {
            // The blocks row gives the switch first, then Remove.
            EXPECT_LT(tabs.frame->window.find(id("toggle"))->bounds.origin.x, tabs.frame->window.find(id("remove"))->bounds.origin.x);
        }
        tabs.frame->click(id("toggle"));
        ASSERT_TRUE(tabs.settle(done));
        EXPECT_TRUE(tabs.shows("Crisp is on."));
        if (glass) {
            EXPECT_TRUE(tabs.shows("Resource pack")) << "the glass row says what the pack is";
            auto text = ui::testing::drawn_text(tabs.frame->draw());
            EXPECT_LT(text.find("1 pack in"), text.find("Crisp is on.")) << "the notice stands under the header: " << text;
        }
        EXPECT_EQ(file_text(tabs.game / "options.txt"), "fov:0.5\nresourcePacks:[\"vanilla\",\"file/Crisp\"]\n");
        // The glass row shows its remove button while the pointer is on it.
        if (glass) tabs.hover("pack-resource-Crisp");
        tabs.frame->click(id("remove"));
        EXPECT_TRUE(tabs.state().packs.confirm_trash) << "the first press arms the removal";
        tabs.frame->click(id("trash"));
        ASSERT_TRUE(tabs.settle(done));
        EXPECT_TRUE(tabs.shows("Crisp moved to the trash."));
        EXPECT_FALSE(fs::exists(tabs.game / "resourcepacks/Crisp"));
        EXPECT_TRUE(tabs.state().packs.resource_packs.empty());
        // The glass tab with no pack left offers only Add pack….
        EXPECT_TRUE(tabs.shows_id("packs-add"));
        EXPECT_EQ(tabs.shows_id("packs-folder"), !glass);
    }
}

// A Fabric instance's Mods tab counts and lists its jars, "x.jar.disabled" off; its
// switch renames the file off the UI thread, in both looks.
TEST(InstanceTabs, InstalledModsListAndSwitchByTheirFiles) {
    for (bool glass : {true, false}) {
        SCOPED_TRACE(glass ? "glass" : "blocks");
        Tabs tabs(glass, 1);
        auto folder = tabs.root.path() / "fabric-game";
        tabs.root.write(folder / "mods/sodium.jar", "jar");
        tabs.root.write(folder / "mods/x.jar.disabled", "jar");
        tabs.select_fabric(folder);
        ASSERT_TRUE(tabs.settle([&] { return tabs.state().instance_mods.loaded; }));
        ASSERT_EQ(tabs.state().instance_mods.mods.size(), 2u);
        EXPECT_TRUE(tabs.shows("sodium"));
        // Where a jar came from: the glass line says it is a local file, the blocks one names it too.
        EXPECT_TRUE(tabs.shows("Local file"));
        EXPECT_EQ(tabs.shows("Local file  x.jar"), !glass);
        EXPECT_FALSE(tabs.state().instance_mods.mods[1].enabled);
        tabs.frame->click("mod-switch-mods/x.jar");
        ASSERT_TRUE(tabs.settle([&] { return !tabs.state().instance_mods.working && tabs.state().instance_mods.loaded; }));
        EXPECT_TRUE(tabs.shows("x is on."));
        EXPECT_TRUE(fs::exists(folder / "mods/x.jar"));
        EXPECT_TRUE(tabs.state().instance_mods.mods[1].enabled);
    }
}

// The Installed mods tab of a Fabric instance through its states: empty with its
// "Find mods" button, the names read so far while a reading runs, then the header
// counting every mod, the filter (trimmed, any case) and "Update all" only while no
// content operation runs. Both looks.
TEST(InstanceTabs, TheInstalledModsTabCountsFiltersAndOffersTheBulkActions) {
    for (bool glass : {true, false}) {
        SCOPED_TRACE(glass ? "glass" : "blocks");
        Tabs tabs(glass, 1);
        auto folder = tabs.root.path() / "fabric-game";
        fs::create_directories(folder / "mods");
        tabs.select_fabric(folder);
        auto mods_read = [&] { return tabs.state().instance_mods.loaded && tabs.state().instance_mods.instance == folder; };
        ASSERT_TRUE(tabs.settle(mods_read));
        EXPECT_TRUE(tabs.shows(glass ? "No mods in Fabric yet." : "No mods yet: Add mods finds some for this instance."));
        // Blocks: one panel titled by the loader, with its filter, under the strip whose
        // end holds "Add mods" whatever the list holds.
        EXPECT_EQ(tabs.shows("Fabric mods"), !glass);
        EXPECT_EQ(tabs.shows_id("instance-mods-add"), !glass);
        EXPECT_EQ(tabs.shows_id("field-12"), !glass);
        tabs.frame->click(glass ? "instance-mods-find" : "instance-mods-add");
        EXPECT_EQ(tabs.state().page, launcher::Mods);
        tabs.launcher->update([](launcher::Launcher& l) { l.switch_page(launcher::Home); });

        // A reading under way shows the names it came to and nothing else; a name of
        // an older reading is not added.
        tabs.launcher->update([](launcher::Launcher& l) {
            auto& state = l.instance_mods;
            state.loaded = false;
            state.loading = true;
            state.load_generation = ++state.generation;
            tab_state::apply_read_name(state, state.load_generation, "Alpha Mod");
            tab_state::apply_read_name(state, state.load_generation - 1, "Stale Mod");
            tab_state::apply_read_name(state, state.load_generation, "Beta Mod");
        });
        EXPECT_TRUE(tabs.shows("Reading the mods"));
        EXPECT_TRUE(tabs.shows("Alpha Mod"));
        EXPECT_TRUE(tabs.shows("Beta Mod"));
        EXPECT_FALSE(tabs.shows("Stale Mod"));
        EXPECT_EQ(tabs.shows_id("field-12"), !glass);

        tabs.root.write(folder / "mods/Sodium.jar", "jar");
        tabs.launcher->update([](launcher::Launcher& l) { l.instance_mods.loading = false; });
        ASSERT_TRUE(tabs.settle(mods_read));
        EXPECT_TRUE(tabs.shows(glass ? "1 mod in Fabric" : "Fabric mods"));
        tabs.root.write(folder / "mods/Lithium.jar", "jar");
        tabs.root.write(folder / "mods/sodium-extra.jar", "jar");
        tabs.launcher->update([](launcher::Launcher& l) { l.instance_mods.loaded = false; });
        ASSERT_TRUE(tabs.settle([&] { return mods_read() && tabs.state().instance_mods.mods.size() == 3; }));
        std::string title = glass ? "3 mods in Fabric" : "Fabric mods";
        EXPECT_TRUE(tabs.shows(title));
        EXPECT_TRUE(tabs.shows("Filter installed"));
        EXPECT_TRUE(tabs.shows_id("instance-mods-add"));
        EXPECT_FALSE(tabs.shows_id("instance-mods-update-all"));

        struct Case {
            char const* filter;
            bool sodium, extra, lithium, none;
        };
        Case const cases[] = {
            {"  SOD ", true, true, false, false}, {"sodium ", true, true, false, false},
            {"lith", false, false, true, false},  {"zzz", false, false, false, true},
            {"", true, true, true, false},
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(c.filter);
            tabs.launcher->update([&](launcher::Launcher& l) { l.text_fields.by_id(12).set_text(c.filter); });
            auto drawn = ui::testing::drawn_text(tabs.frame->draw());
            EXPECT_EQ(drawn.find("Sodium") != std::string::npos, c.sodium);
            EXPECT_EQ(drawn.find("sodium-extra") != std::string::npos, c.extra);
            EXPECT_EQ(drawn.find("Lithium") != std::string::npos, c.lithium);
            EXPECT_EQ(drawn.find("No mod matches.") != std::string::npos, c.none);
            EXPECT_NE(drawn.find(title), std::string::npos);
        }
        // A trailing space keeps the query and the matches: the list keeps its layout.
        tabs.launcher->update([&](launcher::Launcher& l) { l.text_fields.by_id(12).set_text("lith"); });
        tabs.frame->draw();
        auto memo = tabs.state().instance_mods.filter_memo;
        EXPECT_EQ(memo, (std::pair<std::size_t, std::string>{1, "lith"}));
        tabs.launcher->update([&](launcher::Launcher& l) { l.text_fields.by_id(12).set_text("lith "); });
        tabs.frame->draw();
        EXPECT_EQ(tabs.state().instance_mods.filter_memo, memo);

        // One entry with a newer version known: "Update all (1)", gone while an install runs.
        tabs.launcher->update([&](launcher::Launcher& l) {
            mod_browser::Entry entry;
            entry.project = entry.slug = entry.title = "Lithium";
            entry.file = "mods/Lithium.jar";
            l.mods.installed = {entry};
            l.mods.findings[{static_cast<std::uint8_t>(entry.source), entry.project}] = "2.0";
        });
        EXPECT_TRUE(tabs.shows("Update all (1)"));
        tabs.launcher->update([](launcher::Launcher& l) { l.mods.installing_id = "x"; });
        tabs.frame->draw();
        EXPECT_FALSE(tabs.shows_id("instance-mods-update-all"));
        tabs.launcher->update([](launcher::Launcher& l) { l.mods.installing_id.reset(); });
    }
}

// The reading tells each mod's name as it reads it.
TEST(InstanceTabs, ReadingTheModsTellsEachName) {
    testing::TempRoot root;
    root.write("game/mods/b.jar", "jar");
    root.write("game/mods/a.jar.disabled", "jar");
    std::vector<std::string> heard;
    auto mods = tab_state::read_installed_mods(root.path() / "game", true, [&](std::string const& name) { heard.push_back(name); });
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(mods.size(), 2u);
}

// The glass row's menu removes a mod on the second press of Remove, its file and its
// ".disabled" name alike; a press while the instance's install lock is held elsewhere
// removes nothing and says to wait.
TEST(InstanceTabs, TheGlassModMenuRemovesOnTheSecondPressAndWaitsForAHeldLock) {
    Tabs tabs(true, 1);
    auto folder = tabs.root.path() / "fabric-game";
    tabs.root.write(folder / "mods/sodium.jar", "jar");
    tabs.root.write(folder / "mods/x.jar.disabled", "jar");
    tabs.launcher->update([&](launcher::Launcher& l) {
        instances::Instance entry{.id = "fabric", .name = "Fabric", .folder = folder, .home = folder};
        entry.java = instances::JavaGame{.minecraft = "1.21.4"};
        entry.java->loader = instances::Loader{};
        l.instances.push_back(entry);
        l.settings.instance = "fabric";
    });
    auto mods_read = [&] { return !tabs.state().instance_mods.working && tabs.state().instance_mods.loaded; };
    ASSERT_TRUE(tabs.settle(mods_read));
    auto open_on = [&] { return tabs.state().open_menu.value_or(""); };
    auto press_remove_twice = [&] {
        tabs.frame->click("mod-more-mods/x.jar");
        EXPECT_TRUE(tabs.shows("Takes it out of this instance"));
        tabs.frame->click("mod-menu-remove");
        EXPECT_EQ(open_on(), "mod-menu:mods/x.jar:remove");
        EXPECT_TRUE(tabs.shows("Remove for good"));
        EXPECT_TRUE(fs::exists(folder / "mods/x.jar.disabled"));
        tabs.frame->click("mod-menu-remove");
        EXPECT_EQ(open_on(), "");
        EXPECT_TRUE(tabs.settle(mods_read));
    };
    {
        auto held = mod_package::files::try_acquire_install_lock(folder);
        ASSERT_TRUE(held);
        press_remove_twice();
        EXPECT_TRUE(tabs.shows("Wait for the current operation to finish."));
        EXPECT_TRUE(fs::exists(folder / "mods/x.jar.disabled"));
    }
    // Reopening the menu starts unarmed.
    tabs.frame->click("mod-more-mods/x.jar");
    tabs.frame->click("mod-more-mods/x.jar");
    EXPECT_EQ(open_on(), "");
    press_remove_twice();
    EXPECT_TRUE(tabs.shows("Removed x."));
    EXPECT_FALSE(fs::exists(folder / "mods/x.jar.disabled"));
    EXPECT_TRUE(fs::exists(folder / "mods/sodium.jar"));
    ASSERT_EQ(tabs.state().instance_mods.mods.size(), 1u);
}

// "Show file" closes the menu and hands the file to the desktop: with no file manager
// on the bus, the desktop opens the folder that holds it. A switched-off jar is shown
// by the name it has on disk.
TEST(InstanceTabs, TheGlassModMenuShowsTheFileOnDisk) {
    Tabs tabs(true, 1);
    testing::StandInPath stand_ins(tabs.root.path() / "bin");
    stand_ins.add_recorder("xdg-open");
    stand_ins.put_first_on_path(tabs.env);
    tabs.env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (tabs.root.path() / "no-bus").string());
    auto folder = tabs.root.path() / "fabric-game";
    tabs.root.write(folder / "mods/sodium.jar", "jar");
    tabs.root.write(folder / "mods/x.jar.disabled", "jar");
    tabs.launcher->update([&](launcher::Launcher& l) {
        instances::Instance entry{.id = "fabric", .name = "Fabric", .folder = folder, .home = folder};
        entry.java = instances::JavaGame{.minecraft = "1.21.4"};
        entry.java->loader = instances::Loader{};
        l.instances.push_back(entry);
        l.settings.instance = "fabric";
    });
    ASSERT_TRUE(tabs.settle([&] { return tabs.state().instance_mods.loaded; }));
    auto const mods = tabs.state().instance_mods.mods;
    ASSERT_EQ(mods.size(), 2u);
    EXPECT_EQ(shown_mod_file(folder, mods[0]), folder / "mods/sodium.jar");
    EXPECT_EQ(shown_mod_file(folder, mods[1]), folder / "mods/x.jar.disabled");
    tabs.frame->click("mod-more-mods/x.jar");
    EXPECT_TRUE(tabs.shows("Show file"));
    tabs.frame->click("mod-menu-file");
    EXPECT_FALSE(tabs.state().open_menu.has_value());
    ASSERT_TRUE(tabs.settle([&] { return !stand_ins.calls("xdg-open").empty(); }));
    EXPECT_EQ(stand_ins.calls("xdg-open"), std::vector<std::vector<std::string>>{{(folder / "mods").string()}});
    // "Open folder" opens where the file is and posts no toast.
    auto toast_before = glass_toast::current();
    tabs.frame->click("mod-more-mods/x.jar");
    tabs.frame->click("mod-menu-folder");
    EXPECT_FALSE(tabs.state().open_menu.has_value());
    ASSERT_TRUE(tabs.settle([&] { return stand_ins.calls("xdg-open").size() == 2; }));
    EXPECT_EQ(stand_ins.calls("xdg-open")[1], std::vector<std::string>{(folder / "mods").string()});
    auto toast_after = glass_toast::current();
    EXPECT_EQ(toast_after ? toast_after->id : 0, toast_before ? toast_before->id : 0);
}

// A Varneth mod whose file is gone shows Remove in place of its switch (blocks asks
// first) and then forgets the entry; the other entry stays. A known update is offered on
// the entry that is there, never on the gone one, and does nothing while content works.
TEST(InstanceTabs, AModWhoseFileIsGoneIsForgottenAndOnlyAPresentOneUpdates) {
    for (bool glass : {true, false}) {
        SCOPED_TRACE(glass ? "glass" : "blocks");
        Tabs tabs(glass, 1);
        auto entry = [](std::string title, std::string file) {
            mod_browser::Entry made;
            made.project = made.slug = made.title = std::move(title);
            made.file = std::move(file);
            return made;
        };
        auto mods_read = [&] { return !tabs.state().instance_mods.working && tabs.state().instance_mods.loaded; };
        ASSERT_TRUE(tabs.settle(mods_read));
        tabs.root.write(tabs.game / "varneth-mods/kept.vmod", "m");
        ASSERT_TRUE(mod_browser::write_installed(tabs.game, {entry("Gone", "varneth-mods/gone.vmod"),
                                                             entry("Kept", "varneth-mods/kept.vmod")}));
        // The tab read the folder when it was first drawn; this list comes after.
        tabs.launcher->update([](launcher::Launcher& l) {
            l.instance_mods.loaded = false;
            auto source = static_cast<std::uint8_t>(mod_browser::SourceId::Modrinth);
            l.mods.findings[{source, "Gone"}] = "2.0";
            l.mods.findings[{source, "Kept"}] = "3.1";
            l.mods.installing_id = "elsewhere";
        });
        ASSERT_TRUE(tabs.settle(mods_read));
        ASSERT_EQ(tabs.state().instance_mods.mods.size(), 2u);
        ASSERT_TRUE(tabs.state().instance_mods.mods[0].missing);
        EXPECT_TRUE(tabs.shows("Update 3.1"));
        EXPECT_FALSE(tabs.shows_id("mod-update-Gone"));
        auto pill = tabs.frame->window.find("mod-update-Kept").value();
        EXPECT_FLOAT_EQ(pill.style.opacity, 0.4f);
        // The blocks look offers it as a 24 px pill in the highlight colour.
        if (!glass) {
            EXPECT_FLOAT_EQ(pill.bounds.size.height, 24);
            auto fill = std::get<ui::Rgba>(pill.style.background.value());
            EXPECT_FLOAT_EQ(fill.a, tabs.state().palette.accent_text.alpha * 41.0f / 255.0f);
        }
        tabs.frame->click("mod-update-Kept");
        EXPECT_EQ(tabs.state().mods.installing_id, "elsewhere");
        // The gone mod's Remove waits for that operation too.
        EXPECT_FLOAT_EQ(tabs.frame->window.find("mod-remove-missing-varneth-mods/gone.vmod")->style.opacity, 0.4f);
        tabs.frame->click("mod-remove-missing-varneth-mods/gone.vmod");
        EXPECT_FALSE(tabs.state().instance_mods.working);
        EXPECT_FALSE(tabs.shows("Remove it from the list?"));
        tabs.launcher->update([](launcher::Launcher& l) { l.mods.installing_id.reset(); });
        // The operation's end reads the list again.
        ASSERT_TRUE(tabs.settle(mods_read));
        EXPECT_FALSE(tabs.shows_id("mod-switch-varneth-mods/gone.vmod"));
        EXPECT_TRUE(tabs.shows_id("mod-switch-varneth-mods/kept.vmod"));
        tabs.frame->click("mod-remove-missing-varneth-mods/gone.vmod");
        if (!glass) {
            EXPECT_TRUE(tabs.shows("Remove it from the list?"));
            tabs.frame->click("mod-remove-missing-varneth-mods/gone.vmod");
        }
        ASSERT_TRUE(tabs.settle(mods_read));
        EXPECT_TRUE(tabs.shows("Removed Gone."));
        auto left = mod_browser::read_installed(tabs.game);
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].title, "Kept");
        EXPECT_TRUE(fs::exists(tabs.game / "varneth-mods/kept.vmod"));
    }
}

// A Varneth mod's switch in either look changes what the game plays, its key in
// `varneth-mods.txt`, and the row reads the list again to show it; the file stays.
TEST(InstanceTabs, AVarnethModsSwitchChangesTheModsList) {
    for (bool glass : {true, false}) {
        SCOPED_TRACE(glass ? "glass" : "blocks");
        Tabs tabs(glass, 1);
        auto mods_read = [&] { return !tabs.state().instance_mods.working && tabs.state().instance_mods.loaded; };
        ASSERT_TRUE(tabs.settle(mods_read));
        tabs.root.write(tabs.game / "varneth-mods/trail.vmod", "m");
        tabs.root.write(tabs.game / "varneth-mods.txt", "mod.trail:true\n");
        mod_browser::Entry entry;
        entry.project = entry.slug = entry.title = "Trail";
        entry.file = "varneth-mods/trail.vmod";
        ASSERT_TRUE(mod_browser::write_installed(tabs.game, {entry}));
        tabs.launcher->update([](launcher::Launcher& l) { l.instance_mods.loaded = false; });
        ASSERT_TRUE(tabs.settle(mods_read));
        ASSERT_EQ(tabs.state().instance_mods.mods.size(), 1u);
        EXPECT_TRUE(tabs.state().instance_mods.mods[0].enabled);
        tabs.frame->click("mod-switch-varneth-mods/trail.vmod");
        ASSERT_TRUE(tabs.settle([&] { return mods_read() && !tabs.state().instance_mods.mods[0].enabled; }));
        EXPECT_EQ(file_text(tabs.game / "varneth-mods.txt"), "");
        EXPECT_TRUE(fs::exists(tabs.game / "varneth-mods/trail.vmod"));
        tabs.frame->click("mod-switch-varneth-mods/trail.vmod");
        ASSERT_TRUE(tabs.settle([&] { return mods_read() && tabs.state().instance_mods.mods[0].enabled; }));
        EXPECT_EQ(file_text(tabs.game / "varneth-mods.txt"), "mod.trail:true\n");
    }
}

// In the blocks look a package of the instance's own (no mod browser entry covers it)
// is removed from its row: the first press arms "Remove for good", the second takes the
// file out; a held install lock says to wait and keeps it.
TEST(InstanceTabs, TheBlocksRowRemovesAnOwnPackageOnTheSecondPress) {
    Tabs tabs(false, 1);
    auto mods_read = [&] { return !tabs.state().instance_mods.working && tabs.state().instance_mods.loaded; };
    ASSERT_TRUE(tabs.settle(mods_read));
    // Put there by hand while the window is open: the next frames read the list again.
    tabs.root.write(tabs.game / "varneth-mods/loose.vmod", "m");
    ASSERT_TRUE(tabs.settle([&] { return mods_read() && tabs.state().instance_mods.mods.size() == 1; }));
    auto const id = "mod-remove-varneth-mods/loose.vmod";
    auto press_twice = [&] {
        tabs.frame->click(id);
        EXPECT_TRUE(tabs.shows("Remove for good"));
        EXPECT_TRUE(fs::exists(tabs.game / "varneth-mods/loose.vmod"));
        tabs.frame->click(id);
        EXPECT_FALSE(tabs.state().open_menu.has_value());
        EXPECT_TRUE(tabs.settle(mods_read));
    };
    {
        auto held = mod_package::files::try_acquire_install_lock(tabs.game);
        ASSERT_TRUE(held);
        press_twice();
        EXPECT_TRUE(tabs.shows("Wait for the current operation to finish."));
        EXPECT_TRUE(fs::exists(tabs.game / "varneth-mods/loose.vmod"));
    }
    press_twice();
    EXPECT_FALSE(fs::exists(tabs.game / "varneth-mods/loose.vmod"));
    EXPECT_TRUE(tabs.state().instance_mods.mods.empty());
}

// "Remove missing (2)" forgets both entries whose file is gone and keeps the rest; while
// another process holds the install lock it says to wait and forgets nothing. Both looks.
TEST(InstanceTabs, RemoveMissingForgetsTheGoneEntriesUnlessTheLockIsHeld) {
    for (bool glass : {true, false}) {
        SCOPED_TRACE(glass ? "glass" : "blocks");
        Tabs tabs(glass, 1);
        auto entry = [](std::string title) {
            mod_browser::Entry made;
            made.project = made.slug = made.title = title;
            made.file = "varneth-mods/" + title + ".vmod";
            return made;
        };
        auto mods_read = [&] { return !tabs.state().instance_mods.working && tabs.state().instance_mods.loaded; };
        ASSERT_TRUE(tabs.settle(mods_read));
        tabs.root.write(tabs.game / "varneth-mods/Kept.vmod", "m");
        ASSERT_TRUE(mod_browser::write_installed(tabs.game, {entry("Gone"), entry("Kept"), entry("Lost")}));
        tabs.launcher->update([](launcher::Launcher& l) { l.instance_mods.loaded = false; });
        ASSERT_TRUE(tabs.settle(mods_read));
        EXPECT_TRUE(tabs.shows("Remove missing (2)"));
        EXPECT_EQ(tabs.shows("Varneth mods"), !glass);
        {
            auto held = mod_package::files::try_acquire_install_lock(tabs.game);
            ASSERT_TRUE(held);
            tabs.frame->click("instance-mods-remove-missing");
            ASSERT_TRUE(tabs.settle(mods_read));
            EXPECT_TRUE(tabs.shows("Wait for the current operation to finish."));
            EXPECT_EQ(mod_browser::read_installed(tabs.game).size(), 3u);
        }
        tabs.frame->click("instance-mods-remove-missing");
        ASSERT_TRUE(tabs.settle(mods_read));
        EXPECT_TRUE(tabs.shows("Missing mods removed: 2"));
        auto left = mod_browser::read_installed(tabs.game);
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].title, "Kept");
        EXPECT_FALSE(tabs.shows_id("instance-mods-remove-missing"));
    }
}

TEST(InstanceTabs, NineScreenshotsShowEightUntilAllAreAskedFor) {
    for (bool glass : {true, false}) {
        SCOPED_TRACE(glass ? "glass" : "blocks");
        Tabs tabs(glass, 6);
        ASSERT_TRUE(tabs.read_all());
        EXPECT_TRUE(tabs.shows_id("screenshots-folder"));
        EXPECT_FALSE(tabs.shows_id("screenshots-all")) << "two shots need no toggle";
        for (int i = 0; i < 7; ++i) tabs.root.write(tabs.game / ("screenshots/more-" + std::to_string(i) + ".png"), "png");
        tabs.launcher->update([](launcher::Launcher& l) { l.screenshots.screenshots_loaded = false; });
        ASSERT_TRUE(tabs.settle([&] { return tabs.state().screenshots.screenshots.size() == 9; }));
        EXPECT_TRUE(tabs.shows_id("screenshot-7"));
        EXPECT_FALSE(tabs.shows_id("screenshot-8"));
        EXPECT_TRUE(tabs.shows("Show all 9"));
        tabs.frame->click("screenshots-all");
        EXPECT_TRUE(tabs.shows_id("screenshot-8"));
        EXPECT_TRUE(tabs.shows("Show fewer"));
        tabs.frame->click("screenshot-8");
        EXPECT_EQ(tabs.state().screenshots.index, 8u);

        // Shots removed outside the launcher: the open viewer moves to the new last one, and
        // closes once none is left.
        for (int i = 0; i < 7; ++i) fs::remove(tabs.game / ("screenshots/more-" + std::to_string(i) + ".png"));
        tabs.launcher->update([](launcher::Launcher& l) { l.screenshots.screenshots_loaded = false; });
        ASSERT_TRUE(tabs.settle([&] { return tabs.state().screenshots.screenshots_loaded; }));
        EXPECT_EQ(tabs.state().screenshots.screenshots.size(), 2u);
        EXPECT_EQ(tabs.state().screenshots.index, 1u);
        fs::remove_all(tabs.game / "screenshots");
        tabs.launcher->update([](launcher::Launcher& l) { l.screenshots.screenshots_loaded = false; });
        ASSERT_TRUE(tabs.settle([&] { return tabs.state().screenshots.screenshots_loaded; }));
        EXPECT_FALSE(tabs.state().screenshots.index);
        // Another instance's folder starts afresh: eight at most again.
        EXPECT_TRUE(tabs.state().screenshots.show_all);
        tabs.launcher->update([&](launcher::Launcher& l) { ensure_screenshots_loaded(l, tabs.root.path() / "other-game"); });
        EXPECT_FALSE(tabs.state().screenshots.show_all);
    }
}

// The privacy button blurs every thumbnail at once and says what its next press does.
TEST(InstanceTabs, TheGlassScreenshotsBlurForOthersToSee) {
    Tabs tabs(true, 6);
    ASSERT_TRUE(tabs.read_all());
    ASSERT_TRUE(tabs.shows_id("shots-privacy"));
    EXPECT_FALSE(tabs.state().screenshots_blurred);
    tabs.frame->click("shots-privacy");
    EXPECT_TRUE(tabs.state().screenshots_blurred);
    tabs.frame->click("shots-privacy");
    EXPECT_FALSE(tabs.state().screenshots_blurred);
    EXPECT_TRUE(tabs.shows_id("screenshots-folder"));
}

// A pack's controls are named by its kind and file name, all in lower case.
TEST(InstanceTabs, PackControlsAreNamedByTheirFile) {
    EXPECT_EQ(pack_control_id("toggle", packs::PackKind::Shader, "Soft Shadows.zip"), "pack-toggle-shader-soft shadows.zip");
    EXPECT_EQ(pack_control_id("keep", packs::PackKind::Resource, "Crisp"), "pack-keep-resource-crisp");
}

// A shader pack made for a shader API the installed game doesn't serve says so first
// on its row; one made for a served API doesn't. Both looks.
TEST(InstanceTabs, AShaderPackForAnotherShaderApiSaysItDoesntRun) {
    for (bool glass : {true, false}) {
        SCOPED_TRACE(glass ? "glass" : "blocks");
        Tabs tabs(glass, 5);
        // The installed game answers that it serves shader API 0.2 and 0.3.
        auto client = tabs.root.write("launcher/versions/v0.3.0/varneth-client",
                                      "#!/bin/sh\nprintf '%s' '{\"content\":{\"shader\":{\"api\":[\"0.2\",\"0.3\"]}}}'\n");
        fs::permissions(client, fs::perms::owner_all);
        tabs.root.write(tabs.game / "shaderpacks/Future/varneth-shaders.toml", "id = \"future\"\nversion = \"1\"\napi = \"0.9\"\n");
        tabs.root.write(tabs.game / "shaderpacks/Glow/varneth-shaders.toml", "id = \"glow\"\nversion = \"1\"\napi = \"0.3\"\n");
        ASSERT_TRUE(tabs.read_all());
        // The game's answer may arrive after a read; each read that finished without it
        // is read again.
        ASSERT_TRUE(tabs.settle([&] {
            auto const& packs = tabs.state().packs;
            bool told = std::any_of(packs.shader_packs.begin(), packs.shader_packs.end(), [](auto const& p) { return p.problem.has_value(); });
            if (packs.loaded && !told) tabs.launcher->update([](launcher::Launcher& l) { l.packs.loaded = false; });
            return told;
        }));
        auto future = std::find_if(tabs.state().packs.shader_packs.begin(), tabs.state().packs.shader_packs.end(),
                                   [](auto const& p) { return p.file_name == "Future"; });
        ASSERT_NE(future, tabs.state().packs.shader_packs.end());
        EXPECT_EQ(future->problem, "Made for shader API 0.9: this Varneth serves 0.2, 0.3.");
        EXPECT_TRUE(tabs.shows("Future|Doesn't run"));
        EXPECT_TRUE(tabs.shows("Made for shader API 0.9: this Varneth serves 0.2, 0.3."));
        EXPECT_EQ(ui::testing::drawn_text(tabs.frame->draw()).find("Made for shader API 0.3"), std::string::npos);
    }
}

TEST(InstanceTabs, DataPacksDroppedOnAWorldGoIntoItAndOneGoesToTheTrash) {
    for (bool glass : {true, false}) {
        SCOPED_TRACE(glass ? "glass" : "blocks");
        Tabs tabs(glass, 2);
        ASSERT_TRUE(tabs.read_all());
        auto zip = tabs.root.path() / "Ores.zip";
        testing::make_zip(zip, {{"pack.mcmeta", R"({"pack":{"pack_format":48,"description":"More ores"}})"},
                                {"data/ores/tags/blocks/ores.json", "{}"}});
        auto text = tabs.root.write("notes.txt", "not a pack");
        auto world = tabs.game / "saves/first";
        auto done = [&] { return !tabs.state().worlds.working; };
        // The second file is refused; the first stays in.
        tabs.frame->window.dispatch(ui::FileDropEvent{tabs.frame->middle("world-drop-0"), {zip, text}});
        ASSERT_TRUE(tabs.settle(done));
        EXPECT_EQ(tabs.state().worlds.datapacks_notice.text, "notes.txt is not a data pack the game reads");
        EXPECT_TRUE(fs::exists(world / "datapacks/Ores.zip"));
        EXPECT_TRUE(tabs.shows("More ores"));
        EXPECT_TRUE(tabs.shows_id("world-datapacks"));
        if (!glass) {
            // The blocks panel lines up with the row's text, not its picture.
            auto panel = tabs.frame->window.find("world-datapacks")->bounds.origin.x;
            auto row = tabs.frame->window.find("world-drop-0")->bounds.origin.x;
            EXPECT_FLOAT_EQ(panel - row, 62);
        }
        // Turned off in the game, the pack says so beside its Remove.
        tabs.root.write(world / "datapacks.json", R"({"disabled":["Ores.zip"]})");
        tabs.press(world_clicks(glass, "packs", 0, "first"));
        tabs.press(world_clicks(glass, "packs", 0, "first"));
        EXPECT_TRUE(tabs.shows("Off in the game"));
        tabs.frame->click("world-pack-remove-0");
        tabs.frame->click("world-pack-trash-0");
        ASSERT_TRUE(tabs.settle(done));
        EXPECT_TRUE(tabs.shows("Ores.zip moved to the trash."));
        EXPECT_TRUE(tabs.shows("None yet: drop a data pack .zip on the world, or use Add data pack"));
        EXPECT_FALSE(fs::exists(world / "datapacks/Ores.zip"));
        tabs.press(world_clicks(glass, "packs", 0, "first"));
        EXPECT_FALSE(tabs.shows_id("world-datapacks"));
    }
}

// A pack dropped anywhere on the packs tab is added like one the picker chose.
TEST(InstanceTabs, APackDroppedOnThePacksTabIsAdded) {
    for (bool glass : {true, false}) {
        SCOPED_TRACE(glass ? "glass" : "blocks");
        Tabs tabs(glass, 4);
        ASSERT_TRUE(tabs.read_all());
        auto zip = tabs.root.path() / "Glow.zip";
        testing::make_zip(zip, {{"pack.mcmeta", R"({"pack":{"pack_format":46,"description":"Glow"}})"}});
        tabs.frame->window.dispatch(ui::FileDropEvent{tabs.frame->middle("packs"), {zip}});
        ASSERT_TRUE(tabs.settle([&] { return !tabs.state().packs.working; }));
        EXPECT_TRUE(fs::exists(tabs.game / "resourcepacks/Glow.zip"));
    }
}

TEST(InstanceTabs, AddPackAndAddDataPackAskTheChooserForSeveralFiles) {
    for (bool glass : {true, false}) {
        SCOPED_TRACE(glass ? "glass" : "blocks");
        Tabs tabs(glass, 4);
        ASSERT_TRUE(tabs.read_all());
        auto pack = tabs.root.path() / "Glow.zip";
        testing::make_zip(pack, {{"pack.mcmeta", R"({"pack":{"pack_format":34,"description":"Glowing"}})"},
                                 {"assets/minecraft/textures/block/stone.png", "png"}});
        // Cancelled: nothing changes.
        tabs.frame->click("packs-add");
        ASSERT_EQ(tabs.ops.choices.size(), 1u);
        EXPECT_EQ(tabs.ops.choices[0].accept_label, "Add");
        EXPECT_FALSE(tabs.ops.choices[0].folders);
        EXPECT_TRUE(tabs.ops.choices[0].several);
        tabs.launcher->update([](launcher::Launcher& l) { l.handle_messages(); });
        EXPECT_FALSE(tabs.state().packs.working);

        tabs.ops.chosen = std::vector<fs::path>{pack};
        tabs.frame->click("packs-add");
        ASSERT_TRUE(tabs.settle([&] { return tabs.state().packs.loaded && tabs.state().packs.resource_packs.size() == 2; }));
        EXPECT_TRUE(fs::exists(tabs.game / "resourcepacks/Glow.zip"));
        EXPECT_TRUE(tabs.shows(": turn it on below."));

        tabs.launcher->update([](launcher::Launcher& l) { l.home_tab = 2; });
        tabs.frame->draw();
        tabs.press(world_clicks(glass, "packs", 0, "first"));
        auto datapack = tabs.root.path() / "Ores.zip";
        testing::make_zip(datapack, {{"pack.mcmeta", R"({"pack":{"pack_format":48,"description":"More ores"}})"},
                                     {"data/ores/tags/blocks/ores.json", "{}"}});
        tabs.ops.chosen = std::vector<fs::path>{datapack};
        tabs.frame->click("world-packs-add");
        EXPECT_FALSE(tabs.ops.choices.back().folders);
        EXPECT_TRUE(tabs.ops.choices.back().several);
        ASSERT_TRUE(tabs.settle([&] { return !tabs.state().worlds.working && !tabs.state().worlds.datapacks.empty(); }));
        EXPECT_TRUE(fs::exists(tabs.game / "saves/first/datapacks/Ores.zip"));
        EXPECT_TRUE(tabs.shows("Added Ores.zip: the game turns it on when the world opens."));
    }
}

// The blocks console counts the lines it holds and copies the lines the search keeps.
TEST(InstanceTabs, TheBlocksConsoleCountsItsLinesAndCopiesTheShownOnes) {
    Tabs tabs(false, 7);
    tabs.root.write(tabs.game / "logs/latest.log", "[12:00:00] [Render thread/INFO]: Hello from the game\n"
                                                   "[12:00:01] [Render thread/WARN]: Something else\n"
                                                   "[12:00:02] [Worker/ERROR]: Échec du chargement\n");
    auto clipboard = tabs.root.path() / "clipboard";
    tabs.root.env().set("VARNETH_LAUNCHER_CLIPBOARD", clipboard.string());
    ASSERT_TRUE(tabs.settle([&] { return tabs.state().console.log.lines.size() == 3; }));
    EXPECT_TRUE(tabs.shows("3 lines from the last run"));
    EXPECT_TRUE(tabs.shows_id("console-folder"));
    // Each word of the search, in any case and order, is somewhere in a kept line.
    struct Case {
        char const* search;
        char const* copied;
    } const cases[] = {
        {"hello", "[12:00:00] [Render thread/INFO]: Hello from the game"},
        {"ÉCHEC  worker", "[12:00:02] [Worker/ERROR]: Échec du chargement"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.search);
        tabs.launcher->update([&](launcher::Launcher& l) { l.text_fields.by_id(15).set_text(c.search); });
        tabs.frame->draw();
        tabs.frame->click("console-copy");
        EXPECT_EQ(base::read_whole_file(clipboard).value_or(""), c.copied);
    }
}

// The console shows the log of the game the window started last, also once another
// instance is selected; before any game it follows the selection.
TEST(InstanceTabs, TheConsoleKeepsTheLogOfTheLastGameStarted) {
    for (bool glass : {true, false}) {
        SCOPED_TRACE(glass ? "glass" : "blocks");
        Tabs tabs(glass, 7);
        auto fabric = tabs.root.path() / "fabric-home";
        tabs.root.write(fabric / "logs/latest.log", "[12:00:00] [main/INFO]: Fabric's own line\n");
        tabs.select_fabric(fabric);
        ASSERT_TRUE(tabs.settle([&] { return tabs.state().console.log.lines.size() == 1 && tabs.shows("Fabric's own line"); }));
        // A game of the main instance ran: its log stays in the console.
        tabs.launcher->update([&](launcher::Launcher& l) { l.last_game_folder = tabs.game; });
        ASSERT_TRUE(tabs.settle([&] { return tabs.shows("Hello from the game"); }));
        EXPECT_FALSE(tabs.shows("Fabric's own line"));
    }
}

// Follow keeps the lines box at its end as the game writes; off, the box stays where
// the player left it; on again, it goes to the end at once. The glass level choice keeps
// the warnings or the errors, and says so when none is left.
TEST(InstanceTabs, TheConsoleFollowsNewLinesUntilFollowIsOff) {
    for (bool glass : {true, false}) {
        SCOPED_TRACE(glass ? "glass" : "blocks");
        Tabs tabs(glass, 7);
        auto write = [&](int from, int to) {
            tabs.launcher->update([&](launcher::Launcher& l) {
                for (int i = from; i < to; ++i) {
                    l.launch_log.push_back("[main/INFO]: line " + std::to_string(i));
                    ++l.console_count;
                }
            });
            tabs.frame->draw();
            tabs.frame->draw();
        };
        write(0, 200);
        auto scroll = [&] { return tabs.state().console.scroll; };
        ASSERT_TRUE(tabs.shows_id("console-lines"));
        ASSERT_GT(scroll().max_offset().y, 0.0f);
        EXPECT_EQ(scroll().offset().y, -scroll().max_offset().y);
        write(200, 210);
        EXPECT_EQ(scroll().offset().y, -scroll().max_offset().y) << "a new line follows";

        tabs.frame->click("console-follow");
        EXPECT_FALSE(tabs.state().console.follow);
        tabs.launcher->update([](launcher::Launcher& l) { l.console.scroll.set_offset({0, 0}); });
        write(210, 230);
        EXPECT_EQ(scroll().offset().y, 0.0f) << "off, the box stays";

        tabs.frame->click("console-follow");
        tabs.frame->draw();
        EXPECT_TRUE(tabs.state().console.follow);
        EXPECT_EQ(scroll().offset().y, -scroll().max_offset().y);
        if (!glass) continue;

        tabs.launcher->update([](launcher::Launcher& l) { l.launch_log.push_back("[main/WARN]: low memory"); });
        tabs.frame->click("console-level-Errors");
        EXPECT_EQ(tabs.state().console.level, 2);
        EXPECT_TRUE(tabs.shows("No line matches. Clear the search or pick All."));
        tabs.frame->click("console-level-Warnings");
        EXPECT_TRUE(tabs.shows("low memory"));
        EXPECT_FALSE(tabs.shows("line 12"));
    }
}

TEST(InstanceTabs, TheLogIsSharedCleanAndItsPasteKeptUntilItsDeletionSucceeds) {
    for (bool glass : {true, false}) {
        SCOPED_TRACE(glass ? "glass" : "blocks");
        Tabs tabs(glass, 7);
        auto paste = testing::LoopbackServer::http();
        std::string uploaded, authorization;
        int delete_status = 500;
        paste->server().Post("/log", [&](httplib::Request const& request, httplib::Response& response) {
            uploaded = request.body;
            response.set_content(R"({"success":true,"id":"abc","url":"https://mclo.gs/abc","token":"tok"})", "application/json");
        });
        paste->server().Delete(R"(/log/(.*))", [&](httplib::Request const& request, httplib::Response& response) {
            authorization = request.get_header_value("Authorization");
            response.status = delete_status;
        });
        tabs.root.env().set("VARNETH_LAUNCHER_PASTE_URL", paste->base_url());
        auto clipboard = tabs.root.path() / "clipboard";
        tabs.root.env().set("VARNETH_LAUNCHER_CLIPBOARD", clipboard.string());
        tabs.root.write(tabs.game / "logs/latest.log",
                        "[12:00:00] [main/INFO]: Session ID is token:secret:uuid\n"
                        "[12:00:01] [main/INFO]: Loading " + (tabs.root.home() / "shots").string() + "\n");
        ASSERT_TRUE(tabs.read_all());
        auto done = [&] { return !tabs.state().console.share.sending; };

        // The glass "Share log…" stands in the toolbar, between Copy and the folder.
        if (glass) {
            auto top = [&](std::string_view id) { return tabs.frame->window.find(id)->bounds.origin.y; };
            EXPECT_FLOAT_EQ(top("console-share"), top("console-copy"));
            EXPECT_LT(tabs.frame->window.find("console-share")->bounds.origin.x,
                      tabs.frame->window.find("console-folder")->bounds.origin.x);
        }
        tabs.frame->click("console-share");
        ASSERT_TRUE(tabs.shows_id("console-share-confirm"));
        // The blocks look keeps Share log… among its tools, on the line of Copy.
        if (!glass) {
            EXPECT_EQ(tabs.frame->window.find("console-share")->bounds.origin.y,
                      tabs.frame->window.find("console-copy")->bounds.origin.y);
        }
        tabs.frame->click("console-share-yes");
        ASSERT_TRUE(tabs.settle(done));
        ASSERT_FALSE(tabs.state().console.share.problem) << *tabs.state().console.share.problem;
        EXPECT_NE(uploaded.find("Loading ~/shots"), std::string::npos) << uploaded;
        EXPECT_EQ(uploaded.find("Session ID"), std::string::npos);
        EXPECT_TRUE(tabs.shows("Shared: https://mclo.gs/abc"));
        tabs.frame->click("console-link-copy");
        EXPECT_EQ(base::read_whole_file(clipboard).value_or(""), "https://mclo.gs/abc");
        // Copying the lines keeps the link, and with it the way to delete the paste.
        tabs.frame->click("console-copy");
        EXPECT_NE(base::read_whole_file(clipboard).value_or("").find("Hello from the game"), std::string::npos);
        EXPECT_TRUE(tabs.shows_id("console-unshare"));

        tabs.frame->click("console-unshare");
        ASSERT_TRUE(tabs.settle(done));
        EXPECT_EQ(authorization, "Bearer tok");
        EXPECT_TRUE(tabs.state().console.share.problem);
        EXPECT_TRUE(tabs.shows_id("console-share-problem"));
        EXPECT_TRUE(tabs.shows("Shared: https://mclo.gs/abc"));
        delete_status = 200;
        tabs.frame->click("console-unshare");
        ASSERT_TRUE(tabs.settle(done));
        EXPECT_FALSE(tabs.state().console.share.shared);
        EXPECT_FALSE(tabs.shows_id("console-unshare"));
    }
}

// A socket on 127.0.0.1 at a port the system picks.
int bound_socket(std::uint16_t& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    ::listen(fd, 4);
    return fd;
}

// A game server answering one status ping with its player count.
struct StatusServer {
    std::uint16_t port = 0;
    int listener = bound_socket(port);
    std::jthread thread{[this](std::stop_token stop) {
        // Waits for the ping without outliving the test.
        pollfd waiting{listener, POLLIN, 0};
        while (!stop.stop_requested() && ::poll(&waiting, 1, 50) == 0) {}
        if (stop.stop_requested()) return;
        int client = ::accept(listener, nullptr, nullptr);
        char buffer[512];
        (void)::recv(client, buffer, sizeof buffer, 0);
        std::string json = R"({"players":{"online":3,"max":20}})";
        std::string body(1, '\0');
        body.push_back(static_cast<char>(json.size()));
        body += json;
        auto packet = std::string(1, static_cast<char>(body.size())) + body;
        (void)::send(client, packet.data(), packet.size(), MSG_NOSIGNAL);
        ::close(client);
    }};
    ~StatusServer() {
        thread.request_stop();
        thread.join();
        ::close(listener);
    }
};

TEST(InstanceTabs, GlassServerRowsSayHowManyPlayOrThatTheServerIsOffline) {
    StatusServer live;
    std::uint16_t closed = 0;
    ::close(bound_socket(closed));
    Tabs tabs(true, 3);
    auto live_address = "127.0.0.1:" + std::to_string(live.port);
    auto closed_address = "127.0.0.1:" + std::to_string(closed);
    ASSERT_TRUE(tabs.read_all());
    ASSERT_TRUE(server_list::save_server_list({server("Live", live_address), server("Gone", closed_address)}, tabs.game));
    tabs.launcher->update([](launcher::Launcher& l) { l.saved_servers.loaded = false; });
    ASSERT_TRUE(tabs.settle([&] {
        auto const& state = tabs.state().saved_servers;
        return state.pings.contains(live_address) && state.pings.contains(closed_address);
    }));
    EXPECT_TRUE(tabs.shows("3 of 20"));
    EXPECT_TRUE(tabs.shows("Offline"));
}

// ---- Mod rows: status, source, package facts, icons ----

tab_state::InstalledMod native_mod(std::string key) {
    tab_state::InstalledMod mod;
    mod.path = "varneth-native-mods/" + key + ".vmod";
    mod.name = key;
    mod.mod_id = std::move(key);
    mod.code_kind = tab_state::CodeKind::Native;
    return mod;
}

// The status of a row: first what the row itself says, then, for a native mod, this
// instance's build, the permission and the instance's native status.
TEST(InstanceTabs, AModsStatusIsTheFirstRuleThatApplies) {
    Tabs tabs(true, 1);
    auto plain = native_mod("plain");
    plain.mod_id.reset();
    auto off = native_mod("off");
    off.enabled = false;
    auto gone = native_mod("gone");
    gone.missing = true;
    auto broken = native_mod("broken");
    broken.notice = "varneth-mod.toml: missing";
    auto wasm = native_mod("sandboxed");
    wasm.code_kind = tab_state::CodeKind::Wasm;
    struct Case {
        char const* name;
        tab_state::InstalledMod mod;
        NativeFacts facts;
        std::optional<std::string> build_instance;
        bool building;
        std::vector<std::string> failed;
        ModStatus status;
    };
    NativeFacts ready{"main", 3, true};
    NativeFacts unbuilt{"main", 2, true};
    NativeFacts unknown{"main", 255, true};
    NativeFacts not_allowed{"main", 2, false};
    NativeFacts unfit{"main", 3, true, {"a"}};
    NativeFacts unfit_unknown{"main", 255, true, {"a"}};
    NativeFacts unfit_not_allowed{"main", 2, false, {"a"}};
    NativeFacts left_out{"main", 2, false, {"a"}, {{"b", "b was left out"}, {"a", "a was left out: clashes with b"}}};
    std::vector<Case> const cases{
        {"file gone beats off", gone, ready, {}, false, {}, {"File missing", Tone::Warning}},
        {"off beats everything native", off, unbuilt, "main", true, {"off"}, {"Off", Tone::Muted}},
        {"a package that can't be used", broken, ready, {}, false, {}, {"Failed", Tone::Danger}},
        {"no package id", plain, unknown, {}, false, {}, {"Ready", Tone::Success}},
        {"sandboxed code", wasm, unknown, {}, false, {}, {"Ready", Tone::Success}},
        {"failed in this instance's build", native_mod("a"), unbuilt, "main", false, {"a"}, {"Failed", Tone::Danger}},
        {"failed in another's build", native_mod("a"), unbuilt, "other", false, {"a"}, {"Needs build", Tone::Warning}},
        {"this instance builds", native_mod("a"), unbuilt, "main", true, {}, {"Building", Tone::Accent}},
        {"another instance builds", native_mod("a"), unbuilt, "other", true, {}, {"Needs build", Tone::Warning}},
        {"not allowed yet", native_mod("a"), not_allowed, {}, false, {}, {"Needs permission", Tone::Warning}},
        {"status still worked out", native_mod("a"), unknown, {}, false, {}, {"Reading the mods\u2026", Tone::Muted}},
        {"no instance", native_mod("a"), NativeFacts{{}, 255, true}, {}, false, {}, {"Reading the mods\u2026", Tone::Muted}},
        {"needs a build", native_mod("a"), unbuilt, {}, false, {}, {"Needs build", Tone::Warning}},
        {"up to date", native_mod("a"), ready, {}, false, {}, {"Ready", Tone::Success}},
        {"the plan says it does not fit", native_mod("a"), unfit, {}, false, {}, {"Does not fit", Tone::Warning}},
        {"does not fit, status still worked out", native_mod("a"), unfit_unknown, {}, false, {}, {"Does not fit", Tone::Warning}},
        {"permission comes before the plan", native_mod("a"), unfit_not_allowed, {}, false, {}, {"Needs permission", Tone::Warning}},
        {"failing here comes before the plan", native_mod("a"), unfit, "main", false, {"a"}, {"Failed", Tone::Danger}},
        {"left out of the build it plays, with why", native_mod("a"), left_out, "main", true, {"a"},
         {"Left out", Tone::Warning, "a was left out: clashes with b"}},
        {"a switched-off mod left out is off", off, NativeFacts{"main", 2, true, {}, {{"off", "off was left out"}}}, {}, false, {},
         {"Off", Tone::Muted}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        tabs.launcher->update([&](launcher::Launcher& l) {
            l.native.build_instance = c.build_instance;
            l.native.build_status = c.building ? std::optional<std::string>("Starting the build") : std::nullopt;
            l.native.build_failed_mods = c.failed;
            EXPECT_EQ(mod_status(l, c.facts, c.mod), c.status);
        });
    }
}

TEST(InstanceTabs, AModsSecondLineSaysWhereItCameFrom) {
    auto entry = [](mod_browser::SourceId source, bool dependency) {
        mod_browser::Entry made;
        made.source = source;
        made.dependency = dependency;
        return made;
    };
    tab_state::InstalledMod local{.path = "mods/mods/sodium.jar", .name = "Sodium", .version = "0.6"};
    auto gone = local;
    gone.missing = true;
    auto noted = local;
    noted.notice = "Old format";
    auto pinned = local;
    pinned.from_github = "alex/glow v1.2";
    auto pinned_noted = noted;
    pinned_noted.from_github = "alex/glow v1.2";
    auto from = [&](mod_browser::SourceId source, bool dependency) {
        auto mod = local;
        mod.entry = entry(source, dependency);
        return mod;
    };
    struct Case {
        tab_state::InstalledMod mod;
        bool with_file;
        std::string line;
    };
    for (auto const& [mod, with_file, line] : std::vector<Case>{
             {local, false, "Local file"},
             {local, true, "Local file \u00B7 sodium.jar"},
             {gone, false, "File missing"},
             {noted, true, "Old format"},
             {pinned, false, "from GitHub: alex/glow v1.2"},
             {pinned, true, "from GitHub: alex/glow v1.2"},
             {pinned_noted, true, "Old format"},
             {from(mod_browser::SourceId::Modrinth, false), false, "Modrinth"},
             {from(mod_browser::SourceId::CurseForge, false), true, "CurseForge"},
             {from(mod_browser::SourceId::Modrinth, true), false, "Modrinth \u00B7 needed by another mod"},
         }) {
        SCOPED_TRACE(line);
        EXPECT_EQ(mod_source_line(mod, with_file), line);
    }
}

std::string png_of(std::uint32_t width, std::uint32_t height) {
    ui::ImageData picture;
    picture.width = width;
    picture.height = height;
    picture.rgba.assign(std::size_t(width) * height * 4, 180);
    auto png = ui::image::encode_png(picture);
    EXPECT_TRUE(png);
    return png ? *png : std::string();
}

// Whether the last frame drew a picture at the middle of the element.
// Whether a picture (`ui::Image`) or an icon (`ui::Icon`) with something in it is drawn
// over the middle of `id`.
template <class Drawn>
bool drawn_in(Tabs& tabs, std::string_view id) {
    auto const& frame = tabs.frame->draw();
    auto element = tabs.frame->window.find(id);
    if (!element) return false;
    auto middle = ui::center(element->bounds);
    for (auto const& primitive : frame.primitives) {
        auto const* drawn = std::get_if<Drawn>(&primitive);
        if (!drawn || !drawn->bounds.contains(middle)) continue;
        if constexpr (std::is_same_v<Drawn, ui::Image>) {
            if (drawn->data) return true;
        } else {
            if (drawn->svg) return true;
        }
    }
    return false;
}

// The top-left corner the picture under `id` is cut to, by its own corners or by the
// clip drawn right round it.
float picture_corner(Tabs& tabs, std::string_view id) {
    auto const& frame = tabs.frame->draw();
    auto element = tabs.frame->window.find(id);
    if (!element) return -1;
    auto middle = ui::center(element->bounds);
    float clip_corner = 0;
    for (auto const& primitive : frame.primitives) {
        if (auto const* clip = std::get_if<ui::PushClip>(&primitive); clip && clip->bounds.contains(middle)) {
            clip_corner = clip->corners.top_left;
        }
        if (auto const* image = std::get_if<ui::Image>(&primitive); image && image->data && image->bounds.contains(middle)) {
            return std::max(image->corners.top_left, clip_corner);
        }
    }
    return -1;
}

// A Varneth instance's package tells the row its id, code and picture; a package that
// doesn't read says why in place of its source. A native mod's menu offers the build
// log and names the internals it uses, which the blocks row shows as a tag.
TEST(InstanceTabs, ModRowsShowTheirPackagesPictureKindAndInternals) {
    for (bool glass : {true, false}) {
        SCOPED_TRACE(glass ? "glass" : "blocks");
        Tabs tabs(glass, 1);
        auto mods_read = [&] { return !tabs.state().instance_mods.working && tabs.state().instance_mods.loaded; };
        ASSERT_TRUE(tabs.settle(mods_read));
        tabs.root.write(tabs.game / "varneth-mods/demo/varneth-mod.toml",
                        "id = \"demo\"\nname = \"Demo\"\nversion = \"1.0.0\"\napi = \"0.2\"\ncapabilities = [\"registries\"]\n");
        tabs.root.write(tabs.game / "varneth-mods/demo/icon.png", png_of(16, 16));
        tabs.root.write(tabs.game / "varneth-mods/broken.vmod", "not a zip");
        tabs.root.write(tabs.game / "varneth-mods.txt", "mod.demo:true\nmod.broken:true\n");
        auto entry = [](std::string title, std::string file) {
            mod_browser::Entry made;
            made.source = mod_browser::SourceId::Varneth;
            made.project = made.slug = made.title = std::move(title);
            made.file = std::move(file);
            made.number = "1.0.0";
            return made;
        };
        ASSERT_TRUE(mod_browser::write_installed(tabs.game, {entry("Demo", "varneth-mods/demo"), entry("Broken", "varneth-mods/broken.vmod")}));
        tabs.launcher->update([](launcher::Launcher& l) { l.instance_mods.loaded = false; });
        ASSERT_TRUE(tabs.settle(mods_read));
        auto const& mods = tabs.state().instance_mods.mods;
        ASSERT_EQ(mods.size(), 2u);
        EXPECT_TRUE(mods[0].notice.has_value());
        EXPECT_FALSE(mods[0].mod_id);
        EXPECT_EQ(mods[1].mod_id, "demo");
        EXPECT_EQ(mods[1].code_kind, tab_state::CodeKind::Content);
        EXPECT_TRUE(tabs.shows_id("kind-varneth-mods/demo"));
        // The glass line under the name starts with the version; the blocks row sets the
        // version beside the name, over the source alone.
        EXPECT_EQ(tabs.shows("1.0.0  Varneth"), glass);
        EXPECT_EQ(tabs.shows_id("mod-version-varneth-mods/demo"), !glass);
        EXPECT_FLOAT_EQ(tabs.frame->window.find("kind-varneth-mods/demo")->bounds.size.height, glass ? 20 : 18);
        EXPECT_FALSE(tabs.shows_id("kind-varneth-mods/broken.vmod"));
        EXPECT_TRUE(tabs.shows("Failed"));
        // The package's picture is decoded off the UI thread and then drawn.
        EXPECT_TRUE(tabs.settle([&] { return drawn_in<ui::Image>(tabs, "mod-icon-varneth-mods/demo"); }));
        EXPECT_FALSE(drawn_in<ui::Image>(tabs, "mod-icon-varneth-mods/broken.vmod"));

        // A native mod with three internals, as a read would give it.
        tabs.launcher->update([](launcher::Launcher& l) {
            auto mod = native_mod("deep");
            mod.internals = {"world::tick", "world::save", "chunk::load"};
            l.instance_mods.mods = {mod};
        });
        tabs.frame->draw();
        if (glass) {
            tabs.frame->click("mod-more-varneth-native-mods/deep.vmod");
            // The menu's narrow entry may cut its count off; the id and the words are there.
            EXPECT_TRUE(tabs.shows("Uses game internals"));
            EXPECT_TRUE(tabs.shows_id("mod-menu-internals"));
            tabs.frame->click("mod-menu-internals");
            EXPECT_TRUE(tabs.state().open_menu.has_value());
            tabs.frame->click("mod-menu-log");
            EXPECT_TRUE(tabs.state().build_log.open);
            EXPECT_FALSE(tabs.state().open_menu.has_value());
        } else {
            EXPECT_TRUE(tabs.shows_id("internals-varneth-native-mods/deep.vmod"));
            EXPECT_TRUE(tabs.shows("Uses game internals (3)"));
        }
    }
}

// 150 Modrinth mods without `project-icons.json`: one request names the first 100 and
// its answer is written down; listing again asks nothing, and the rows draw the icon.
TEST(InstanceTabs, ProjectIconsAreAskedForOnceAndKept) {
    Tabs tabs(true, 1);
    std::vector<std::string> ids;
    for (int i = 0; i < 150; ++i) ids.push_back("p" + std::to_string(1000 + i));
    auto path = project_icons_path(ids);
    std::vector<std::string> first(ids.begin(), ids.begin() + 100);
    EXPECT_EQ(path, project_icons_path(first));
    EXPECT_TRUE(path.starts_with("/projects?ids=%5B%22p1000%22%2C%22p1001%22"));
    tabs.modrinth.reply(path, R"([{"id":"p1000","icon_url":"https://cdn.modrinth.com/data/p1000/icon.png"},)"
                              R"({"id":"p1001","icon_url":""},{"id":"p1002"}])");
    tabs.launcher->update([&](launcher::Launcher& l) { request_project_icons(l, ids); });
    ASSERT_TRUE(tabs.settle([&] { return !tabs.state().project_icons.empty(); }));
    EXPECT_EQ(tabs.modrinth.times_asked(path), 1u);
    EXPECT_EQ(tabs.state().project_icons, (std::map<std::string, std::string>{{"p1000", "https://cdn.modrinth.com/data/p1000/icon.png"}}));
    auto file = project_icons_file(tabs.root.launcher_home());
    EXPECT_EQ(read_project_icons(file_text(file)), tabs.state().project_icons);

    // Asked again, in this run and (from the file) in the next: no request.
    tabs.launcher->update([&](launcher::Launcher& l) { request_project_icons(l, ids); });
    tabs.launcher->update([&](launcher::Launcher& l) {
        l.project_icons.clear();
        l.project_icons_requested.clear();
        l.project_icons_loaded = false;
        request_project_icons(l, {"p1000"});
        EXPECT_EQ(l.project_icons.size(), 1u);
    });
    EXPECT_EQ(tabs.modrinth.seen().size(), 1u);

    for (auto const& [text, entries] : std::vector<std::pair<std::string, std::size_t>>{
             {R"({"a":"https://x/a.png","b":"https://x/b.png"})", 2}, {R"({"a":1})", 0}, {"[1]", 0}, {"{", 0}}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(read_project_icons(text).size(), entries);
    }
}

std::string base64(std::string_view bytes) {
    static constexpr char k_digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        std::uint32_t n = (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8) | std::uint8_t(bytes[i + 2]);
        for (int shift : {18, 12, 6, 0}) out += k_digits[(n >> shift) & 63];
    }
    if (i < bytes.size()) {
        std::uint32_t n = std::uint8_t(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= std::uint8_t(bytes[i + 1]) << 8;
        out += k_digits[(n >> 18) & 63];
        out += k_digits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? k_digits[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// A world's icon.png, a pack's pack.png, a server's icon and a screenshot are decoded
// off the UI thread and drawn in their rows and tiles, in both looks.
TEST(InstanceTabs, WorldPackServerAndScreenshotPicturesAreDrawn) {
    for (bool glass : {true, false}) {
        SCOPED_TRACE(glass ? "glass" : "blocks");
        Tabs tabs(glass, 2);
        tabs.root.write(tabs.game / "saves/first/icon.png", png_of(64, 64));
        tabs.root.write(tabs.game / "resourcepacks/Crisp/pack.png", png_of(32, 32));
        tabs.root.write(tabs.game / "screenshots/a.PNG", png_of(320, 180));
        auto pictured = server("Pictured", "127.0.0.3:9");
        pictured.insert_or_assign(u"icon", NbtValue(core::nbt_string_from_text(base64(png_of(64, 64)))));
        ASSERT_TRUE(server_list::save_server_list({pictured, server("Lobby", "127.0.0.1:9")}, tabs.game));
        // The first frame read the lists before these files were there: read them again.
        ASSERT_TRUE(tabs.read_all());
        tabs.launcher->update([](launcher::Launcher& l) {
            l.worlds.loaded = l.packs.loaded = l.saved_servers.loaded = l.screenshots.screenshots_loaded = false;
        });
        ASSERT_TRUE(tabs.read_all());
        struct Case {
            std::uint8_t tab;
            std::string pictured, plain;
        };
        for (auto const& [tab, pictured, plain] : std::vector<Case>{{2, "world-icon-first", "world-icon-second"},
                                                                    {3, "server-icon-0", "server-icon-1"},
                                                                    {4, "pack-icon-resource-Crisp", ""},
                                                                    {6, glass ? "screenshot-thumb-0" : "screenshot-0", ""}}) {
            SCOPED_TRACE(pictured);
            tabs.launcher->update([tab](launcher::Launcher& l) { l.home_tab = tab; });
            EXPECT_TRUE(tabs.settle([&] { return drawn_in<ui::Image>(tabs, pictured); }));
            if (!plain.empty()) {
                EXPECT_TRUE(tabs.shows_id(plain));
                EXPECT_FALSE(drawn_in<ui::Image>(tabs, plain));
                EXPECT_TRUE(drawn_in<ui::Icon>(tabs, plain)) << "a row without a picture shows its placeholder icon";
            }
            // The glass leading tile rounds its picture's corners, 9 px at 36 px.
            if (glass && tab != 6) { EXPECT_FLOAT_EQ(picture_corner(tabs, pictured), 9.0f); }
        }
        EXPECT_TRUE(tabs.missing_icons.empty()) << *tabs.missing_icons.begin();
        EXPECT_GE(tabs.state().tab_pictures.size(), 4u);
        // The glass thumbnail is made at its tile's size and shape: the whole shot,
        // neither enlarged nor cut to a strip. The blocks tile, 196 x 110.25 px, asks for
        // its shape at 360 px by the scale in steps of 256: 512 x 288 at scale 1.
        auto tile = tabs.frame->window.find(glass ? "screenshot-thumb-0" : "screenshot-0");
        ASSERT_TRUE(tile);
        EXPECT_NEAR(tile->bounds.size.width / tile->bounds.size.height, 16.0f / 9.0f, 0.02f);
        if (!glass) { EXPECT_FLOAT_EQ(tile->bounds.size.width, 196.0f); }
        bool sized = false;
        for (auto const& primitive : tabs.frame->draw().primitives) {
            auto const* image = std::get_if<ui::Image>(&primitive);
            if (!image || !image->data || !image->bounds.contains(ui::center(tile->bounds))) continue;
            auto width = glass ? std::uint32_t(std::lround(tile->bounds.size.width)) : 512u;
            auto height = glass ? std::uint32_t(std::lround(tile->bounds.size.height)) : 288u;
            sized = image->data->width == width && image->data->height == height;
        }
        EXPECT_TRUE(sized);
        if (!glass) continue;
        // Blurred for others to see, the tile shows the shot's soft backdrop.
        tabs.frame->click("shots-privacy");
        EXPECT_TRUE(tabs.settle([&] {
            for (auto const& primitive : tabs.frame->draw().primitives) {
                auto const* image = std::get_if<ui::Image>(&primitive);
                if (image && image->data && image->bounds.contains(ui::center(tile->bounds)) &&
                    image->data->format == ui::PixelFormat::BgraPremultiplied)
                    return image->data->width == 288 && image->data->height == 162;
            }
            return false;
        }));
    }
}

// A row of worlds, saved servers and packs is one line in both looks: its picture at
// the left, vertically centred, the texts beside it and the actions at the right end.
TEST(InstanceTabs, RowsHoldThePictureLeftTheActionsRightOnOneLine) {
    for (bool glass : {true, false}) {
        SCOPED_TRACE(glass ? "glass" : "blocks");
        Tabs tabs(glass, 2);
        // A world with a picture gives the glass rows their picture slot.
        ASSERT_TRUE(tabs.read_all());
        tabs.root.write(tabs.game / "saves/first/icon.png", "png");
        // So does a server with a picture.
        auto pictured = server("Pictured", "127.0.0.3:9");
        pictured.insert_or_assign(u"icon", NbtValue(core::nbt_string_from_text(base64(png_of(64, 64)))));
        ASSERT_TRUE(server_list::save_server_list({pictured, server("Lobby", "127.0.0.1:9")}, tabs.game));
        tabs.launcher->update([](launcher::Launcher& l) { l.worlds.loaded = l.saved_servers.loaded = false; });
        ASSERT_TRUE(tabs.read_all());
        struct Case {
            std::uint8_t tab;
            std::string row, picture, action;
        };
        Case const cases[] = {
            {2, "world-first", "world-icon-first", glass ? "world-first-more" : "world-folder-0"},
            {3, "server-0", "server-icon-0", glass ? "server-0-delete" : "server-delete-0"},
            {4, "pack-resource-Crisp", "pack-icon-resource-Crisp", glass ? "pack-resource-Crisp-remove" : "pack-remove-resource-crisp"},
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(c.row);
            tabs.launcher->update([&](launcher::Launcher& l) { l.home_tab = c.tab; });
            tabs.frame->draw();
            // The glass world row shows "More" while the pointer is on it.
            tabs.hover(c.row);
            auto row = tabs.frame->window.find(c.row);
            auto picture = tabs.frame->window.find(c.picture);
            auto action = tabs.frame->window.find(c.action);
            ASSERT_TRUE(row && picture && action);
            auto const& r = row->bounds;
            auto const& p = picture->bounds;
            auto const& a = action->bounds;
            // The picture opens the row, inside its padding, centred on its height.
            EXPECT_GE(p.origin.x, r.origin.x + 8);
            EXPECT_LE(p.origin.x, r.origin.x + 20);
            EXPECT_NEAR(p.origin.y + p.size.height / 2, r.origin.y + r.size.height / 2, 1);
            // One line: the row is the picture's height and its padding, no band above.
            EXPECT_LE(r.size.height, p.size.height + 28);
            EXPECT_GE(p.origin.y, r.origin.y + 8);
            // The actions close the row at its right end, on the same line.
            EXPECT_GT(a.origin.x, r.origin.x + r.size.width / 2);
            EXPECT_LE(a.origin.x + a.size.width, r.origin.x + r.size.width - 14 + 0.5f);
            EXPECT_GE(a.origin.y, r.origin.y);
            EXPECT_LE(a.origin.y + a.size.height, r.origin.y + r.size.height);
        }
    }
}

// The blocks Overview tab holds the instance's card under the play panel; another tab
// takes its place.
TEST(InstanceTabs, TheBlocksOverviewTabHoldsTheInstancesCard) {
    Tabs tabs(false, 0);
    ASSERT_TRUE(tabs.read_all());
    EXPECT_TRUE(tabs.shows_id("home-overview"));
    tabs.frame->click("home-tab-Worlds");
    EXPECT_FALSE(tabs.shows_id("home-overview"));
    tabs.frame->click("home-tab-Overview");
    EXPECT_TRUE(tabs.shows_id("home-overview"));
}

// A mod the native build the instance plays left out says so, and why, from that
// build's own record; a planned mod beside it doesn't.
TEST(InstanceTabs, AModTheNativeBuildLeftOutSaysSo) {
    for (bool glass : {true, false}) {
        SCOPED_TRACE(glass ? "glass" : "blocks");
        Tabs tabs(glass, 1);
        std::string const build = "native-0123456-000000000000";
        tabs.root.write(versions::version_dir(build) / "native-mods.json",
                        "{\"base\":\"v0.3.0\",\"varneth\":\"" + std::string(40, 'b') +
                            "\",\"target\":\"client\",\"left_out\":[{\"id\":\"tides\",\"version\":\"1\","
                            "\"why\":\"clash\",\"with\":\"calm\"}]}");
        ASSERT_TRUE(tabs.settle([&] { return !tabs.state().instance_mods.working && tabs.state().instance_mods.loaded; }));
        tabs.launcher->update([&](launcher::Launcher& l) {
            l.instances[0].version = build;
            l.installed_versions = {"v0.3.0", build};
            l.settings.native_mods_allowed_at = 1;
            l.instance_mods.mods = {native_mod("tides"), native_mod("calm")};
        });
        ASSERT_TRUE(tabs.settle([&] { return launcher::known_native_status(tabs.state().native) != 255; }));
        auto items = tabs.launcher->update([](launcher::Launcher& l) { return native_panel::native_left_out_items(l); });
        EXPECT_EQ(items, (std::vector<launcher::NativeLeftOutItem>{{"tides", "tides was left out: clashes with calm"}}));
        auto facts = tabs.launcher->update([](launcher::Launcher& l) { return native_facts(l); });
        tabs.launcher->update([&](launcher::Launcher& l) {
            EXPECT_EQ(mod_status(l, facts, native_mod("tides")),
                      (ModStatus{"Left out", Tone::Warning, "tides was left out: clashes with calm"}));
            EXPECT_NE(mod_status(l, facts, native_mod("calm")).label, "Left out");
        });
        EXPECT_TRUE(tabs.shows("Left out"));
    }
}

// Glass lists what the native build left out in its own section, in the record's
// order: an installed mod gets "Switch off", which takes it out of `varneth-mods.txt`
// (its file stays) unless another change holds the install lock; a mod not installed
// gets only its sentence. Blocks has no such section.
TEST(InstanceTabs, TheLeftOutRowsSwitchAnInstalledModOff) {
    struct Case {
        char const* name;
        bool glass;
        bool lock_held;
        char const* notice;
        char const* list_after;
    };
    std::string const list = "mod.tides:true\nmod.calm:true\n";
    Case const cases[] = {
        {"switched off", true, false, "tides is off.", "mod.calm:true\n"},
        {"another change runs", true, true, "Wait for the current operation to finish.", "mod.tides:true\nmod.calm:true\n"},
        {"blocks", false, false, nullptr, "mod.tides:true\nmod.calm:true\n"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Tabs tabs(c.glass, 1);
        std::string const build = "native-0123456-000000000000";
        tabs.root.write(versions::version_dir(build) / "native-mods.json",
                        "{\"base\":\"v0.3.0\",\"varneth\":\"" + std::string(40, 'b') +
                            "\",\"target\":\"client\",\"left_out\":[{\"id\":\"tides\",\"version\":\"1\","
                            "\"why\":\"clash\",\"with\":\"calm\"},{\"id\":\"ghost\",\"version\":\"2\","
                            "\"why\":\"clash\",\"with\":\"calm\"}]}");
        tabs.root.write(tabs.game / "varneth-mods.txt", list);
        ASSERT_TRUE(tabs.settle([&] { return !tabs.state().instance_mods.working && tabs.state().instance_mods.loaded; }));
        tabs.launcher->update([&](launcher::Launcher& l) {
            l.instances[0].version = build;
            l.installed_versions = {"v0.3.0", build};
            l.settings.native_mods_allowed_at = 1;
            l.instance_mods.mods = {native_mod("tides"), native_mod("calm")};
        });
        ASSERT_TRUE(tabs.settle([&] { return launcher::known_native_status(tabs.state().native) != 255; }));
        auto drawn = ui::testing::drawn_text(tabs.frame->draw());
        auto tides = drawn.find("tides was left out: clashes with calm");
        auto ghost = drawn.find("ghost was left out: clashes with calm");
        EXPECT_EQ(tabs.shows_id("left-out-mods"), c.glass);
        EXPECT_EQ(tabs.shows_id("left-off-tides"), c.glass);
        EXPECT_FALSE(tabs.shows_id("left-off-ghost"));
        if (!c.glass) continue;
        ASSERT_NE(ghost, std::string::npos);
        EXPECT_LT(tides, ghost);
        std::optional<mod_package::files::InstallLockGuard> held;
        if (c.lock_held) held.emplace(*mod_package::files::try_acquire_install_lock(tabs.game));
        tabs.frame->click("left-off-tides");
        ASSERT_TRUE(tabs.settle([&] { return !tabs.state().instance_mods.working; }));
        EXPECT_EQ(tabs.state().instance_mods.notice.text, c.notice);
        held.reset();
        EXPECT_EQ(base::read_whole_file(tabs.game / "varneth-mods.txt").value_or(""), c.list_after);
    }
}

// A turned-on native mod's status chip opens its route menu under the row: the log card
// closes it again, and allowing native mods is offered only in the glass look.
TEST(InstanceTabs, ANativeModsChipOpensItsRouteMenu) {
    for (bool glass : {true, false}) {
        SCOPED_TRACE(glass ? "glass" : "blocks");
        Tabs tabs(glass, 1);
        auto mods_read = [&] { return !tabs.state().instance_mods.working && tabs.state().instance_mods.loaded; };
        ASSERT_TRUE(tabs.settle(mods_read));
        tabs.launcher->update([](launcher::Launcher& l) {
            auto on = native_mod("deep");
            on.enabled = true;
            auto off = native_mod("resting");
            off.enabled = false;
            auto unplanned = native_mod("loose");
            unplanned.enabled = true;
            auto odd = native_mod("odd");
            odd.enabled = true;
            l.instance_mods.mods = {on, off, unplanned, odd};
            l.settings.native_mods_allowed_at = 1;
            l.native.preview_status = 2;
            l.native.preview_choice = std::vector<launcher::ModPlanEntry>{
                {"deep", 1, "", {"Fits this game too."}}, {"resting", 1, "", {"Fits."}}, {"odd", 3, "", {"It can't be read."}}};
        });
        tabs.frame->draw();
        // Glass puts the status inside the route chip; blocks gives the route an icon chip of its own.
        auto route = [&](std::string const& key) {
            return glass ? "mod-route-varneth-native-mods/" + key + ".vmod" : "route-" + key;
        };
        EXPECT_FALSE(tabs.shows_id(route("resting")));
        // A mod the plan doesn't hold shows its status, but no route chip.
        EXPECT_FALSE(tabs.shows_id(route("loose")));
        EXPECT_TRUE(tabs.shows_id("mod-status-varneth-native-mods/loose.vmod"));
        EXPECT_TRUE(tabs.shows("Does not fit"));
        EXPECT_TRUE(tabs.shows_id("mod-status-varneth-native-mods/deep.vmod"));
        if (!glass) {
            auto chip = tabs.frame->window.find(route("deep")).value();
            EXPECT_FLOAT_EQ(chip.bounds.size.width, 28);
            EXPECT_FLOAT_EQ(chip.bounds.size.height, 28);
            EXPECT_FLOAT_EQ(std::get<ui::Rgba>(chip.style.background.value()).a, 0.14f);
            // Resting on the chip names its build state on the look's own note block.
            EXPECT_FALSE(tabs.shows_id("note-tooltip"));
            tabs.frame->send(ui::MouseMoveEvent{tabs.frame->middle(route("deep")), std::nullopt, {}});
            tabs.frame->clock.advance(std::chrono::seconds(1));
            tabs.frame->draw();
            auto note = tabs.frame->window.find("note-tooltip");
            ASSERT_TRUE(note.has_value());
            EXPECT_EQ(std::get<ui::Rgba>(note->style.background.value()),
                      tabs.state().palette.surface_solid.rgba());
        }
        tabs.frame->click(route("deep"));
        EXPECT_EQ(tabs.state().native.route_menu_key, "deep");
        if (!glass) {
            EXPECT_FLOAT_EQ(std::get<ui::Rgba>(tabs.frame->window.find(route("deep"))->style.background.value()).a, 0.24f);
        }
        EXPECT_TRUE(tabs.shows_id("route-menu"));
        EXPECT_TRUE(tabs.shows("Fits this game"));
        EXPECT_TRUE(tabs.shows("Fits this game too."));
        EXPECT_TRUE(tabs.shows("Turn off deep"));
        EXPECT_FALSE(tabs.shows_id("route-allow"));
        // The chip pressed again closes its menu: the press closes it from outside, and
        // its click does not open it again.
        tabs.frame->click(route("deep"));
        EXPECT_FALSE(tabs.state().native.route_menu_key.has_value());
        EXPECT_FALSE(tabs.shows_id("route-menu"));
        tabs.frame->click(route("deep"));
        EXPECT_EQ(tabs.state().native.route_menu_key, "deep");
        tabs.frame->click("route-log");
        EXPECT_TRUE(tabs.state().build_log.open);
        EXPECT_FALSE(tabs.state().native.route_menu_key.has_value());
        EXPECT_FALSE(tabs.shows_id("route-menu"));
        // Without the permission the glass menu offers it.
        tabs.launcher->update([](launcher::Launcher& l) { l.settings.native_mods_allowed_at.reset(); });
        tabs.frame->click(route("deep"));
        EXPECT_EQ(tabs.shows_id("route-allow"), glass);
    }
}

}  // namespace
}  // namespace varneth::instance_tabs
