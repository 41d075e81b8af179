// The tabs' shared state: late answers for another folder or an older read are
// dropped, and a removal takes the matching entry nearest to its row.
#include "window/home/tab_state/tab_state.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <thread>

#include "game/server_list/server_list.hpp"
#include "mod_package/files/install_lock.hpp"
#include "services/i18n/i18n.hpp"
#include "services/i18n/languages.hpp"
#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"

namespace varneth::tab_state {
namespace {

TEST(TabState, LateAnswersOfAnotherFolderOrAnOlderReadAreDropped) {
    WorldsState worlds;
    ASSERT_TRUE(begin_worlds_load(worlds, "/a"));
    EXPECT_FALSE(begin_worlds_load(worlds, "/a"));  // one read at a time
    ASSERT_TRUE(begin_worlds_load(worlds, "/b"));   // another instance starts afresh
    apply_loaded_worlds(worlds, "/a", {worlds::World{.folder = "old"}});
    EXPECT_FALSE(worlds.loaded);
    apply_loaded_worlds(worlds, "/b", {worlds::World{.folder = "new"}});
    ASSERT_TRUE(worlds.loaded);
    EXPECT_EQ(worlds.worlds.front().folder, "new");

    PacksState packs;
    auto first = begin_packs_load(packs, "/a").value();
    // A change while the read runs makes it stale: the next read is the one kept.
    ASSERT_TRUE(begin_pack_action(packs));
    EXPECT_FALSE(begin_pack_action(packs));
    apply_pack_action(packs, Notice::done("Crisp is on."));
    auto second = begin_packs_load(packs, "/a").value();
    EXPECT_GT(second, first);
    apply_loaded_packs(packs, first, {{packs::InstancePack{.file_name = "stale"}}, {}});
    EXPECT_FALSE(packs.seen);
    apply_loaded_packs(packs, second, {{packs::InstancePack{.file_name = "fresh"}}, {}});
    ASSERT_TRUE(packs.seen);
    EXPECT_EQ(packs.resource_packs.front().file_name, "fresh");
    EXPECT_EQ(packs.notice.text, "Crisp is on.");
}

core::NbtCompound entry(std::string_view name, std::string_view ip, bool hidden = false) {
    core::NbtCompound made;
    made.insert_or_assign(u"name", core::NbtValue(core::nbt_string_from_text(name)));
    made.insert_or_assign(u"ip", core::NbtValue(core::nbt_string_from_text(ip)));
    if (hidden) made.insert_or_assign(u"hidden", core::NbtValue(std::int8_t{1}));
    return made;
}

TEST(TabState, RemovalTakesTheMatchingEntryNearestItsRow) {
    struct Case {
        std::size_t index;
        SavedServer server;
        std::vector<SavedServer> left;
    };
    SavedServer a{"A", "a.example"}, b{"B", "b.example"};
    Case const cases[] = {
        {3, a, {a, b, b}},        // the second A is nearer row 3 than the first
        {0, a, {b, a, b}},
        {1, {"A", "other"}, {a, b, a, b}},  // nothing matches: nothing changes
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.index);
        testing::TempRoot root;
        auto game = root.path();
        ASSERT_TRUE(server_list::save_server_list({entry("A", "a.example"), entry("LAN", "10.0.0.2", true), entry("B", "b.example"),
                                                   entry("A", "a.example"), entry("B", "b.example")},
                                                  game));
        ASSERT_TRUE(run_remove_server(game, c.index, c.server));
        EXPECT_EQ(read_saved_servers(game), c.left);
        EXPECT_EQ(server_list::load_server_list(game)->size(), c.left.size() + 1);  // the hidden one stays
    }
}

}  // namespace
}  // namespace varneth::tab_state

