#include "support/both_looks.hpp"
// The content tabs over a real `Launcher` drawn headless, in both looks: the strip's
// counts, each tab reached by a click, and the changes each tab makes on disk. The mod
// rows' tests are in mod_row_test.cpp, the rows' pictures' in pieces_test.cpp.
#include "window/home/instance_tabs/instance_tabs.hpp"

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

#include "game/versions/prepared_data.hpp"
#include "support/fake_modrinth.hpp"
#include "support/window/instance_tabs_fixture.hpp"
#include "window/home/instance_tabs/pieces.hpp"
#include "window/root/launcher/text_fields.hpp"

namespace varneth::instance_tabs {
namespace {

// The tests that hold in both looks: each runs once in the glass look and once in the blocks look.
class InstanceTabsLooks : public testing::LookTest {};
INSTANTIATE_TEST_SUITE_P(BothLooks, InstanceTabsLooks, testing::k_both_looks, testing::look_name);

// The blocks row's button, or, on the glass row, the pointer on the row, its "More"
// button (shown while the row is under the pointer) and the menu's entry.
std::vector<std::string> world_clicks(bool glass, std::string const& action, int row, std::string const& folder) {
    if (!glass) return {"world-" + action + "-" + std::to_string(row)};
    return {"hover:world-" + folder, "world-" + folder + "-more", "world-menu-" + action};
}

TEST_P(InstanceTabsLooks, TheStripCountsEachListAndEveryTabIsReached) {
    bool glass = GetParam();
    Tabs tabs(glass, glass_ui::HomeTab::Overview);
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
        Tabs tabs(c.glass, glass_ui::HomeTab::Worlds);
        auto folder = tabs.root.path() / "java-game";
        if (c.shots) tabs.root.write(folder / "screenshots/a.png", "png");
        fs::create_directories(folder);
        tabs.launcher->update([&](launcher::Launcher& l) {
            instances::Instance entry{.id = "java", .name = "Java", .folder = folder, .home = folder};
            entry.java = c.java;
            l.shared.instances.push_back(entry);
            l.shared.settings.instance = "java";
        });
        ASSERT_TRUE(tabs.settle([&] { return tabs.tab().screenshots.screenshots_loaded && tabs.tab().worlds.loaded; }));
        std::vector<HomeTab> kinds;
        tabs.launcher->update([&](launcher::Launcher& l) {
            for (auto const& item : home_tab_entries(l.shared, l.playing, l.tabs.read())) kinds.push_back(item.kind);
        });
        EXPECT_EQ(kinds, c.tabs);
    }
}

// A Varneth instance whose version is gone keeps showing what it made, under the notice
// that it has no version; a fresh one with nothing made is the notice alone.
// Whether a row may start the game now: only the instance the selection names can rule
// it out for being a Minecraft: Java Edition one; then the version, a running game or a
// play under way, and the version's preparation decide.
TEST(InstanceTabs, ARowMayPlayOnlyWhenPlayCouldStartNow) {
    Tabs tabs(false, glass_ui::HomeTab::Worlds);
    ASSERT_TRUE(tabs.read_all());
    tabs.root.write(versions::version_client_dir("v0.3.0").lexically_relative(tabs.root.path()) / "varneth-resources.json",
                    "{}");
    versions::forget_prepared_status();
    auto java = tabs.state().shared.instances.front();
    java.id = "java";
    java.java = instances::JavaGame{.minecraft = "1.21.1"};
    struct Case {
        char const* name;
        std::function<void(launcher::Launcher&)> set;
        bool playable;
    };
    Case const cases[] = {
        {"the selected instance, prepared", [](launcher::Launcher&) {}, true},
        {"no instance listed at all", [](launcher::Launcher& l) { l.shared.instances.clear(); }, true},
        {"a selection that names none, the first a Java one",
         [&](launcher::Launcher& l) {
             l.shared.instances.insert(l.shared.instances.begin(), java);
             l.shared.settings.instance = "gone";
         },
         true},
        {"a Java instance selected",
         [&](launcher::Launcher& l) {
             l.shared.instances.push_back(java);
             l.shared.settings.instance = "java";
         },
         false},
        {"a play getting ready", [](launcher::Launcher& l) { l.playing.begin_launch("v0.3.0", true); },
         false},
        {"a start under way", [](launcher::Launcher& l) { l.playing.begin_launch("v0.3.0", false); }, false},
    };
    auto const instances = tabs.state().shared.instances;
    auto const selected = tabs.state().shared.settings.instance;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        bool playable = false;
        tabs.launcher->update([&](launcher::Launcher& l) {
            l.shared.instances = instances;
            l.shared.settings.instance = selected;
            l.playing.end_launch();
            l.playing.end_launch();
            c.set(l);
            playable = detail::can_play_now(l.shared, l.playing);
        });
        EXPECT_EQ(playable, c.playable);
    }
}

TEST_P(InstanceTabsLooks, AnInstanceWithoutItsVersionStillShowsWhatItHas) {
    bool glass = GetParam();
    Tabs tabs(glass, std::nullopt);
    fs::remove_all(tabs.root.path() / "launcher/versions");
    tabs.launcher->update([](launcher::Launcher& l) { l.shared.installed_versions.clear(); });
    ASSERT_TRUE(tabs.read_all());
    EXPECT_TRUE(tabs.shows_id("home-no-version"));
    EXPECT_TRUE(tabs.shows("No version installed yet."));
    for (auto const* tab : {"Worlds", "Multiplayer", "Packs", "Screenshots", "Console"}) {
        EXPECT_TRUE(tabs.shows_id(std::string("home-tab-") + tab)) << tab;
    }
    // The blocks Overview tab holds the instance's own card and a way to a version.
    if (!glass) {
        tabs.frame->click("home-tab-Overview");
        for (auto const* id : {"instance-edit", "instance-export", "home-overview/home-version"}) {
            EXPECT_TRUE(tabs.shows_id(id)) << id;
        }
        EXPECT_TRUE(tabs.shows("Not played yet"));
    }
    tabs.frame->click("home-tab-Worlds");
    EXPECT_TRUE(tabs.shows("First Light"));
    tabs.frame->click("home-tab-Console");
    EXPECT_TRUE(tabs.shows("Hello from the game"));
    if (!glass) {
        tabs.frame->click("home-tab-Overview");
        tabs.frame->click("overview-versions");
        EXPECT_EQ(tabs.state().nav.page, launcher::Page::Versions);
        tabs.launcher->update([](launcher::Launcher& l) { l.switch_page(launcher::Page::Home); });
    }

    auto fresh = tabs.root.path() / "fresh";
    fs::create_directories(fresh);
    tabs.launcher->update([&](launcher::Launcher& l) {
        l.shared.instances.push_back(instances::Instance{.id = "fresh", .name = "Fresh", .folder = fresh, .home = fresh});
        l.shared.settings.instance = "fresh";
    });
    ASSERT_TRUE(tabs.settle([&] { return tabs.tab().worlds.loaded && tabs.tab().screenshots.screenshots_loaded; }));
    EXPECT_TRUE(tabs.shows_id("home-no-version"));
    EXPECT_FALSE(tabs.shows_id("home-tab-Worlds"));
}

TEST_P(InstanceTabsLooks, TheStartPageOpensTheWorldsTabAndBackUpWritesTheZip) {
    bool glass = GetParam();
    testing::ScopedEnv env;
    env.set("VARNETH_LAUNCHER_PAGE", "worlds");
    Tabs tabs(glass, std::nullopt);
    ASSERT_TRUE(tabs.read_all());
    EXPECT_TRUE(tabs.shows_id("worlds"));
    tabs.press(world_clicks(glass, "backup", 1, "second"));
    ASSERT_TRUE(tabs.settle([&] { return !tabs.tab().worlds.working && tabs.tab().worlds.loaded; }));
    EXPECT_TRUE(tabs.shows("Second Wind backed up."));
    EXPECT_TRUE(fs::exists(tabs.tab().worlds.notice.backup.value()));
}

TEST(InstanceTabs, TheGlassWorldMenuOpensOnOneRowAtATime) {
    Tabs tabs(true, glass_ui::HomeTab::Worlds);
    ASSERT_TRUE(tabs.read_all());
    auto open_on = [&] { return tabs.state().nav.open_menu.value_or(""); };
    // "More" shows only on the row under the pointer.
    EXPECT_FALSE(tabs.shows_id("world-first-more"));
    tabs.hover("world-first");
    EXPECT_EQ(tabs.tab().hovered_row, "world-first");
    EXPECT_FALSE(tabs.shows_id("world-second-more"));
    tabs.frame->click("world-first-more");
    EXPECT_EQ(open_on(), "world-menu:first");
    tabs.frame->click("world-menu-delete");
    EXPECT_EQ(tabs.tab().worlds.confirm_trash, "first");
    EXPECT_EQ(open_on(), "world-menu:first");
    // The More button closes its own menu; another row's opens unarmed.
    tabs.frame->click("world-first-more");
    EXPECT_EQ(open_on(), "");
    tabs.hover("world-second");
    EXPECT_FALSE(tabs.shows_id("world-first-more"));
    tabs.frame->click("world-second-more");
    EXPECT_EQ(open_on(), "world-menu:second");
    EXPECT_FALSE(tabs.tab().worlds.confirm_trash);
    // The open menu keeps its button while the pointer is elsewhere, and its row its
    // outline; back under the pointer the row shows the hover fill instead.
    tabs.hover("world-first");
    EXPECT_TRUE(tabs.shows_id("world-second-more"));
    auto outline = tabs.frame->window.find("world-second/selected");
    ASSERT_TRUE(outline);
    EXPECT_EQ(outline->style.background, ui::Background(glass_ui::ink(0.06f)));
    EXPECT_EQ(outline->style.border_color, glass_ui::ink(0.24f));
    EXPECT_FALSE(tabs.shows_id("world-first/selected"));
    tabs.hover("world-second");
    EXPECT_FALSE(tabs.shows_id("world-second/selected"));
    tabs.hover("world-first");
    EXPECT_TRUE(tabs.shows_id("world-second/selected"));
    // A press outside the menu closes it.
    tabs.frame->click("world-first");
    EXPECT_EQ(open_on(), "");
    EXPECT_FALSE(tabs.state().playing.pending_join()) << "an unprepared version plays no world";
}

