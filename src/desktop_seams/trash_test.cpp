// The stand-in trash folder and the desktop's home trash.
#include "desktop_seams/trash.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "support/temp_root.hpp"

namespace varneth::desktop_seams {
namespace {

using testing::TempRoot;

TEST(Trash, StandInFolderNumbersTakenNames) {
    TempRoot root;
    auto trash = root.path() / "trash";
    root.env().set("VARNETH_LAUNCHER_TRASH", trash.string());
    for (auto expected : {"a.txt", "a.txt 2", "a.txt 3"}) {
        SCOPED_TRACE(expected);
        auto file = root.write("work/a.txt", expected);
        ASSERT_TRUE(move_to_trash(file).has_value());
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_EQ(base::read_whole_file(trash / expected).value(), expected);
    }
    auto root_move = move_to_trash("/");
    ASSERT_FALSE(root_move.has_value());
    EXPECT_EQ(root_move.error(), "Nothing to move");
    EXPECT_FALSE(move_to_trash(root.path() / "missing").has_value());
}

TEST(Trash, HomeTrashKeepsWhereItCameFrom) {
    TempRoot root;
    root.env().set("VARNETH_LAUNCHER_TRASH", "");
    root.env().set("XDG_DATA_HOME", (root.path() / "data").string());
    auto folder = root.write("work/my world/options.txt", "x").parent_path();
    ASSERT_TRUE(move_to_trash(folder).has_value());
    EXPECT_FALSE(std::filesystem::exists(folder));
    auto trash = root.path() / "data" / "Trash";
    EXPECT_TRUE(std::filesystem::exists(trash / "files" / "my world" / "options.txt"));
    auto info = base::read_whole_file(trash / "info" / "my world.trashinfo").value();
    EXPECT_NE(info.find("Path=" + (root.path() / "work").string() + "/my%20world\n"), std::string::npos) << info;
}

}  // namespace
}  // namespace varneth::desktop_seams