namespace varneth::tab_state {
namespace {

mod_browser::Entry browser_entry(std::string title, std::string file, std::string number = "1.0") {
    mod_browser::Entry made;
    made.project = title;
    made.slug = title;
    made.title = std::move(title);
    made.file = std::move(file);
    made.number = std::move(number);
    return made;
}

// A Java instance lists the jars of `mods` ("x.jar.disabled" off, named by its entry
// when the mod browser put it there), sorted by lower-cased name with equal names in
// reading order; switching renames the file.
TEST(InstalledMods, JarsListByNameAndSwitchByTheirDisabledName) {
    testing::TempRoot root;
    auto game = root.path() / "game";
    root.write(game / "mods/zeta.jar", "z");
    root.write(game / "mods/x.jar.disabled", "x");
    root.write(game / "mods/notes.txt", "not a mod");
    fs::create_directories(game / "mods/folder.jar");
    ASSERT_TRUE(mod_browser::write_installed(game, {browser_entry("alpha", "mods/x.jar", "2.1")}));

    auto mods = read_installed_mods(game, true);
    ASSERT_EQ(mods.size(), 2u);
    EXPECT_EQ(mods[0].name, "alpha");
    EXPECT_EQ(mods[0].path, "mods/x.jar");
    EXPECT_EQ(mods[0].version, "2.1");
    EXPECT_FALSE(mods[0].enabled);
    EXPECT_TRUE(mods[0].entry);
    EXPECT_EQ(mods[1].name, "zeta");
    EXPECT_TRUE(mods[1].enabled);

    // Done, a switch leaves no message: the row shows where it stands.
    EXPECT_EQ(run_switch_mod(game, true, mods[0]), Notice{});
    EXPECT_TRUE(fs::exists(game / "mods/x.jar"));
    EXPECT_FALSE(fs::exists(game / "mods/x.jar.disabled"));
    EXPECT_EQ(run_switch_mod(game, true, mods[1]), Notice{});
    EXPECT_TRUE(fs::exists(game / "mods/zeta.jar.disabled"));
    // A file that is no longer where the list saw it: the sentence, with the file's full
    // path and the system's reason under it.
    auto stale = run_switch_mod(game, true, mods[0]);
    EXPECT_EQ(stale.kind, Notice::Kind::Error);
    EXPECT_EQ(stale.text, "Couldn't turn alpha on.");
    EXPECT_EQ(stale.details, (game / "mods/x.jar.disabled").string() + ": " + std::make_error_code(std::errc::no_such_file_or_directory).message());

    // No mods folder: an empty list.
    EXPECT_TRUE(read_installed_mods(root.path() / "empty", true).empty());
}

// A world's data packs: another world's toggle moves them there, the same world's hides
// them, and an add that ends while they are hidden shows them again with its outcome.
TEST(TabState, DataPacksFollowTheirWorldAndAFinishedAddShowsThemAgain) {
    testing::TempRoot root;
    auto a = root.path() / "saves/a";
    auto b = root.path() / "saves/b";
    fs::create_directories(a / "datapacks");
    fs::create_directories(b / "datapacks");
    WorldsState state;
    toggle_world_datapacks(state, a);
    EXPECT_EQ(state.datapacks_world, a);
    toggle_world_datapacks(state, b);
    EXPECT_EQ(state.datapacks_world, b);
    toggle_world_datapacks(state, b);
    EXPECT_FALSE(state.datapacks_world);
    apply_datapack_action(state, b, Notice::done("gone"), {});
    EXPECT_FALSE(state.datapacks_world);
    worlds::DataPack added;
    added.file = "x.zip";
    apply_datapacks_added(state, b, Notice::done("Added x.zip"), {added});
    EXPECT_EQ(state.datapacks_world, b);
    EXPECT_EQ(state.datapacks_notice.text, "Added x.zip");
    ASSERT_EQ(state.datapacks.size(), 1u);

    // A pack put into the shown world from elsewhere shows when the list is read again.
    toggle_world_datapacks(state, a);
    EXPECT_TRUE(state.datapacks.empty());
    root.write("saves/a/datapacks/y.zip", "pack");
    reload_world_datapacks(state);
    ASSERT_EQ(state.datapacks.size(), 1u);
    toggle_world_datapacks(state, a);
    reload_world_datapacks(state);
    EXPECT_TRUE(state.datapacks.empty()) << "nothing is read while no world's packs show";
}

// A change that failed says so in the player's language, naming the world or pack, and
// what the service said goes to the notice's details; a world in use has a sentence of
// its own that says what to do, and nothing under it.
TEST(TabState, AFailedChangeIsWordedInThePlayersLanguageWithTheServicesWordsInDetails) {
    struct LanguageGuard {
        ~LanguageGuard() { i18n::set_language(i18n::english); }
    } guard;
    testing::TempRoot root;
    fs::create_directories(root.path() / "saves/held");
    worlds::World held{.folder = "held", .path = root.path() / "saves/held", .name = "Held"};
    worlds::World gone{.folder = "gone", .path = root.path() / "saves/gone", .name = "Gone"};
    packs::InstancePack pack{.file_name = "Crisp.zip", .path = root.path() / "resourcepacks/Crisp.zip", .name = "Crisp"};
    auto lock = worlds::lock_world(held);
    ASSERT_TRUE(lock) << lock.error();
    i18n::set_language(i18n::language_from_code("fr"));
    struct Case {
        char const* name;
        std::function<Notice()> run;
        std::string sentence;
        bool details;
    };
    Case const cases[] = {
        {"a world in use", [&] { return run_world_action(root.path(), held, WorldAction::Backup); },
         i18n::tr_with("The world {name} is in use: it is open in the game, or being backed up, copied or moved to the trash. "
                       "Try again once that is done.",
                       {{"name", "Held"}}),
         false},
        {"a world gone", [&] { return run_world_action(root.path(), gone, WorldAction::Trash); },
         i18n::tr_with("Couldn't move {name} to the trash.", {{"name", "Gone"}}), true},
        {"a pack gone", [&] { return run_trash_pack(root.path(), pack); },
         i18n::tr_with("Couldn't move {name} to the trash.", {{"name", "Crisp"}}), true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto notice = c.run();
        EXPECT_EQ(notice.kind, Notice::Kind::Error);
        EXPECT_TRUE(notice.text.starts_with("Le monde") || notice.text.starts_with("Impossible")) << notice.text;
        EXPECT_EQ(notice.text, c.sentence);
        EXPECT_EQ(!notice.details.empty(), c.details) << notice.details;
    }
}

// A log that can no longer be read shows its failure in place of the lines read before;
// the next reading starts afresh, without the old stamp.
TEST(TabState, AFailedLogReadingReplacesTheLinesShown) {
    LogState state;
    auto first = begin_log_load(state, "/game/logs/latest.log", false).value();
    game_log::LogTail tail;
    tail.kind = game_log::LogTail::Kind::Lines;
    tail.lines = {"one", "two"};
    apply_log_tail(state, first, tail);
    EXPECT_EQ(state.lines.size(), 2u);
    auto second = begin_log_load(state, "/game/logs/latest.log", true).value();
    apply_log_tail(state, second, fail(std::string("Permission denied")));
    EXPECT_EQ(state.error, "Permission denied");
    EXPECT_TRUE(state.lines.empty());
    EXPECT_FALSE(state.stamp);
}

// After a game: every list reads again, a servers read under way is dropped, and the
// open data packs are read now with their notice kept.
TEST(TabState, AnEndedGameReadsTheListsAgain) {
    testing::TempRoot root;
    auto world = root.path() / "saves/a";
    root.write(world / "datapacks/new.zip", "z");
    WorldsState worlds;
    ASSERT_TRUE(begin_worlds_load(worlds, root.path().string()));
    apply_loaded_worlds(worlds, root.path().string(), {});
    worlds.datapacks_world = world;
    worlds.datapacks_notice = Notice::done("kept");
    ServersState servers;
    auto read = begin_servers_load(servers, "/game").value();
    PacksState packs;
    auto listed = begin_packs_load(packs, "/game").value();
    apply_loaded_packs(packs, listed, {});
    reread_after_game(worlds, servers, packs);
    EXPECT_FALSE(worlds.loaded);
    ASSERT_EQ(worlds.datapacks.size(), 1u);
    EXPECT_EQ(worlds.datapacks_notice.text, "kept");
    apply_loaded_servers(servers, read, {SavedServer{"old", "a", std::nullopt, ""}});
    EXPECT_TRUE(servers.servers.empty());
    EXPECT_TRUE(begin_servers_load(servers, "/game"));
    EXPECT_TRUE(begin_packs_load(packs, "/game"));
}

// A jar no browser entry names is listed by the name and version its metadata gives.
TEST(InstalledMods, AJarWithoutAnEntryIsNamedByItsMetadata) {
    testing::TempRoot root;
    auto game = root.path() / "game";
    fs::create_directories(game / "mods");
    testing::make_zip(game / "mods/sodium-0.5.jar",
                      {{"fabric.mod.json", R"({"schemaVersion":1,"id":"sodium","name":"Sodium","version":"0.5.8"})"}});
    auto mods = read_installed_mods(game, true);
    ASSERT_EQ(mods.size(), 1u);
    EXPECT_EQ(mods[0].name, "Sodium");
    EXPECT_EQ(mods[0].version, "0.5.8");
    EXPECT_EQ(mods[0].path, "mods/sodium-0.5.jar");
}

// A Varneth instance's mod is on while `varneth-mods.txt` lists its key, as the game
// reads it; the switch changes that list (the file stays where it is), and while the
// install lock is held elsewhere it says to wait and changes nothing.
TEST(InstalledMods, AVarnethModSwitchesThroughTheModsList) {
    testing::TempRoot root;
    auto home = root.path() / "home";
    root.write(home / "varneth-mods/on.vmod", "m");
    root.write(home / "varneth-mods/off.vmod", "m");
    root.write(home / "varneth-mods.txt", "mod.on:true\n");
    ASSERT_TRUE(mod_browser::write_installed(
        home, {browser_entry("Off", "varneth-mods/off.vmod"), browser_entry("On", "varneth-mods/on.vmod")}));
    auto mods = read_installed_mods(home, false);
    ASSERT_EQ(mods.size(), 2u);
    EXPECT_FALSE(mods[0].enabled);
    EXPECT_TRUE(mods[1].enabled);
    {
        auto held = mod_package::files::try_acquire_install_lock(home);
        ASSERT_TRUE(held);
        std::future<Notice> refused = std::async(std::launch::async, [&] { return run_switch_mod(home, false, mods[0]); });
        EXPECT_EQ(refused.get().text, "Wait for the current operation to finish.");
    }
    // Done, a switch leaves no message: the row shows where it stands.
    EXPECT_EQ(run_switch_mod(home, false, mods[0]), Notice{});
    EXPECT_EQ(run_switch_mod(home, false, mods[1]), Notice{});
    auto again = read_installed_mods(home, false);
    EXPECT_TRUE(again[0].enabled);
    EXPECT_FALSE(again[1].enabled);
    EXPECT_TRUE(fs::exists(home / "varneth-mods/on.vmod"));
    EXPECT_FALSE(fs::exists(home / "varneth-mods/on.vmod.disabled"));
}

// A package put into the mod folder by hand, with no entry, is listed by its manifest,
// on while `varneth-mods.txt` lists its id, and switched through that list; a file that
// is no package is left out, and a broken one shows why.
TEST(InstalledMods, APackageWithoutAnEntryIsListedAndSwitchedByItsId) {
    testing::TempRoot root;
    auto home = root.path() / "home";
    fs::create_directories(home / "varneth-mods");
    testing::make_zip(home / "varneth-mods/hand.vmod",
                      {{"varneth-mod.toml", "id = \"hand\"\nname = \"Handmade\"\nversion = \"0.1.0\"\napi = \"0.2\"\ncapabilities = [\"registries\"]\n"}});
    root.write(home / "varneth-mods/broken.vmod", "not a zip");
    root.write(home / "varneth-mods/notes.txt", "not a mod");
    auto mods = read_installed_mods(home, false);
    std::vector<std::string> paths;
    for (auto const& mod : mods) paths.push_back(mod.path);
    ASSERT_EQ(paths, (std::vector<std::string>{"varneth-mods/broken.vmod", "varneth-mods/hand.vmod"}));
    EXPECT_TRUE(mods[0].notice);
    EXPECT_EQ(mods[1].name, "Handmade") << mods[1].notice.value_or("");
    EXPECT_EQ(mods[1].mod_id, "hand");
    EXPECT_FALSE(mods[1].enabled);
    EXPECT_EQ(run_switch_mod(home, false, mods[1]), Notice{});
    EXPECT_TRUE(read_installed_mods(home, false)[1].enabled);
    EXPECT_TRUE(fs::exists(home / "varneth-mods/hand.vmod"));
}

// Files put into the mod folders by hand tell what is wrong with them in their row: an
// old .vnmod file, an archive still using [[inject]] whose id an earlier file has too,
// and a package of the old native format. Anything in the native folder counts as native.
TEST(InstalledMods, HandPlacedPackagesCarryTheirWarning) {
    testing::TempRoot root;
    auto home = root.path() / "home";
    std::string const legacy = "id = \"oldie\"\nname = \"Oldie\"\nversion = \"0.1.0\"\napi = \"0.1\"\n[[inject]]\nat = \"x\"\n";
    fs::create_directories(home / "varneth-mods");
    fs::create_directories(home / "varneth-native-mods");
    root.write(home / "varneth-native-mods/aged.vnmod", "not a zip");
    testing::make_zip(home / "varneth-mods/oldie.vmod", {{"varneth-mod.toml", legacy}});
    testing::make_zip(home / "varneth-native-mods/oldie.vmod", {{"varneth-mod.toml", legacy}});
    testing::make_zip(home / "varneth-native-mods/raw.vmod", {{"rust/src/lib.rs", "fn x() {}\n"}});
    // A file that is no package goes by its file name without its extension.
    root.write(home / "varneth-mods.txt", "mod.raw:true\n");
    struct Case {
        std::string path;
        std::string note;
        bool native;
        bool enabled;
    };
    std::vector<Case> const cases{
        {"varneth-native-mods/aged.vnmod", "Old format (.vnmod): ask its author to republish it as .vmod", true, false},
        {"varneth-mods/oldie.vmod", "Uses the removed [[inject]] and shares its id with another mod: remove this file.",
         false, false},
        // Of two files with one id the native folder's comes first: it keeps its own
        // account, and only the later one is told to go.
        {"varneth-native-mods/oldie.vmod",
         "varneth-mod.toml: [[inject]] was removed (#19576): listen through a typed hook in mod_api, or change the "
         "function with [[native.mixin]]; remove the [[inject]] tables",
         true, false},
        {"varneth-native-mods/raw.vmod",
         "Made for the old native mod format: Play leaves it out. It needs a version made for the new SDK.", true, true},
    };
    auto mods = read_installed_mods(home, false);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.path);
        auto mod = std::find_if(mods.begin(), mods.end(), [&](InstalledMod const& each) { return each.path == c.path; });
        ASSERT_NE(mod, mods.end());
        EXPECT_EQ(mod->notice, c.note);
        EXPECT_EQ(native_key(*mod).has_value(), c.native);
        EXPECT_EQ(mod->enabled, c.enabled);
        EXPECT_FALSE(mod->icon);
    }
}

// The mods page's content operation ending makes the list of the same folder stale, and
// a reading that ran beside it is dropped for a new one.
TEST(InstalledMods, TheEndOfAContentOperationReadsTheListAgain) {
    InstanceModsState state;
    auto first = begin_mods_load(state, "/game", true).value();
    accept_reading(state, first, {});
    EXPECT_FALSE(begin_mods_load(state, "/game", true));
    auto second = begin_mods_load(state, "/game", false);
    ASSERT_TRUE(second);
    EXPECT_FALSE(begin_mods_load(state, "/game", true));
    auto third = begin_mods_load(state, "/game", false);
    ASSERT_TRUE(third);
    accept_reading(state, *second, {InstalledMod{}});
    EXPECT_FALSE(state.loaded);
    accept_reading(state, *third, {});
    EXPECT_TRUE(state.loaded);
}

// A Varneth instance lists its mod entries; one whose file leaves the content folders
// is never listed, and one whose file is gone is marked so.
TEST(InstalledMods, EntriesOutsideTheContentFoldersAreLeftOut) {
    testing::TempRoot root;
    auto home = root.path() / "home";
    root.write(home / "varneth-mods/Map.vmod", "m");
    root.write(home / "varneth-mods/map.vmod", "m");
    std::vector<mod_browser::Entry> entries{
        browser_entry("Map", "varneth-mods/Map.vmod"),    browser_entry("map", "varneth-mods/map.vmod"),
        browser_entry("Gone", "varneth-mods/gone.vmod"),  browser_entry("Escape", "../outside.vmod"),
        browser_entry("Rooted", "/etc/passwd"),           browser_entry("Loose", "options.txt"),
    };
    auto pack = browser_entry("Pack", "resourcepacks/pack.zip");
    pack.kind = mod_browser::EntryKind::ResourcePack;
    entries.push_back(pack);
    ASSERT_TRUE(mod_browser::write_installed(home, entries));
    auto mods = read_installed_mods(home, false);
    std::vector<std::pair<std::string, bool>> seen;
    for (auto const& mod : mods) seen.emplace_back(mod.name, mod.missing);
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{{"Gone", true}, {"Map", false}, {"map", false}}));
}

