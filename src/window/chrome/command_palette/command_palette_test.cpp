#include "window/chrome/command_palette/command_palette.hpp"

#include <gtest/gtest.h>
#include <fmt/core.h>

#include <chrono>
#include <thread>

#include "window/chrome/glass_toast/toast.hpp"
#include "window/root/launcher/launcher.hpp"
#include "window/root/launcher_render/palette_links.hpp"
#include "support/stand_in.hpp"
#include "support/temp_root.hpp"

namespace varneth::command_palette {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using launcher::Launcher;

instances::Instance instance(std::string id, std::string name, instances::InstanceKind kind, fs::path home) {
    instances::Instance out;
    out.id = std::move(id);
    out.name = std::move(name);
    out.kind = kind;
    out.home = std::move(home);
    return out;
}

// The main instance and `count - 1` folder instances, "Game 0" on, their homes under `root`.
std::vector<instances::Instance> games(fs::path const& root, std::size_t count) {
    std::vector<instances::Instance> out;
    for (std::size_t i = 0; i < count; ++i) {
        auto kind = i == 0 ? instances::InstanceKind::Main : instances::InstanceKind::Folder;
        auto id = i == 0 ? std::string(instances::k_main_id) : "inst-" + std::to_string(i);
        out.push_back(instance(id, "Game " + std::to_string(i), kind, root / "games" / id));
    }
    return out;
}

frame::PaletteMod found(std::string id, std::string name) {
    mod_browser::sources::SourceProject project;
    project.id = id;
    project.title = name;
    project.kind = mod_browser::sources::ProjectKind::Mod;
    return {"mod", std::move(id), std::move(name), std::move(project)};
}

struct Palette {
    testing::TempRoot root;
    std::vector<std::pair<std::string, std::uint64_t>> searches;
    ui::RecordingWindowOps ops;
    ui::Entity<Launcher> entity = make();

