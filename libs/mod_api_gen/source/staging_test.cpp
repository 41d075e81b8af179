/*
 * Runs the whole staging over small game trees in a temporary folder and checks what it returns,
 * what it reports and what it leaves on disk. One test stages a fixture and then tries the same
 * tree again, one makes several phases fail together to see whose error wins, and one puts a
 * marker in the way beforehand. Refused and failed runs are judged by the disk as much as by the
 * error: entry counts, the lists that exist or a source file's text are compared with what is
 * expected after an early stop.
 */
#include "mod_api_gen/source/staging.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "mod_api_gen/source/function_lists.hpp"
#include "support/test_paths.hpp"
#include "support/temp_root.hpp"

namespace varneth::mod_api_gen {
namespace {

namespace fs = std::filesystem;

// Counts files, folders and links at any depth. The iterator does not follow folder links by
// default, so a link is one entry, dangling or not. Equal counts before and after a run show that
// no entry was added on balance; a changed file text would not show here.
std::size_t entries_below(fs::path const& folder) {
    std::size_t count = 0;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        ++count;
    }
    return count;
}

// A small tree with a client crate: a manifest, a root module and one module with a function. It
// is enough for a run that must stop at the marker.
void write_game(testing::TempRoot& root, std::string const& game) {
    root.write(game + "/crates/varneth-client/Cargo.toml", "[package]\nname = \"varneth-client\"\n");
    root.write(game + "/crates/varneth-client/src/lib.rs", "pub mod game;\n");
    root.write(game + "/crates/varneth-client/src/game.rs", "pub fn tick() {}\n");
}

TEST(SourceStaging, StagesAFreshCopyOnce) {
    testing::TempRoot root;
    fs::path game = root.path() / "project/game.new";
    fs::create_directories(game.parent_path());
    fs::copy(testing::fixture_folder() / "replace_workspace", game, fs::copy_options::recursive);
    root.write("project/game.new/crates/varneth-client/src/entry.rs", "fn start() {}\n");
    // The entry written here must come back in `internals.json`; the same path is also looked up
    // among the refused functions below.
    root.write("project/game.new/crates/varneth-mod-api-gen/internals.txt", "varneth_client::outside\n");
    fs::path lists = root.path() / "project/lists";
    fs::create_directories(lists);
    std::vector<std::string> phases;
    auto staged = stage_game_source(game, lists / "points.json", game / "internals.json", true, "c0ffee",
                                    [&](std::string_view line) {
                                        if (line.starts_with("stage_phase=")) {
                                            // The seconds differ from run to run, so the line is
                                            // cut at its first space: `stage_phase=loops
                                            // seconds=0.012` is kept as `stage_phase=loops`.
                                            phases.emplace_back(line.substr(0, line.find(' ')));
                                        }
                                    });
    ASSERT_TRUE(staged) << staged.error();
    EXPECT_EQ(phases, (std::vector<std::string>{"stage_phase=loops", "stage_phase=functions",
                                                "stage_phase=internals", "stage_phase=replace"}));
    EXPECT_EQ(base::read_whole_file(game / ".varneth-source-staged").value(),
              "Source staging started. Use a fresh copy to stage again.\n");
    // The lists go beside the points file, the internals where asked.
    EXPECT_EQ(base::read_whole_file(lists / "loops.json").value(),
              "{\n  \"schema\": 1,\n  \"build\": {\n    \"commit\": \"c0ffee\"\n  },\n  \"loops\": []\n}\n");
    EXPECT_EQ(base::read_whole_file(lists / "points.json").value(),
              "{\n  \"schema\": 1,\n  \"build\": {\n    \"commit\": \"c0ffee\"\n  },\n  \"points\": []\n}\n");
    auto functions = read_function_list(base::read_whole_file(lists / "functions.json").value());
    ASSERT_TRUE(functions) << functions.error();
    EXPECT_EQ(functions->build.commit, "c0ffee");
    EXPECT_TRUE(functions->functions.contains("varneth_client::game::world::shout"));
    // `at` throws when the path is not among the refused ones, which fails the test just as a
    // wrong reason does.
    EXPECT_EQ(functions->refused.at("varneth_client::outside").why, "the game build gives it no replacement slot");
    std::string internals = base::read_whole_file(game / "internals.json").value();
    EXPECT_NE(internals.find("\"path\": \"varneth_client::outside\""), std::string::npos);
    EXPECT_NE(internals.find("\"path\": \"winit::keyboard::KeyCode\""), std::string::npos);
    EXPECT_EQ(staged->internals.back().path, "winit::event_loop::ControlFlow");  // the foreign layouts come last
    EXPECT_FALSE(staged->replacement.paths.empty());

    // The copy stays staged: a second run is refused and writes nothing.
    std::size_t before = entries_below(root.path());
    // This callback keeps lines of any kind, unlike the first one, so a single progress line from
    // the refused run would push the count past the four phases of the first run.
    auto again = stage_game_source(game, lists / "points.json", game / "internals.json", true, "c0ffee",
                                   [&](std::string_view line) { phases.emplace_back(line); });
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "source tree is already staged; use a fresh copy of the source");
    EXPECT_EQ(phases.size(), 4u);
    EXPECT_EQ(entries_below(root.path()), before);
}

