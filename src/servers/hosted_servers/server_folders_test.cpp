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

}  // namespace
}  // namespace varneth::hosted_servers
