#include "game/leases/watched_child.hpp"

#include <signal.h>

#include <chrono>
#include <thread>

#include "base/pipe_read.hpp"
#include "base/text.hpp"
#include "game/leases/game_start.hpp"

namespace varneth::leases {

namespace {

constexpr auto k_watch_poll = std::chrono::milliseconds(100);

void relay_lines(int fd, std::shared_ptr<RunLog> const& log) {
    base::UniqueFd owned(fd);
    base::read_lines_to_end(owned.get(), [&](std::string_view line) {
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        log->add(base::utf8_lossy(line));
    });
}

}  // namespace

void RunLog::add(std::string line) {
    std::lock_guard lock(m_mutex);
    m_lines.push_back(std::move(line));
    ++m_count;
    if (m_lines.size() > k_capacity) {
        m_lines.pop_front();
    }
}

std::size_t RunLog::count() const {
    std::lock_guard lock(m_mutex);
    return m_count;
}

std::vector<std::string> RunLog::last(std::size_t n) const {
    std::lock_guard lock(m_mutex);
    auto take = std::min(n, m_lines.size());
    return {m_lines.end() - static_cast<std::ptrdiff_t>(take), m_lines.end()};
}

std::vector<std::string> RunLog::since(std::size_t noted) const {
    std::lock_guard lock(m_mutex);
    auto after = m_count - std::min(noted, m_count);
    return {m_lines.end() - static_cast<std::ptrdiff_t>(std::min(after, m_lines.size())), m_lines.end()};
}

ChildExit ExitCell::state() const {
    std::lock_guard lock(m_mutex);
    return m_exit;
}

void WatchedChild::kill_group() const {
    std::lock_guard lock(m_exit->m_mutex);
    if (m_exit->m_exit.running && m_exit->m_child) {
        m_exit->m_child->kill_group(SIGKILL);
    }
}

Result<WatchedChild> watch_child(base::Child child, std::vector<PathLease> leases, std::shared_ptr<RunLog> log) {
    WatchedChild run;
    run.m_pid = child.pid();
    run.m_input = std::move(child.stdin_pipe());
    run.m_log = log;
    run.m_exit = std::make_shared<ExitCell>();
    int out = child.stdout_pipe().release();
    int err = child.stderr_pipe().release();
    run.m_exit->m_child.emplace(std::move(child));
    if (out >= 0) {
        std::thread(relay_lines, out, log).detach();
    }
    if (err >= 0) {
        std::thread(relay_lines, err, log).detach();
    }
    // The watcher reaps the child under the cell's lock and then lets the leases go.
    std::thread([cell = run.m_exit, held = std::move(leases)]() mutable {
        while (true) {
            {
                std::lock_guard lock(cell->m_mutex);
                auto status = cell->m_child->try_wait();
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
            std::this_thread::sleep_for(k_watch_poll);
        }
        held.clear();
    }).detach();
    return run;
}

Result<WatchedChild> spawn_watched_child(GameKind, GameCommand const& command, std::shared_ptr<RunLog> log) {
    auto leased = TRY(prepare_game_launch(command));
    if (leased.warning) {
        log->add(*leased.warning);
    }
    auto child = TRY(start_game_process(leased.command, Captured::Yes));
    return watch_child(std::move(child), std::move(leased.leases), std::move(log));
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
        joined += at ? "\n" : "";
        joined += lines[at];
    }
    return joined;
}

}  // namespace varneth::leases
