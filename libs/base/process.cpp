#include "base/process.hpp"
#include "base/env.hpp"
#include "base/stop_switch.hpp"
#include "base/text.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

extern char** environ;

namespace varneth::base {

std::string ExitStatus::describe() const {
    if (signal) {
        return fmt::format("was ended by signal {} ({})", *signal, ::strsignal(*signal));
    }
    return fmt::format("exited with code {}", code);
}

std::string ExitStatus::status_text() const {
    if (!signal) {
        return fmt::format("exit status: {}", code);
    }
    char const* name = ::sigabbrev_np(*signal);
    std::string text = name ? fmt::format("signal: {} (SIG{})", *signal, name)
                            : fmt::format("signal: {}", *signal);
    if (core_dumped) {
        text += " (core dumped)";
    }
    return text;
}

Child::Child(pid_t pid, std::string program, UniqueFd stdin_pipe, UniqueFd stdout_pipe,
             UniqueFd stderr_pipe)
    : m_pid(pid),
      m_program(std::move(program)),
      m_stdin(std::move(stdin_pipe)),
      m_stdout(std::move(stdout_pipe)),
      m_stderr(std::move(stderr_pipe)) {}

Child::Child(Child&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)),
      m_program(std::move(other.m_program)),
      m_status(std::exchange(other.m_status, std::nullopt)),
      m_stdin(std::move(other.m_stdin)),
      m_stdout(std::move(other.m_stdout)),
      m_stderr(std::move(other.m_stderr)) {}

Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        reap_if_ended();
        m_pid = std::exchange(other.m_pid, -1);
        m_program = std::move(other.m_program);
        m_status = std::exchange(other.m_status, std::nullopt);
        m_stdin = std::move(other.m_stdin);
        m_stdout = std::move(other.m_stdout);
        m_stderr = std::move(other.m_stderr);
    }
    return *this;
}

Child::~Child() {
    reap_if_ended();
}

void Child::reap_if_ended() {
    if (m_pid > 0 && !m_status) {
        // Runs from the destructor, which has nobody to tell; a child still running is
        // left to end on its own.
        best_effort(try_wait());
    }
}

namespace {

// A finished child's status: its exit code, or 128 + the signal that ended it.
ExitStatus exit_code_of(int raw) {
    if (WIFSIGNALED(raw)) {
        int signal = WTERMSIG(raw);
        return {.code = 128 + signal, .signal = signal, .core_dumped = WCOREDUMP(raw) != 0};
    }
    return {.code = WEXITSTATUS(raw), .signal = std::nullopt};
}

}  // namespace

Result<ExitStatus> Child::wait() {
    if (m_status) {
        return *m_status;
    }
    int raw = 0;
    while (::waitpid(m_pid, &raw, 0) < 0) {
        if (errno != EINTR) {
            return fail("Cannot wait for {}: {}", m_program, system_error_text(errno));
        }
    }
    m_status = exit_code_of(raw);
    return *m_status;
}

Result<std::optional<ExitStatus>> Child::try_wait() {
    if (m_status) {
        return m_status;
    }
    int raw = 0;
    pid_t got = 0;
    while ((got = ::waitpid(m_pid, &raw, WNOHANG)) < 0) {
        if (errno != EINTR) {
            return fail("Cannot wait for {}: {}", m_program, system_error_text(errno));
        }
    }
    if (got == 0) {
        return std::optional<ExitStatus>();
    }
    m_status = exit_code_of(raw);
    return m_status;
}

namespace {

// Whether the child has ended, without reaping it: while it is not reaped its id stays
// taken, so its group can still be signalled without reaching a process that took the
// id since.
bool has_ended_unreaped(pid_t pid) {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        if (errno != EINTR) return true;
    }
    return info.si_pid != 0;
}