// Forgetting the mods whose file is gone: those still listed as read go; one whose file
// came back (on or off) or whose entry changed since is kept and named; a single path forgets only
// its own; a lock held elsewhere forgets nothing.
TEST(InstalledMods, MissingModsAreForgottenUnlessTheyChangedSinceTheRead) {
    struct Case {
        char const* name;
        bool file_back;
        bool switched_off;
        bool entry_changed;
        std::optional<std::string> path;
        bool lock_held;
        char const* says;
        // What the details line under it adds: the count of those that did go.
        char const* details;
        std::size_t left;
    };
    for (auto const& c : std::vector<Case>{
             {"two gone", false, false, false, std::nullopt, false, "Missing mods removed: 2", "", 1},
             {"one back", true, false, false, std::nullopt, false,
              "Kept, as its file changed since the list was read: B", "Missing mods removed: 1", 2},
             {"one back off", false, true, false, std::nullopt, false,
              "Kept, as its file changed since the list was read: B", "Missing mods removed: 1", 2},
             {"one changed", false, false, true, std::nullopt, false,
              "Kept, as its file changed since the list was read: B", "Missing mods removed: 1", 2},
             {"one path", false, false, false, "varneth-mods/b.vmod", false, "Missing mods removed: 1", "", 2},
             {"lock held", false, false, false, std::nullopt, true, "Wait for the current operation to finish.", "", 3},
         }) {
        SCOPED_TRACE(c.name);
        testing::TempRoot root;
        auto home = root.path() / "home";
        root.write(home / "varneth-mods/here.vmod", "m");
        ASSERT_TRUE(mod_browser::write_installed(home, {browser_entry("A", "varneth-mods/a.vmod"),
                                                        browser_entry("B", "varneth-mods/b.vmod"),
                                                        browser_entry("Here", "varneth-mods/here.vmod")}));
        auto mods = read_installed_mods(home, false);
        ASSERT_EQ(mods.size(), 3u);
        if (c.file_back) root.write(home / "varneth-mods/b.vmod", "new");
        if (c.switched_off) root.write(home / "varneth-mods/b.vmod.disabled", "new");
        if (c.entry_changed) {
            ASSERT_TRUE(mod_browser::write_installed(home, {browser_entry("A", "varneth-mods/a.vmod"),
                                                            browser_entry("B", "varneth-mods/b.vmod", "2.0"),
                                                            browser_entry("Here", "varneth-mods/here.vmod")}));
        }
        if (c.lock_held) {
            // The lock is re-entrant for its own thread, so another one holds it.
            std::promise<void> taken;
            std::promise<void> done;
            std::jthread holder([&, release = done.get_future()]() mutable {
                auto guard = mod_package::files::try_acquire_install_lock(home);
                taken.set_value();
                release.wait();
            });
            taken.get_future().wait();
            auto notice = run_remove_missing_mods(home, mods, c.path);
            done.set_value();
            holder.join();
            EXPECT_EQ(notice.text, c.says);
            EXPECT_EQ(notice.details, c.details);
        } else {
            auto notice = run_remove_missing_mods(home, mods, c.path);
            EXPECT_EQ(notice.text, c.says);
            EXPECT_EQ(notice.details, c.details);
        }
        EXPECT_EQ(mod_browser::read_installed(home).size(), c.left);
    }
}