// The glass world row: its mode, version and last play under the name, its size at
// the end, and "Working…" while its change runs; a row left after another took the
// pointer leaves the other one hovered.
TEST(InstanceTabs, TheGlassWorldRowSaysWhatRunsAndKeepsItsHover) {
    Tabs tabs(true, glass_ui::HomeTab::Worlds);
    ASSERT_TRUE(tabs.read_all());
    EXPECT_FALSE(tabs.shows_id("world-icon-first")) << "no world has a picture, so no row keeps a slot";
    tabs.launcher->update([](launcher::Launcher& l) {
        l.tabs.update([&](tab_state::TabsState& t) {
            track_row_hover(t, "world-first", true);
            track_row_hover(t, "world-second", true);
            track_row_hover(t, "world-first", false);
            t.worlds.working = "first";
        });
    });
    EXPECT_EQ(tabs.tab().hovered_row, "world-second");
    EXPECT_TRUE(tabs.shows("Working"));
    EXPECT_FALSE(tabs.shows_id("world-second-play")) << "no row plays while a world's change runs";
    tabs.launcher->update([](launcher::Launcher& l) { l.tabs.update([&](tab_state::TabsState& t) { t.worlds.working.reset(); }); });
    tabs.root.write(tabs.game / "saves/second/icon.png", "png");
    tabs.launcher->update([](launcher::Launcher& l) { l.tabs.update([&](tab_state::TabsState& t) { t.worlds.loaded = false; }); });
    ASSERT_TRUE(tabs.settle([&] { return tabs.tab().worlds.loaded; }));
    EXPECT_TRUE(tabs.shows_id("world-icon-first")) << "one picture gives every row its slot";
}

// While one world's change runs, the blocks rows dim every button of the other rows
// (their clicks stay and check again) and the working row says so.
TEST(InstanceTabs, TheBlocksWorldRowsDimEveryButtonWhileAChangeRuns) {
    Tabs tabs(false, glass_ui::HomeTab::Worlds);
    ASSERT_TRUE(tabs.read_all());
    tabs.launcher->update([](launcher::Launcher& l) { l.tabs.update([&](tab_state::TabsState& t) { t.worlds.working = "first"; }); });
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
    Tabs tabs(true, glass_ui::HomeTab::Worlds, 800);
    ASSERT_TRUE(tabs.read_all());
    for (int i = 10; i < 90; ++i) write_level(tabs.game / ("saves/w" + std::to_string(i)), "World " + std::to_string(i), 500);
    tabs.launcher->update([](launcher::Launcher& l) { l.tabs.update([&](tab_state::TabsState& t) { t.worlds.loaded = false; }); });
    ASSERT_TRUE(tabs.settle([&] { return tabs.tab().worlds.loaded && tabs.tab().worlds.worlds.size() == 82; }));
    auto first = "world-" + tabs.tab().worlds.worlds.front().folder;
    auto last = "world-" + tabs.tab().worlds.worlds.back().folder;
    for (int i = 0; i < 4; ++i) tabs.frame->draw();
    EXPECT_TRUE(tabs.shows_id(first));
    EXPECT_FALSE(tabs.shows_id(last));
    tabs.launcher->update([&](launcher::Launcher& l) { l.nav.open_menu = "world-menu:" + l.tabs.read().worlds.worlds.back().folder; });
    tabs.frame->draw();
    EXPECT_TRUE(tabs.shows_id(last));
    EXPECT_TRUE(tabs.shows_id("world-menu"));
    tabs.launcher->update([](launcher::Launcher& l) { l.nav.open_menu.reset(); });
    tabs.frame->draw();
    EXPECT_FALSE(tabs.shows_id(last));
}

TEST_P(InstanceTabsLooks, WorldsBackUpAndAHeldSessionLockRefusesEveryChange) {
    bool glass = GetParam();
    Tabs tabs(glass, glass_ui::HomeTab::Worlds);
    ASSERT_TRUE(tabs.read_all());
    // The version isn't prepared: a world's Play (the glass row itself) starts nothing.
    tabs.frame->click(glass ? "world-first" : "world-play-0");
    EXPECT_FALSE(tabs.state().playing.pending_join());
    EXPECT_FALSE(tabs.state().playing.launching());
    tabs.press(world_clicks(glass, "backup", 0, "first"));
    ASSERT_TRUE(tabs.settle([&] { return !tabs.tab().worlds.working && tabs.tab().worlds.loaded; }));
    EXPECT_TRUE(tabs.shows("First Light backed up."));
    EXPECT_FALSE(tabs.shows_id("world-menu"));
    auto zip = tabs.tab().worlds.notice.backup.value();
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
        ASSERT_TRUE(tabs.settle([&] { return !tabs.tab().worlds.working && tabs.tab().worlds.loaded; }));
        EXPECT_EQ(tabs.tab().worlds.notice, tab_state::Notice::error(refusal));
        EXPECT_TRUE(tabs.shows(refusal));
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(tabs.game / "backups"), fs::directory_iterator()), 1);
    EXPECT_EQ(tabs.tab().worlds.worlds.size(), 2u);
    EXPECT_TRUE(fs::exists(tabs.game / "saves/first/level.dat"));
}

TEST_P(InstanceTabsLooks, ServersAreAddedAndRemovedAndAnUnreadableListIsLeftAlone) {
    bool glass = GetParam();
    Tabs tabs(glass, glass_ui::HomeTab::Multiplayer);
    ASSERT_TRUE(tabs.read_all());
    tabs.frame->click("server-add");
    EXPECT_EQ(tabs.state().text_fields.read().pending_focus, line_edit::Field::SavedServerAddress);
    tabs.launcher->update([](launcher::Launcher& l) {
        l.text_fields.update([&](line_edit::TextFields& text_fields) { text_fields.by_id(line_edit::Field::SavedServerName).set_text("Survival"); });
        l.text_fields.update([&](line_edit::TextFields& text_fields) { text_fields.by_id(line_edit::Field::SavedServerAddress).set_text(" 127.0.0.3:9 "); });
    });
    tabs.frame->click("server-save");
    ASSERT_TRUE(tabs.settle([&] { return tabs.tab().saved_servers.loaded; }));
    EXPECT_FALSE(tabs.tab().saved_servers.adding);
    EXPECT_TRUE(tabs.shows("127.0.0.3:9"));
    // Removing the first asks first; the hidden LAN entry keeps its place at the end.
    if (glass) tabs.hover("server-0");
    tabs.frame->click(glass ? "server-0-delete" : "server-delete-0");
    tabs.frame->click(glass ? "server-0-remove" : "server-remove-0");
    ASSERT_TRUE(tabs.settle([&] { return tabs.tab().saved_servers.loaded; }));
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
    tabs.launcher->update([](launcher::Launcher& l) { l.text_fields.update([&](line_edit::TextFields& text_fields) { text_fields.by_id(line_edit::Field::SavedServerAddress).set_text("x.example"); }); });
    tabs.frame->click("server-save");
    ASSERT_TRUE(tabs.tab().saved_servers.notice);
    EXPECT_TRUE(tabs.tab().saved_servers.notice->starts_with("Could not read the server list: ")) << *tabs.tab().saved_servers.notice;
    // The failure stands over the form it came from; in the glass look, under the count.
    auto drawn = ui::testing::drawn_text(tabs.frame->draw());
    auto failure = drawn.find("Could not read the server list: ");
    EXPECT_LT(failure, drawn.find("x.example"));
    if (glass) {
        EXPECT_LT(drawn.find("servers in "), failure);
    }
    EXPECT_EQ(file_text(tabs.game / "servers.dat"), "not nbt");
    EXPECT_EQ(file_text(tabs.game / "servers.dat_old"), kept);
}

