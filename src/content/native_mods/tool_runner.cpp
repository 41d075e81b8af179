#include "content/native_mods/tool_runner.hpp"
#include "base/env.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <fmt/core.h>
#include <mutex>
#include <stop_token>
#include <thread>

#include "base/child_priority.hpp"
#include "base/pipe_read.hpp"
#include "base/process.hpp"
#include "base/text.hpp"
#include "content/native_mods/build_log.hpp"
#include "content/native_mods/build_state.hpp"
#include "content/native_mods/tool_output.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::native_mods {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t k_last_lines = 12;
constexpr std::size_t k_error_lines = 4;
constexpr std::string_view k_app_control_code = "os error 4551";

// A URL with its user name and password left out; other values as they are.
std::string without_credentials(std::string const& value) {
    auto scheme = value.find("://");
    if (scheme == std::string::npos) {
        return value;
    }
    auto authority = scheme + 3;
    auto end = value.find_first_of("/?#", authority);
    auto at = value.rfind('@', end == std::string::npos ? std::string::npos : end);
    if (at == std::string::npos || at < authority) {
        return value;
    }
    return value.substr(0, authority) + value.substr(at + 1);
}

void append_quietly(int log, std::string_view text) {
    best_effort(base::write_all(log, text));  // a log line never ends a build
}

// "\n" when the log's last byte is not a line feed, so the timing line starts a line.
std::string line_start(fs::path const& log) {
    base::UniqueFd file(::open(log.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) {
        return {};
    }
    off_t size = ::lseek(file.get(), 0, SEEK_END);
    char last = '\n';
    if (size > 0 && ::pread(file.get(), &last, 1, size - 1) == 1 && last != '\n') {
        return "\n";
    }
    return {};
}

// What the run keeps of standard error while it copies it into the log.
struct ErrorStream {
    std::deque<std::string> last;
    std::vector<std::string> errors;
    bool app_control = false;
    bool readable = true;

    void take(int log, std::string_view line) {
        if (!readable || !base::is_valid_utf8(line)) {
            readable = false;  // the rest is drained, not read
            return;
        }
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (auto cleaned = clean_tool_output(line)) {
            append_quietly(log, *cleaned + "\n");
        }
        if (line.find(k_app_control_code) != std::string_view::npos) {
            app_control = true;
        }
        if (line.starts_with("error") && errors.size() < k_error_lines) {
            errors.emplace_back(line);
        }
        if (last.size() == k_last_lines) {
            last.pop_front();
        }
        last.emplace_back(line);
    }
};

}  // namespace

// Priority is inherited: a thread that lowers its own and then starts the child hands
// the child the lowest priority from its first instruction, and the launcher's own
// threads keep theirs.
Result<base::Child> spawn_tool(base::ChildSpec const& spec, ToolPriority priority) {
    if (priority == ToolPriority::Unchanged) {
        return base::spawn(spec, FailureText::ReasonOnly);
    }
    std::optional<Result<base::Child>> started;
    std::thread starter([&] {
        base::lower_child_priority();
        started.emplace(base::spawn(spec, FailureText::ReasonOnly));
    });
    starter.join();
    return std::move(*started);
}

void ToolCommand::set(std::string name, std::string value) {
    env_changes.emplace_back(std::move(name), std::move(value));
}

void ToolCommand::remove(std::string name) {
    env_changes.emplace_back(std::move(name), std::nullopt);
}

std::vector<std::string> tool_environment(ToolCommand const& command) {
    auto entries = base::current_environment();
    for (auto const& [name, value] : command.env_changes) {
        std::string prefix = name + "=";
        std::erase_if(entries, [&](std::string const& entry) { return entry.starts_with(prefix); });
        if (value) {
            entries.push_back(prefix + *value);
        }
    }
    return entries;
}

std::string tool_log_text(ToolCommand const& command) {
    std::string text;
    if (command.cwd) {
        text += "cd " + base::quoted_text(command.cwd->string()) + " && ";
    }
    std::string removed;
    std::string set;
    for (auto const& [name, value] : command.env_changes) {
        if (value) {
            set += name + "=" + base::quoted_text(without_credentials(*value)) + " ";
        } else {
            removed += "-u " + name + " ";
        }
    }
    if (!removed.empty()) {
        text += "env " + removed;
    }
    text += set + base::quoted_text(command.program.string());
    for (auto const& arg : command.args) {
        text += " " + base::quoted_text(arg);
    }
    return text;
}