// A mod's file is deleted only at its key inside the game folder: a key that climbs out,
// is absolute or holds a backslash, or a folder on the way that is a link, deletes
// nothing; a link at the end goes itself, never the file it points to.
TEST(TabState, AModFileIsDeletedOnlyInsideItsFolder) {
    testing::TempRoot root;
    auto game = root.path() / "game";
    auto outside = root.write("outside/x.jar", "keep");
    root.write("game/mods/a.jar", "jar");
    fs::create_directory_symlink(root.path() / "outside", game / "linked");
    fs::create_symlink(outside, game / "mods/pointer.jar");
    struct Case {
        char const* key;
        bool deleted;
    };
    for (auto const& [key, deleted] : std::vector<Case>{{"../outside/x.jar", false},
                                                        {"mods/../../outside/x.jar", false},
                                                        {"/etc/x", false},
                                                        {"mods\\a.jar", false},
                                                        {"", false},
                                                        {"linked/x.jar", false},
                                                        {"mods/pointer.jar", true},
                                                        {"mods/a.jar", true},
                                                        {"mods/gone.jar", true}}) {
        SCOPED_TRACE(key);
        auto result = delete_content_file(game, key);
        EXPECT_EQ(result.has_value(), deleted) << (result ? "" : result.error());
        EXPECT_TRUE(fs::exists(outside));
        EXPECT_TRUE(fs::exists(game / "linked"));
    }
    EXPECT_FALSE(fs::exists(game / "mods/a.jar"));
    EXPECT_FALSE(fs::is_symlink(game / "mods/pointer.jar"));
}