// The glass servers tab counts its servers; without a game sign-in Join starts the
// sign-in, a server that doesn't answer can't be joined, and the delete icon arms the
// row's removal. An instance without servers says so.
TEST(InstanceTabs, GlassServersCountAndJoinAsksForASignInFirst) {
    testing::FakeServices fake;
    testing::ScopedEnv env;
    testing::trust_test_ca(env);
    env.set("VARNETH_MSA_CLIENT_ID", "test-client-id");
    Tabs tabs(true, glass_ui::HomeTab::Multiplayer, 5000, [&](launcher::LauncherContext& context) {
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
    auto first = tabs.tab().saved_servers.servers.at(0).address;
    auto second = tabs.tab().saved_servers.servers.at(1).address;
    // The fixture's addresses answer nothing: once the real pings are back, each
    // server's answer is set here, so the test does not hang on when they come.
    ASSERT_TRUE(tabs.settle([&] { return tabs.tab().saved_servers.pinging.empty(); }));
    tabs.launcher->update([&](launcher::Launcher& l) {
        l.tabs.update([&](tab_state::TabsState& t) { t.saved_servers.pings[first] = std::nullopt; });
        l.tabs.update([&](tab_state::TabsState& t) { t.saved_servers.pings[second] = internet::PlayerCount{1, 20}; });
    });
    // Each row's line tells the answer after the address (the drawn text keeps no middle dot).
    EXPECT_TRUE(tabs.shows(first + "  Offline"));
    EXPECT_TRUE(tabs.shows(second + "  1 of 20"));
    tabs.frame->click("server-0-join");
    EXPECT_FALSE(tabs.state().first_run.sign_in_gate_open) << "a server that doesn't answer asks for no sign-in";
    EXPECT_FALSE(tabs.state().playing.pending_join());
    tabs.frame->click("server-1-join");
    EXPECT_EQ(tabs.state().nav.page, launcher::Page::Home) << "the sign-in runs where the player is";
    EXPECT_TRUE(tabs.state().first_run.sign_in_gate_open);
    EXPECT_FALSE(tabs.state().playing.pending_join());
    ASSERT_TRUE(tabs.settle([&] {
        for (auto const& request : fake.requests()) {
            if (request.path.ends_with("/devicecode")) return true;
        }
        return false;
    }));
    tabs.launcher->update([](launcher::Launcher& l) { l.account_work.cancel_sign_in(); });
    tabs.hover("server-0");
    EXPECT_TRUE(tabs.shows_id("server-0-delete"));
    EXPECT_FALSE(tabs.shows_id("server-1-delete")) << "the delete icon shows on the row under the pointer";
    tabs.hover("server-1");
    tabs.frame->click("server-1-delete");
    EXPECT_TRUE(tabs.shows("Click again to remove"));
    EXPECT_EQ(tabs.tab().saved_servers.confirm_remove, 1u);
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
    tabs.launcher->update([](launcher::Launcher& l) { l.tabs.update([&](tab_state::TabsState& t) { t.saved_servers.loaded = false; }); });
    ASSERT_TRUE(tabs.settle([&] { return tabs.tab().saved_servers.loaded && tabs.tab().saved_servers.servers.empty(); }));
    EXPECT_TRUE(tabs.shows("No servers saved in this instance."));
}

// When Play starts the developer game, which plays offline, Join asks for no sign-in.
TEST(InstanceTabs, JoinAsksNoSignInWhenPlayStartsTheDeveloperGame) {
    Tabs tabs(true, glass_ui::HomeTab::Multiplayer);
    tabs.env.set("VARNETH_LAUNCHER_DEVELOPER_OFFLINE", "1");
    tabs.root.write(versions::version_dir("developer-x") / ".installed", "");
    tabs.launcher->update([](launcher::Launcher& l) {
        for (auto& entry : l.shared.instances) {
            if (entry.id == "varneth") entry.version = "developer-x";
        }
        l.shared.installed_versions.push_back("developer-x");
    });
    ASSERT_TRUE(tabs.read_all());
    ASSERT_TRUE(tabs.settle([&] { return tabs.tab().saved_servers.pinging.empty(); }));
    auto address = tabs.tab().saved_servers.servers.at(0).address;
    tabs.launcher->update([&](launcher::Launcher& l) { l.tabs.update([&](tab_state::TabsState& t) { t.saved_servers.pings[address] = internet::PlayerCount{1, 20}; }); });
    tabs.frame->draw();
    EXPECT_TRUE(home::resolve_play_target(tabs.state().shared));
    tabs.frame->click("server-0-join");
    EXPECT_FALSE(tabs.state().first_run.sign_in_gate_open);
    EXPECT_FALSE(tabs.shows("Sign in to join"));
}

TEST_P(InstanceTabsLooks, TheOfficialServerIsListedFirstOnce) {
    bool glass = GetParam();
    Tabs tabs(glass, glass_ui::HomeTab::Multiplayer);
    // The opening read adds the official server of its links to the list, so it
    // must be done before the list changes under it.
    ASSERT_TRUE(tabs.read_all());
    fs::remove(tabs.game / "varneth_official_server.txt");
    tabs.launcher->update([](launcher::Launcher& l) {
        auto links = releases::launcher_links();
        links.official_server = "127.0.0.4:9";
        l.shared.links = links;
        // Read again, as a new window would.
        auto generation = l.tabs.read().saved_servers.generation;
        l.tabs.update([&](tab_state::TabsState& t) { t.saved_servers = {}; });
        l.tabs.update([&](tab_state::TabsState& t) { t.saved_servers.generation = generation; });
    });
    ASSERT_TRUE(tabs.read_all());
    auto rows = server_list::visible_servers(server_list::load_server_list(tabs.game).value());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, "Varneth Official");
    EXPECT_EQ(rows[0].address, "127.0.0.4:9");
    EXPECT_TRUE(tabs.shows("Varneth Official"));
    EXPECT_EQ(file_text(tabs.game / "varneth_official_server.txt"), "127.0.0.4:9");
}

TEST_P(InstanceTabsLooks, APackSwitchesOnAndIsTrashedOffTheUiThread) {
    bool glass = GetParam();
    Tabs tabs(glass, glass_ui::HomeTab::Packs);
    ASSERT_TRUE(tabs.read_all());
    auto done = [&] { return !tabs.tab().packs.working && tabs.tab().packs.loaded; };
    // The glass row's controls are named after the row, the blocks ones by action and place.
    auto id = [&](std::string action) {
        return glass ? "pack-resource-Crisp-" + action : "pack-" + action + "-resource-0";
    };
    if (!glass) {
        // The blocks row gives the switch first, then Remove.
        EXPECT_LT(tabs.frame->window.find(id("toggle"))->bounds.origin.x, tabs.frame->window.find(id("remove"))->bounds.origin.x);
    }
    {
        // While another change of the instance's content runs, the switch waits for it.
        auto held = mod_package::files::try_acquire_install_lock(tabs.game);
        ASSERT_TRUE(held);
        tabs.frame->click(id("toggle"));
        ASSERT_TRUE(tabs.settle(done));
        EXPECT_TRUE(tabs.shows("Wait for the current operation to finish."));
        EXPECT_EQ(file_text(tabs.game / "options.txt"), "fov:0.5\nresourcePacks:[\"vanilla\"]\n");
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
    EXPECT_TRUE(tabs.tab().packs.confirm_trash) << "the first press arms the removal";
    tabs.frame->click(id("trash"));
    ASSERT_TRUE(tabs.settle(done));
    EXPECT_TRUE(tabs.shows("Crisp moved to the trash."));
    EXPECT_FALSE(fs::exists(tabs.game / "resourcepacks/Crisp"));
    EXPECT_TRUE(tabs.tab().packs.resource_packs.empty());
    // The glass tab with no pack left offers only Add pack….
    EXPECT_TRUE(tabs.shows_id("packs-add"));
    EXPECT_EQ(tabs.shows_id("packs-folder"), !glass);
}

// A Fabric instance's Mods tab counts and lists its jars, "x.jar.disabled" off; its
// switch renames the file off the UI thread, in both looks.
TEST_P(InstanceTabsLooks, InstalledModsListAndSwitchByTheirFiles) {
    bool glass = GetParam();
    Tabs tabs(glass, glass_ui::HomeTab::Mods);
    auto folder = tabs.root.path() / "fabric-game";
    tabs.root.write(folder / "mods/sodium.jar", "jar");
    tabs.root.write(folder / "mods/x.jar.disabled", "jar");
    tabs.select_fabric(folder);
    ASSERT_TRUE(tabs.settle([&] { return tabs.tab().instance_mods.loaded; }));
    ASSERT_EQ(tabs.tab().instance_mods.mods.size(), 2u);
    EXPECT_TRUE(tabs.shows("sodium"));
    // Where a jar came from: the glass line says it is a local file, the blocks one names it too.
    EXPECT_TRUE(tabs.shows("Local file"));
    EXPECT_EQ(tabs.shows("Local file  x.jar"), !glass);
    EXPECT_FALSE(tabs.tab().instance_mods.mods[1].enabled);
    // A switch that went through clears what the message line said before.
    tabs.launcher->update([](launcher::Launcher& l) {
        l.tabs.update([](tab_state::TabsState& t) { t.instance_mods.notice = tab_state::Notice::error("Couldn't remove sodium."); });
    });
    EXPECT_TRUE(tabs.shows("Couldn't remove sodium."));
    tabs.frame->click("mod-switch-mods/x.jar");
    ASSERT_TRUE(tabs.settle([&] { return !tabs.tab().instance_mods.working && tabs.tab().instance_mods.loaded; }));
    EXPECT_FALSE(tabs.shows("Couldn't remove sodium."));
    EXPECT_FALSE(tabs.shows("x is on."));
    EXPECT_TRUE(fs::exists(folder / "mods/x.jar"));
    EXPECT_TRUE(tabs.tab().instance_mods.mods[1].enabled);
}

// The Installed mods tab of a Fabric instance through its states: empty with its
// "Find mods" button, the names read so far while a reading runs, then the header
// counting every mod, the filter (trimmed, any case) and "Update all" only while no
// content operation runs. Both looks.
TEST_P(InstanceTabsLooks, TheInstalledModsTabCountsFiltersAndOffersTheBulkActions) {
    bool glass = GetParam();
    Tabs tabs(glass, glass_ui::HomeTab::Mods);
    auto folder = tabs.root.path() / "fabric-game";
    fs::create_directories(folder / "mods");
    tabs.select_fabric(folder);
    auto mods_read = [&] { return tabs.tab().instance_mods.loaded && tabs.tab().instance_mods.instance == folder; };
    ASSERT_TRUE(tabs.settle(mods_read));
    EXPECT_TRUE(tabs.shows(glass ? "No mods in Fabric yet." : "No mods yet: Add mods finds some for this instance."));
    // Blocks: one panel titled by the loader, with its filter, under the strip whose
    // end holds "Add mods" whatever the list holds.
    EXPECT_EQ(tabs.shows("Fabric mods"), !glass);
    EXPECT_EQ(tabs.shows_id("instance-mods-add"), !glass);
    EXPECT_EQ(tabs.shows_id("field-12"), !glass);
    tabs.frame->click(glass ? "instance-mods-find" : "instance-mods-add");
    EXPECT_EQ(tabs.state().nav.page, launcher::Page::Mods);
    tabs.launcher->update([](launcher::Launcher& l) { l.switch_page(launcher::Page::Home); });

    // A reading under way shows the names it came to and nothing else; a name of
    // an older reading is not added.
    tabs.launcher->update([](launcher::Launcher& l) {
        l.tabs.update([](tab_state::TabsState& t) {
            auto& state = t.instance_mods;
            state.loaded = false;
            state.loading = true;
            state.load_generation = ++state.generation;
            tab_state::apply_read_name(state, state.load_generation, "Alpha Mod");
            tab_state::apply_read_name(state, state.load_generation - 1, "Stale Mod");
            tab_state::apply_read_name(state, state.load_generation, "Beta Mod");
        });
    });
    EXPECT_TRUE(tabs.shows("Reading the mods"));
    EXPECT_TRUE(tabs.shows("Alpha Mod"));
    EXPECT_TRUE(tabs.shows("Beta Mod"));
    EXPECT_FALSE(tabs.shows("Stale Mod"));
    EXPECT_EQ(tabs.shows_id("field-12"), !glass);

    tabs.root.write(folder / "mods/Sodium.jar", "jar");
    tabs.launcher->update([](launcher::Launcher& l) { l.tabs.update([&](tab_state::TabsState& t) { t.instance_mods.loading = false; }); });
    ASSERT_TRUE(tabs.settle(mods_read));
    EXPECT_TRUE(tabs.shows(glass ? "1 mod in Fabric" : "Fabric mods"));
    tabs.root.write(folder / "mods/Lithium.jar", "jar");
    tabs.root.write(folder / "mods/sodium-extra.jar", "jar");
    tabs.launcher->update([](launcher::Launcher& l) { l.tabs.update([&](tab_state::TabsState& t) { t.instance_mods.loaded = false; }); });
    ASSERT_TRUE(tabs.settle([&] { return mods_read() && tabs.tab().instance_mods.mods.size() == 3; }));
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
        tabs.launcher->update([&](launcher::Launcher& l) { l.text_fields.update([&](line_edit::TextFields& text_fields) { text_fields.by_id(line_edit::Field::InstalledFilter).set_text(c.filter); }); });
        auto drawn = ui::testing::drawn_text(tabs.frame->draw());
        EXPECT_EQ(drawn.find("Sodium") != std::string::npos, c.sodium);
        EXPECT_EQ(drawn.find("sodium-extra") != std::string::npos, c.extra);
        EXPECT_EQ(drawn.find("Lithium") != std::string::npos, c.lithium);
        EXPECT_EQ(drawn.find("No mod matches.") != std::string::npos, c.none);
        EXPECT_NE(drawn.find(title), std::string::npos);
    }
    // A trailing space keeps the query and the matches: the list keeps its layout.
    tabs.launcher->update([&](launcher::Launcher& l) { l.text_fields.update([&](line_edit::TextFields& text_fields) { text_fields.by_id(line_edit::Field::InstalledFilter).set_text("lith"); }); });
    tabs.frame->draw();
    auto memo = tabs.tab().instance_mods.filter_memo;
    EXPECT_EQ(memo, (std::pair<std::size_t, std::string>{1, "lith"}));
    tabs.launcher->update([&](launcher::Launcher& l) { l.text_fields.update([&](line_edit::TextFields& text_fields) { text_fields.by_id(line_edit::Field::InstalledFilter).set_text("lith "); }); });
    tabs.frame->draw();
    EXPECT_EQ(tabs.tab().instance_mods.filter_memo, memo);

    // One entry of this instance with a newer version known: "Update all (1)", gone
    // while an install runs.
    ASSERT_TRUE(tabs.updates_checked("fabric"));
    tabs.launcher->update([&](launcher::Launcher& l) {
        mod_browser::Entry entry;
        entry.project = entry.slug = entry.title = "Lithium";
        entry.file = "mods/Lithium.jar";
        l.mods.update([&](mods_state::ModsPageState& m) {
            auto& known = m.known_updates.at("fabric");
            known.installed = {entry};
            known.findings[{static_cast<std::uint8_t>(entry.source), entry.project}] = "2.0";
        });
    });
    EXPECT_TRUE(tabs.shows("Update all (1)"));
    tabs.launcher->update([](launcher::Launcher& l) { l.mods.update([&](mods_state::ModsPageState& m) { m.installing_id = "x"; }); });
    tabs.frame->draw();
    EXPECT_FALSE(tabs.shows_id("instance-mods-update-all"));
    tabs.launcher->update([](launcher::Launcher& l) { l.mods.update([&](mods_state::ModsPageState& m) { m.installing_id.reset(); }); });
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
    Tabs tabs(true, glass_ui::HomeTab::Mods);
    auto folder = tabs.root.path() / "fabric-game";
    tabs.root.write(folder / "mods/sodium.jar", "jar");
    tabs.root.write(folder / "mods/x.jar.disabled", "jar");
    tabs.launcher->update([&](launcher::Launcher& l) {
        instances::Instance entry{.id = "fabric", .name = "Fabric", .folder = folder, .home = folder};
        entry.java = instances::JavaGame{.minecraft = "1.21.4"};
        entry.java->loader = instances::Loader{};
        l.shared.instances.push_back(entry);
        l.shared.settings.instance = "fabric";
    });
    auto mods_read = [&] { return !tabs.tab().instance_mods.working && tabs.tab().instance_mods.loaded; };
    ASSERT_TRUE(tabs.settle(mods_read));
    auto open_on = [&] { return tabs.state().nav.open_menu.value_or(""); };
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
    ASSERT_EQ(tabs.tab().instance_mods.mods.size(), 1u);
}

// "Show file" closes the menu and hands the file to the desktop: with no file manager
// on the bus, the desktop opens the folder that holds it. A switched-off jar is shown
// by the name it has on disk.
TEST(InstanceTabs, TheGlassModMenuShowsTheFileOnDisk) {
    Tabs tabs(true, glass_ui::HomeTab::Mods);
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
        l.shared.instances.push_back(entry);
        l.shared.settings.instance = "fabric";
    });
    ASSERT_TRUE(tabs.settle([&] { return tabs.tab().instance_mods.loaded; }));
    auto const mods = tabs.tab().instance_mods.mods;
    ASSERT_EQ(mods.size(), 2u);
    EXPECT_EQ(shown_mod_file(folder, mods[0]), folder / "mods/sodium.jar");
    EXPECT_EQ(shown_mod_file(folder, mods[1]), folder / "mods/x.jar.disabled");
    tabs.frame->click("mod-more-mods/x.jar");
    EXPECT_TRUE(tabs.shows("Show file"));
    tabs.frame->click("mod-menu-file");
    EXPECT_FALSE(tabs.state().nav.open_menu.has_value());
    ASSERT_TRUE(tabs.settle([&] { return !stand_ins.calls("xdg-open").empty(); }));
    EXPECT_EQ(stand_ins.calls("xdg-open"), std::vector<std::vector<std::string>>{{(folder / "mods").string()}});
    // "Open folder" opens where the file is and posts no toast.
    auto toast_before = glass_toast::current();
    tabs.frame->click("mod-more-mods/x.jar");
    tabs.frame->click("mod-menu-folder");
    EXPECT_FALSE(tabs.state().nav.open_menu.has_value());
    ASSERT_TRUE(tabs.settle([&] { return stand_ins.calls("xdg-open").size() == 2; }));
    EXPECT_EQ(stand_ins.calls("xdg-open")[1], std::vector<std::string>{(folder / "mods").string()});
    auto toast_after = glass_toast::current();
    EXPECT_EQ(toast_after ? toast_after->id : 0, toast_before ? toast_before->id : 0);
}

