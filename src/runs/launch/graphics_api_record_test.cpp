// The strict record of a switch to DirectX 12, the rule that asks the user about it,
// and the two answers.
#include "runs/launch/graphics_api_record.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "support/temp_root.hpp"

namespace varneth::launch {
namespace {

// Checks the record's parser and formatter, the settings key lookup, the rule for the notice, and
// the two answers with real files in a temporary folder. The first two tests work on text alone;
// the last two write files and read them back through the functions under test. This helper
// returns a file's exact text, so line ends are compared too, and `value()` makes an unreadable
// file an error in the test.
std::string read(std::filesystem::path const& path) { return base::read_whole_file(path).value(); }

TEST(GraphicsApiRecord, OnlyTheCanonicalFormReads) {
    GraphicsApiSwitch recorded{"auto", "dx12", 1700000000, "v1.2"};
    struct Case {
        std::string text;
        GraphicsApiState state;
    };
    // Rows with `{}` expect the default state. The number 18446744073709551616 is 2^64, one more
    // than `when` can hold. The row with a leading zero parses as a number but formats without it,
    // so the round trip fails. Two rows are stopped by a stray character: a tab in the build and a
    // carriage return after "from:auto".
    for (auto const& each : std::vector<Case>{
             {"decided:false\n", {std::nullopt, false}},
             {"decided:true\n", {std::nullopt, true}},
             {"decided:true", {}},
             {"from:auto\nto:dx12\nwhen:1700000000\nbuild:v1.2\ndecided:true\n", {recorded, true}},
             {"from:auto\nto:dx12\nwhen:0\nbuild:\ndecided:false\n", {GraphicsApiSwitch{"auto", "dx12", 0, ""}, false}},
             {"from:auto\nto:dx12\nwhen:01700000000\nbuild:v1.2\ndecided:true\n", {}},
             {"from:auto\nto:dx12\nwhen:+1\nbuild:v1.2\ndecided:true\n", {}},
             {"from:auto\nto:dx12\nwhen:18446744073709551616\nbuild:\ndecided:true\n", {}},
             {"from:auto\nto:dx12\nwhen:1\nbuild:a\tb\ndecided:true\n", {}},
             {"from:auto\r\nto:dx12\nwhen:1\nbuild:\ndecided:true\n", {}},
             {"from:auto\nto:vulkan\nwhen:1\nbuild:\ndecided:true\n", {}},
             {"decided:yes\n", {}},
             {"", {}}}) {
        SCOPED_TRACE(each.text);
        EXPECT_EQ(parse_graphics_api_state(each.text), each.state);
    }
    // A tab in the build is dropped on the way out and the record reads back without it.
    GraphicsApiState tabbed{GraphicsApiSwitch{"auto", "dx12", 5, "a\tb\xC2\x85"}, false};
    // Both kinds of control character are covered: the tab is one byte, and 0xC2 0x85 is the
    // two-byte form of U+0085. Only "ab" is left.
    auto text = format_graphics_api_state(tabbed);
    EXPECT_EQ(text, "from:auto\nto:dx12\nwhen:5\nbuild:ab\ndecided:false\n");
    EXPECT_EQ(parse_graphics_api_state(text).recorded->build, "ab");
}

TEST(GraphicsApiRecord, TheSettingsKey) {
    // In turn: the value is lower-cased and trimmed, the key is not matched in another case, the
    // first of two keys wins despite the blanks around it, and empty text gives the default.
    for (auto const& [text, value] : std::vector<std::pair<std::string, std::string>>{
             {"graphicsApi: DX12\n", "dx12"},
             {"graphicsapi:dx12\n", "auto"},
             {"vsync:on\n  graphicsApi :vulkan\ngraphicsApi:dx12", "vulkan"},
             {"", "auto"}}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(graphics_api_setting(text), value);
    }
}

TEST(GraphicsApiRecord, WhenTheNoticeIsDue) {
    testing::TempRoot temp;
    auto folder = temp.path();
    struct Case {
        std::string name;
        std::optional<std::string> record;
        std::optional<std::string> game;
        std::string platform;
        std::optional<GraphicsApiNotice> notice;
    };
    GraphicsApiSwitch recorded{"auto", "dx12", 7, "b"};
    // An unset `record` or `game` means that file doesn't exist. The torn record lacks its final
    // newline, so it reads as undecided and the question comes back. The last row shows that the
    // platform name is compared exactly.
    for (auto const& each : std::vector<Case>{
             {"undecided, no switch", "decided:false\n", "graphicsApi:dx12\n", "windows", GraphicsApiNotice{}},
             {"torn record", "decided:false", "graphicsApi:dx12\n", "windows", GraphicsApiNotice{}},
             {"recorded switch", "from:auto\nto:dx12\nwhen:7\nbuild:b\ndecided:false\n", "graphicsApi:dx12\n", "windows",
              GraphicsApiNotice{recorded}},
             {"answered", "from:auto\nto:dx12\nwhen:7\nbuild:b\ndecided:true\n", "graphicsApi:dx12\n", "windows", std::nullopt},
             {"game file changed by hand", "decided:false\n", "graphicsApi:opengl\n", "windows", std::nullopt},
             {"no game file", std::nullopt, std::nullopt, "windows", std::nullopt},
             {"linux", "decided:false\n", "graphicsApi:dx12\n", "linux", std::nullopt},
             {"Windows in capitals", "decided:false\n", "graphicsApi:dx12\n", "Windows", std::nullopt}}) {
        SCOPED_TRACE(each.name);
        // Files from the row before would otherwise leak into a row that expects none. Removing a
        // file that isn't there returns false and doesn't throw, so the first round passes too.
        std::filesystem::remove(folder / k_graphics_record_file);
        std::filesystem::remove(folder / k_graphics_settings_file);
        if (each.record) temp.write(k_graphics_record_file, *each.record);
        if (each.game) temp.write(k_graphics_settings_file, *each.game);
        EXPECT_EQ(pending_graphics_api_notice(folder, each.platform), each.notice);
    }
}

TEST(GraphicsApiRecord, TheAnswers) {
    testing::TempRoot temp;
    auto folder = temp.path();
    // The steps in this test share one folder and build on each other, so their order matters. The
    // ASSERT forms stop the test where going on would use a state that was never written.
    ASSERT_TRUE(record_graphics_api_switch(folder, "auto", "dx12", "v2"));
    auto recorded = read_graphics_api_state(folder);
    ASSERT_TRUE(recorded.recorded);
    EXPECT_FALSE(recorded.decided);

    // Going back keeps the line ends and the blanks before the colon, and all else.
    temp.write(k_graphics_settings_file, "vsync:on\r\n  graphicsApi :DX12\r\npickedShaderPack:x\n");
    // True means the game file was rewritten. The value was "DX12" in capitals, so this also shows
    // that the lower-cased value decides.
    EXPECT_EQ(restore_graphics_api(folder).value(), true);
    EXPECT_EQ(read(folder / k_graphics_settings_file), "vsync:on\r\n  graphicsApi :auto\r\npickedShaderPack:x\n");
    auto decided = read_graphics_api_state(folder);
    EXPECT_TRUE(decided.decided);
    // The whole switch is compared, its time included, so the answer may not stamp a new `when`.
    EXPECT_EQ(decided.recorded, recorded.recorded);

    // A game file that already says something else is left alone, and the answer counts.
    ASSERT_TRUE(write_graphics_api_state(folder, {std::nullopt, false}));
    temp.write(k_graphics_settings_file, "graphicsApi:opengl\n");
    // False is still a success: nothing had to change in the game file, and the record is marked
    // decided all the same.
    EXPECT_EQ(restore_graphics_api(folder).value(), false);
    EXPECT_EQ(read(folder / k_graphics_settings_file), "graphicsApi:opengl\n");
    EXPECT_EQ(read(folder / k_graphics_record_file), "decided:true\n");

    // Keeping marks the record decided and keeps its switch.
    ASSERT_TRUE(record_graphics_api_switch(folder, "auto", "dx12", "v3"));
    // There is no need for a game file that says "dx12" here; keeping touches only the record.
    ASSERT_TRUE(keep_graphics_api(folder));
    EXPECT_TRUE(read_graphics_api_state(folder).decided);
    EXPECT_EQ(read_graphics_api_state(folder).recorded->build, "v3");

    // Without a game file going back fails and the record stays as it was.
    ASSERT_TRUE(write_graphics_api_state(folder, {std::nullopt, false}));
    std::filesystem::remove(folder / k_graphics_settings_file);
    // The game file is read before the record is written, so the error returns early and the user
    // can still be asked.
    EXPECT_FALSE(restore_graphics_api(folder));
    EXPECT_EQ(read(folder / k_graphics_record_file), "decided:false\n");
}

}  // namespace
}  // namespace varneth::launch