namespace {

// The run with its log lines written to `log`, the file `log_path` names.
Result<void> run_logged(ToolCommand command, std::string_view step, base::UniqueFd output, base::UniqueFd const& log,
                        fs::path const& log_path) {
    TRY(check_build_cancelled());
    append_quietly(log.get(), "$ " + tool_log_text(command) + "\n");

    base::ChildSpec spec{.program = command.program,
                         .args = command.args,
                         .env = tool_environment(command),
                         .cwd = command.cwd,
                         .stdin_ = base::Stdio::Null,
                         .stdout_ = base::Stdio::File,
                         .stderr_ = base::Stdio::Pipe,
                         .stdout_file = output ? output.get() : log.get()};
    auto start = std::chrono::steady_clock::now();
    auto started = spawn_tool(spec, command.priority);
    output.reset();
    if (!started) {
        std::string text = fmt::format("Could not start {}: {}", step, started.error());
        return fail(text.find(k_app_control_code) != std::string::npos ? smart_app_control_text(text) : text);
    }
    base::Child child = std::move(*started);

    // The watcher looks for a stop every 100 ms and wakes at once when the run ends,
    // so a short step isn't held up to the end of the watcher's sleep.
    std::mutex watch_mutex;
    std::condition_variable_any watch_wake;
    std::jthread watcher([&watch_mutex, &watch_wake, group = child.pid()](std::stop_token stop) {
        std::unique_lock lock(watch_mutex);
        while (!stop.stop_requested()) {
            if (build_cancel_probe()) {
                ::kill(-group, SIGTERM);
                return;
            }
            watch_wake.wait_for(lock, stop, std::chrono::milliseconds(100), [] { return false; });
        }
    });

    ErrorStream errors;
    {
        base::UniqueFd stream = std::move(child.stderr_pipe());
        base::read_lines_to_end(stream.get(), [&](std::string_view line) { errors.take(log.get(), line); });
    }
    auto status = child.wait();
    auto elapsed = std::chrono::steady_clock::now() - start;
    watcher.request_stop();
    watcher.join();

    if (build_cancel_probe()) {
        append_quietly(log.get(), "Build cancelled.\n");
        return fail("Build cancelled");
    }
    if (!status) {
        return fail(status.error());
    }
    if (!status->succeeded()) {
        std::vector<std::string> last(errors.last.begin(), errors.last.end());
        std::string text = add_internals_hint(tool_failure_text(step, status->status_text(), errors.errors, last));
        if (errors.app_control || text.find(k_app_control_code) != std::string::npos) {
            text = smart_app_control_text(text);
        }
        return fail(text);
    }
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    append_quietly(log.get(), line_start(log_path) + i18n::tr_with("{step}: {ms} ms", {{"step", step}, {"ms", std::to_string(ms)}}) + "\n");
    return {};
}

}  // namespace

Result<void> run_build_tool_into(ToolCommand command, std::string_view step, base::UniqueFd output) {
    fs::path log_path = native_build_log_path();
    base::UniqueFd log(::open(log_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    if (!log) {
        return fail(base::system_error_text(errno));
    }
    return run_logged(std::move(command), step, std::move(output), log, log_path);
}

HeldRun run_build_tool_held(ToolCommand command, std::string_view step, base::UniqueFd output) {
    // The held lines gather in a file in memory; its own path reads it back whole.
    base::UniqueFd held(::memfd_create("held-build-log", MFD_CLOEXEC));
    if (!held) {
        return {fail(base::system_error_text(errno)), {}};
    }
    auto held_path = fs::path("/proc/self/fd") / std::to_string(held.get());
    auto result = run_logged(std::move(command), step, std::move(output), held, held_path);
    auto lines = base::read_whole_file(held_path);
    if (!lines) {
        return {fail(lines.error()), {}};
    }
    return {std::move(result), std::move(*lines)};
}

Result<void> append_held_log(std::string_view lines) {
    fs::path log_path = native_build_log_path();
    base::UniqueFd log(::open(log_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    if (!log) {
        return fail(base::system_error_text(errno));
    }
    return base::write_all(log.get(), lines);
}

Result<void> run_build_tool(ToolCommand command, std::string_view step) {
    return run_build_tool_into(std::move(command), step, base::UniqueFd());
}

Result<void> run_build_command(ToolCommand command, std::string_view message) {
    TRY(append_native_build_log(message));
    return run_build_tool(std::move(command), message);
}

}  // namespace varneth::native_mods