// The loops, the function list and the internals index run side by side; a failure
// still ends the run as if each had followed the other: the loops' or the list's first,
// with nothing written, then the index's, with only the loops written.
TEST(SourceStaging, FailsAsThePhasesInOrder) {
    // Which phases are made to fail, and the one error text that must come out of them.
    struct Case {
        char const* name;
        bool loops_fail;
        bool list_fails;
        bool index_fails;
        std::string error;
    };
    std::string const marker = "#[varneth_mod_api_macros::replaceable]";
    // The cases add one failure at a time, from the index up to the loops, and the expected text
    // moves to the newly added one. So when the index and the list both fail, the list's text must
    // win.
    for (Case const& c :
         {Case{"the index", false, false, true, "internals.txt:1: varneth_client::missing: item not found"},
          Case{"the list and the index", false, true, true,
               "varneth_core: it has " + marker + " functions, but its sources can't be read"},
          Case{"all three", true, true, true, "#[varneth_loop] on varneth_client::game::world::run: no side"}}) {
        SCOPED_TRACE(c.name);
        testing::TempRoot root;
        fs::path game = root.path() / "game";
        fs::copy(testing::fixture_folder() / "replace_workspace", game, fs::copy_options::recursive);
        root.write("game/crates/varneth-client/src/entry.rs", "fn start() {}\n");
        root.write("game/crates/varneth-mod-api-gen/internals.txt",
                   c.index_fails ? "varneth_client::missing\n" : "varneth_client::outside\n");
        if (c.loops_fail) {
            fs::path world = game / "crates/varneth-client/src/game/world.rs";
            // The old text is read in full before the same path is written, since arguments are
            // evaluated ahead of the call. The added method has a loop name but no side, which is
            // the error expected from the loops.
            root.write("game/crates/varneth-client/src/game/world.rs",
                       base::read_whole_file(world).value() +
                           "\npub struct Looped;\nimpl Looped {\n    #[varneth_loop(name = \"run\")]\n    pub fn run(&mut self) {}\n}\n");
        }
        if (c.list_fails) {
            // A marked function in a crate whose manifest gives a version and no package name; the
            // list's error text is expected to name this crate.
            root.write("game/crates/varneth-core/Cargo.toml", "[package]\nversion = \"1.0.0\"\n");
            root.write("game/crates/varneth-core/src/lib.rs", marker + "\npub fn hook() {}\n");
        }
        std::string const source = "crates/varneth-client/src/game.rs";
        std::string before = base::read_whole_file(game / source).value();
        auto staged = stage_game_source(game, game / "points.json", game / "internals.json", true, "c0ffee",
                                        [](std::string_view) {});
        ASSERT_FALSE(staged);
        EXPECT_EQ(staged.error(), c.error);
        // Only the index case gives true here: both flags are false, so the loops are already
        // written when the index fails. In the other two cases `list_fails` is true and the file
        // must not exist.
        EXPECT_EQ(fs::exists(game / "loops.json"), !c.loops_fail && !c.list_fails);
        EXPECT_FALSE(fs::exists(game / "internals.json"));
        EXPECT_FALSE(fs::exists(game / "functions.json"));
        // The module still has its first text, so a run that fails this early must not have begun
        // rewriting it.
        EXPECT_EQ(base::read_whole_file(game / source).value(), before);
    }
}

// The marker check must look at the name itself and not at what a link leads to: a check that
// follows links would see nothing here, and the run would go ahead.
TEST(SourceStaging, AnythingAtTheMarkerCounts) {
    testing::TempRoot root;
    write_game(root, "game");
    fs::path game = root.path() / "game";
    // A dangling link at the marker's name counts as a marker.
    fs::create_symlink("nowhere", game / ".varneth-source-staged");
    // Counted after the link is made, so the link is in both counts and an added entry would show
    // as a difference.
    std::size_t before = entries_below(root.path());
    auto staged = stage_game_source(game, game / "points.json", game / "internals.json", true, "c0ffee",
                                    [](std::string_view) {});
    ASSERT_FALSE(staged);
    EXPECT_EQ(staged.error(), "source tree is already staged; use a fresh copy of the source");
    EXPECT_EQ(entries_below(root.path()), before);
}

TEST(SourceStaging, LoopTargetsNameTheGenericMethods) {
    // The last segment of the path gives way to the generic method's name:
    // `varneth_client::game::World::run_tick` with `tick_loop` becomes
    // `varneth_client::game::World::tick_loop`. The other fields leave no trace in the result.
    std::vector<PublishedLoop> loops{{"tick", "varneth_client::game::World::run_tick", "tick_loop", "TickSlot", "both"},
                                     {"draw", "varneth_client::game::r::Frame::draw", "draw_loop", "S", "client"}};
    EXPECT_EQ(loop_target_texts(loops), (std::set<std::string>{"varneth_client::game::World::tick_loop",
                                                               "varneth_client::game::r::Frame::draw_loop"}));
}

}  // namespace
}  // namespace varneth::mod_api_gen
