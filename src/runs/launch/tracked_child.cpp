#include "runs/launch/tracked_child.hpp"

#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "runs/launch/game_environment.hpp"
#include "base/pipe_read.hpp"
#include "base/process.hpp"
#include "base/text.hpp"
#include "services/i18n/i18n.hpp"
#include "game/leases/game_start.hpp"
#include "game/leases/launch_leases.hpp"

namespace varneth::launch {

namespace detail {

// The child and its leases, owned by the waiter thread once started. The waiter waits
// for the end without the lock and without reaping, so a stop can reach the group while
// the game runs; it reaps and records the status under the lock, and after that nothing
// signals the group again (its id may have been given to another process).
struct ChildState {
    std::mutex mutex;
    std::optional<base::Child> child;
    std::vector<leases::PathLease> leases;
    std::optional<base::ExitStatus> status;  // guarded by mutex
    bool reaped = false;                     // guarded by mutex
    bool stopped = false;                    // guarded by mutex
};

}  // namespace detail

namespace {

constexpr int k_unmarked_exit = 78;

// Sends every line of the stream until it ends or fails, without a carriage return
// before its line feed.
void read_lines(base::UniqueFd stream, ChildKind kind, OutputStream which,
                std::shared_ptr<ChildMessages> const& messages) {
    base::read_lines_to_end(stream.get(), [&](std::string_view line) {
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        messages->output_line(base::utf8_lossy(line), kind, which);
    });
}

std::optional<std::string> outcome_of(Result<base::ExitStatus> const& status, ChildKind kind) {
    if (!status) {
        return status.error();
    }
    if (status->succeeded()) {
        return std::nullopt;
    }
    if (kind == ChildKind::Game && !status->signal && status->code == k_unmarked_exit) {
        return i18n::tr_with("Varneth stopped before starting because its folders weren't marked as in use. Press "
                             "Play again.",
                             {});
    }
    return "Exited with " + status->status_text();
}

}  // namespace

TrackedChild::TrackedChild(std::shared_ptr<detail::ChildState> state, std::shared_ptr<std::atomic<bool>> ended,
                           base::UniqueFd input, pid_t pid)
    : m_state(std::move(state)), m_ended(std::move(ended)), m_input(std::move(input)), m_pid(pid) {}

std::optional<base::ExitStatus> TrackedChild::exit_status() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->status;
}

void TrackedChild::stop() {
    std::lock_guard lock(m_state->mutex);
    // Under the lock the child is not reaped yet, so its id is still its own: a child
    // that has ended, reaped or not, gets no signal.
    if (m_state->reaped || m_state->child->has_ended()) {
        return;
    }
    m_state->stopped = true;
    m_state->child->kill_group();
}

bool TrackedChild::stopped_by_user() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->stopped;
}

Result<StartedChild> start_game_child(leases::LeasedCommand leased) {
    auto child = leases::start_game_process(leased.command, leases::Captured::Yes);
    if (!child) {
        // The leases are released as `leased` goes.
        return fail("Could not complete game launch: {}", child.error());
    }
    return StartedChild{std::move(*child), std::move(leased.leases), leased.command.cwd};
}

TrackedChild supervise_child(ChildKind kind, StartedChild started, std::shared_ptr<ChildMessages> const& messages) {
    auto state = std::make_shared<detail::ChildState>();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    base::UniqueFd input = std::move(started.child.stdin_pipe());
    auto output = std::move(started.child.stdout_pipe());
    auto errors = std::move(started.child.stderr_pipe());
    auto pid = started.child.pid();
    state->child.emplace(std::move(started.child));
    state->leases = std::move(started.leases);

    std::thread out_reader(read_lines, std::move(output), kind, OutputStream::Out, messages);
    std::thread err_reader(read_lines, std::move(errors), kind, OutputStream::Err, messages);
    std::thread waiter([state, ended, messages, kind, out = std::move(out_reader),
                        err = std::move(err_reader)]() mutable {
        out.join();
        err.join();
        state->child->wait_without_reaping();
        auto status = [&] {
            std::lock_guard lock(state->mutex);
            auto ended = state->child->wait();
            state->reaped = true;
            if (ended) {
                state->status = *ended;
            }
            return ended;
        }();
        state->leases.clear();
        auto outcome = outcome_of(status, kind);
        ended->store(true);
        messages->child_end(outcome, kind);
    });
    // Detached: a child that may outlive the window. The waiter owns the game's leases
    // and readers and lives as long as the game; joining it would keep the launcher
    // open until the game ends.
    waiter.detach();
    return TrackedChild(std::move(state), std::move(ended), std::move(input), pid);
}

Result<leases::LeasedCommand> lease_command(leases::GameCommand command) {
    TRY(check_offline_session(command));
    return leases::prepare_game_launch(std::move(command));
}

Result<TrackedChild> spawn_tracked_child(ChildKind kind, leases::GameCommand command,
                                         std::shared_ptr<ChildMessages> const& messages) {
    auto leased = TRY(lease_command(std::move(command)));
    if (leased.warning) {
        messages->output_line(*leased.warning, kind, OutputStream::Err);
    }
    auto started = TRY(start_game_child(std::move(leased)));
    return supervise_child(kind, std::move(started), messages);
}

namespace {

// Hands a preparation child's lines, one at a time, to a sink that was written for one
// thread, and tells the waiting caller that the child has ended.
class LinesUntilEnd : public ChildMessages {
public:
    explicit LinesUntilEnd(preparation::LineSink lines) : m_lines(std::move(lines)) {}
    void output_line(std::string const& line, ChildKind, OutputStream) override {
        std::lock_guard lock(m_mutex);
        m_lines(line);
    }
    void child_end(std::optional<std::string> const& failure, ChildKind) override { m_end.set_value(failure); }
    std::future<std::optional<std::string>> end() { return m_end.get_future(); }

private:
    std::mutex m_mutex;
    preparation::LineSink m_lines;
    std::promise<std::optional<std::string>> m_end;
};

}  // namespace

Result<std::uint32_t> run_preparation_child(leases::GameCommand command, preparation::LineSink const& lines) {
    auto messages = std::make_shared<LinesUntilEnd>(lines);
    auto end = messages->end();
    auto child = TRY(spawn_tracked_child(ChildKind::Preparation, std::move(command), messages));
    auto failure = end.get();
    auto status = child.exit_status();
    if (!status) {
        return fail(failure.value_or("The preparation program's end could not be learned."));
    }
    return static_cast<std::uint32_t>(status->code);
}

}  // namespace varneth::launch
