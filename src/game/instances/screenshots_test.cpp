/*
 * Checks the screenshot filter, the list order and the lookup against real files in a temporary
 * folder. The first test passes raw directory entries to the filter; the second stamps files with
 * fixed times, so that order and ties don't depend on how fast they were written.
 */
#include "game/instances/screenshots.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "support/temp_root.hpp"

namespace varneth::instances {
namespace {

TEST(Screenshots, PicturesThatAreFiles) {
    testing::TempRoot root;
    root.write("shots/a.PNG", "12345");
    root.write("shots/b.JpEg", "");
    root.write("shots/c.gif", "");
    root.write("shots/noextension", "");
    // Its name passes the extension check, so only the file type can keep this folder out.
    std::filesystem::create_directories(root.path() / "shots/folder.png");
    // A link to a picture elsewhere is not one of the game's screenshots.
    root.write("elsewhere/secret.png", "x");
    std::filesystem::create_symlink(root.path() / "elsewhere/secret.png", root.path() / "shots/link.png");
    std::vector<std::string> names;
    for (auto const& entry : std::filesystem::directory_iterator(root.path() / "shots")) {
        if (auto shot = screenshot_entry(entry)) {
            names.push_back(shot->name);
            EXPECT_EQ(shot->size, shot->name == "a.PNG" ? 5u : 0u);
            EXPECT_GT(shot->modified_seconds, 0);
        }
    }
    // A directory iterator gives entries in no set order, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.PNG", "b.JpEg"}));
}

// Sets access and modification time alike, with zero nanoseconds, so two files given the same
// second tie exactly. A failed assertion here leaves only this helper, and the calling test runs
// on.
void set_time(std::filesystem::path const& file, long seconds) {
    timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

TEST(Screenshots, NewestFirstAndFoundByNameOrStem) {
    testing::TempRoot root;
    auto game = root.path() / "game";
    // Nothing has been written yet, so the folder is missing: the list is empty rather than an
    // error, and the lookup gives its usual message.
    EXPECT_TRUE(list_screenshots(game).empty());
    EXPECT_EQ(find_screenshot(game, "a").error(), "No screenshot a in " + (game / "screenshots").string());
    set_time(root.write("game/screenshots/2024-05-01_12.00.00.png", "x"), 100);
    set_time(root.write("game/screenshots/a.png", "x"), 50);
    set_time(root.write("game/screenshots/a.jpg", "x"), 50);
    set_time(root.write("game/screenshots/old.jpeg", "x"), 10);
    std::vector<std::string> names;
    for (auto const& shot : list_screenshots(game)) names.push_back(shot.name);
    // Equal times: the names in descending order.
    EXPECT_EQ(names, (std::vector<std::string>{"2024-05-01_12.00.00.png", "a.png", "a.jpg", "old.jpeg"}));
    struct Case {
        std::string text, found;
    };
    // An empty second field means that nothing may be found. Only the last extension is cut, so
    // the dots within the time stay in the stem; "a" fits two files and gets a.png, the first in
    // the list. The path with ".." leads to a real file but equals no name, and "A" fails because
    // letter case counts.
    for (auto const& each : std::vector<Case>{{"2024-05-01_12.00.00", "2024-05-01_12.00.00.png"},
                                              {"2024-05-01_12.00.00.png", "2024-05-01_12.00.00.png"},
                                              {"a", "a.png"},
                                              {"a.jpg", "a.jpg"},
                                              {"../game/screenshots/a.png", ""},
                                              {"A", ""}}) {
        SCOPED_TRACE(each.text);
        auto found = find_screenshot(game, each.text);
        EXPECT_EQ(found ? found->name : "", each.found);
    }
}

}  // namespace
}  // namespace varneth::instances