// A Varneth mod whose file is gone shows Remove in place of its switch, which forgets
// the entry on its press; the other entry stays. A known update is offered on
// the entry that is there, never on the gone one, and does nothing while content works.
TEST_P(InstanceTabsLooks, AModWhoseFileIsGoneIsForgottenAndOnlyAPresentOneUpdates) {
    bool glass = GetParam();
    Tabs tabs(glass, glass_ui::HomeTab::Mods);
    auto entry = [](std::string title, std::string file) {
        mod_browser::Entry made;
        made.project = made.slug = made.title = std::move(title);
        made.file = std::move(file);
        return made;
    };
    auto mods_read = [&] { return !tabs.tab().instance_mods.working && tabs.tab().instance_mods.loaded; };
    ASSERT_TRUE(tabs.settle(mods_read));
    ASSERT_TRUE(tabs.updates_checked("varneth"));
    tabs.root.write(tabs.game / "varneth-mods/kept.vmod", "m");
    ASSERT_TRUE(mod_browser::write_installed(tabs.game, {entry("Gone", "varneth-mods/gone.vmod"),
                                                         entry("Kept", "varneth-mods/kept.vmod")}));
    // The tab read the folder when it was first drawn; this list comes after.
    tabs.launcher->update([](launcher::Launcher& l) {
        l.tabs.update([&](tab_state::TabsState& t) { t.instance_mods.loaded = false; });
        auto source = static_cast<std::uint8_t>(mod_browser::SourceId::Modrinth);
        l.mods.update([&](mods_state::ModsPageState& m) {
            auto& known = m.known_updates.at("varneth");
            known.findings[{source, "Gone"}] = "2.0";
            known.findings[{source, "Kept"}] = "3.1";
            m.installing_id = "elsewhere";
        });
    });
    ASSERT_TRUE(tabs.settle(mods_read));
    ASSERT_EQ(tabs.tab().instance_mods.mods.size(), 2u);
    ASSERT_TRUE(tabs.tab().instance_mods.mods[0].missing);
    EXPECT_TRUE(tabs.shows("Update 3.1"));
    EXPECT_FALSE(tabs.shows_id("mod-update-Gone"));
    auto pill = tabs.frame->window.find("mod-update-Kept").value();
    EXPECT_FLOAT_EQ(pill.style.opacity, 0.4f);
    // The blocks look offers it as a 24 px pill in the highlight colour.
    if (!glass) {
        EXPECT_FLOAT_EQ(pill.bounds.size.height, 24);
        auto fill = std::get<ui::Rgba>(pill.style.background.value());
        EXPECT_FLOAT_EQ(fill.a, tabs.state().shared.palette.accent_text.alpha * 41.0f / 255.0f);
    }
    tabs.frame->click("mod-update-Kept");
    EXPECT_EQ(tabs.state().mods.read().installing_id, "elsewhere");
    // The gone mod's Remove waits for that operation too.
    EXPECT_FLOAT_EQ(tabs.frame->window.find("mod-remove-missing-varneth-mods/gone.vmod")->style.opacity, 0.4f);
    tabs.frame->click("mod-remove-missing-varneth-mods/gone.vmod");
    EXPECT_FALSE(tabs.tab().instance_mods.working);
    EXPECT_FALSE(tabs.shows("Remove it from the list?"));
    tabs.launcher->update([](launcher::Launcher& l) { l.mods.update([&](mods_state::ModsPageState& m) { m.installing_id.reset(); }); });
    // The operation's end reads the list again.
    ASSERT_TRUE(tabs.settle(mods_read));
    EXPECT_FALSE(tabs.shows_id("mod-switch-varneth-mods/gone.vmod"));
    EXPECT_TRUE(tabs.shows_id("mod-switch-varneth-mods/kept.vmod"));
    // One press forgets it, in either look: its file is gone already.
    tabs.frame->click("mod-remove-missing-varneth-mods/gone.vmod");
    ASSERT_TRUE(tabs.settle(mods_read));
    EXPECT_TRUE(tabs.shows("Removed Gone."));
    auto left = mod_browser::read_installed(tabs.game);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].title, "Kept");
    EXPECT_TRUE(fs::exists(tabs.game / "varneth-mods/kept.vmod"));
}

