#include "window/scenery/colour/motion.hpp"

#include <gtest/gtest.h>

#include "support/stand_in.hpp"
#include "support/temp_root.hpp"

namespace varneth::scenery {
namespace {

TEST(MotionMode, TheVariableIsReadWholeAndCaseSensitive) {
    struct Case {
        char const* value;
        std::optional<std::uint8_t> expected;
    };
    std::vector<Case> cases = {
        {"off", 0}, {"reduced", 0}, {"full", 1}, {"always", 2},
        {"Full", std::nullopt}, {" full", std::nullopt}, {"full\n", std::nullopt}, {"", std::nullopt},
    };
    testing::TempRoot root;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.value);
        root.env().set("VARNETH_LAUNCHER_MOTION", c.value);
        EXPECT_EQ(motion_env_override(), c.expected);
    }
}

// Each case below is a test of its own, so each runs in a process of its own: the
// variable is read once per process, at the first ask.
TEST(MotionMode, TheSettingDecidesWithoutAskingTheDesktop) {
    if (motion_env_override()) GTEST_SKIP() << "VARNETH_LAUNCHER_MOTION overrides the setting";
    testing::TempRoot root;
    testing::StandInPath stand_ins(root.path() / "bin");
    stand_ins.add_recorder("gsettings");
    stand_ins.put_first_on_path(root.env());
    set_motion_setting(false);
    EXPECT_EQ(motion_mode(), 1);
    set_motion_setting(true);
    EXPECT_EQ(motion_mode(), 0);
    set_motion_setting(std::nullopt);
    EXPECT_TRUE(stand_ins.calls("gsettings").empty());
}

TEST(MotionMode, TheDesktopsAnswerCountsOnlyWhenItSaysFalse) {
    if (motion_env_override()) GTEST_SKIP() << "VARNETH_LAUNCHER_MOTION overrides the setting";
    struct Case {
        char const* name;
        char const* script;
        std::uint8_t expected;
    };
    std::vector<Case> cases = {
        {"false with white space", "printf '  false\\n\\n'", 0},
        {"true", "echo true", 1},
        {"empty", "true", 1},
        {"a failure saying false", "echo false; exit 1", 1},
        {"false again", "echo false", 0},
    };
    testing::TempRoot root;
    testing::StandInPath stand_ins(root.path() / "bin");
    stand_ins.put_first_on_path(root.env());
    set_motion_setting(std::nullopt);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        stand_ins.add("gsettings", c.script);
        // The query is the background thread's body; run here it leaves the answer
        // that the next ask copies.
        desktop_animations_query();
        EXPECT_EQ(desktop_animations_disabled(), c.expected == 0);
    }
    root.env().set("PATH", (root.path() / "empty").string());
    desktop_animations_query();
    EXPECT_FALSE(desktop_animations_disabled());
}

}  // namespace
}  // namespace varneth::scenery
