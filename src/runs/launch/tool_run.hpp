// A game or dedicated server started by a tool (the agents' server and play tools):
// the child with its console (standard input), the newest lines it printed and how it
// ended, kept where the tool can read them while the child runs. A dedicated server
// is stopped as a player would: "stop" on its console, a grace time, then the kill of
// its whole process group.
// Thread rule: a ToolRun has one owner thread; its output is filled by the child's
// reader threads and read by the owner under the output's own mutex.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "runs/launch/tracked_child.hpp"
#include "game/leases/game_command.hpp"

namespace varneth::launch {

struct StillRunning {
    bool operator==(StillRunning const&) const = default;
};
struct Ended {
    // How it ended, when that is worth a word ("Exited with exit status: 1").
    std::optional<std::string> text;
    bool operator==(Ended const&) const = default;
};
using ExitState = std::variant<StillRunning, Ended>;

// What a started child printed (its newest lines) and how it ended.
class CapturedOutput {
public:
    // The newest lines kept; older ones are dropped as new ones come.
    static constexpr std::size_t k_capacity = 2000;

    void add_line(std::string line);
    void set_ended(std::optional<std::string> text);

    std::vector<std::string> recent_output_lines(std::size_t count) const;
    // Positions count every line ever added (0 is the first), so a position noted
    // before a console command still finds the reply once older lines are dropped.
    std::size_t line_count() const;
    // The lines at `from` and after that are still kept.
    std::vector<std::string> lines_from(std::size_t from) const;
    ExitState exit_state() const;
    // Waits until the child has ended or `limit` passed; whether it ended.
    bool wait_for_end(std::chrono::milliseconds limit) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_ended;
    std::deque<std::string> m_lines;
    std::size_t m_dropped = 0;
    ExitState m_state = StillRunning{};
};

enum class GameKind { Client = 1, DedicatedServer = 2 };

class ToolRun {
public:
    ToolRun(TrackedChild child, std::shared_ptr<CapturedOutput> output);

    CapturedOutput const& output() const { return *m_output; }
    ExitState exit_state() const { return m_output->exit_state(); }
    pid_t pid() const { return m_child.pid(); }

    // Writes the line and a line feed to the console; nothing when it is closed, and a
    // failed write is not reported.
    void send_console_line(std::string const& line);

private:
    friend void stop_server_child(ToolRun& run, std::chrono::milliseconds grace);
    TrackedChild m_child;
    std::shared_ptr<CapturedOutput> m_output;
};

// Starts the ready command with its folders marked in use, its streams piped and its
// lines kept.
Result<ToolRun> spawn_tool_run(GameKind kind, leases::GameCommand command);

// "stop" on the console, a wait of up to `grace` for its end, then SIGKILL to the
// process group of a child still running. A child that already ended is not waited
// for and gets no signal.
void stop_server_child(ToolRun& run, std::chrono::milliseconds grace);

}  // namespace varneth::launch