// Two instances, each holding a Modrinth mod at 1.0 that a loopback Modrinth has a
// newer version of, the Mods page following the first. Home offers the selected
// instance's own update ("Update {version}" and "Update all (1)") in either look, never
// the other's, however often the selection moves between them; each instance's sources
// are asked once, the Mods page is left where it was, and "Update all" takes up the
// selected instance's mod alone (the stand-in's file is no mod Varneth runs, so the
// outcome names it among those not updated).
TEST_P(InstanceTabsLooks, HomeOffersTheSelectedInstancesOwnUpdatesOnly) {
    bool glass = GetParam();
    Tabs tabs(glass, glass_ui::HomeTab::Mods);
    testing::FakeModrinth modrinth;
    modrinth.point_endpoints(tabs.env);
    struct Held {
        std::string instance, project, newer;
    };
    std::vector<Held> const held = {{"first", "alpha", "2.0"}, {"second", "beta", "3.0"}};
    for (auto const& [instance, project, newer] : held) {
        auto version = [&](std::string const& id, std::string const& number, std::string const& date) {
            return testing::FakeVersion{.id = id, .number = number, .game_versions = {"26.3"}, .loaders = {"varneth"},
                                        .files = {testing::FakeFile{.name = project + ".vmod", .bytes = "m"}}, .date = date};
        };
        modrinth.add_project({.id = project, .slug = project, .title = project, .type = "mod",
                              .versions = {version(project + "-v2", newer, "2026-06-01T00:00:00Z"),
                                           version(project + "-v1", "1.0", "2026-01-01T00:00:00Z")}});
        auto home = tabs.root.path() / (instance + "-game");
        tabs.root.write(home / ("varneth-mods/" + project + ".vmod"), "m");
        mod_browser::Entry entry{.project = project, .slug = project, .title = project, .version = project + "-v1",
                                 .number = "1.0", .file = "varneth-mods/" + project + ".vmod"};
        ASSERT_TRUE(mod_browser::write_installed(home, {entry}));
        tabs.launcher->update([&](launcher::Launcher& l) {
            l.shared.instances.push_back(instances::Instance{.id = instance, .name = instance, .folder = home, .home = home});
        });
    }
    auto asked = [&](std::string const& project) { return modrinth.server().times_asked("/project/" + project + "/version"); };
    // The Mods page was last shown for the first instance, and follows it.
    tabs.launcher->update([&](launcher::Launcher& l) {
        l.shared.settings.instance = "first";
        l.mods.update([&](mods_state::ModsPageState& m) { mods_state::sync_mods_target(m, launcher::mods_context(l)); });
    });
    ASSERT_TRUE(tabs.updates_checked("first"));
    auto search = tabs.state().mods.read().search_generation;
    for (int round = 0; round < 2; ++round) {
        for (std::size_t at = 0; at < held.size(); ++at) {
            auto const& own = held[at];
            auto const& other = held[1 - at];
            SCOPED_TRACE(own.instance);
            tabs.launcher->update([&](launcher::Launcher& l) { l.shared.settings.instance = own.instance; });
            // Every frame until the instance's own update shows: none of the other's.
            bool others_shown = false;
            ASSERT_TRUE(tabs.settle([&] {
                auto drawn = ui::testing::drawn_text(tabs.frame->draw());
                others_shown = others_shown || tabs.shows_id("mod-update-" + other.project) ||
                               drawn.find("Update " + other.newer) != std::string::npos;
                return tabs.shows_id("mod-update-" + own.project) && drawn.find("Update all (1)") != std::string::npos;
            }));
            EXPECT_FALSE(others_shown);
            EXPECT_TRUE(tabs.shows("Update " + own.newer));
            EXPECT_EQ(asked(own.project), 1u);
        }
    }
    EXPECT_EQ(asked("alpha"), 1u);
    auto const& mods = tabs.state().mods.read();
    EXPECT_EQ(mods.search_generation, search);
    EXPECT_EQ(mods.synced_instance, "first");
    // "Update all" of the second instance: its own mod, the first's left as it was.
    tabs.frame->click("instance-mods-update-all");
    EXPECT_EQ(tabs.state().mods.read().installing_id, "all");
    ASSERT_TRUE(tabs.settle([&] { return !tabs.state().mods.read().installing_id; }));
    auto first = mod_browser::read_installed(tabs.root.path() / "first-game");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].version, "alpha-v1");
    auto said = tabs.state().mods.read().page_message.value_or("");
    if (auto toast = glass_toast::current()) said += toast->message;
    EXPECT_NE(said.find("beta"), std::string::npos) << said;
    EXPECT_EQ(said.find("alpha"), std::string::npos) << said;
}

