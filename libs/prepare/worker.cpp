/*
 * Keeps one JVM running and talks to it in lines of JSON, one answer line for one request. A
 * reader thread moves the JVM's output into a LineChannel, which lets a request wait for its
 * answer with a deadline and also learn that the output has ended. When no usable answer comes,
 * the worker gathers the remaining output, exit status, log tail and crash report into one
 * message. Answers carry no mark of the request they belong to and are matched by order alone, so
 * requests must not overlap.
 */
#include "prepare/worker.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "base/env.hpp"
#include "base/files.hpp"
#include "base/pipe_read.hpp"
#include "base/pipe_write.hpp"
#include "base/text.hpp"
#include "prepare/pyjson.hpp"

namespace varneth::prepare {

namespace detail {

// Lines of the JVM's standard output, fed by the reader thread.
struct LineChannel {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> lines;  // guarded by mutex
    bool closed = false;            // guarded by mutex

    void push(std::string line) {
        {
            std::lock_guard lock(mutex);
            lines.push_back(std::move(line));
        }
        // Sent after the lock is released, so the woken thread does not run straight into a held
        // mutex.
        changed.notify_all();
    }
    // Lines queued before the close are still handed out; next reports Closed once the queue is
    // empty.
    void close() {
        {
            std::lock_guard lock(mutex);
            closed = true;
        }
        changed.notify_all();
    }
    enum class Outcome { Line, Closed, TimedOut };
    // Writes `line` for Outcome::Line and leaves it alone otherwise. The condition is tested
    // before the time, so a line already queued is returned even when the deadline has passed.
    Outcome next(std::chrono::steady_clock::time_point deadline, std::string& line) {
        std::unique_lock lock(mutex);
        if (!changed.wait_until(lock, deadline, [&] { return !lines.empty() || closed; })) {
            return Outcome::TimedOut;
        }
        // The wait succeeded, so an empty queue here means that closed is set.
        if (lines.empty()) {
            return Outcome::Closed;
        }
        line = std::move(lines.front());
        lines.pop_front();
        return Outcome::Line;
    }
};

}  // namespace detail

namespace {

std::string clean_line(std::string_view raw) {
    while (!raw.empty() && (raw.back() == '\r' || raw.back() == '\n')) {
        raw.remove_suffix(1);
    }
    return base::utf8_lossy(raw);
}

// Runs on the reader thread and owns its end of the pipe and a share of the channel. The close
// must follow the last push: it is what wakes a waiting request when the JVM's output ends without
// an answer.
void pump_lines(base::UniqueFd output, std::shared_ptr<detail::LineChannel> channel) {
    base::read_lines_to_end(output.get(), [&](std::string_view line) { channel->push(clean_line(line)); });
    channel->close();
}

// The results view into `text`, which must outlive them. A final line feed adds no empty line,
// while a blank line in the middle is kept: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string join(std::vector<std::string_view> const& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            out += '\n';
        }
        out += lines[i];
    }
    return out;
}

// Any failure to open, seek or read gives empty text, so the diagnosis goes on without the log.
std::string log_tail(fs::path const& log) {
    base::UniqueFd fd(::open(log.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        return "";
    }
    off_t size = ::lseek(fd.get(), 0, SEEK_END);
    if (size < 0) {
        return "";
    }
    // At most the last 65536 bytes are read: a log of 70000 bytes is read from offset 4464. The
    // cut may fall inside a line, so the first line can be a fragment.
    off_t start = size > 65536 ? size - 65536 : 0;
    if (::lseek(fd.get(), start, SEEK_SET) < 0) {
        return "";
    }
    std::string bytes(static_cast<std::size_t>(size - start), '\0');
    std::size_t filled = 0;
    // One read may deliver less than asked for, so it repeats until the buffer is full or the file
    // ends.
    while (filled < bytes.size()) {
        ssize_t got = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return "";
        }
        // The file became shorter after its size was taken; the resize below drops the part of the
        // buffer that was not filled.
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return telling_tail(base::utf8_lossy(bytes));
}

// Looks in the JVM's working folder first, then in the temporary folder. Process numbers are
// reused, so a file with the right name but a time before `started` belongs to an earlier process
// and is passed over.
std::optional<fs::path> crash_report(pid_t pid, fs::path const& cwd, fs::file_time_type started) {
    auto name = fmt::format("hs_err_pid{}.log", pid);
    fs::path temp = base::env_value("TMPDIR").value_or("/tmp");
    for (auto const& folder : {cwd, temp}) {
        std::error_code error;
        auto path = folder / name;
        if (!fs::exists(path, error)) {
            continue;
        }
        auto changed = fs::last_write_time(path, error);
        if (!error && changed >= started) {
            return path;
        }
    }
    return std::nullopt;
}

// Picks the one line that best says what happened: the first telling line the JVM printed, or else
// the last line of its log's tail. Leading # signs and white space go, so "#  SIGSEGV (0xb)"
// becomes "SIGSEGV (0xb)".
std::optional<std::string> summary_line(std::vector<std::string> const& printed, std::string_view tail) {
    for (auto const& line : printed) {
        std::string_view text = line;
        while (text.starts_with('#')) {
            text.remove_prefix(1);
        }
        text = base::trim_white_space(text);
        // These lines of a JVM's crash banner announce an error or point to a report without
        // naming the cause, so the search goes on past them.
        if (text.empty() || text.find("://") != std::string_view::npos ||
            text.find("hs_err_pid") != std::string_view::npos || text.starts_with("A fatal error has been detected") ||
            text.starts_with("An error report file") || text == "Error occurred during initialization of VM") {
            continue;
        }
        return std::string(text);
    }
    if (!tail.empty()) {
        // Text that is not empty splits into at least one line, so back() is valid.
        auto lines = lines_of(tail);
        return std::string(base::trim_white_space(lines.back()));
    }
    return std::nullopt;
}

}  // namespace

