#include "mod_api_gen/source/staging.hpp"

#include <gtest/gtest.h>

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

TEST(SourceStaging, RefusesWithoutWritingAnything) {
    struct Case {
        bool staged;
        std::string error;
    };
    for (auto const& c : std::vector<Case>{
             {true, "source tree is already staged; use a fresh copy of the source"},
             {false, "Staging a game source needs the function list and the internals index, which this launcher "
                     "doesn't have yet."}}) {
        SCOPED_TRACE(c.error);
        testing::TempRoot root;
        fs::path game = root.path() / "project/game.new";
        root.write("project/game.new/crates/varneth-client/src/lib.rs", "pub mod game;\n");
        if (c.staged) {
            // A dangling link at the marker's name counts as a marker.
            fs::create_symlink("nowhere", game / ".varneth-source-staged");
        }
        std::size_t before = entries_below(root.path());
        auto staged = stage_game_source(game, game / "points.json", game / "internals.json", true, "c0ffee");
        ASSERT_FALSE(staged);
        EXPECT_EQ(staged.error(), c.error);
        EXPECT_EQ(entries_below(root.path()), before);
    }
}

}  // namespace
}  // namespace varneth::mod_api_gen