// Waits until the unreaped child `pid` has ended or `deadline` passed, and says which,
// leaving it unreaped. The wait is on the process's descriptor, which turns readable
// as it ends; where none can be had (a kernel before 5.3, no descriptor left) it asks
// every 10 ms.
bool ended_by(pid_t pid, std::chrono::steady_clock::time_point deadline) {
    UniqueFd process(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    for (;;) {
        if (has_ended_unreaped(pid)) return true;
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        if (!process) {
            std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(left, std::chrono::milliseconds(10)));
            continue;
        }
        pollfd ready{.fd = process.get(), .events = POLLIN, .revents = 0};
        (void)::poll(&ready, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 60'000)));
    }
}

}  // namespace

Result<std::optional<ExitStatus>> Child::wait_until(std::chrono::steady_clock::time_point deadline) {
    if (m_status) {
        return m_status;
    }
    (void)ended_by(m_pid, deadline);
    return try_wait();
}

void Child::wait_without_reaping() const {
    siginfo_t info{};
    // Anything but an interruption means there is nothing left to wait for (a child
    // already reaped gives ECHILD).
    while (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
}

bool Child::has_ended() const {
    return m_status.has_value() || has_ended_unreaped(m_pid);
}

void Child::kill_group(int signal) const {
    if (m_pid > 0) {
        // ESRCH only says the group is already gone, which is what the caller wants.
        (void)::kill(-m_pid, signal);
    }
}

namespace {

bool is_executable_file(fs::path const& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// The search path execvp falls back to when PATH is absent.
std::string default_search_path() {
    std::size_t size = ::confstr(_CS_PATH, nullptr, 0);
    if (size == 0) {
        return "/bin:/usr/bin";
    }
    std::string value(size, '\0');
    ::confstr(_CS_PATH, value.data(), size);
    value.resize(size - 1);
    return value;
}

// The PATH the child will see: the first PATH entry of its environment, as getenv
// would find it, or the launcher's own.
std::optional<std::string> child_path_value(ChildSpec const& spec) {
    if (!spec.env) {
        return std::nullopt;
    }
    for (std::string const& entry : *spec.env) {
        if (entry.starts_with("PATH=")) {
            return entry.substr(5);
        }
    }
    return default_search_path();
}

// posix_spawn's attribute and file-action objects, destroyed on every way out.
class SpawnAttributes {
public:
    SpawnAttributes() { m_ok = ::posix_spawnattr_init(&m_value) == 0; }
    ~SpawnAttributes() {
        if (m_ok) {
            ::posix_spawnattr_destroy(&m_value);
        }
    }
    SpawnAttributes(SpawnAttributes const&) = delete;
    SpawnAttributes& operator=(SpawnAttributes const&) = delete;
    bool ok() const { return m_ok; }
    posix_spawnattr_t* get() { return &m_value; }

private:
    posix_spawnattr_t m_value{};
    bool m_ok = false;
};

class FileActions {
public:
    FileActions() { m_ok = ::posix_spawn_file_actions_init(&m_value) == 0; }
    ~FileActions() {
        if (m_ok) {
            ::posix_spawn_file_actions_destroy(&m_value);
        }
    }
    FileActions(FileActions const&) = delete;
    FileActions& operator=(FileActions const&) = delete;
    bool ok() const { return m_ok; }
    posix_spawn_file_actions_t* get() { return &m_value; }

private:
    posix_spawn_file_actions_t m_value{};
    bool m_ok = false;
};

// Returns an error number, 0 on success. glibc keeps its two reserved real-time
// signals out of any signal set and its posix_spawn leaves them ignored in the child;
// programs that use them install their own handlers, so nothing is lost.
int set_clean_slate(posix_spawnattr_t* attributes, ProcessGroup group) {
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (group == ProcessGroup::Own) {
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    if (int error = ::posix_spawnattr_setflags(attributes, flags)) {
        return error;
    }
    // Group id 0: the child leads a new group named by its own id.
    if (int error = ::posix_spawnattr_setpgroup(attributes, 0)) {
        return error;
    }
    if (int error = ::posix_spawnattr_setsigmask(attributes, &none)) {
        return error;
    }
    return ::posix_spawnattr_setsigdefault(attributes, &all);
}

struct StreamEnds {
    UniqueFd parent;
    UniqueFd child;
};

// Plans one standard stream; the launcher's pipe end is returned in `ends.parent`.
// Both pipe ends are close-on-exec, so a child started meanwhile by another thread
// never holds them (a stray writer would keep the reader from ever seeing the end).
int plan_stream(posix_spawn_file_actions_t* actions, int target, Stdio mode, int file, StreamEnds& ends) {
    switch (mode) {
    case Stdio::File:
        if (file < 0) {
            return EBADF;
        }
        return ::posix_spawn_file_actions_adddup2(actions, file, target);
    case Stdio::Inherit:
        return 0;
    case Stdio::Null:
        return ::posix_spawn_file_actions_addopen(actions, target, "/dev/null",
                                                  target == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    case Stdio::Pipe: {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            return errno;
        }
        UniqueFd read_end(fds[0]);
        UniqueFd write_end(fds[1]);
        bool input = target == STDIN_FILENO;
        ends.child = std::move(input ? read_end : write_end);
        ends.parent = std::move(input ? write_end : read_end);
        // dup2 clears close-on-exec on the copy the child keeps.
        return ::posix_spawn_file_actions_adddup2(actions, ends.child.get(), target);
    }
    }
    return EINVAL;
}

bool names_variable(std::string_view entry, std::string_view name) {
    return entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=';
}

struct Withheld {
    std::mutex mutex;
    std::vector<std::string> names;
};

Withheld& withheld() {
    static Withheld s_withheld;
    return s_withheld;
}

std::vector<char*> pointers_to(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string& text : strings) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

std::optional<fs::path> find_program(std::string_view name, std::optional<std::string> path_value) {
    if (name.empty()) {
        return std::nullopt;
    }
    if (name.find('/') != std::string_view::npos) {
        fs::path path(name);
        return is_executable_file(path) ? std::optional<fs::path>(path) : std::nullopt;
    }
    if (!path_value) {
        path_value = env_raw("PATH").value_or(default_search_path());
    }
    std::string_view rest = *path_value;
    while (!rest.empty()) {
        std::size_t colon = rest.find(':');
        std::string_view folder = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (folder.empty()) {
            continue;
        }
        fs::path candidate = fs::path(folder) / name;
        if (is_executable_file(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

void withhold_from_children(std::initializer_list<std::string_view> names) {
    Withheld& list = withheld();
    std::lock_guard lock(list.mutex);
    for (std::string_view name : names) {
        if (std::ranges::find(list.names, name) == list.names.end()) {
            list.names.emplace_back(name);
        }
    }
}

bool withheld_from_children(std::string_view name) {
    Withheld& list = withheld();
    std::lock_guard lock(list.mutex);
    return std::ranges::find(list.names, name) != list.names.end();
}

std::vector<std::string> current_environment(std::initializer_list<std::string_view> removed) {
    // Read under the environment's lock: a worker may start a program while another
    // thread sets a variable.
    auto entries = environment_entries();
    std::erase_if(entries, [&](std::string const& text) {
        return is_named_local_time_zone(text) ||
               std::any_of(removed.begin(), removed.end(), [&](std::string_view name) { return names_variable(text, name); });
    });
    return entries;
}

namespace {

// The starting process's number, handed to a launcher that is to end with it.
constexpr char k_starter_variable[] = "VARNETH_END_WITH_STARTER";

}  // namespace

void end_with_starter_if_asked() {
    auto value = env_raw(k_starter_variable);
    if (!value) {
        return;
    }
    ::unsetenv(k_starter_variable);
    auto starter = parse_plain_u32(*value);
    if (!starter || *starter == 0) {
        return;
    }
    // The request is the kernel's, so it holds whatever ends the starter; a starter that
    // ended before it was made is seen by the parent having changed.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != static_cast<pid_t>(*starter)) {
        ::raise(SIGTERM);
    }
}

Result<Child> spawn(ChildSpec const& spec, FailureText text) {
    std::string const shown = spec.program.string();
    auto refuse = [&](std::string reason) {
        return fail(text == FailureText::ReasonOnly ? std::move(reason)
                                                    : fmt::format("Cannot start {}: {}", shown, reason));
    };
    // A C string ends at its first NUL: what follows would be cut off without a word,
    // and the program would act on the rest, so such a text is refused whole.
    auto const holds_nul = [](std::string_view text) { return text.find('\0') != std::string_view::npos; };
    if (holds_nul(shown)) {
        // Not shown: the name would carry its NUL into the sentence.
        return fail("A program's name can't hold a NUL character.");
    }
    if (spec.cwd && holds_nul(spec.cwd->native())) {
        return refuse("the folder it is to start in holds a NUL character, which no folder's name can");
    }
    for (std::size_t at = 0; at < spec.args.size(); ++at) {
        if (holds_nul(spec.args[at])) {
            return refuse(fmt::format("its argument {} holds a NUL character, which no program can be given", at + 1));
        }
    }
    for (std::size_t at = 0; spec.env && at < spec.env->size(); ++at) {
        auto const& entry = (*spec.env)[at];
        if (holds_nul(entry)) {
            auto name = entry.substr(0, std::min(entry.find('='), entry.find('\0')));
            return refuse(fmt::format("the environment variable {} holds a NUL character, which no program can be given",
                                      name));
        }
    }
    std::optional<fs::path> executable = find_program(shown, child_path_value(spec));
    if (!executable) {
        if (shown.find('/') == std::string::npos) {
            return refuse("it was not found on PATH");
        }
        // Let posix_spawn name the reason (missing, not executable, a folder).
        executable = spec.program;
    }
    // The child changes folder before it executes, so a relative path must be made
    // absolute here to mean what the caller meant.
    std::error_code ignored;
    fs::path absolute = fs::absolute(*executable, ignored);
    if (!absolute.empty()) {
        executable = std::move(absolute);
    }

    if (spec.cwd) {
        struct stat info {};
        if (::stat(spec.cwd->c_str(), &info) != 0) {
            return refuse(path_error(*spec.cwd, errno));
        }
        if (!S_ISDIR(info.st_mode)) {
            return refuse(path_error(*spec.cwd, ENOTDIR));
        }
    }

    auto failed = [&](int error_number) { return refuse(system_error_text(error_number)); };

    SpawnAttributes attributes;
    FileActions actions;
    if (!attributes.ok() || !actions.ok()) {
        return failed(ENOMEM);
    }
    if (int error = set_clean_slate(attributes.get(), spec.group)) {
        return failed(error);
    }
    std::array<StreamEnds, 3> streams;
    std::array<Stdio, 3> modes{spec.stdin_, spec.stdout_, spec.stderr_};
    std::array<int, 3> files{-1, spec.stdout_file, spec.stderr_file};
    for (int target = 0; target < 3; ++target) {
        if (int error = plan_stream(actions.get(), target, modes[target], files[target], streams[target])) {
            return failed(error);
        }
    }
    if (spec.cwd) {
        if (int error = ::posix_spawn_file_actions_addchdir_np(actions.get(), spec.cwd->c_str())) {
            return failed(error);
        }
    }
    // Descriptors some library opened without close-on-exec stay behind too.
    if (int error = ::posix_spawn_file_actions_addclosefrom_np(actions.get(), 3)) {
        return failed(error);
    }

    std::vector<std::string> argv_strings;
    argv_strings.reserve(spec.args.size() + 1);
    argv_strings.push_back(shown);
    argv_strings.insert(argv_strings.end(), spec.args.begin(), spec.args.end());
    std::vector<char*> argv = pointers_to(argv_strings);

    std::vector<std::string> env_strings = spec.env ? *spec.env : current_environment();
    // An environment built from this process's own keeps the time zone it named for itself.
    std::erase_if(env_strings, [](std::string const& entry) { return is_named_local_time_zone(entry); });
    if (!spec.launcher_itself) {
        Withheld& list = withheld();
        std::lock_guard lock(list.mutex);
        std::erase_if(env_strings, [&](std::string const& entry) {
            return std::ranges::any_of(list.names, [&](std::string const& name) { return names_variable(entry, name); });
        });
    }
    std::erase_if(env_strings, [](std::string const& entry) { return names_variable(entry, k_starter_variable); });
    if (spec.launcher_itself && spec.starter_gone == StarterGone::End) {
        env_strings.push_back(fmt::format("{}={}", k_starter_variable, ::getpid()));
    }
    std::vector<char*> env_pointers = pointers_to(env_strings);
    char** envp = env_pointers.data();

    pid_t pid = -1;
    if (int error = ::posix_spawn(&pid, executable->c_str(), actions.get(), attributes.get(),
                                  argv.data(), envp)) {
        return failed(error);
    }
    return Child(pid, shown, std::move(streams[0].parent), std::move(streams[1].parent),
                 std::move(streams[2].parent));
}

namespace {

// Hands the lines of `text` from `heard` on that have their line feed to `watch`.
void hear_lines(std::string const& text, std::size_t& heard, ErrorLineWatch const& watch) {
    for (auto end = text.find('\n', heard); end != std::string::npos; end = text.find('\n', heard)) {
        watch(std::string_view(text).substr(heard, end - heard));
        heard = end + 1;
    }
}

// Reads both pipes to their ends, whichever has data first; false when the deadline
// passed first, or the stop descriptor became ready. The second pipe's lines go to
// `watch` as they come, when there is one.
Result<bool> drain(std::array<int, 2> fds, std::array<std::string*, 2> texts,
                   std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt, int stop = -1,
                   ErrorLineWatch const* watch = nullptr) {
    std::size_t heard = 0;
    std::array<pollfd, 3> watched{};
    for (std::size_t i = 0; i < 2; ++i) {
        watched[i] = {.fd = fds[i], .events = POLLIN, .revents = 0};
    }
    watched[2] = {.fd = stop, .events = POLLIN, .revents = 0};
    char buffer[65536];
    while (watched[0].fd >= 0 || watched[1].fd >= 0) {
        int wait_ms = -1;
        if (deadline) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return false;
            }
            wait_ms = static_cast<int>(std::min<std::int64_t>(left.count(), 1000));
        }
        if (::poll(watched.data(), watched.size(), wait_ms) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(system_error_text(errno));
        }
        if (watched[2].revents != 0) {
            return false;
        }
        for (std::size_t i = 0; i < 2; ++i) {
            // A negative fd is ignored by poll; once a pipe has ended it stays so.
            if (watched[i].fd < 0 || watched[i].revents == 0) {
                continue;
            }
            ssize_t got = ::read(watched[i].fd, buffer, sizeof buffer);
            if (got < 0) {
                if (errno == EINTR || errno == EAGAIN) {
                    continue;
                }
                return fail(system_error_text(errno));
            }
            if (got == 0) {
                watched[i].fd = -1;
                continue;
            }
            texts[i]->append(buffer, static_cast<std::size_t>(got));
            if (i == 1 && watch && *watch) {
                hear_lines(*texts[1], heard, *watch);
            }
        }
    }
    return true;
}

}  // namespace

Result<CapturedRun> run_capture(ChildSpec spec, FailureText text) {
    spec.stdout_ = Stdio::Pipe;
    spec.stderr_ = Stdio::Pipe;
    Child child = TRY(spawn(spec, text));
    child.stdin_pipe().reset();

    CapturedRun run;
    auto drained = drain({child.stdout_pipe().get(), child.stderr_pipe().get()},
                         {&run.stdout_text, &run.stderr_text});
    if (!drained) {
        // Nobody would read the rest; end the child rather than leave it blocked.
        child.kill_group();
        // Only reaps it: the read failure below is what the caller hears.
        best_effort(child.wait());
        return fail("Cannot read the output of {}: {}", spec.program.string(), drained.error());
    }
    run.status = TRY(child.wait());
    return run;
}

namespace {

// Ends a run cut short so that it can clean up: SIGTERM, which a child that writes
// temporaries handles by removing them (a download its partial file); its output is
// drained meanwhile, so that a child writing as it ends is never blocked on a full
// pipe; then, after the grace, SIGKILL for whatever of the group is left.
void stop_group(Child& child, std::array<std::string*, 2> texts) {
    constexpr auto k_grace = std::chrono::seconds(5);
    auto const until = std::chrono::steady_clock::now() + k_grace;
    child.kill_group(SIGTERM);
    (void)drain({child.stdout_pipe().get(), child.stderr_pipe().get()}, texts, until);
    (void)ended_by(child.pid(), until);
    child.kill_group();
    best_effort(child.wait());
}

// A run with empty standard input that gives up when the deadline passes or the stop
// descriptor turns ready: nothing then, its whole group stopped (`stop_group`) and the
// child reaped.
Result<std::optional<CapturedRun>> capture_unless_cut_short(
    ChildSpec spec, std::optional<std::chrono::steady_clock::time_point> deadline, int stop, FailureText text,
    ErrorLineWatch const* watch = nullptr) {
    spec.stdin_ = Stdio::Null;
    spec.stdout_ = Stdio::Pipe;
    spec.stderr_ = Stdio::Pipe;
    Child child = TRY(spawn(spec, text));
    CapturedRun run;
    auto drained = drain({child.stdout_pipe().get(), child.stderr_pipe().get()},
                         {&run.stdout_text, &run.stderr_text}, deadline, stop, watch);
    if (!drained) {
        child.kill_group();
        // Only reaps it: the read failure is what the caller hears.
        best_effort(child.wait());
        return fail("Cannot read the output of {}: {}", spec.program.string(), drained.error());
    }
    if (!*drained) {
        // The time limit or the stop is what the caller hears.
        stop_group(child, {&run.stdout_text, &run.stderr_text});
        return std::optional<CapturedRun>();
    }
    run.status = TRY(child.wait());
    return std::optional<CapturedRun>(std::move(run));
}

}  // namespace

Result<std::optional<CapturedRun>> run_capture_within(ChildSpec spec, std::chrono::milliseconds limit,
                                                      FailureText text) {
    return capture_unless_cut_short(std::move(spec), std::chrono::steady_clock::now() + limit, -1, text);
}

Result<std::optional<CapturedRun>> run_capture_until(ChildSpec spec, StopSwitch const& stop, FailureText text,
                                                     ErrorLineWatch const& watch) {
    return capture_unless_cut_short(std::move(spec), std::nullopt, stop.fd(), text, &watch);
}

Result<void> run_logged(ChildSpec spec, int log, LoggedRunLimits const& limits) {
    std::string tool = spec.program.filename().string();
    spec.stdin_ = Stdio::Null;
    spec.stdout_ = Stdio::File;
    spec.stderr_ = Stdio::File;
    spec.stdout_file = log;
    spec.stderr_file = log;
    auto started = spawn(spec, FailureText::ReasonOnly);
    if (!started) {
        return fail("Cannot start {}: {}", tool, started.error());
    }
    Child child = std::move(*started);
    auto status = TRY(child.wait_until(std::chrono::steady_clock::now() + limits.limit));
    if (!status) {
        child.kill_group();
        // Only reaps it: the time limit is what the caller hears.
        best_effort(child.wait());
        return fail("{} took over an hour and was stopped", tool);
    }
    if (status->succeeded()) {
        return {};
    }
    return fail("{} failed ({})", tool, status->status_text());
}

bool process_alive(pid_t pid) {
    if (pid < 1) {
        return false;
    }
    if (::kill(pid, 0) == 0) {
        return true;
    }
    return errno == EPERM;
}

std::filesystem::path const& launcher_exe_path() {
    static std::filesystem::path const s_path = [] {
        std::error_code error;
        std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
        return error ? std::filesystem::path("varneth-launcher") : path;
    }();
    return s_path;
}

}  // namespace varneth::base
