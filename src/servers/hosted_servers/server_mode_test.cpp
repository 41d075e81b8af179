// The label of a stopped server's game mode.
#include "servers/hosted_servers/server_mode.hpp"

#include <gtest/gtest.h>

#include "support/temp_root.hpp"

namespace varneth::hosted_servers {
namespace {

// Each folder stands for one way a mode can be read: a known mode, one without a label of its own,
// a number in place of text, broken TOML and no file at all.
TEST(ServerMode, LabelFromFileOnceOrFromTheEditor) {
    testing::TempRoot root;
    auto creative = root.write("a/server.toml", "[world]\ngame_mode = \"creative\"\n").parent_path();
    auto hardcore = root.write("b/server.toml", "[world]\ngame_mode = \"hardcore\"\n").parent_path();
    auto number = root.write("c/server.toml", "[world]\ngame_mode = 3\n").parent_path();
    auto broken = root.write("d/server.toml", "[world\ngame_mode = \"creative\"\n").parent_path();
    auto missing = root.path() / "e";
    // One object serves the whole test, since the checks after the loop rely on what the loop left
    // in its cache.
    ServerModeLabels labels;
    struct Case {
        std::filesystem::path folder;
        std::string label;
    };
    for (auto const& c : std::vector<Case>{{creative, "Creative · stopped"},
                                           {hardcore, "hardcore · stopped"},
                                           {number, "Stopped"},
                                           {broken, "Stopped"},
                                           {missing, "Stopped"}}) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(labels.stopped_server_label(c.folder, std::nullopt), c.label);
    }
    // Read once: a later change on disk does not show; the editor's value does.
    root.write("a/server.toml", "[world]\ngame_mode = \"survival\"\n");
    EXPECT_EQ(labels.stopped_server_label(creative, std::nullopt), "Creative · stopped");
    // The added slash makes the two spellings of the folder differ as paths, yet the editor must
    // still be taken for the same server.
    EditorMode editor{creative.string() + "/", "adventure"};
    EXPECT_EQ(labels.stopped_server_label(creative, editor), "Adventure · stopped");
    EXPECT_EQ(labels.stopped_server_label(hardcore, editor), "hardcore · stopped");
    // The missing file was remembered as no mode, so writing it now changes nothing for `labels`,
    // while the uncached read below sees "survival".
    root.write("e/server.toml", "[world]\ngame_mode = \"survival\"\n");
    EXPECT_EQ(labels.stopped_server_label(missing, std::nullopt), "Stopped");
    EXPECT_EQ(read_world_game_mode(missing), "survival");
}

}  // namespace
}  // namespace varneth::hosted_servers