// A Varneth mod's switch in either look changes what the game plays, its key in
// `varneth-mods.txt`, and the row reads the list again to show it; the file stays.
TEST_P(InstanceTabsLooks, AVarnethModsSwitchChangesTheModsList) {
    bool glass = GetParam();
    Tabs tabs(glass, glass_ui::HomeTab::Mods);
    auto mods_read = [&] { return !tabs.tab().instance_mods.working && tabs.tab().instance_mods.loaded; };
    ASSERT_TRUE(tabs.settle(mods_read));
    tabs.root.write(tabs.game / "varneth-mods/trail.vmod", "m");
    tabs.root.write(tabs.game / "varneth-mods.txt", "mod.trail:true\n");
    mod_browser::Entry entry;
    entry.project = entry.slug = entry.title = "Trail";
    entry.file = "varneth-mods/trail.vmod";
    ASSERT_TRUE(mod_browser::write_installed(tabs.game, {entry}));
    tabs.launcher->update([](launcher::Launcher& l) { l.tabs.update([&](tab_state::TabsState& t) { t.instance_mods.loaded = false; }); });
    ASSERT_TRUE(tabs.settle(mods_read));
    ASSERT_EQ(tabs.tab().instance_mods.mods.size(), 1u);
    EXPECT_TRUE(tabs.tab().instance_mods.mods[0].enabled);
    tabs.frame->click("mod-switch-varneth-mods/trail.vmod");
    ASSERT_TRUE(tabs.settle([&] { return mods_read() && !tabs.tab().instance_mods.mods[0].enabled; }));
    EXPECT_EQ(file_text(tabs.game / "varneth-mods.txt"), "");
    EXPECT_TRUE(fs::exists(tabs.game / "varneth-mods/trail.vmod"));
    tabs.frame->click("mod-switch-varneth-mods/trail.vmod");
    ASSERT_TRUE(tabs.settle([&] { return mods_read() && tabs.tab().instance_mods.mods[0].enabled; }));
    EXPECT_EQ(file_text(tabs.game / "varneth-mods.txt"), "mod.trail:true\n");
}

// In the blocks look a package of the instance's own (no mod browser entry covers it)
// is removed from its row: the first press arms "Remove for good", the second takes the
// file out; a held install lock says to wait and keeps it.
TEST(InstanceTabs, TheBlocksRowRemovesAnOwnPackageOnTheSecondPress) {
    Tabs tabs(false, glass_ui::HomeTab::Mods);
    auto mods_read = [&] { return !tabs.tab().instance_mods.working && tabs.tab().instance_mods.loaded; };
    ASSERT_TRUE(tabs.settle(mods_read));
    // Put there by hand while the window is open: the next frames read the list again.
    tabs.root.write(tabs.game / "varneth-mods/loose.vmod", "m");
    ASSERT_TRUE(tabs.settle([&] { return mods_read() && tabs.tab().instance_mods.mods.size() == 1; }));
    auto const id = "mod-remove-varneth-mods/loose.vmod";
    auto press_twice = [&] {
        tabs.frame->click(id);
        EXPECT_TRUE(tabs.shows("Remove for good"));
        EXPECT_TRUE(fs::exists(tabs.game / "varneth-mods/loose.vmod"));
        tabs.frame->click(id);
        EXPECT_FALSE(tabs.state().nav.open_menu.has_value());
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
    EXPECT_TRUE(tabs.tab().instance_mods.mods.empty());
}

// "Remove missing (2)" forgets both entries whose file is gone and keeps the rest; while
// another process holds the install lock it says to wait and forgets nothing. Both looks.
TEST_P(InstanceTabsLooks, RemoveMissingForgetsTheGoneEntriesUnlessTheLockIsHeld) {
    bool glass = GetParam();
    Tabs tabs(glass, glass_ui::HomeTab::Mods);
    auto entry = [](std::string title) {
        mod_browser::Entry made;
        made.project = made.slug = made.title = title;
        made.file = "varneth-mods/" + title + ".vmod";
        return made;
    };
    auto mods_read = [&] { return !tabs.tab().instance_mods.working && tabs.tab().instance_mods.loaded; };
    ASSERT_TRUE(tabs.settle(mods_read));
    tabs.root.write(tabs.game / "varneth-mods/Kept.vmod", "m");
    ASSERT_TRUE(mod_browser::write_installed(tabs.game, {entry("Gone"), entry("Kept"), entry("Lost")}));
    tabs.launcher->update([](launcher::Launcher& l) { l.tabs.update([&](tab_state::TabsState& t) { t.instance_mods.loaded = false; }); });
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

TEST_P(InstanceTabsLooks, NineScreenshotsShowEightUntilAllAreAskedFor) {
    bool glass = GetParam();
    Tabs tabs(glass, glass_ui::HomeTab::Screenshots);
    ASSERT_TRUE(tabs.read_all());
    EXPECT_TRUE(tabs.shows_id("screenshots-folder"));
    EXPECT_FALSE(tabs.shows_id("screenshots-all")) << "two shots need no toggle";
    for (int i = 0; i < 7; ++i) tabs.root.write(tabs.game / ("screenshots/more-" + std::to_string(i) + ".png"), "png");
    tabs.launcher->update([](launcher::Launcher& l) { l.tabs.update([&](tab_state::TabsState& t) { t.screenshots.screenshots_loaded = false; }); });
    ASSERT_TRUE(tabs.settle([&] { return tabs.tab().screenshots.screenshots.size() == 9; }));
    EXPECT_TRUE(tabs.shows_id("screenshot-7"));
    EXPECT_FALSE(tabs.shows_id("screenshot-8"));
    EXPECT_TRUE(tabs.shows("Show all 9"));
    tabs.frame->click("screenshots-all");
    EXPECT_TRUE(tabs.shows_id("screenshot-8"));
    EXPECT_TRUE(tabs.shows("Show fewer"));
    tabs.frame->click("screenshot-8");
    EXPECT_EQ(tabs.tab().screenshots.index, 8u);

    // Shots removed outside the launcher: the open viewer moves to the new last one, and
    // closes once none is left.
    for (int i = 0; i < 7; ++i) fs::remove(tabs.game / ("screenshots/more-" + std::to_string(i) + ".png"));
    tabs.launcher->update([](launcher::Launcher& l) { l.tabs.update([&](tab_state::TabsState& t) { t.screenshots.screenshots_loaded = false; }); });
    ASSERT_TRUE(tabs.settle([&] { return tabs.tab().screenshots.screenshots_loaded; }));
    EXPECT_EQ(tabs.tab().screenshots.screenshots.size(), 2u);
    EXPECT_EQ(tabs.tab().screenshots.index, 1u);
    fs::remove_all(tabs.game / "screenshots");
    tabs.launcher->update([](launcher::Launcher& l) { l.tabs.update([&](tab_state::TabsState& t) { t.screenshots.screenshots_loaded = false; }); });
    ASSERT_TRUE(tabs.settle([&] { return tabs.tab().screenshots.screenshots_loaded; }));
    EXPECT_FALSE(tabs.tab().screenshots.index);
    // Another instance's folder starts afresh: eight at most again.
    EXPECT_TRUE(tabs.tab().screenshots.show_all);
    tabs.launcher->update([&](launcher::Launcher& l) {
        auto answers = l.aux_sender();
        l.tabs.update([&](tab_state::TabsState& t) { ensure_screenshots_loaded(t, answers, tabs.root.path() / "other-game"); });
    });
    EXPECT_FALSE(tabs.tab().screenshots.show_all);
}

// The privacy button blurs every thumbnail at once and says what its next press does.
TEST(InstanceTabs, TheGlassScreenshotsBlurForOthersToSee) {
    Tabs tabs(true, glass_ui::HomeTab::Screenshots);
    ASSERT_TRUE(tabs.read_all());
    ASSERT_TRUE(tabs.shows_id("shots-privacy"));
    EXPECT_FALSE(tabs.tab().screenshots_blurred);
    tabs.frame->click("shots-privacy");
    EXPECT_TRUE(tabs.tab().screenshots_blurred);
    tabs.frame->click("shots-privacy");
    EXPECT_FALSE(tabs.tab().screenshots_blurred);
    EXPECT_TRUE(tabs.shows_id("screenshots-folder"));
}

// A blocks pack row's controls are named by the row's place in its list, and each
// works on its own row's pack.
TEST(InstanceTabs, BlocksPackControlsAreNamedByTheirRow) {
    Tabs tabs(false, glass_ui::HomeTab::Packs);
    ASSERT_TRUE(tabs.read_all());
    tabs.root.write(tabs.game / "resourcepacks/Zesty/pack.mcmeta", R"({"pack":{"pack_format":34,"description":"Bright"}})");
    tabs.root.write(tabs.game / "shaderpacks/Soft Shadows.zip", "zip");
    tabs.launcher->update([](launcher::Launcher& l) { l.tabs.update([&](tab_state::TabsState& t) { t.packs.loaded = false; }); });
    ASSERT_TRUE(tabs.read_all());
    ASSERT_EQ(tabs.tab().packs.resource_packs.size(), 2u);
    auto second = tabs.tab().packs.resource_packs[1].name;
    for (auto const* id : {"pack-toggle-resource-0", "pack-remove-resource-1", "pack-toggle-shader-0"}) {
        EXPECT_TRUE(tabs.shows_id(id)) << id;
    }
    EXPECT_FALSE(tabs.shows_id("pack-toggle-resource-crisp"));
    tabs.frame->click("pack-toggle-resource-1");
    ASSERT_TRUE(tabs.settle([&] { return !tabs.tab().packs.working && tabs.tab().packs.loaded; }));
    EXPECT_TRUE(tabs.shows(second + " is on."));
    tabs.frame->click("pack-remove-resource-1");
    ASSERT_TRUE(tabs.tab().packs.confirm_trash);
    EXPECT_EQ(tabs.tab().packs.confirm_trash->second, tabs.tab().packs.resource_packs[1].file_name);
    EXPECT_TRUE(tabs.shows_id("pack-keep-resource-1"));
    EXPECT_TRUE(tabs.shows_id("pack-trash-resource-1"));
}

// A shader pack made for a shader API the installed game doesn't serve says so first
// on its row; one made for a served API doesn't. Both looks.
TEST_P(InstanceTabsLooks, AShaderPackForAnotherShaderApiSaysItDoesntRun) {
    bool glass = GetParam();
    Tabs tabs(glass, glass_ui::HomeTab::Shaders);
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
        auto const& packs = tabs.tab().packs;
        bool told = std::any_of(packs.shader_packs.begin(), packs.shader_packs.end(), [](auto const& p) { return p.problem.has_value(); });
        if (packs.loaded && !told) tabs.launcher->update([](launcher::Launcher& l) { l.tabs.update([&](tab_state::TabsState& t) { t.packs.loaded = false; }); });
        return told;
    }));
    auto future = std::find_if(tabs.tab().packs.shader_packs.begin(), tabs.tab().packs.shader_packs.end(),
                               [](auto const& p) { return p.file_name == "Future"; });
    ASSERT_NE(future, tabs.tab().packs.shader_packs.end());
    EXPECT_EQ(future->problem, "Made for shader API 0.9: this Varneth serves 0.2, 0.3.");
    EXPECT_TRUE(tabs.shows("Future|Doesn't run"));
    EXPECT_TRUE(tabs.shows("Made for shader API 0.9: this Varneth serves 0.2, 0.3."));
    EXPECT_EQ(ui::testing::drawn_text(tabs.frame->draw()).find("Made for shader API 0.3"), std::string::npos);
}

