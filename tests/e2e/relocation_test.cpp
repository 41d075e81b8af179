// Moving the data folder as a user does it: from the terminal, and from the settings
// page, which starts the move with its window and the launcher again afterwards.
#include <gtest/gtest.h>

#include "base/files.hpp"
#include "base/process.hpp"
#include "support/private_display.hpp"
#include "support/stand_in.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"
#include "launcher_run.hpp"

namespace varneth {
namespace {

namespace fs = std::filesystem;
using testing::TempRoot;

// The default data folders of a new user, with two instances made the usual way; the
// process list shows nothing running.
struct NewUser {
    TempRoot root;
    testing::StandInPath bin{root.path() / "bin"};
    fs::path data = root.path() / "home/.local/share";

    NewUser() {
        root.env().unset("VARNETH_LAUNCHER_HOME");
        root.env().unset("VARNETH_HOME");
        bin.add("ps", "exit 0");
        bin.put_first_on_path(root.env());
        EXPECT_EQ(launcher({"instance", "create", "Survival"}).status.code, 0);
        EXPECT_EQ(launcher({"instance", "create", "Creative"}).status.code, 0);
    }
};

TEST(Relocation, MoveFromTheTerminalKeepsTheInstancesAndTheOldFolders) {
    NewUser user;
    auto const before = launcher({"instance", "list"}).stdout_text;
    fs::path const target = user.root.path() / "home/Games/VarnethData";
    // Caches are made again where they are needed, so they stay behind.
    user.root.write(user.data / "varneth/.varneth-cache/shaders.bin", "cache");
    user.root.write(user.data / "varneth/instances/survival/.varneth-cache/shaders.bin", "cache");

    auto moved = launcher({"--relocate-data", target.string()});
    EXPECT_EQ(moved.status.code, 0) << moved.stderr_text;
    EXPECT_EQ(moved.stdout_text, (target / "launcher").string() + "\n");
    EXPECT_NE(moved.stderr_text.find("Committing data location\n"), std::string::npos);

    auto location = base::read_whole_file(user.root.path() / "home/.config/varneth-launcher-location/location.json");
    ASSERT_TRUE(location);
    EXPECT_NE(location->find("\"launcher\": \"" + (target / "launcher").string() + "\""), std::string::npos);
    auto after = launcher({"instance", "list"}).stdout_text;
    // The same instances, their folders now under the new game root.
    std::string expected = before;
    std::string const old_game = (user.data / "varneth").string();
    for (std::size_t at = 0; (at = expected.find(old_game, at)) != std::string::npos;) {
        expected.replace(at, old_game.size(), (target / "game").string());
        at += (target / "game").string().size();
    }
    EXPECT_EQ(after, expected);
    EXPECT_TRUE(fs::exists(user.data / "varneth/instances/survival"));
    EXPECT_TRUE(fs::exists(user.data / "varneth-launcher"));
    EXPECT_TRUE(fs::exists(target / "game/instances/survival"));
    EXPECT_FALSE(fs::exists(target / "game/.varneth-cache"));
    EXPECT_FALSE(fs::exists(target / "game/instances/survival/.varneth-cache"));

    // The same folder again is not empty any more.
    auto again = launcher({"--relocate-data", target.string()});
    EXPECT_EQ(again.status.code, 1);
    EXPECT_EQ(again.stderr_text.rfind("Data was not relocated: Destination ", 0), 0u) << again.stderr_text;
}

// A target inside the data folder is refused as such: the move's own process, which
// names that target, is not taken for a game that runs.
TEST(Relocation, ATargetInsideTheDataIsRefusedForWhatItOverlaps) {
    NewUser user;
    user.bin.add("ps", "exec /usr/bin/ps \"$@\"");
    fs::path const launcher_root = user.data / "varneth-launcher";
    auto refused = launcher({"--relocate-data", (launcher_root / "moved").string()});
    EXPECT_EQ(refused.status.code, 1);
    EXPECT_NE(refused.stderr_text.find("Data was not relocated: Destination " + (launcher_root / "moved").string() +
                                       " overlaps existing data or its bootstrap " + launcher_root.string()),
              std::string::npos)
        << refused.stderr_text;
}

TEST(Relocation, MoveWithItsWindowStartsTheLauncherAgain) {
    testing::PrivateDisplay display;
    if (!display.display()) GTEST_SKIP() << display.problem();
    NewUser user;
    user.root.env().set("DISPLAY", *display.display());
    user.root.env().unset("WAYLAND_DISPLAY");
    user.root.env().set("SDL_VIDEODRIVER", "x11");
    fs::path const report = user.root.path() / "bench.json";
    user.root.env().set("VARNETH_LAUNCHER_BENCH", report.string());
    user.root.env().set("VARNETH_LAUNCHER_BENCH_PHASES", "0.3,0.3,0.3");
    fs::path const target = user.root.path() / "moved";

    // The capture of standard output ends when the restarted launcher, which shares it,
    // has written its report and quit.
    auto moved = launcher({"--relocate-data", target.string(), "--restart"});
    EXPECT_EQ(moved.status.code, 0) << moved.stderr_text;
    EXPECT_EQ(moved.stdout_text.rfind((target / "launcher").string() + "\n", 0), 0u) << moved.stdout_text;
    EXPECT_TRUE(fs::exists(target / "game/instances/survival"));
    EXPECT_TRUE(fs::exists(report)) << moved.stderr_text;
}

}  // namespace
}  // namespace varneth