    ui::Entity<Launcher> make() {
        launcher::LauncherContext context;
        context.start_workers = false;
        context.save_settings = [](settings::Settings const&) -> Result<void> { return {}; };
        context.services.search_mods = [this](std::string const& query, std::uint64_t generation,
                                              launcher::MessageSender const&) { searches.emplace_back(query, generation); };
        return launcher::create_launcher(context);
    }
    // The window's state, for the test to set up and look at.
    Launcher& l() { return entity.update([](Launcher& state) -> Launcher& { return state; }); }
    // What the palette's handlers hold, bound to this window as the render root binds it.
    PaletteLink link() { return launcher_render::palette_link(entity.read()); }
    void toggle() {
        auto page = l().page_context();
        l().command_palette.update([&](frame::CommandPaletteState& state) { toggle_palette(state, page); });
    }
    // The palette's own state: present exactly while it is open.
    std::optional<frame::PaletteState> const& open() { return entity.read().command_palette.read().open; }
    void with_instances(std::size_t count) { l().shared.instances = games(root.path(), count); }
    void type(std::string_view text) {
        if (!open()) toggle();
        ASSERT_TRUE(palette_text_input(link(), text));
    }
    bool key(std::string name) { return palette_key_down(link(), ui::KeyDownEvent{std::move(name), {}, std::nullopt, false}, ops); }
    std::vector<PaletteEntry> rows(std::string const& query) {
        return palette_entries(l().shared, l().mods.read(), l().command_palette.read(), query);
    }
    std::vector<std::string> titles(std::string const& query) {
        std::vector<std::string> out;
        for (auto const& row : rows(query)) out.push_back(row.title);
        return out;
    }
};

TEST(CommandPalette, RowsForQueriesInBuildOrderAtMostEight) {
    using Titles = std::vector<std::string>;
    // The rows read only the shared records, the mods page's state and the palette's own.
    testing::TempRoot root;
    shared_state::Shared shared;
    mods_state::ModsPageState mods;
    frame::CommandPaletteState shown;
    shared.instances = games(root.path(), 3);
    shared.instances.push_back(instance("port:x", "Port X", instances::InstanceKind::Port, root.path()));
    auto titles = [&](std::string const& query) {
        Titles out;
        for (auto const& row : palette_entries(shared, mods, shown, query)) out.push_back(row.title);
        return out;
    };
    struct Case {
        char const* query;
        Titles titles;
    };
    root.env().set("VARNETH_MSA_CLIENT_ID", "test-client-id");
    Case const cases[] = {
        {"", {"Play Game 0", "Play Game 1", "Play Game 2", "Open Home", "Open Mods", "Open Servers", "Open Versions",
              "Open Settings"}},
        {"page", {"Open Home", "Open Mods", "Open Servers", "Open Versions", "Open Settings"}},
        {"instance", {"Play Game 0", "Play Game 1", "Play Game 2", "New instance"}},
        {"folder", {"Open the game folder", "Data folder"}},
        // The settings' sections and rows, each under its section's name; with no
        // account saved, none to play as, sign out or dress.
        {"accounts", {"Accounts", "Microsoft account", "Sign in with Microsoft"}},
        {"play as", {}},
        {"sign out", {}},
        {"motion", {"Motion"}},
        {"xyz", {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(titles(c.query), c.titles);
    }
    // A saved account brings them in.
    shared.accounts.accounts.push_back({"0f0e0d0c", "Steve", std::nullopt, std::nullopt});
    EXPECT_EQ(titles("accounts"), (Titles{"Accounts", "Microsoft account", "Sign in with Microsoft", "Sign out", "Play as", "Skin"}));
    EXPECT_EQ(titles("skin"), Titles{"Skin"});
    shared.instances.clear();
    EXPECT_EQ(titles(""), (Titles{"Open Home", "Open Mods", "Open Servers", "Open Versions", "Open Settings", "New instance"}));
    // A copy that can't sign in offers no account entry: no signing in or out, no
    // account to play as, no skin; "skin" finds nothing.
    root.env().unset("VARNETH_MSA_CLIENT_ID");
    if (!launcher::can_sign_in()) {
        EXPECT_EQ(titles("accounts"), (Titles{"Accounts", "Microsoft account"}));
        EXPECT_EQ(titles("play as"), Titles{});
        EXPECT_EQ(titles("skin"), Titles{});
    }
}

TEST(CommandPalette, QueryIsTrimmedAndLowerCasedByUnicodeRules) {
    EXPECT_EQ(palette_query("\u3000  ÉCRAN Settings \t"), "écran settings");
    EXPECT_EQ(trimmed("  Xyz "), "Xyz");
    EXPECT_EQ(palette_query("   "), "");
}

// A search's answer is the palette's only while it is open and the answer is of its
// newest search.
TEST(CommandPalette, AnAnswerIsKeptOnlyForTheNewestSearchOfAnOpenPalette) {
    struct Case {
        char const* name;
        bool open;
        std::uint64_t generation;
        bool kept;
    };
    for (auto const& c : {Case{"newest", true, 3, true}, Case{"older", true, 2, false}, Case{"closed", false, 3, false}}) {
        frame::CommandPaletteState state;
        if (c.open) state.open.emplace().search_generation = 3;
        frame::take_palette_mods(state, c.generation, {found("sodium", "Sodium")});
        EXPECT_EQ(state.open && state.open->mod_results.size() == 1, c.kept) << c.name;
    }
}

TEST(CommandPalette, ModSearchStartsOncePerNewQueryAndDropsOlderAnswers) {
    Palette palette;
    // The game folder's row shows its folder from the home on ("~/varneth"): a random
    // name of the test's folder would otherwise match the query now and then.
    palette.root.env().set("HOME", palette.root.path().string());
    palette.type("s");
    EXPECT_TRUE(palette.searches.empty());  // one character starts no search
    palette.type("o");
    palette.type(" ");  // the same query once trimmed
    ASSERT_EQ(palette.searches.size(), 1u);
    EXPECT_EQ(palette.searches[0], std::make_pair(std::string("so"), std::uint64_t{1}));
    palette.type("d");
    ASSERT_EQ(palette.searches.size(), 2u);
    EXPECT_EQ(palette.searches[1].second, 2u);

    launcher::receive_palette_mods(palette.l(), {1, {found("old", "Sodium Old")}});
    EXPECT_TRUE(palette.open()->mod_results.empty());
    launcher::receive_palette_mods(palette.l(), {2, {found("sodium", "Sodium"), found("lith", "Lithium")}});
    auto rows = palette.rows("so");
    ASSERT_GE(rows.size(), 1u);
    EXPECT_EQ(rows[0].title, "Install Sodium");
    EXPECT_EQ(rows[0].subtitle, "Mod · Varneth");
    for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_TRUE(std::holds_alternative<action::OpenSetting>(rows[i].action)) << rows[i].title;

    palette.toggle();
    launcher::receive_palette_mods(palette.l(), {2, {found("sodium", "Sodium")}});
    EXPECT_FALSE(palette.open());
}

// The palette's search asks Varneth's own index once, for up to 20 mods: more than a
// screen of rows, so that typing on narrows them without a new search.
TEST(CommandPalette, ModSearchAsksTheOwnIndexForTwentyMods) {
    Palette palette;
    std::string projects;
    for (int i = 0; i < 25; ++i) {
        if (i) projects += ", ";
        projects += fmt::format(R"({{"id": "stone_{0}", "kind": "mod", "name": "Stone {0}", "summary": "Rock",
            "license": "MIT", "source": "https://example.org/stone", "authors": ["Ann"], "downloads": 1,
            "versions": [{{"version": "1.0", "api": "46", "game": "26.3", "file": {{"name": "stone_{0}.vmod",
                "url": "https://example.org/stone_{0}.vmod", "size": 7,
                "sha256": "abababababababababababababababababababababababababababababababab"}}}}]}})",
                                i);
    }
    palette.root.env().set("VARNETH_MOD_INDEX",
                           palette.root.write("index.json", R"({"schema": 1, "projects": [)" + projects + "]}").string());
    palette.l().context.services.search_mods = launcher::search_palette;
    palette.type("stone");
    for (int i = 0; i < 2000 && palette.open()->mod_results.empty(); ++i) {
        palette.l().handle_messages();
        std::this_thread::sleep_for(5ms);
    }
    auto const& results = palette.open()->mod_results;
    ASSERT_EQ(results.size(), 20u);
    for (auto const& mod : results) EXPECT_EQ(mod.project.source, mod_browser::sources::SourceNumber::Varneth) << mod.id;
}

