/*
 * Runs real shell children through the tracked-child functions and checks the lines, the single
 * end and the status that come back. The messages arrive on the child's own threads, so a
 * collector gathers them under a mutex and the test blocks until the end is in. The end is sent
 * after both readers have been joined, which is why the tests can then read the collected lists
 * without the lock.
 */
#include "runs/launch/tracked_child.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "support/temp_root.hpp"

namespace varneth::launch {
namespace {

// Collects the messages and lets the test wait for the child's end.
class Collected : public ChildMessages {
public:
    // The two stream readers may call this at the same moment, so the lists grow only under the
    // lock.
    void output_line(std::string const& line, ChildKind kind, OutputStream) override {
        std::lock_guard lock(m_mutex);
        lines.push_back(line);
        kinds.push_back(kind);
    }
    void child_end(std::optional<std::string> const& failure, ChildKind kind) override {
        std::lock_guard lock(m_mutex);
        // A list and not a flag, so that a second end would show up in the comparison.
        ends.push_back(failure);
        kinds.push_back(kind);
        m_ended.notify_all();
    }
    void wait_for_end() {
        std::unique_lock lock(m_mutex);
        // The test on the list catches an end that arrived before the wait began.
        m_ended.wait(lock, [this] { return !ends.empty(); });
    }

    std::vector<std::string> lines;
    std::vector<std::optional<std::string>> ends;
    // Holds the kind of lines and ends alike, so one loop can check that each message named the
    // right child.
    std::vector<ChildKind> kinds;

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
};

TEST(TrackedChild, OutputLinesThenExactlyOneEnd) {
    testing::TempRoot temp;
    struct Case {
        std::string name;
        ChildKind kind;
        std::string script;
        std::vector<std::string> lines;
        // The failure text handed to child_end; empty stands for success.
        std::optional<std::string> end;
    };
    // The printf case covers two edges: the carriage return before a line feed is removed, and
    // "last" counts as a line without a line feed. Status 78 appears twice because only a game
    // gets the sentence about unmarked folders; a preparation program gets the plain status text.
    for (auto const& c : {
             Case{"silent success", ChildKind::Preparation, "exit 0", {}, std::nullopt},
             Case{"failure", ChildKind::Preparation, "exit 3", {}, "Exited with exit status: 3"},
             Case{"lines", ChildKind::Preparation, "printf 'one\\r\\ntwo\\nlast'", {"one", "two", "last"},
                  std::nullopt},
             Case{"game not marked", ChildKind::Game, "exit 78", {},
                  "Varneth stopped before starting because its folders weren't marked as in use. Press Play again."},
             Case{"preparation exit 78", ChildKind::Preparation, "exit 78", {}, "Exited with exit status: 78"},
         }) {
        SCOPED_TRACE(c.name);
        auto messages = std::make_shared<Collected>();
        leases::GameCommand command{.program = "/bin/sh", .args = {"-c", c.script}, .cwd = temp.path(), .env = {}};
        auto child = spawn_tracked_child(c.kind, command, messages);
        ASSERT_TRUE(child.has_value()) << child.error();
        messages->wait_for_end();
        EXPECT_EQ(messages->lines, c.lines);
        EXPECT_EQ(messages->ends, std::vector<std::optional<std::string>>{c.end});
        for (auto kind : messages->kinds) {
            EXPECT_EQ(kind, c.kind);
        }
        // A stop after the child ended on its own signals nothing and is no user's stop.
        child->stop();
        EXPECT_FALSE(child->stopped_by_user());
    }
}

// The start fails before any reader or waiter thread exists, so the error comes back only as the
// result and no end is reported. Waiting for an end here would block forever.
TEST(TrackedChild, AProgramThatCannotStartSendsNothing) {
    testing::TempRoot temp;
    auto messages = std::make_shared<Collected>();
    leases::GameCommand command{.program = temp.path() / "missing", .args = {}, .cwd = temp.path(), .env = {}};
    auto child = spawn_tracked_child(ChildKind::Preparation, command, messages);
    ASSERT_FALSE(child.has_value());
    EXPECT_TRUE(child.error().starts_with("Could not complete game launch: ")) << child.error();
    EXPECT_TRUE(messages->lines.empty());
    EXPECT_TRUE(messages->ends.empty());
}

TEST(TrackedChild, AStopEndsTheWholeGroupAndIsRemembered) {
    testing::TempRoot temp;
    auto messages = std::make_shared<Collected>();
    // The game's own child keeps the pipes open: only a stop of the group ends them.
    leases::GameCommand command{.program = "/bin/sh", .args = {"-c", "sleep 600 & echo started; wait"},
                                .cwd = temp.path(), .env = {}};
    auto child = spawn_tracked_child(ChildKind::Game, command, messages);
    ASSERT_TRUE(child.has_value()) << child.error();
    // The status stays empty until the waiter has reaped the child, and the shell is still waiting
    // for its sleep.
    EXPECT_FALSE(child->exit_status());
    EXPECT_FALSE(child->stopped_by_user());
    // Killing the shell alone would leave the sleep holding the pipes, and the readers, and so the
    // end, would wait up to 600 seconds for it. The stop may come before "started" is printed, so
    // the lines are not checked.
    child->stop();
    messages->wait_for_end();
    EXPECT_TRUE(child->stopped_by_user());
    // The waiter records the status before it reports the end, so it must be there now.
    ASSERT_TRUE(child->exit_status());
    EXPECT_TRUE(child->exit_status()->signal);
    child->stop();  // an ended child is not signalled again
}

// The window's preparation program: its lines of both streams reach the window's sink,
// and the caller learns its status once it has ended.
TEST(TrackedChild, APreparationRunsToItsEndWithItsLinesInTheSink) {
    testing::TempRoot temp;
    std::vector<std::string> lines;
    leases::GameCommand command{.program = "/bin/sh", .args = {"-c", "echo step one; echo trouble >&2; exit 3"},
                                .cwd = temp.path(), .env = {}};
    // The sink needs no lock of its own: its calls are made one at a time, and the function
    // returns only after the last of them.
    auto status = run_preparation_child(command, [&lines](std::string const& line) { lines.push_back(line); });
    ASSERT_TRUE(status.has_value()) << status.error();
    // A non-zero status is still a result with a value; an error is kept for a child that could
    // not run or whose status is unknown.
    EXPECT_EQ(*status, 3u);
    // Each stream has its own reader thread, so the two lines can arrive in either order.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"step one", "trouble"}));

    command.program = temp.path() / "missing";
    // The failed start returns before the wait for the end, which would never come.
    auto missing = run_preparation_child(command, [](std::string const&) {});
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().starts_with("Could not complete game launch: ")) << missing.error();
}

}  // namespace
}  // namespace varneth::launch
