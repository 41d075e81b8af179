#include "mod_api_gen/source/staging.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "support/temp_root.hpp"

namespace varneth::mod_api_gen {
namespace {

namespace fs = std::filesystem;

std::size_t entries_below(fs::path const& folder) {
    std::size_t count = 0;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        ++count;
    }
    return count;
}

void write_game(testing::TempRoot& root, std::string const& game) {
    root.write(game + "/crates/varneth-client/Cargo.toml", "[package]\nname = \"varneth-client\"\n");
    root.write(game + "/crates/varneth-client/src/lib.rs", "pub mod game;\n");
    root.write(game + "/crates/varneth-client/src/game.rs", "pub fn tick() {}\n");
}

TEST(SourceStaging, RunsThePhasesInOrderUpToTheInternals) {
    testing::TempRoot root;
    write_game(root, "project/game.new");
    fs::path game = root.path() / "project/game.new";
    fs::path lists = root.path() / "project/lists";
    fs::create_directories(lists);
    std::vector<std::string> lines;
    auto staged = stage_game_source(game, lists / "points.json", game / "internals.json", true, "c0ffee",
                                    [&](std::string_view line) { lines.emplace_back(line.substr(0, line.find(' '))); });
    ASSERT_FALSE(staged);
    EXPECT_EQ(staged.error(), "Indexing the game's internals isn't built yet.");
    EXPECT_EQ(lines, (std::vector<std::string>{"stage_phase=loops", "stage_phase=functions"}));
    EXPECT_EQ(base::read_whole_file(game / ".varneth-source-staged").value(),
              "Source staging started. Use a fresh copy to stage again.\n");
    // The lists go beside the points file, not into the source.
    EXPECT_EQ(base::read_whole_file(lists / "loops.json").value(),
              "{\n  \"schema\": 1,\n  \"build\": {\n    \"commit\": \"c0ffee\"\n  },\n  \"loops\": []\n}\n");
    EXPECT_FALSE(fs::exists(game / "loops.json"));

    // The copy stays staged: a second run is refused and writes nothing.
    std::size_t before = entries_below(root.path());
    auto again = stage_game_source(game, lists / "points.json", game / "internals.json", true, "c0ffee",
                                   [&](std::string_view line) { lines.emplace_back(line); });
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "source tree is already staged; use a fresh copy of the source");
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_EQ(entries_below(root.path()), before);
}

TEST(SourceStaging, AnythingAtTheMarkerCounts) {
    testing::TempRoot root;
    write_game(root, "game");
    fs::path game = root.path() / "game";
    // A dangling link at the marker's name counts as a marker.
    fs::create_symlink("nowhere", game / ".varneth-source-staged");
    std::size_t before = entries_below(root.path());
    auto staged = stage_game_source(game, game / "points.json", game / "internals.json", true, "c0ffee",
                                    [](std::string_view) {});
    ASSERT_FALSE(staged);
    EXPECT_EQ(staged.error(), "source tree is already staged; use a fresh copy of the source");
    EXPECT_EQ(entries_below(root.path()), before);
}

TEST(SourceStaging, LoopTargetsNameTheGenericMethods) {
    std::vector<PublishedLoop> loops{{"tick", "varneth_client::game::World::run_tick", "tick_loop", "TickSlot", "both"},
                                     {"draw", "varneth_client::game::r::Frame::draw", "draw_loop", "S", "client"}};
    EXPECT_EQ(loop_target_texts(loops), (std::set<std::string>{"varneth_client::game::World::tick_loop",
                                                               "varneth_client::game::r::Frame::draw_loop"}));
}

}  // namespace
}  // namespace varneth::mod_api_gen
