/*
 * Keeps a child's printed lines and its end where the tool's thread can read them, and asks a
 * server to stop before killing it. Spawning makes one CapturedOutput with two holders: the
 * message sink, which the child's threads call to add lines and set the end, and the ToolRun,
 * through which the owner reads and waits.
 */
#include "runs/launch/tool_run.hpp"

#include <signal.h>

#include "base/pipe_write.hpp"

namespace varneth::launch {

namespace {

// The child's messages go to its captured output.
class CaptureMessages final : public ChildMessages {
public:
    explicit CaptureMessages(std::shared_ptr<CapturedOutput> output) : m_output(std::move(output)) {}

    void output_line(std::string const& line, ChildKind, OutputStream) override { m_output->add_line(line); }
    void child_end(std::optional<std::string> const& failure, ChildKind) override { m_output->set_ended(failure); }

private:
    // Shared, because the child's detached threads can still report after the ToolRun is gone.
    std::shared_ptr<CapturedOutput> m_output;
};

}  // namespace

void CapturedOutput::add_line(std::string line) {
    std::lock_guard lock(m_mutex);
    m_lines.push_back(std::move(line));
    if (m_lines.size() > k_capacity) {
        // Dropping and counting under one lock keeps the position of the front line equal to
        // m_dropped.
        m_lines.pop_front();
        ++m_dropped;
    }
}

void CapturedOutput::set_ended(std::optional<std::string> text) {
    {
        std::lock_guard lock(m_mutex);
        m_state = Ended{std::move(text)};
    }
    m_ended.notify_all();
}

bool CapturedOutput::wait_for_end(std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_mutex);
    // An end set before the call returns true at once, and a zero limit just tests the state.
    return m_ended.wait_for(lock, limit, [&] { return std::holds_alternative<Ended>(m_state); });
}

std::vector<std::string> CapturedOutput::recent_output_lines(std::size_t count) const {
    std::lock_guard lock(m_mutex);
    auto first = m_lines.size() > count ? m_lines.size() - count : 0;
    return {m_lines.begin() + static_cast<std::ptrdiff_t>(first), m_lines.end()};
}

std::size_t CapturedOutput::line_count() const {
    std::lock_guard lock(m_mutex);
    return m_dropped + m_lines.size();
}

std::vector<std::string> CapturedOutput::lines_from(std::size_t from) const {
    std::lock_guard lock(m_mutex);
    // With 5 lines dropped, position 2005 becomes index 2000; a dropped position becomes 0, and
    // one past the end gives an empty list.
    from = std::min(from > m_dropped ? from - m_dropped : 0, m_lines.size());
    return {m_lines.begin() + static_cast<std::ptrdiff_t>(from), m_lines.end()};
}

ExitState CapturedOutput::exit_state() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}

ToolRun::ToolRun(TrackedChild child, std::shared_ptr<CapturedOutput> output)
    : m_child(std::move(child)), m_output(std::move(output)) {}

void ToolRun::send_console_line(std::string const& line) {
    auto& input = m_child.input();
    if (input.get() < 0) return;
    // The console may be gone with the server; the caller reads what it printed.
    best_effort(base::write_to_pipe(input.get(), line + "\n"));
}

Result<ToolRun> spawn_tool_run(GameKind, leases::GameCommand command) {
    auto output = std::make_shared<CapturedOutput>();
    auto child = TRY(spawn_tracked_child(ChildKind::Game, std::move(command),
                                         std::make_shared<CaptureMessages>(output)));
    return ToolRun(std::move(child), std::move(output));
}

void stop_server_child(ToolRun& run, std::chrono::milliseconds grace) {
    run.send_console_line("stop");
    // The end is set only after both streams are read out, so a descendant holding a pipe open
    // uses up the grace too.
    if (!run.m_output->wait_for_end(grace)) {
        ::kill(-run.pid(), SIGKILL);
    }
}

}  // namespace varneth::launch
