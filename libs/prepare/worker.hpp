// One long-lived exporter JVM: `dev.varnethlab.parity.PrepareWorker` of the exporter
// bundle, which takes one request line on its standard input and answers with one line
// on its standard output. When the JVM breaks, the failure names what it printed, its
// exit status, its log and Java's crash report, so the user can tell what happened.
// Guarantees: the JVM runs in a process group of its own; dropping the worker kills
// that group, waits for the JVM and joins the reader thread, so nothing outlives it.
// Thread rule: one thread at a time uses a worker (the run keeps it behind its slot's
// lock); its reader thread only feeds the line channel.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/process.hpp"
#include "base/result.hpp"
#include "prepare/java.hpp"

namespace varneth::prepare {

namespace fs = std::filesystem;

namespace detail {
struct LineChannel;
}

struct WorkerLimits {
    // One request may take this long before the JVM is stopped.
    std::chrono::milliseconds request = std::chrono::hours(1);
    // How long a broken JVM is given to finish printing and end.
    std::chrono::milliseconds diagnosis = std::chrono::seconds(10);
};

class ExporterWorker {
public:
    // Starts java -XX:TieredStopAtLevel=1 -XX:+UseSerialGC -Xmx2G -cp
    // {classes}:{classpath} dev.varnethlab.parity.PrepareWorker in `local`, its standard
    // error into local/{kind}-worker.log (emptied first).
    static Result<std::unique_ptr<ExporterWorker>> start(java::Jdk const& jdk, fs::path const& local,
                                                         std::string_view kind, fs::path const& classes,
                                                         std::string_view classpath, WorkerLimits limits = {});
    ~ExporterWorker();
    ExporterWorker(ExporterWorker const&) = delete;
    ExporterWorker& operator=(ExporterWorker const&) = delete;

    // Runs exporter `name`. The reply `""` is success; another JSON reply is "Exporter
    // {name} failed: {reply}"; a JVM that stops, hangs or answers with no JSON gets a
    // diagnosis, whose long form is appended to `step_log`.
    Result<void> request(std::string_view name, std::vector<std::string> const& arguments,
                         fs::path const& step_log);

    fs::path const& log() const { return m_log; }
    pid_t pid() const { return m_child.pid(); }

private:
    ExporterWorker(base::Child child, fs::path log, fs::path cwd, fs::file_time_type started, WorkerLimits limits);
    std::string diagnose(std::string const& message, std::vector<std::string> lines, fs::path const& step_log);

    base::Child m_child;
    base::UniqueFd m_stdin;
    std::shared_ptr<detail::LineChannel> m_lines;
    fs::path m_log;
    fs::path m_cwd;
    fs::file_time_type m_started;
    WorkerLimits m_limits;
    std::jthread m_reader;
};

// The last 12 lines of `text` that tell something: not blank, not "#", not a Java
// stack frame ("at ...") nor an elided-frames line ("... N more").
std::string telling_tail(std::string_view text);

}  // namespace varneth::prepare