TEST(CommandPalette, AJavaEditionInstanceGetsNoModSearch) {
    Palette palette;
    auto java = instance("inst-java", "Java", instances::InstanceKind::Folder, palette.root.path() / "games" / "java");
    java.java = instances::JavaGame{};
    java.java->minecraft = "1.21.4";
    palette.l().shared.instances = {java};
    palette.l().shared.settings.instance = "inst-java";
    palette.type("so");
    EXPECT_TRUE(palette.searches.empty());
    EXPECT_TRUE(palette.open()->mod_results.empty());
}

TEST(CommandPalette, KeysKeepTheSelectionOnARowAndEnterWithNoRowsStaysOpen) {
    Palette palette;
    palette.with_instances(3);
    palette.toggle();
    EXPECT_TRUE(palette.key("up"));
    EXPECT_EQ(palette.open()->selected, 0u);
    for (int i = 0; i < 12; ++i) palette.key("down");
    EXPECT_EQ(palette.open()->selected, 7u);
    palette.type("Xyz");
    EXPECT_EQ(palette.open()->selected, 0u);
    EXPECT_TRUE(palette.key("enter"));
    EXPECT_TRUE(palette.open());
    EXPECT_TRUE(palette.key("escape"));
    EXPECT_FALSE(palette.open());
    EXPECT_TRUE(palette.entity.read().command_palette.read().root_focus_pending);
    EXPECT_FALSE(palette.key("enter"));  // a closed palette takes no keys
}

TEST(CommandPalette, EnterRunsTheSelectedRow) {
    Palette palette;
    palette.with_instances(2);
    palette.type("settings");
    palette.key("enter");
    EXPECT_FALSE(palette.open());
    EXPECT_EQ(palette.l().nav.page, launcher::Page::Settings);

    palette.type("game 1");
    palette.key("enter");
    EXPECT_EQ(palette.l().shared.settings.instance, "inst-1");
    EXPECT_EQ(palette.l().nav.page, launcher::Page::Home);
    EXPECT_FALSE(palette.l().playing.launching());  // no version installed: the instance is selected, no play starts
}