TEST_P(InstanceTabsLooks, DataPacksDroppedOnAWorldGoIntoItAndOneGoesToTheTrash) {
    bool glass = GetParam();
    Tabs tabs(glass, glass_ui::HomeTab::Worlds);
    ASSERT_TRUE(tabs.read_all());
    auto zip = tabs.root.path() / "Ores.zip";
    testing::make_zip(zip, {{"pack.mcmeta", R"({"pack":{"pack_format":48,"description":"More ores"}})"},
                            {"data/ores/tags/blocks/ores.json", "{}"}});
    auto resource = tabs.root.path() / "Glow.zip";
    testing::make_zip(resource, {{"pack.mcmeta", R"({"pack":{"pack_format":34,"description":"Glow"}})"},
                                 {"assets/minecraft/textures/block/stone.png", "png"}});
    auto world = tabs.game / "saves/first";
    auto done = [&] { return !tabs.tab().worlds.working; };
    // A drag over a world shows where its packs go: the blocks world's border takes the
    // accent; the glass row stays as it is.
    auto before = tabs.frame->window.find("world-drop-0")->style.border_color;
    tabs.frame->send(ui::FileDragEvent{tabs.frame->middle("world-drop-0"), {zip}});
    auto lit = tabs.frame->window.find("world-drop-0")->style.border_color;
    EXPECT_EQ(lit, glass ? before : tabs.state().shared.palette.accent_ink().rgba());
    // The second file, a resource pack, is refused, and what it lacks is said under
    // the sentence; the first stays in.
    tabs.frame->window.dispatch(ui::FileDropEvent{tabs.frame->middle("world-drop-0"), {zip, resource}});
    ASSERT_TRUE(tabs.settle(done));
    EXPECT_EQ(tabs.tab().worlds.datapacks_notice.text,
              "Glow.zip is not a data pack the game reads: it needs a pack.mcmeta and a data folder.");
    EXPECT_EQ(tabs.tab().worlds.datapacks_notice.details, "Glow.zip has no data folder: it is a resource pack, not a data pack.");
    EXPECT_TRUE(tabs.shows("Glow.zip has no data folder"));
    EXPECT_TRUE(fs::exists(world / "datapacks/Ores.zip"));
    EXPECT_FALSE(fs::exists(world / "datapacks/Glow.zip"));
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

// A pack dragged over the packs tab tints it (the glass tab with the ink at 0.06), and
// one dropped anywhere on it is added like one the picker chose.
TEST_P(InstanceTabsLooks, APackDroppedOnThePacksTabIsAdded) {
    bool glass = GetParam();
    Tabs tabs(glass, glass_ui::HomeTab::Packs);
    ASSERT_TRUE(tabs.read_all());
    auto zip = tabs.root.path() / "Glow.zip";
    testing::make_zip(zip, {{"pack.mcmeta", R"({"pack":{"pack_format":46,"description":"Glow"}})"}});
    tabs.frame->send(ui::FileDragEvent{tabs.frame->middle("packs"), {zip}});
    auto tint = tabs.frame->window.find("packs")->style.background;
    ASSERT_TRUE(tint);
    auto accent = tabs.state().shared.palette.accent_ink().rgba();
    auto wanted = glass ? glass_ui::ink(0.06f) : ui::Rgba{accent.r, accent.g, accent.b, 0.08f};
    EXPECT_EQ(std::get<ui::Rgba>(*tint), wanted);
    tabs.frame->window.dispatch(ui::FileDropEvent{tabs.frame->middle("packs"), {zip}});
    ASSERT_TRUE(tabs.settle([&] { return !tabs.tab().packs.working; }));
    EXPECT_TRUE(fs::exists(tabs.game / "resourcepacks/Glow.zip"));
}

TEST_P(InstanceTabsLooks, AddPackAndAddDataPackAskTheChooserForSeveralFiles) {
    bool glass = GetParam();
    Tabs tabs(glass, glass_ui::HomeTab::Packs);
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
    EXPECT_FALSE(tabs.tab().packs.working);

    tabs.ops.chosen = std::vector<fs::path>{pack};
    tabs.frame->click("packs-add");
    ASSERT_TRUE(tabs.settle([&] { return tabs.tab().packs.loaded && tabs.tab().packs.resource_packs.size() == 2; }));
    EXPECT_TRUE(fs::exists(tabs.game / "resourcepacks/Glow.zip"));
    EXPECT_TRUE(tabs.shows(": turn it on below."));

    tabs.launcher->update([](launcher::Launcher& l) { l.home_page.update([&](auto& home_state) { home_state.home_tab = glass_ui::HomeTab::Worlds; }); });
    tabs.frame->draw();
    tabs.press(world_clicks(glass, "packs", 0, "first"));
    auto datapack = tabs.root.path() / "Ores.zip";
    testing::make_zip(datapack, {{"pack.mcmeta", R"({"pack":{"pack_format":48,"description":"More ores"}})"},
                                 {"data/ores/tags/blocks/ores.json", "{}"}});
    tabs.ops.chosen = std::vector<fs::path>{datapack};
    tabs.frame->click("world-packs-add");
    EXPECT_FALSE(tabs.ops.choices.back().folders);
    EXPECT_TRUE(tabs.ops.choices.back().several);
    ASSERT_TRUE(tabs.settle([&] { return !tabs.tab().worlds.working && !tabs.tab().worlds.datapacks.empty(); }));
    EXPECT_TRUE(fs::exists(tabs.game / "saves/first/datapacks/Ores.zip"));
    EXPECT_TRUE(tabs.shows("Added Ores.zip: the game turns it on when the world opens."));
}

// The blocks console counts the lines it holds and copies the lines the search keeps.
TEST(InstanceTabs, TheBlocksConsoleCountsItsLinesAndCopiesTheShownOnes) {
    Tabs tabs(false, glass_ui::HomeTab::Console);
    tabs.root.write(tabs.game / "logs/latest.log", "[12:00:00] [Render thread/INFO]: Hello from the game\n"
                                                   "[12:00:01] [Render thread/WARN]: Something else\n"
                                                   "[12:00:02] [Worker/ERROR]: Échec du chargement\n");
    auto clipboard = tabs.root.path() / "clipboard";
    tabs.root.env().set("VARNETH_LAUNCHER_CLIPBOARD", clipboard.string());
    ASSERT_TRUE(tabs.settle([&] { return tabs.tab().console.log.lines.size() == 3; }));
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
        tabs.launcher->update([&](launcher::Launcher& l) { l.text_fields.update([&](line_edit::TextFields& text_fields) { text_fields.by_id(line_edit::Field::LogSearch).set_text(c.search); }); });
        tabs.frame->draw();
        tabs.frame->click("console-copy");
        EXPECT_EQ(base::read_whole_file(clipboard).value_or(""), c.copied);
    }
}

