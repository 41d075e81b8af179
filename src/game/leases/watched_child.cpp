/*
 * Follows a started child process with detached threads: one per piped output stream copies lines
 * into the RunLog, and one polls for the exit, records it in the ExitCell and then releases the
 * leases. The returned WatchedChild shares the log and the cell with these threads. The cell's
 * mutex guards the exit state and the list of open streams, which keep_output_open_after_exit
 * reads before it forks a process that goes on emptying the pipes.
 */
#include "game/leases/watched_child.hpp"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <chrono>
#include <thread>

#include "base/pipe_read.hpp"
#include "base/text.hpp"

namespace varneth::leases {

namespace {

// The pause between exit checks, so an exit can show up about this much late.
constexpr auto k_watch_poll = std::chrono::milliseconds(100);

// Reads and drops what the streams bring until every one has ended; only calls that
// are safe between fork and exit.
[[noreturn]] void drain_streams(std::vector<pollfd>& waiting) {
    char buffer[4096];
    std::size_t open = waiting.size();
    while (open > 0) {
        if (::poll(waiting.data(), waiting.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (auto& stream : waiting) {
            if (stream.fd < 0 || stream.revents == 0) {
                continue;
            }
            auto count = ::read(stream.fd, buffer, sizeof buffer);
            // A count of 0 is the end of the stream. EINTR and EAGAIN only mean nothing was read
            // this time, so the stream stays open.
            if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN)) {
                // poll ignores entries with a negative descriptor, so an ended stream no longer
                // wakes the loop.
                stream.fd = -1;
                --open;
            }
        }
    }
    ::_exit(0);
}

}  // namespace

void relay_lines(int fd, std::shared_ptr<RunLog> const& log, std::shared_ptr<ExitCell> const& cell) {
    base::read_lines_to_end(fd, [&](std::string_view line) {
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        log->add(base::utf8_lossy(line));
    });
    // The descriptor leaves the list and is closed under one lock, so keep_output_open_after_exit
    // can't pick up a number that is already closed or reused.
    std::lock_guard lock(cell->m_mutex);
    std::erase(cell->m_streams, fd);
    ::close(fd);
}

void RunLog::add(std::string line) {
    std::lock_guard lock(m_mutex);
    m_lines.push_back(std::move(line));
    // One line comes in per call, so dropping one from the front is enough to stay within the
    // capacity.
    if (m_lines.size() > k_capacity) {
        m_lines.pop_front();
    }
}

std::vector<std::string> RunLog::last(std::size_t n) const {
    std::lock_guard lock(m_mutex);
    // Asking for more lines than are stored returns all of them, oldest first.
    auto take = std::min(n, m_lines.size());
    return {m_lines.end() - static_cast<std::ptrdiff_t>(take), m_lines.end()};
}

ChildExit ExitCell::state() const {
    std::lock_guard lock(m_mutex);
    return m_exit;
}

void WatchedChild::keep_output_open_after_exit() const {
    // The lock is held across the fork, so the relay threads can't close a listed stream before
    // the new process has its copy.
    std::lock_guard lock(m_exit->m_mutex);
    if (!m_exit->m_exit.running || m_exit->m_streams.empty()) {
        return;
    }
    // Everything the drainer needs is made before the fork: it allocates nothing.
    auto const& streams = m_exit->m_streams;
    std::vector<pollfd> waiting;
    for (int fd : streams) {
        waiting.push_back({fd, POLLIN, 0});
    }
    if (::fork() == 0) {
        // Its own session, so nothing meant for the launcher's terminal reaches it.
        ::setsid();
        // Descriptors in this range other than the streams are closed, so the drainer doesn't keep
        // the launcher's files and pipes open after it exits.
        for (int fd = 0; fd < 1024; ++fd) {
            if (std::find(streams.begin(), streams.end(), fd) == streams.end()) {
                ::close(fd);
            }
        }
        drain_streams(waiting);
    }
}

Result<WatchedChild> watch_child(base::Child child, std::vector<PathLease> leases, std::shared_ptr<RunLog> log) {
    WatchedChild run;
    run.m_pid = child.pid();
    run.m_input = std::move(child.stdin_pipe());
    run.m_log = log;
    run.m_exit = std::make_shared<ExitCell>();
    // The descriptors are taken out before `child` is moved into the cell. From here the relay
    // threads own them and close them.
    int out = child.stdout_pipe().release();
    int err = child.stderr_pipe().release();
    run.m_exit->m_child.emplace(std::move(child));
    for (int fd : {out, err}) {
        // A negative descriptor means this stream has no pipe, so it gets no relay thread.
        if (fd >= 0) {
            run.m_exit->m_streams.push_back(fd);
            std::thread(relay_lines, fd, log, run.m_exit).detach();
        }
    }
    // The watcher reaps the child under the cell's lock and then lets the leases go.
    std::thread([cell = run.m_exit, held = std::move(leases)]() mutable {
        while (true) {
            {
                std::lock_guard lock(cell->m_mutex);
                auto status = cell->m_child->try_wait();
                // A failed wait ends the watch just like an exit, with the error as its text. A
                // successful exit leaves the text untouched.
                if (!status || *status) {
                    cell->m_exit.running = false;
                    if (!status) {
                        cell->m_exit.text = status.error();
                    } else if (!(*status)->succeeded()) {
                        cell->m_exit.text = (*status)->describe();
                    }
                    break;
                }
            }
            // The sleep is outside the locked block, so other threads can read the exit state
            // between checks.
            std::this_thread::sleep_for(k_watch_poll);
        }
        // The leases go only after the exit is recorded, so a reader may briefly see the child as
        // ended while they are still held.
        held.clear();
    }).detach();
    return run;
}

ChildExit child_exit_state(WatchedChild const& run) {
    return run.exit()->state();
}

std::vector<std::string> last_log_lines(WatchedChild const& run, std::size_t n) {
    return run.log()->last(n);
}

std::string join_lines(std::vector<std::string> const& lines) {
    std::string joined;
    for (std::size_t at = 0; at < lines.size(); ++at) {
        // The separator goes before every line but the first: "a" and "b" give "a\nb", with no
        // newline at the end.
        joined += at ? "\n" : "";
        joined += lines[at];
    }
    return joined;
}

}  // namespace varneth::leases