TEST(CommandPalette, OpeningTheGameFolderMakesItAndHandsItToTheDesktop) {
    Palette palette;
    testing::StandInPath stand_ins(palette.root.path() / "bin");
    stand_ins.add_recorder("xdg-open");
    stand_ins.put_first_on_path(palette.root.env());
    palette.root.env().set("HOME", palette.root.path().string());
    palette.with_instances(1);
    auto folder = palette.l().shared.instances[0].home;
    ASSERT_FALSE(fs::exists(folder));
    palette.type("game folder");
    palette.key("enter");
    EXPECT_TRUE(fs::is_directory(folder));
    auto toast = glass_toast::current(palette.l().now());
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->message, "Opened ~/games/varneth");
    // The opener runs on its own; wait for its call to be recorded.
    for (int i = 0; i < 500 && stand_ins.calls("xdg-open").empty(); ++i) std::this_thread::sleep_for(10ms);
    auto calls = stand_ins.calls("xdg-open");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::vector<std::string>{folder.string()});
}

TEST(CommandPalette, FoundModsAreRemovedWhenInstalledAndARefusedInstallSaysWhy) {
    Palette palette;
    palette.with_instances(0);  // no game folder row, whose path could hold the query
    palette.type("li");
    launcher::receive_palette_mods(palette.l(), {1, {found("sodium", "Sodium Lite"), found("lith", "Lithium")}});
    // The selected instance's installed list, as the mods page read it.
    mod_browser::Entry installed;
    installed.source = mod_browser::SourceId::Modrinth;
    installed.project = "sodium";
    palette.l().mods.update([&](mods_state::ModsPageState& m) { m.installed = {installed}; });
    auto rows = palette.rows("li");
    ASSERT_GE(rows.size(), 2u);
    for (std::size_t i = 2; i < rows.size(); ++i) EXPECT_TRUE(std::holds_alternative<action::OpenSetting>(rows[i].action)) << rows[i].title;
    EXPECT_EQ(rows[0].title, "Remove Sodium Lite");
    EXPECT_EQ(std::get<action::RemoveMod>(rows[0].action).id, "sodium");
    EXPECT_EQ(rows[1].title, "Install Lithium");

    // While another mods job runs the install is refused, and the toast says so.
    palette.l().mods.update([&](mods_state::ModsPageState& m) { m.installing_id = "other"; });
    run_palette_action(palette.link(), rows[1].action);
    EXPECT_FALSE(palette.open());
    auto toast = glass_toast::current(palette.l().now());
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->message, "Wait for the current operation to finish.");
}

TEST(CommandPalette, NewInstanceOpensTheNewInstanceForm) {
    Palette palette;
    palette.with_instances(1);
    palette.type("new instance");
    palette.key("enter");
    EXPECT_FALSE(palette.open());
    ASSERT_TRUE(palette.l().instance_form.read());
}

// A settings row opens Settings on its setting, clearing a search that would hide it;
// a section's row opens on the section.
TEST(CommandPalette, ASettingsRowOpensSettingsOnIt) {
    Palette palette;
    palette.l().settings_state.update([&](auto& state) { state.pane.settings_search.set_text("proxy"); });
    palette.type("motion");
    palette.key("enter");
    EXPECT_FALSE(palette.open());
    EXPECT_EQ(palette.l().nav.page, launcher::Page::Settings);
    EXPECT_EQ(palette.l().settings_state.read().pane.settings_search.text, "");
    ASSERT_TRUE(palette.l().settings_state.read().pane.settings_reveal);
    EXPECT_EQ(palette.l().settings_state.read().pane.settings_reveal->section, 1);
    EXPECT_EQ(palette.l().settings_state.read().pane.settings_reveal->label, "Motion");
    palette.type("privacy");
    palette.key("enter");
    EXPECT_EQ(palette.l().settings_state.read().pane.settings_scroll.pending_item(), 7u);
    EXPECT_FALSE(palette.l().settings_state.read().pane.settings_reveal);
}

}  // namespace
}  // namespace varneth::command_palette
