// Moving the data folder as a user does it: from the terminal, and from the settings
// page, which starts the move with its window and the launcher again afterwards.
#include <fcntl.h>
#include <fmt/core.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "base/files.hpp"
#include "base/pipe_read.hpp"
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

// What an earlier, interrupted move left in the target does not stop the next one: the
// folder stays as it was, beside the new data, and the move names it.
TEST(Relocation, AnEarlierMovesStagingFolderStaysAndIsNamed) {
    NewUser user;
    fs::path const target = user.root.path() / "home/Games/VarnethData";
    fs::path const leftover = target / ".relocation-staging-abcdef";
    user.root.write(leftover / "x", "left");

    auto moved = launcher({"--relocate-data", target.string()});
    EXPECT_EQ(moved.status.code, 0) << moved.stderr_text;
    EXPECT_EQ(moved.stdout_text, (target / "launcher").string() + "\n");
    EXPECT_TRUE(moved.stderr_text.ends_with("Varneth left these folders in " + target.string() +
                                            " as they were: " + leftover.string() + "\n"))
        << moved.stderr_text;
    EXPECT_EQ(base::read_whole_file(leftover / "x").value(), "left");
    EXPECT_TRUE(fs::exists(target / "game/instances/survival"));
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

// Commands run while a move copies: one that changes the data is refused, since its
// change would land in the folders the launcher stops reading; a read goes on. The
// move is held at a known point: its report of each copied file goes into a pipe of
// one page that the test stops reading, so the move waits there, holding its lock.
TEST(Relocation, ACommandThatChangesDataDuringAMoveIsRefusedAndAReadGoesOn) {
    NewUser user;
    fs::path const target = user.root.path() / "home/Games/VarnethData";
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    base::UniqueFd report(ends[0]);
    base::UniqueFd report_end(ends[1]);
    int const page = ::fcntl(report_end.get(), F_SETPIPE_SZ, 4096);
    ASSERT_GT(page, 0);
    // Twice as many "Verified file" lines as the pipe and one read of the test hold.
    for (int file = 0; file < (page + 512) * 2 / 14; ++file) {
        user.root.write(user.data / fmt::format("varneth-launcher/filler/{}", file), "x");
    }
    auto move = base::spawn({.program = testing::built_program("varneth-launcher"),
                             .args = {"--relocate-data", target.string()},
                             .stdout_ = base::Stdio::Null,
                             .stderr_ = base::Stdio::File,
                             .stderr_file = report_end.get()})
                    .value();
    report_end.reset();
    // Its first copy report comes once it holds the lock for the move.
    std::string reported;
    char bytes[512];
    while (reported.find("Copying and verifying launcher data\n") == std::string::npos) {
        auto got = ::read(report.get(), bytes, sizeof bytes);
        ASSERT_GT(got, 0) << reported;
        reported.append(bytes, static_cast<std::size_t>(got));
    }

    std::string const refusal = "error: The data is being moved to " + target.string() + ": try again when it finishes.\n";
    std::vector<std::string> const changes[] = {
        {"instance", "create", "Third"},
        {"multiplayer", "add", "192.0.2.10"},
        {"settings", "accent", "blue"},
        {"mcp"},
    };
    for (auto const& words : changes) {
        SCOPED_TRACE(words.front() + " " + words.back());
        auto refused = launcher(words);
        EXPECT_EQ(refused.status.code, 1);
        EXPECT_EQ(refused.stderr_text, refusal);
        EXPECT_EQ(refused.stdout_text, "");
    }
    auto listed = launcher({"instance", "list"});
    EXPECT_EQ(listed.status.code, 0) << listed.stderr_text;
    EXPECT_NE(listed.stdout_text.find("Survival"), std::string::npos) << listed.stdout_text;
    EXPECT_EQ(launcher({"settings"}).status.code, 0);

    base::read_lines_to_end(report.get(), [](std::string_view) {});
    EXPECT_TRUE(move.wait().value().succeeded());
    auto after = launcher({"instance", "list"});
    EXPECT_NE(after.stdout_text.find((target / "game/instances/creative").string()), std::string::npos)
        << after.stdout_text;
    EXPECT_EQ(after.stdout_text.find("Third"), std::string::npos);
    EXPECT_FALSE(fs::exists(user.data / "varneth/instances/third"));
    EXPECT_EQ(launcher({"multiplayer", "list"}).stdout_text.find("192.0.2.10"), std::string::npos);
    EXPECT_NE(launcher({"settings"}).stdout_text.find("accent: \"violet\""), std::string::npos);
    // Once the move has ended, the same change goes through, into the new folders.
    EXPECT_EQ(launcher({"instance", "create", "Third"}).status.code, 0);
    EXPECT_TRUE(fs::exists(target / "game/instances/third"));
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