// The console shows the log of the game the window started last, also once another
// instance is selected; before any game it follows the selection.
TEST_P(InstanceTabsLooks, TheConsoleKeepsTheLogOfTheLastGameStarted) {
    bool glass = GetParam();
    Tabs tabs(glass, glass_ui::HomeTab::Console);
    auto fabric = tabs.root.path() / "fabric-home";
    tabs.root.write(fabric / "logs/latest.log", "[12:00:00] [main/INFO]: Fabric's own line\n");
    tabs.select_fabric(fabric);
    ASSERT_TRUE(tabs.settle([&] { return tabs.tab().console.log.lines.size() == 1 && tabs.shows("Fabric's own line"); }));
    // A game of the main instance ran: its log stays in the console.
    struct Quiet : launch::ChildMessages {
        void output_line(std::string const&, launch::ChildKind, launch::OutputStream) override {}
        void child_end(std::optional<std::string> const&, launch::ChildKind) override {}
    };
    leases::GameCommand command;
    command.program = "/bin/true";
    auto game = launch::spawn_tracked_child(launch::ChildKind::Game, command, std::make_shared<Quiet>());
    ASSERT_TRUE(game.has_value()) << game.error();
    tabs.launcher->update([&](launcher::Launcher& l) {
        play_flow::WatchedGame watched;
        watched.home = tabs.game;
        l.playing.watch_game(std::move(*game), std::move(watched));
        (void)l.playing.take_game();
    });
    ASSERT_TRUE(tabs.settle([&] { return tabs.shows("Hello from the game"); }));
    EXPECT_FALSE(tabs.shows("Fabric's own line"));
}

// A long line of the log wraps onto more rows and reads whole: nothing in the lines box
// ends in an ellipsis.
TEST_P(InstanceTabsLooks, ALongLogLineWrapsAndReadsWhole) {
    bool glass = GetParam();
    Tabs tabs(glass, glass_ui::HomeTab::Console);
    std::string line = "[main/ERROR]: Failed to load the texture atlas";
    for (int i = 0; i < 12; ++i) line += " minecraft:block/stone_" + std::to_string(i);
    tabs.launcher->update([&](launcher::Launcher& l) { l.playing.log_line(line); });
    tabs.frame->draw();
    tabs.frame->draw();
    auto shown = tabs.frame->window.find_texts(line);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_GT(shown[0].bounds.size.height, 1.5f * 12);
    for (auto const& cut : tabs.frame->window.cut_texts()) {
        EXPECT_EQ(cut.near.find("console-lines"), std::string::npos) << cut.text;
    }
}

// Follow keeps the lines box at its end as the game writes; off, the box stays where
// the player left it; on again, it goes to the end at once. The glass level choice keeps
// the warnings or the errors, and says so when none is left.
TEST_P(InstanceTabsLooks, TheConsoleFollowsNewLinesUntilFollowIsOff) {
    bool glass = GetParam();
    Tabs tabs(glass, glass_ui::HomeTab::Console);
    auto write = [&](int from, int to) {
        tabs.launcher->update([&](launcher::Launcher& l) {
            for (int i = from; i < to; ++i) l.playing.log_line("[main/INFO]: line " + std::to_string(i));
        });
        tabs.frame->draw();
        tabs.frame->draw();
    };
    write(0, 200);
    auto scroll = [&] { return tabs.tab().console.scroll; };
    ASSERT_TRUE(tabs.shows_id("console-lines"));
    ASSERT_GT(scroll().max_offset().y, 0.0f);
    EXPECT_EQ(scroll().offset().y, -scroll().max_offset().y);
    write(200, 210);
    EXPECT_EQ(scroll().offset().y, -scroll().max_offset().y) << "a new line follows";

    tabs.frame->click("console-follow");
    EXPECT_FALSE(tabs.tab().console.follow);
    tabs.launcher->update([](launcher::Launcher& l) { l.tabs.update([&](tab_state::TabsState& t) { t.console.scroll.set_offset({0, 0}); }); });
    write(210, 230);
    EXPECT_EQ(scroll().offset().y, 0.0f) << "off, the box stays";

    tabs.frame->click("console-follow");
    tabs.frame->draw();
    EXPECT_TRUE(tabs.tab().console.follow);
    EXPECT_EQ(scroll().offset().y, -scroll().max_offset().y);

    // The wheel turned up over the lines lets Follow go, and the box stays where it
    // was taken; turned down, Follow stays as it is.
    auto middle = tabs.frame->middle("console-lines");
    tabs.frame->send(ui::ScrollWheelEvent{middle, {0, -1}, ui::WheelUnit::Lines, {}});
    EXPECT_TRUE(tabs.tab().console.follow);
    tabs.frame->send(ui::ScrollWheelEvent{middle, {0, 3}, ui::WheelUnit::Lines, {}});
    EXPECT_FALSE(tabs.tab().console.follow);
    auto left_at = scroll().offset().y;
    EXPECT_GT(left_at, -scroll().max_offset().y);
    write(230, 240);
    EXPECT_EQ(scroll().offset().y, left_at) << "a new line no longer pulls the view down";
    tabs.frame->click("console-follow");
    tabs.frame->draw();
    if (!glass) return;

    tabs.launcher->update([](launcher::Launcher& l) { l.playing.log_line("[main/WARN]: low memory"); });
    tabs.frame->click("console-level-Errors");
    EXPECT_EQ(tabs.tab().console.level, 2);
    EXPECT_TRUE(tabs.shows("No line matches. Clear the search or pick All."));
    tabs.frame->click("console-level-Warnings");
    EXPECT_TRUE(tabs.shows("low memory"));
    EXPECT_FALSE(tabs.shows("line 12"));
}

TEST_P(InstanceTabsLooks, TheLogIsSharedCleanAndItsPasteKeptUntilItsDeletionSucceeds) {
    bool glass = GetParam();
    Tabs tabs(glass, glass_ui::HomeTab::Console);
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
    auto done = [&] { return !tabs.tab().console.share.sending; };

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
    ASSERT_FALSE(tabs.tab().console.share.problem) << *tabs.tab().console.share.problem;
    EXPECT_NE(uploaded.find("Loading ~/shots"), std::string::npos) << uploaded;
    EXPECT_EQ(uploaded.find("Session ID"), std::string::npos);
    EXPECT_TRUE(tabs.shows("Shared: https://mclo.gs/abc"));
    tabs.frame->click("console-link-copy");
    EXPECT_EQ(base::read_whole_file(clipboard).value_or(""), "https://mclo.gs/abc");
    // Copying the lines keeps the link, and with it the way to delete the paste.
    tabs.frame->click("console-copy");
    // The lines the console shows: the fixture's first log, or the one written above
    // when the tab's periodic read has taken it in by now.
    auto copied = base::read_whole_file(clipboard).value_or("");
    EXPECT_TRUE(copied.find("Hello from the game") != std::string::npos || copied.find("Loading") != std::string::npos)
        << copied;
    EXPECT_TRUE(tabs.shows_id("console-unshare"));

    // A deletion the service refuses is said in the player's language; the service's
    // own account stands only on the details line.
    struct LanguageGuard {
        ~LanguageGuard() { i18n::set_language(i18n::english); }
    } guard;
    i18n::set_language(i18n::language_from_code("fr"));
    tabs.frame->draw();
    tabs.frame->click("console-unshare");
    ASSERT_TRUE(tabs.settle(done));
    EXPECT_EQ(authorization, "Bearer tok");
    ASSERT_TRUE(tabs.tab().console.share.problem);
    EXPECT_TRUE(tabs.shows_id("console-share-problem"));
    bool said = false;
    for (auto const& shown : tabs.frame->window.shown_texts()) {
        said = said || shown.text == "Impossible de supprimer le journal partagé. Son lien fonctionne toujours.";
        bool details = shown.near.ends_with("details");
        EXPECT_EQ(shown.text == *tabs.tab().console.share.problem, details) << shown.text << " in " << shown.near;
    }
    EXPECT_TRUE(said);
    i18n::set_language(i18n::english);
    EXPECT_TRUE(tabs.shows("Shared: https://mclo.gs/abc"));
    delete_status = 200;
    tabs.frame->click("console-unshare");
    ASSERT_TRUE(tabs.settle(done));
    EXPECT_FALSE(tabs.tab().console.share.shared);
    EXPECT_FALSE(tabs.shows_id("console-unshare"));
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
    Tabs tabs(true, glass_ui::HomeTab::Multiplayer);
    auto live_address = "127.0.0.1:" + std::to_string(live.port);
    auto closed_address = "127.0.0.1:" + std::to_string(closed);
    ASSERT_TRUE(tabs.read_all());
    ASSERT_TRUE(server_list::save_server_list({server("Live", live_address), server("Gone", closed_address)}, tabs.game));
    tabs.launcher->update([](launcher::Launcher& l) { l.tabs.update([&](tab_state::TabsState& t) { t.saved_servers.loaded = false; }); });
    ASSERT_TRUE(tabs.settle([&] {
        auto const& state = tabs.tab().saved_servers;
        return state.pings.contains(live_address) && state.pings.contains(closed_address);
    }));
    EXPECT_TRUE(tabs.shows("3 of 20"));
    EXPECT_TRUE(tabs.shows("Offline"));
}

// The blocks Overview tab holds the instance's card under the play panel; another tab
// takes its place.
TEST(InstanceTabs, TheBlocksOverviewTabHoldsTheInstancesCard) {
    Tabs tabs(false, glass_ui::HomeTab::Overview);
    ASSERT_TRUE(tabs.read_all());
    EXPECT_TRUE(tabs.shows_id("home-overview"));
    tabs.frame->click("home-tab-Worlds");
    EXPECT_FALSE(tabs.shows_id("home-overview"));
    tabs.frame->click("home-tab-Overview");
    EXPECT_TRUE(tabs.shows_id("home-overview"));
}

}  // namespace
}  // namespace varneth::instance_tabs
