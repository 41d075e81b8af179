/*
 * Checks the No AI switch on plain strings, then through files in a temporary root. The file tests
 * compare exact bytes, so a change in line endings or line order fails them.
 */
#include "game_files/extras.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "support/temp_root.hpp"

namespace varneth::core {
namespace {

TEST(Extras, ReadsTheNoAiSwitch) {
    // The value starts after the first colon, so "noAi:true:x" gives "true:x", which is not
    // "true".
    struct Case {
        std::string_view text;
        bool on;
    } cases[] = {
        {"", false},
        {"fov:90\r\nnoAi : true", true},
        {"noAi:TRUE\n", false},
        {"noAi:true:x\n", false},
        {"noAi:true\nnoAi:false\n", true},
        {"noAi\n", false},
        {"\u00a0noAi\u3000:\ttrue\u2003\n", true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(parse_no_ai(c.text), c.on);
    }
}

TEST(Extras, WriteKeepsOtherLinesAndLeavesOneNoAiLine) {
    testing::TempRoot root;
    auto folder = root.path() / "game";
    // With no file and the switch off, compose answers nothing before any folder is created.
    ASSERT_TRUE(write_extras(folder, false));
    EXPECT_FALSE(std::filesystem::exists(folder));
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(write_extras(folder, false));
    EXPECT_TRUE(std::filesystem::is_empty(folder));  // no file, and no lock file either
    ASSERT_TRUE(write_extras(folder, true));
    EXPECT_EQ(base::read_whole_file(folder / "varneth-extras.txt").value(), "noAi:true\n");
    EXPECT_TRUE(read_extras(folder));

    // Both noAi lines are dropped, fov loses its CR, and "plain" gains an LF before the new line
    // is appended.
    root.write("game/varneth-extras.txt", "fov:90\r\nnoAi : true\nnoAi:false\nplain");
    ASSERT_TRUE(write_extras(folder, false));
    EXPECT_EQ(base::read_whole_file(folder / "varneth-extras.txt").value(), "fov:90\nplain\nnoAi:false\n");
    EXPECT_FALSE(read_extras(folder));
}

TEST(Extras, InvalidUtf8ReadsOffAndIsNeverRewritten) {
    testing::TempRoot root;
    // The byte FF never occurs in UTF-8, so the first line's "true" does not count.
    auto path = root.write("game/varneth-extras.txt", "noAi:true\n\xff\n");
    EXPECT_FALSE(read_extras(path.parent_path()));
    EXPECT_FALSE(write_extras(path.parent_path(), true));
    EXPECT_EQ(base::read_whole_file(path).value(), "noAi:true\n\xff\n");
}

}  // namespace
}  // namespace varneth::core
