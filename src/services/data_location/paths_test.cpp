/*
 * Checks how the launcher, game and build folders are chosen from environment variables,
 * XDG_DATA_HOME and a saved location file, and also covers the No AI switch and path
 * simplification. The fixture owns a temporary root and clears the process-wide bypass and cached
 * roots around each of its tests, since an answer cached by one would carry into the next. Tests
 * steer the lookup by changing variables through that root or by writing the location file before
 * the first lookup.
 */
#include "base/process.hpp"
#include "services/data_location/paths.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "services/data_location/location_file.hpp"
#include "support/temp_root.hpp"

namespace varneth::data_location {
namespace {

using testing::TempRoot;

class PathsTest : public ::testing::Test {
protected:
    // Members are built before this body runs, so the cache is dropped with the temporary root
    // already in place.
    PathsTest() { reset(); }
    ~PathsTest() override { reset(); }
    static void reset() {
        data_location::set_data_roots_bypass(false);
        data_location::reset_data_roots_cache();
    }
    TempRoot root;
};

TEST_F(PathsTest, VariablesWinAndEmptyMeansUnset) {
    EXPECT_EQ(launcher_home(), root.launcher_home());
    EXPECT_EQ(varneth_home(), root.varneth_home());
    EXPECT_EQ(logs_dir(), root.varneth_home() / "logs");
    // Both set: build_home is the launcher folder, created and canonical.
    fs::create_directories(root.path() / "real");
    fs::create_directory_symlink(root.path() / "real", root.path() / "via-link");
    root.env().set("VARNETH_LAUNCHER_HOME", (root.path() / "via-link/launcher").string());
    EXPECT_EQ(build_home(), root.path() / "real/launcher");
    EXPECT_TRUE(fs::is_directory(root.path() / "real/launcher"));

    root.env().set("VARNETH_LAUNCHER_HOME", "");
    root.env().set("VARNETH_HOME", "");
    EXPECT_EQ(launcher_home(), root.path() / "home/.local/share/varneth-launcher");
    EXPECT_EQ(varneth_home(), root.path() / "home/.local/share/varneth");
    // A relative XDG_DATA_HOME is ignored, so the answer stays under home/.local/share.
    root.env().set("XDG_DATA_HOME", "relative/data");
    EXPECT_EQ(launcher_home(), root.path() / "home/.local/share/varneth-launcher");
    root.env().set("XDG_DATA_HOME", (root.path() / "xdg").string());
    EXPECT_EQ(varneth_home(), root.path() / "xdg/varneth");
}

TEST_F(PathsTest, RelativeLauncherHomeStaysRelativeButBuildHomeIsAbsolute) {
    fs::path before = fs::current_path();
    fs::current_path(root.path());
    root.env().set("VARNETH_LAUNCHER_HOME", "rel/launcher");
    EXPECT_EQ(launcher_home(), "rel/launcher");
    EXPECT_EQ(build_home(), root.path() / "rel/launcher");
    // The working directory belongs to the whole process; the checks above are EXPECT, so a
    // mismatch still reaches this restore.
    fs::current_path(before);
}

TEST_F(PathsTest, OneVariableAndALocationFile) {
    // VARNETH_HOME stays set, so the game folder comes from the variable and the recorded m/g is
    // passed over.
    root.env().unset("VARNETH_LAUNCHER_HOME");
    fs::path location = root.path() / "home/.config/varneth-launcher-location/location.json";
    fs::create_directories(location.parent_path());
    data_location::Roots roots{root.path() / "m/l", root.path() / "m/g", root.path() / "m/b-gone"};
    fs::create_directories(roots.launcher);
    fs::create_directories(roots.game);
    fs::create_directories(roots.build);
    ASSERT_TRUE(data_location::write_location_file(location, roots));
    // A build folder that vanished after the start is answered as recorded, not created.
    ASSERT_TRUE(data_location::data_roots());
    fs::remove(roots.build);
    EXPECT_EQ(launcher_home(), roots.launcher);
    EXPECT_EQ(varneth_home(), root.varneth_home());
    EXPECT_EQ(build_home(), roots.build);
    EXPECT_FALSE(fs::exists(roots.build));
}

TEST_F(PathsTest, NoAiSwitchLivesInTheExtrasFile) {
    EXPECT_FALSE(no_ai_switch());
    // The asserted value is whether the save worked, not the state of the switch.
    ASSERT_TRUE(set_no_ai_switch(true));
    EXPECT_TRUE(no_ai_switch());
    EXPECT_EQ(base::read_whole_file(root.varneth_home() / "varneth-extras.txt").value(), "noAi:true\n");
    // The byte 0xFF can't occur in UTF-8 text; with it in the file, saving reports a failure.
    root.write("varneth/varneth-extras.txt", "\xff");
    EXPECT_TRUE(set_no_ai_switch(false).error().starts_with("Could not save No AI: "));
}

// The prefix goes when a drive letter and colon follow it; \\?\C has no colon and comes back
// unchanged.
TEST(Paths, SimplifyDropsOnlyAVerbatimDrivePrefix) {
    struct Case {
        std::string given, expected;
    } cases[] = {{R"(\\?\C:\Users\x)", R"(C:\Users\x)"}, {R"(\\?\UNC\server)", R"(\\?\UNC\server)"},
                 {"/home/x", "/home/x"}, {R"(\\?\C)", R"(\\?\C)"}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(simplify_canonical_path(c.given).string(), c.expected);
    }
    EXPECT_EQ(base::launcher_exe_path(), fs::read_symlink("/proc/self/exe"));
}

}  // namespace
}  // namespace varneth::data_location
