// Child processes: the one way the launcher starts another program (java, git, the
// game, tools). A child is started from an argument vector, never through a shell,
// and gets a process group of its own, so that stopping it reaches everything it
// started in turn. It starts with no signal blocked and the standard signals at their
// default disposition, so a signal the launcher ignores or blocks (SIGPIPE, SIGINT)
// does not leak into the game, and it receives only descriptors 0, 1 and 2: nothing
// else the launcher holds open reaches it. A program named without a slash is looked
// up on the PATH the child will see. Failures to start are
// "Cannot start {program}: {why}".
// The launcher must not set SIGCHLD to SIG_IGN: the kernel would then reap children
// by itself and their exit status would be lost.
// Thread rule: spawn(), run_capture() and find_program() from any thread (they read
// the environment, which must not change meanwhile); a Child has one owner thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.hpp"
#include "base/result.hpp"

namespace varneth::base {

namespace fs = std::filesystem;

// Where one of the child's standard streams goes. Pipe gives the launcher the other
// end as a descriptor on the Child; File streams into an open file the launcher holds
// (`ChildSpec::stdout_file` / `stderr_file`), which the child shares, position included.
enum class Stdio { Inherit, Null, Pipe, File };

// Names environment variables that hold the program's secrets, to be taken out of the
// environment of every child but the program itself (`ChildSpec::launcher_itself`).
// The program names its own at start-up, before it starts a child; a name stays named
// for the life of the process.
void withhold_from_children(std::initializer_list<std::string_view> names);

// Whether a variable was named by `withhold_from_children`.
bool withheld_from_children(std::string_view name);

// The launcher's environment as "NAME=value" entries, without the named variables
// (nor the time zone `name_local_time_zone` named for this process alone).
std::vector<std::string> current_environment(std::initializer_list<std::string_view> removed = {});

// Whether the child leads a process group of its own (the default), or stays in the
// launcher's group, so that a game started from a terminal gets the terminal's Ctrl-C
// and job control as any program started from a shell does.
enum class ProcessGroup { Own, Launchers };

// Whether a child runs on when the process that started it is gone (the default: a
// game outlives the window), or is sent SIGTERM the moment it is, however it went, a
// SIGKILL included, as a command the MCP server runs for one tool call must not go on
// installing for a session that ended. Only the launcher itself can be asked to end
// (`ChildSpec::launcher_itself`): it takes the request at its start,
// `end_with_starter_if_asked`. The system counts the thread that started the child as
// its starter, so start such a child from a thread that waits for it.
enum class StarterGone { RunOn, End };

struct ChildSpec {
    // A path with a slash is used as it is (a relative one against the launcher's
    // working folder, not `cwd`); a bare name is looked up on PATH. It is also argv[0].
    fs::path program{};
    // The arguments after argv[0], passed byte for byte.
    std::vector<std::string> args{};
    // The whole environment as "NAME=value" entries; nothing means the launcher's own.
    std::optional<std::vector<std::string>> env{};
    // The program's secrets (`withhold_from_children`) are taken out of the environment
    // of every child except the launcher itself, so a game, a build tool or a mod's
    // script never sees them.
    bool launcher_itself = false;
    // The child's working folder; nothing means the launcher's.
    std::optional<fs::path> cwd{};
    Stdio stdin_ = Stdio::Inherit;
    Stdio stdout_ = Stdio::Inherit;
    Stdio stderr_ = Stdio::Inherit;
    // The open files of streams given as File; the launcher keeps them open.
    int stdout_file = -1;
    int stderr_file = -1;
    ProcessGroup group = ProcessGroup::Own;
    StarterGone starter_gone = StarterGone::RunOn;
};

// For a launcher started with `StarterGone::End`: asks the system for SIGTERM once the
// process that started it ends (ending at once when it already has), and takes the
// request out of the environment so the programs this one starts don't inherit it.
// Call first thing in `main`, on the main thread; does nothing for any other start.
void end_with_starter_if_asked();

// How a child ended. `code` follows the shell's rule, so it can be shown or passed on
// as an exit code either way: the exit code, or 128 + the signal that ended it.
struct ExitStatus {
    int code = 0;
    std::optional<int> signal{};
    bool core_dumped = false;

    bool succeeded() const { return !signal && code == 0; }
    // The usual text of a process status, as a log or a failure shows it in
    // parentheses: "exit status: 3", "signal: 9 (SIGKILL)", "signal: 6 (SIGABRT) (core dumped)".
    std::string status_text() const;
    // "exited with code 3", "was ended by signal 9 (Killed)": the end of a sentence
    // that starts with the program's name.
    std::string describe() const;
    bool operator==(ExitStatus const&) const = default;
};

// A started child. The owner waits for it: wait() or a try_wait() that saw it end
// reaps the process. A Child dropped while its process still runs does not block and
// does not stop it (a game outlives the window that started it); the process stays a
// zombie after it ends until the launcher exits, so drop a running child only when
// that is meant. A Child dropped after its process ended reaps it on the way out.
class Child {
public:
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    Child(Child const&) = delete;
    Child& operator=(Child const&) = delete;
    ~Child();