std::string telling_tail(std::string_view text) {
    std::vector<std::string_view> telling;
    for (auto line : lines_of(text)) {
        // The trimmed copy only decides; the line itself is kept with its indentation.
        auto trimmed = base::trim_white_space(line);
        if (trimmed.empty() || trimmed == "#" || trimmed.starts_with("at ") ||
            (trimmed.starts_with("... ") && trimmed.ends_with(" more"))) {
            continue;
        }
        telling.push_back(line);
    }
    // Counted after the filter, so stack frames use up none of the 12 places; of 15 telling lines
    // the first 3 go.
    if (telling.size() > 12) {
        telling.erase(telling.begin(), telling.end() - 12);
    }
    return join(telling);
}

ExporterWorker::ExporterWorker(base::Child child, fs::path log, fs::path cwd, fs::file_time_type started,
                               WorkerLimits limits)
    : m_child(std::move(child)),
      m_stdin(std::move(m_child.stdin_pipe())),
      m_lines(std::make_shared<detail::LineChannel>()),
      m_log(std::move(log)),
      m_cwd(std::move(cwd)),
      m_started(started),
      m_limits(limits) {
    // Started last, once the channel exists. The output pipe moves to the thread, while the input
    // pipe stays in m_stdin, where it can be closed on its own.
    m_reader = std::jthread(pump_lines, std::move(m_child.stdout_pipe()), m_lines);
}

ExporterWorker::~ExporterWorker() {
    // The worker is done with: its whole group goes, and the reader ends once the
    // output pipe closes. Failures only mean it is gone already.
    m_stdin.reset();
    // A JVM already reaped is not signalled again: its group number may be reused.
    auto ended = m_child.try_wait();
    // A failed check counts as still running. The kill has to come before the members are
    // destroyed: m_reader then joins, and pump_lines takes no notice of a stop request, so it
    // returns when its pipe ends.
    if (!ended || !*ended) {
        m_child.kill_group();
        best_effort(m_child.wait());
    }
}

Result<std::unique_ptr<ExporterWorker>> ExporterWorker::start(java::Jdk const& jdk, fs::path const& local,
                                                              std::string_view kind, fs::path const& classes,
                                                              std::string_view classpath, WorkerLimits limits) {
    auto log_path = local / fmt::format("{}-worker.log", kind);
    // The log is named after `kind` and emptied here, so two workers in one folder need different
    // kinds.
    base::UniqueFd log(::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!log) {
        return fail(base::path_error(log_path, errno));
    }
    // Taken before the spawn: a later time could rule out the report of a JVM that crashes at
    // once.
    auto started = fs::file_time_type::clock::now();
    auto child = base::spawn({.program = jdk.java(),
                              .args = {"-XX:TieredStopAtLevel=1", "-XX:+UseSerialGC", "-Xmx2G", "-cp",
                                       fmt::format("{}:{}", classes.string(), classpath),
                                       "dev.varnethlab.parity.PrepareWorker"},
                              .env = java::java_environment(),
                              .cwd = local,
                              .stdin_ = base::Stdio::Pipe,
                              .stdout_ = base::Stdio::Pipe,
                              .stderr_ = base::Stdio::File,
                              .stderr_file = log.get()},
                             FailureText::ReasonOnly);
    if (!child) {
        return fail(child.error());
    }
    // The constructor is private, which std::make_unique could not call.
    return std::unique_ptr<ExporterWorker>(
        new ExporterWorker(std::move(*child), log_path, local, started, limits));
}

