// Clearing what a failed set-up step left: the tree goes, a link goes without what it
// points to, and the caller's error comes back unchanged.
#include "servers/hosted_servers/server_folders.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/temp_root.hpp"

namespace varneth::hosted_servers {
namespace {

namespace fs = std::filesystem;

TEST(LeftoverFolder, RemovedWhateverItIsAndTheErrorKept) {
    testing::TempRoot root;
    root.write("tree/world/level.dat", "x");
    root.write("kept/inside.txt", "stays");
    ASSERT_EQ(::symlink((root.path() / "kept").c_str(), (root.path() / "link").c_str()), 0);
    struct Case {
        std::string name;
        std::string error;
    } cases[] = {{"tree", "server.jar: checksum mismatch"}, {"link", "x"}, {"absent", "the folder is gone"}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(remove_leftover_folder(root.path() / c.name, c.error), c.error);
        EXPECT_FALSE(fs::exists(fs::symlink_status(root.path() / c.name)));
    }
    EXPECT_TRUE(fs::exists(root.path() / "kept/inside.txt"));
}

// The link is replaced in one rename: no staging link stays beside it.
TEST(SwitchSymlink, ReplacesTheLinkAndLeavesNoStagingBehind) {
    testing::TempRoot root;
    root.write("releases/a/x", "");
    root.write("releases/b/x", "");
    auto current = root.path() / "current";
    ASSERT_TRUE(switch_symlink(current, root.path() / "releases/a"));
    ASSERT_TRUE(switch_symlink(current, root.path() / "releases/b"));
    EXPECT_EQ(fs::read_symlink(current), root.path() / "releases/b");
    EXPECT_FALSE(fs::exists(fs::symlink_status(root.path() / "current.switching")));
}

// The data-folder move's questions look at the path itself, never through a link.
TEST(FolderKinds, LinksAreNotFollowed) {
    testing::TempRoot root;
    root.write("folder/file", "");
    ASSERT_EQ(::symlink((root.path() / "folder").c_str(), (root.path() / "link").c_str()), 0);
    struct Case {
        char const* name;
        bool link;
        bool folder;
    } cases[] = {{"folder", false, true}, {"link", true, false}, {"folder/file", false, false}, {"absent", false, false}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_symlink_path(root.path() / c.name), c.link);
        EXPECT_EQ(is_dir_no_follow(root.path() / c.name), c.folder);
    }
}

// A copy takes files and folders and skips links, so nothing outside the source is taken.
TEST(CopyTree, CopiesFilesAndFoldersAndSkipsLinks) {
    testing::TempRoot root;
    root.write("outside/secret", "s");
    root.write("from/a/b.txt", "b");
    ASSERT_EQ(::symlink((root.path() / "outside").c_str(), (root.path() / "from/out").c_str()), 0);
    ASSERT_TRUE(copy_tree(root.path() / "from", root.path() / "to/deep"));
    EXPECT_TRUE(fs::is_regular_file(root.path() / "to/deep/a/b.txt"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(root.path() / "to/deep/out")));
}

}  // namespace
}  // namespace varneth::hosted_servers