    // Also the id of the child's process group.
    pid_t pid() const { return m_pid; }

    // The launcher's ends of the streams given as Pipe; empty for the others. Reset
    // the input to let the child read its end; move an end out to hand it elsewhere.
    UniqueFd& stdin_pipe() { return m_stdin; }
    UniqueFd& stdout_pipe() { return m_stdout; }
    UniqueFd& stderr_pipe() { return m_stderr; }

    // Waits for the child to end and reaps it; later calls give the same status.
    // "Cannot wait for {program}: {error}".
    Result<ExitStatus> wait();

    // The status when the child has ended (reaping it), nothing while it runs.
    Result<std::optional<ExitStatus>> try_wait();

    // Waits until the child ends or `deadline` passes, woken by the end itself: the
    // status once it ended (reaping it), nothing when it still runs at the deadline.
    Result<std::optional<ExitStatus>> wait_until(std::chrono::steady_clock::time_point deadline);

    // Waits until the child has ended and leaves it unreaped, so its id, and the id of
    // its group, stay its own until wait() or try_wait() reaps it. It reads only the id:
    // another thread may call has_ended() and kill_group() meanwhile, under a lock of the
    // caller's that also covers the reaping. Returns at once for a child already reaped.
    void wait_without_reaping() const;

    // Whether the child has ended, reaped or not; never waits and never reaps.
    bool has_ended() const;

    // Sends `signal` to the child's whole process group: the child and whatever it
    // started and left in its group. A group already gone is not an error. After the
    // child is reaped its id stays reserved only while other members of the group
    // live; once all are gone there is nothing left to reach, so call it before wait()
    // or while the group is known to live.
    void kill_group(int signal = SIGKILL) const;

private:
    friend Result<Child> spawn(ChildSpec const& spec, FailureText text);
    Child(pid_t pid, std::string program, UniqueFd stdin_pipe, UniqueFd stdout_pipe,
          UniqueFd stderr_pipe);
    void reap_if_ended();

    pid_t m_pid = -1;
    std::string m_program;
    std::optional<ExitStatus> m_status;
    UniqueFd m_stdin;
    UniqueFd m_stdout;
    UniqueFd m_stderr;
};

struct CapturedRun {
    ExitStatus status;
    std::string stdout_text;
    std::string stderr_text;
};

// The executable a bare name runs as, searched along `path_value` (a PATH value;
// nothing means the process's PATH, and an absent PATH the system's default search
// path, as execvp does). Entries that are not executable regular files are passed
// over. Empty PATH elements are skipped rather than meaning the working folder, so a
// stray ':' cannot run a file planted there. A name with a slash is returned as it
// is when it names an executable file.
std::optional<fs::path> find_program(std::string_view name,
                                     std::optional<std::string> path_value = {});

// Starts the child. A bare name is searched on the PATH entry of `spec.env` when an
// environment is given (the system's default search path when it has none), else on
// the launcher's PATH. "Cannot start {program}: it was not found on PATH" when a bare
// name finds nothing, "Cannot start {program}: {cwd}: {error}" when the working folder
// is unusable, "Cannot start {program}: {system error}" otherwise; with
// `FailureText::ReasonOnly`, the part after "Cannot start {program}: ".
Result<Child> spawn(ChildSpec const& spec, FailureText text = FailureText::Whole);

// Runs the child to its end with standard output and error captured whole. Both are
// read as they come, so a child that fills one while the other is unread cannot stall
// it. A piped standard input reads as empty. Output is held in memory without limit:
// use it for programs whose output is known to be small (version queries, git). The
// reading ends when every writer has closed the pipes, grandchildren included. A failed
// start is worded as `spawn` words it.
Result<CapturedRun> run_capture(ChildSpec spec, FailureText text = FailureText::Whole);

// `run_capture` with empty standard input for a program that may hang: nothing when
// it was still writing or running after `limit`, its whole group then sent SIGTERM,
// and SIGKILL when any of it is left after 5 seconds. The
// failure to start follows `text`, as `spawn`'s.
Result<std::optional<CapturedRun>> run_capture_within(ChildSpec spec, std::chrono::milliseconds limit,
                                                      FailureText text = FailureText::Whole);

struct LoggedRunLimits {
    // A run still going after this long is killed with its group.
    std::chrono::milliseconds limit = std::chrono::hours(1);
};

// Runs the child to its end with empty standard input and both output streams into the
// one open `log` file, so its lines interleave as the child wrote them. Failures, with
// {tool} the program's file name: "Cannot start {tool}: {why}", "{tool} failed
// ({status text})", "{tool} took over an hour and was stopped".
Result<void> run_logged(ChildSpec spec, int log, LoggedRunLimits const& limits = {});

// True when a process with that number runs on this machine (one of another user
// counts); numbers below 1 never run.
bool process_alive(pid_t pid);

// The path of the running executable, read once (before a self-update can replace
// the file) and kept for the life of the process; "varneth-launcher" when unreadable.
std::filesystem::path const& launcher_exe_path();

}  // namespace varneth::base
