// A watched child: its lines in the shared log, its end in the exit cell.
#include "game/leases/watched_child.hpp"

#include <signal.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "base/pipe_write.hpp"
#include "game/leases/game_start.hpp"
#include "support/stand_in.hpp"
#include "support/temp_root.hpp"

namespace varneth::leases {
namespace {

// Started with its streams piped, as the play tool's launch hands its child over.
WatchedChild watched(std::filesystem::path const& program, std::shared_ptr<RunLog> log) {
    auto child = start_game_process(GameCommand{.program = program}, Captured::Yes).value();
    return watch_child(std::move(child), {}, std::move(log)).value();
}

// Polls every 50 ms for up to 600 tries, about 30 seconds, then gives back whatever is recorded. A
// child that hangs therefore comes back with running still true and fails an expectation, instead
// of blocking the test program.
ChildExit wait_for_end(WatchedChild const& run) {
    for (int tries = 0; tries < 600 && child_exit_state(run).running; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return child_exit_state(run);
}

TEST(WatchedChild, KeepsTheLinesAndTheEndOfAChild) {
    testing::TempRoot temp;
    testing::StandInPath path(temp.path() / "bin");
    // The script waits in read until a line arrives, so the child can't end before the test writes
    // "stop", and the check that it still runs has no race.
    auto program = path.add("server", "read -r line; echo \"got $line\"; echo oops >&2; echo last; exit 3");
    auto log = std::make_shared<RunLog>();
    auto run = watched(program, log);
    EXPECT_TRUE(child_exit_state(run).running);
    ASSERT_TRUE(base::write_to_pipe(run.input().get(), "stop\n"));
    auto end = wait_for_end(run);
    EXPECT_FALSE(end.running);
    EXPECT_EQ(end.text, "exited with code 3");
    // The streams are relayed apart, so only the order within one is fixed.
    for (int tries = 0; tries < 100 && log->last(3).size() < 3; ++tries) {
        // A recorded end does not mean the log is full yet, so this waits up to 100 times 20 ms,
        // about 2 seconds, for the third line.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    auto lines = last_log_lines(run, 10);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "oops"), lines.end());
    EXPECT_LT(std::find(lines.begin(), lines.end(), "got stop"), std::find(lines.begin(), lines.end(), "last"));
    EXPECT_EQ(last_log_lines(run, 1).size(), 1u);
}

TEST(WatchedChild, AGoodEndHasNoTextAndAKilledGroupEnds) {
    testing::TempRoot temp;
    testing::StandInPath path(temp.path() / "bin");
    auto fine = watched(path.add("fine", "exit 0"), std::make_shared<RunLog>());
    EXPECT_EQ(wait_for_end(fine).text, std::nullopt);

    // The shell and its background sleep share a process group whose id is the shell's pid. The
    // negative pid in the kill below addresses that group, so the sleep does not linger for its
    // minute.
    auto stuck = watched(path.add("stuck", "sleep 60 & wait"), std::make_shared<RunLog>());
    ASSERT_EQ(::kill(-stuck.pid(), SIGKILL), 0);
    auto end = wait_for_end(stuck);
    EXPECT_FALSE(end.running);
    EXPECT_EQ(end.text, "was ended by signal 9 (Killed)");
}

TEST(WatchedChild, LogKeepsTheNewestLines) {
    RunLog log;
    // With <= the loop adds 10001 lines, "0" to "10000", one more than the capacity. That pushes
    // out "0", which is why the oldest line kept is "1".
    for (std::size_t at = 0; at <= RunLog::k_capacity; ++at) {
        log.add(std::to_string(at));
    }
    EXPECT_EQ(log.last(2), (std::vector<std::string>{std::to_string(RunLog::k_capacity - 1),
                                                     std::to_string(RunLog::k_capacity)}));
    // Asking for 10005 lines gives the 10000 that are held.
    auto kept = log.last(RunLog::k_capacity + 5);
    ASSERT_EQ(kept.size(), RunLog::k_capacity);
    EXPECT_EQ(kept.front(), "1");
    EXPECT_EQ(join_lines({"a", "", "b"}), "a\n\nb");
    EXPECT_EQ(join_lines({}), "");
}

}  // namespace
}  // namespace varneth::leases
