#include "game/instances/screenshots.hpp"

#include <gtest/gtest.h>

#include "support/temp_root.hpp"

namespace varneth::instances {
namespace {

TEST(Screenshots, PicturesThatAreFiles) {
    testing::TempRoot root;
    root.write("shots/a.PNG", "12345");
    root.write("shots/b.JpEg", "");
    root.write("shots/c.gif", "");
    root.write("shots/noextension", "");
    std::filesystem::create_directories(root.path() / "shots/folder.png");
    std::vector<std::string> names;
    for (auto const& entry : std::filesystem::directory_iterator(root.path() / "shots")) {
        if (auto shot = screenshot_entry(entry)) {
            names.push_back(shot->name);
            EXPECT_EQ(shot->size, shot->name == "a.PNG" ? 5u : 0u);
            EXPECT_GT(shot->modified_seconds, 0);
        }
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.PNG", "b.JpEg"}));
}

}  // namespace
}  // namespace varneth::instances