Result<void> ExporterWorker::request(std::string_view name, std::vector<std::string> const& arguments,
                                     fs::path const& step_log) {
    pyjson::Array args;
    for (auto const& argument : arguments) {
        args.push_back(pyjson::Value::string(argument));
    }
    // One request is [step log, name, [arguments]], such as ["/w/step.log","Ok",["a","b"]]. JSON
    // escapes line feeds inside strings, so an argument that holds one can't split the request in
    // two.
    auto line = pyjson::to_string(pyjson::Value::array({pyjson::Value::string(step_log.string()),
                                                        pyjson::Value::string(std::string(name)),
                                                        pyjson::Value::array(std::move(args))}),
                                  pyjson::k_compact_style);
    line += '\n';
    auto stopped = fmt::format("Exporter JVM stopped before {} finished", name);
    if (!m_stdin || !base::write_to_pipe(m_stdin.get(), line)) {
        return fail(diagnose(stopped, {}, step_log));
    }
    std::string reply;
    switch (m_lines->next(std::chrono::steady_clock::now() + m_limits.request, reply)) {
    // Killed before the diagnosis, so that its waits find the output closed and the process ended
    // instead of using up their time limit.
    case detail::LineChannel::Outcome::TimedOut:
        m_child.kill_group();
        return fail(diagnose(fmt::format("Exporter JVM took over an hour on {} and was stopped", name), {},
                             step_log));
    case detail::LineChannel::Outcome::Closed:
        return fail(diagnose(stopped, {}, step_log));
    case detail::LineChannel::Outcome::Line:
        break;
    }
    auto value = pyjson::parse(reply);
    // The reply has already left the channel, so it is handed over as the first printed line;
    // otherwise the message would lack it.
    if (!value) {
        return fail(diagnose(stopped, {reply}, step_log));
    }
    // Only the JSON text "" is success. Any other JSON, null included, is a failure of that
    // exporter alone: the JVM is left running and can take the next request.
    if (auto const* text = value->as_str(); text != nullptr && text->empty()) {
        return {};
    }
    return fail("Exporter {} failed: {}", name, reply);
}

std::string ExporterWorker::diagnose(std::string const& message, std::vector<std::string> lines,
                                     fs::path const& step_log) {
    // One deadline covers both draining the output and waiting for the exit, so the two together
    // take about m_limits.diagnosis at most, not twice that.
    auto deadline = std::chrono::steady_clock::now() + m_limits.diagnosis;
    for (;;) {
        std::string line;
        auto outcome = m_lines->next(deadline, line);
        if (outcome != detail::LineChannel::Outcome::Line) {
            break;
        }
        lines.push_back(std::move(line));
    }
    // The summary is searched for in these last 64 lines; fewer of them, the last 12 telling ones,
    // reach the step log.
    if (lines.size() > 64) {
        lines.erase(lines.begin(), lines.end() - 64);
    }

    std::string status;
    // Three outcomes: the wait failed, the process ended and has a status, or it still ran at the
    // deadline and is killed here.
    if (auto ended = m_child.wait_until(deadline); !ended) {
        status = ended.error();
    } else if (*ended) {
        status = (*ended)->status_text();
    } else {
        m_child.kill_group();
        // Only reaps it: the status text below says what happened.
        best_effort(m_child.wait());
        status = "still running, so it was stopped";
    }

    // The views point into `lines`, which must stay unchanged until they are joined.
    std::vector<std::string_view> views(lines.begin(), lines.end());
    auto printed_tail = telling_tail(join(views));
    auto tail = log_tail(m_log);
    auto report = crash_report(m_child.pid(), m_cwd, m_started);

    auto text = fmt::format("{} ({})", message, status);
    if (auto summary = summary_line(lines, tail)) {
        text += fmt::format(": {}", *summary);
    }
    text += fmt::format("; its log: {}", m_log.string());
    if (report) {
        text += fmt::format("; Java's crash report: {}", report->string());
    }
    // Copied here so the long form opens with the complete short message; what follows goes to the
    // step log alone.
    auto long_text = text;
    if (!printed_tail.empty()) {
        long_text += "\nIt printed:\n" + printed_tail;
    }
    long_text += tail.empty() ? "\nIts log is empty." : "\nIts log ends:\n" + tail;
    // Appends, so earlier content of the step log stays in place.
    base::UniqueFd step(::open(step_log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
    if (step) {
        long_text += '\n';
        // The step log is a courtesy; the short text below is what the user reads.
        [[maybe_unused]] auto written = ::write(step.get(), long_text.data(), long_text.size());
    }
    return text;
}

}  // namespace varneth::prepare
