// Children the window watches: a version's preparation program, or Varneth's own game
// client, started with its run leases held (so storage clean-ups leave its folders
// alone), its output sent line by line and its end reported, and the window's
// preparation worker, which plans a run, copies the sounds and then starts the
// version's program as such a child or runs the built-in preparation in place.
// Guarantees: every started child's end is reported exactly once, after all of its
// output; its leases are held until it has ended. Only two kinds of message are sent:
// an output line and a child end.
// Thread rule: `spawn_tracked_child` from any thread; each child adds two reader
// threads and a waiter thread, which nobody joins: they own the child's state and end
// with it. Messages are called on those threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "game/preparation/preparation.hpp"
#include "base/files.hpp"
#include "base/result.hpp"
#include "base/process.hpp"
#include "game/leases/game_command.hpp"
#include "game/leases/launch_leases.hpp"

namespace varneth::launch {

// Whose child it is: the window tells a game's output from a preparation's.
enum class ChildKind { Preparation, Game };
// Which of the child's streams a line came from: 0 its output, 1 its error stream,
// where Varneth's client writes its renderer and first-frame lines.
enum class OutputStream : std::uint8_t { Out = 0, Err = 1 };

class ChildMessages {
public:
    virtual ~ChildMessages() = default;
    virtual void output_line(std::string const& line, ChildKind kind, OutputStream stream) = 0;
    // Nothing for success, else the failure to show.
    virtual void child_end(std::optional<std::string> const& failure, ChildKind kind) = 0;
};

namespace detail {
struct ChildState;
}  // namespace detail

class TrackedChild {
public:
    TrackedChild(std::shared_ptr<detail::ChildState> state, std::shared_ptr<std::atomic<bool>> ended,
                 base::UniqueFd input, pid_t pid);

    // Set once the child's end has been reported.
    bool ended() const { return m_ended->load(); }
    // The write end of the child's standard input.
    base::UniqueFd& input() { return m_input; }
    // The child's process, which leads its own process group.
    pid_t pid() const { return m_pid; }
    // How the child ended, once its waiter has reaped it; never waits.
    std::optional<base::ExitStatus> exit_status() const;
    // Ends the child's whole process group, unless it has ended already, and
    // remembers that the user stopped it.
    void stop();
    bool stopped_by_user() const;

private:
    std::shared_ptr<detail::ChildState> m_state;
    std::shared_ptr<std::atomic<bool>> m_ended;
    base::UniqueFd m_input;
    pid_t m_pid = -1;
};

// A child started with its run leases and not yet watched: its streams wait in their
// pipes until `supervise_child` reads them.
struct StartedChild {
    base::Child child;
    std::vector<leases::PathLease> leases;
    // The folder the child runs in, when its command named one.
    std::optional<std::filesystem::path> cwd;
};

// Starts an already leased command with piped streams in its own process group.
// "Could not complete game launch: {error}" when it can't start (the leases go then).
Result<StartedChild> start_game_child(leases::LeasedCommand leased);

// Starts the readers and the waiter of a started child: its lines and its end are
// reported as `spawn_tracked_child` reports them.
TrackedChild supervise_child(ChildKind kind, StartedChild started, std::shared_ptr<ChildMessages> const& messages);

// The command with its run leases: an offline developer game that asks for a server is
// refused; where the leases can't be taken the rules of `prepare_game_launch` decide
// between a warning (and no leases) and the failure.
Result<leases::LeasedCommand> lease_command(leases::GameCommand command);

// Refuses an offline developer game that asks for a server, takes the command's run
// leases (a warning line and no leases where a game other
// than Varneth's own can't be marked), starts it with piped streams and reports its
// lines and its end: success for status 0; for a game that exited with 78 the sentence
// that its folders weren't marked; else "Exited with {status}". A failure to start
// releases the leases and reads "Could not complete game launch: {error}"; nothing is
// sent then.
Result<TrackedChild> spawn_tracked_child(ChildKind kind, leases::GameCommand command,
                                         std::shared_ptr<ChildMessages> const& messages);

// Runs a preparation program as a tracked child and waits for its end; its lines, and
// the warning of a start without leases, go to `lines` as they come, so the window
// shows them instead of the launcher's own output. Its exit status, or why it could
// not run.
Result<std::uint32_t> run_preparation_child(leases::GameCommand command, preparation::LineSink const& lines);

}  // namespace varneth::launch
