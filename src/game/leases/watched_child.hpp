// A game started on its own, watched rather than waited for: its folders are marked in
// use for as long as it runs, its output lines (standard output and standard error as
// they come) go into a shared log, and a watcher thread records how it ended. The MCP
// server's play tool watches its game client this way and returns while the child goes
// on; releasing the handle closes the child's standard input and forgets it, it never
// stops it. (The tools' dedicated server is a tracked child, `launch::ToolRun`.)
// Thread rule: the handle has one owner thread; the log and the exit cell are shared
// with the reader and watcher threads behind their own locks.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.hpp"
#include "base/process.hpp"
#include "base/result.hpp"
#include "game/leases/launch_leases.hpp"

namespace varneth::leases {

// The lines a child printed, oldest first. It keeps the newest `k_capacity` lines.
class RunLog {
public:
    static constexpr std::size_t k_capacity = 10000;

    void add(std::string line);
    // The newest n lines, oldest first; fewer when there are fewer.
    std::vector<std::string> last(std::size_t n) const;

private:
    mutable std::mutex m_mutex;
    std::deque<std::string> m_lines;
};

class WatchedChild;
Result<WatchedChild> watch_child(base::Child child, std::vector<PathLease> leases, std::shared_ptr<RunLog> log);

// How a watched child stands: still running, or ended, with a text that says how
// when it did not end well ("exited with code 3").
struct ChildExit {
    bool running = true;
    std::optional<std::string> text;
};

// The shared end of a child: the watcher writes it, owners read it. The child is
// reaped under the cell's lock, so a signal sent under it never reaches a stranger.
class ExitCell {
public:
    ChildExit state() const;

private:
    friend class WatchedChild;
    friend Result<WatchedChild> watch_child(base::Child child, std::vector<PathLease> leases,
                                            std::shared_ptr<RunLog> log);
    friend void relay_lines(int fd, std::shared_ptr<RunLog> const& log, std::shared_ptr<ExitCell> const& cell);
    mutable std::mutex m_mutex;
    std::optional<base::Child> m_child;
    ChildExit m_exit;
    // The launcher's ends of the child's output pipes while they are read.
    std::vector<int> m_streams;
};

class WatchedChild {
public:
    pid_t pid() const { return m_pid; }
    // The child's standard input; empty once closed.
    base::UniqueFd& input() { return m_input; }
    std::shared_ptr<RunLog> const& log() const { return m_log; }
    std::shared_ptr<ExitCell> const& exit() const { return m_exit; }

    // For a child that outlives the launcher: a small process of its own goes on
    // reading the child's output after the launcher has exited (and drops it), so the
    // child never writes into a closed pipe. Nothing for a child that has ended.
    void keep_output_open_after_exit() const;

private:
    friend Result<WatchedChild> watch_child(base::Child child, std::vector<PathLease> leases,
                                            std::shared_ptr<RunLog> log);
    pid_t m_pid = -1;
    base::UniqueFd m_input;
    std::shared_ptr<RunLog> m_log;
    std::shared_ptr<ExitCell> m_exit;
};

// Watches a child already started with its streams piped (by a launch that took its
// leases itself); the leases are held until the child ends.
Result<WatchedChild> watch_child(base::Child child, std::vector<PathLease> leases, std::shared_ptr<RunLog> log);

// The recorded end of the child.
ChildExit child_exit_state(WatchedChild const& run);

// The newest n lines of the child's log, oldest first.
std::vector<std::string> last_log_lines(WatchedChild const& run, std::size_t n);

// Lines joined with a line feed between them and none after the last.
std::string join_lines(std::vector<std::string> const& lines);

}  // namespace varneth::leases