// A jar's own logo is the picture its metadata names, read from the archive: Fabric's
// path or largest size, Quilt's, then the logoFile of NeoForge's file or, only where a
// jar has none that reads, of Forge's; a name that isn't there, a picture over 2 MiB, a
// name holding ".." or no metadata give none.
TEST(InstalledMods, AJarsLogoIsThePictureItsMetadataNames) {
    testing::TempRoot root;
    using Entries = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        char const* name;
        Entries entries;
        std::optional<std::string> logo;
    };
    std::string const big((2 << 20) + 1, 'x');
    std::string const fits(300 << 10, 'x');
    std::vector<Case> const cases{
        {"fabric path", {{"fabric.mod.json", R"({"icon":"assets/a/icon.png"})"}, {"assets/a/icon.png", "A"}}, "A"},
        {"fabric sizes", {{"fabric.mod.json", R"({"icon":{"16":"s.png","128":"l.png","32":"m.png"}})"}, {"s.png", "S"}, {"l.png", "L"}, {"m.png", "M"}}, "L"},
        {"fabric sizes as written", {{"fabric.mod.json", R"({"icon":{"+64":"p.png","-512":"n.png","99999999999":"o.png"," 256":"w.png","x":"x.png"}})"}, {"p.png", "P"}, {"n.png", "N"}, {"o.png", "O"}, {"w.png", "W"}, {"x.png", "X"}}, "P"},
        {"quilt", {{"quilt.mod.json", R"({"quilt_loader":{"metadata":{"icon":"q.png"}}})"}, {"q.png", "Q"}}, "Q"},
        {"forge", {{"META-INF/mods.toml", "modLoader=\"javafml\"\n  logoFile = \"logo.png\"\n"}, {"logo.png", "F"}}, "F"},
        {"forge unquoted", {{"META-INF/mods.toml", "logoFile = logo.png # the mod's picture\n"}, {"logo.png", "U"}}, "U"},
        {"forge unclosed quote", {{"META-INF/mods.toml", "logoFile='logo.png\n"}, {"logo.png", "O"}}, "O"},
        {"neoforge", {{"META-INF/neoforge.mods.toml", "logoFile=\"neo.png\"\n"}, {"neo.png", "N"}}, "N"},
        {"neoforge naming no logo hides mods.toml",
         {{"META-INF/neoforge.mods.toml", "modLoader=\"javafml\"\n"}, {"META-INF/mods.toml", "logoFile=\"logo.png\"\n"}, {"logo.png", "F"}},
         std::nullopt},
        {"neoforge not UTF-8 counts as absent",
         {{"META-INF/neoforge.mods.toml", "logoFile=\"neo.png\" \xff\n"}, {"META-INF/mods.toml", "logoFile=\"logo.png\"\n"}, {"logo.png", "F"}},
         "F"},
        {"a picture over 256 KiB", {{"fabric.mod.json", R"({"icon":"fits.png"})"}, {"fits.png", fits}}, fits},
        {"dots inside the archive", {{"fabric.mod.json", R"({"icon":"a/../icon.png"})"}, {"icon.png", "D"}}, std::nullopt},
        {"root slash", {{"fabric.mod.json", R"({"icon":"/icon.png"})"}, {"icon.png", "R"}}, "R"},
        {"named but absent", {{"fabric.mod.json", R"({"icon":"gone.png"})"}}, std::nullopt},
        {"too big", {{"fabric.mod.json", R"({"icon":"big.png"})"}, {"big.png", big}}, std::nullopt},
        {"climbing name", {{"fabric.mod.json", R"({"icon":"../../etc/passwd"})"}}, std::nullopt},
        {"no metadata", {{"icon.png", "I"}}, std::nullopt},
    };
    for (auto const& [name, entries, logo] : cases) {
        SCOPED_TRACE(name);
        auto jar = root.path() / (std::string(name) + ".jar");
        testing::make_zip(jar, entries);
        EXPECT_EQ(jar_logo(jar), logo);
    }
    EXPECT_EQ(jar_logo(root.write("plain.jar", "not a zip")), std::nullopt);

    // The listing carries the logo and a key naming its bytes.
    auto game = root.path() / "game";
    fs::create_directories(game / "mods");
    testing::make_zip(game / "mods/a.jar", cases[0].entries);
    auto mods = read_installed_mods(game, true);
    ASSERT_EQ(mods.size(), 1u);
    EXPECT_EQ(mods[0].icon, "A");
    EXPECT_EQ(mods[0].icon_key, picture_bytes_key(std::string("A")));
    EXPECT_TRUE(mods[0].icon_key.starts_with("bytes:"));
}

}  // namespace
}  // namespace varneth::tab_state
