#include "base/process.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "base/removed_on_signal.hpp"
#include "support/stand_in.hpp"
#include "support/temp_root.hpp"

namespace varneth::base {
namespace {

using testing::StandInPath;
using testing::TempRoot;

// Reads one line from a pipe, byte by byte so nothing past it is taken.
std::string read_line(int fd) {
    // The line comes back without its newline. End of input and a read error also end the loop, so
    // an empty result can mean that nothing was written.
    std::string line;
    char c = 0;
    while (::read(fd, &c, 1) == 1 && c != '\n') {
        line += c;
    }
    return line;
}

TEST(Process, RunsStandInFoundOnPathWithArgumentsVerbatim) {
    TempRoot root;
    StandInPath stand_ins(root.path() / "bin");
    stand_ins.add_recorder("tool");
    stand_ins.put_first_on_path(root.env());

    // Words a shell would split, expand or unquote must arrive exactly as given.
    std::vector<std::string> args{"two words", "it's \"quoted\"", "$HOME", "", "*", "line\nbreak", "\\"};
    auto child = spawn({.program = "tool", .args = args});
    ASSERT_TRUE(child) << child.error();
    // A default ExitStatus is code 0, no signal and no core dump, so this one comparison covers
    // all three.
    EXPECT_EQ(child->wait().value(), ExitStatus{});
    // The outer vector holds one entry per recorded call, so this also proves that the tool ran
    // exactly once. The empty fourth word must still be counted as an argument.
    EXPECT_EQ(stand_ins.calls("tool"), std::vector<std::vector<std::string>>{args});
}

TEST(Process, TheLaunchersSecretsReachOnlyTheLauncherItself) {
    TempRoot root;
    StandInPath stand_ins(root.path() / "bin");
    // A name stays withheld for the life of the process, so tests that run later in the same
    // process are affected too.
    withhold_from_children({"VARNETH_GITHUB_TOKEN"});
    // The form ${NAME-absent}, without a colon, prints "absent" just for an unset variable. One
    // that was merely blanked would print an empty line and fail the comparison.
    stand_ins.add("show-token", "echo \"${VARNETH_GITHUB_TOKEN-absent}\"");
    stand_ins.put_first_on_path(root.env());
    // The value is set after the name was withheld and before the cases are built, so
    // current_environment() below runs while the secret is present.
    root.env().set("VARNETH_GITHUB_TOKEN", "ghp_secret");

    struct Case {
        char const* name;
        ChildSpec spec;
        std::string expected;
    };
    std::vector<Case> cases{
        {"inherited", {.program = "show-token"}, "absent\n"},
        {"explicit", {.program = "show-token", .env = current_environment()}, "absent\n"},
        {"the launcher itself", {.program = "show-token", .launcher_itself = true}, "ghp_secret\n"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = run_capture(c.spec);
        ASSERT_TRUE(run) << run.error();
        EXPECT_EQ(run->stdout_text, c.expected);
    }
}

// Both folders hold a program of the same name, and its first output word tells which one ran.
// With the explicit environment the output is "explicit hello world absent": its own PATH was
// searched, its GREETING arrived, and VARNETH_PARENT_ONLY did not leak in from the test process.
TEST(Process, ExplicitEnvironmentIsAllTheChildSeesAndGivesThePath) {
    TempRoot root;
    StandInPath inherited(root.path() / "inherited");
    StandInPath explicit_path(root.path() / "explicit");
    std::string const report = "${GREETING-none} ${VARNETH_PARENT_ONLY-absent}";
    inherited.add("which-one", "echo inherited " + report);
    explicit_path.add("which-one", "echo explicit " + report);
    inherited.put_first_on_path(root.env());
    root.env().set("VARNETH_PARENT_ONLY", "1");

    struct Case {
        char const* name;
        std::optional<std::vector<std::string>> env;
        std::string expected;
    };
    std::vector<Case> cases{
        {"inherited", std::nullopt, "inherited none 1\n"},
        {"explicit", std::vector<std::string>{"PATH=" + explicit_path.folder().string(), "GREETING=hello world"},
         "explicit hello world absent\n"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = run_capture({.program = "which-one", .env = c.env});
        ASSERT_TRUE(run) << run.error();
        EXPECT_EQ(run->stdout_text, c.expected);
        EXPECT_EQ(run->stderr_text, "");
    }
}

TEST(Process, CaptureWithinALimitStopsWhatHangsWithItsGroup) {
    // The 30 seconds are just an upper bound; the call returns as soon as the output has ended and
    // the shell has exited.
    auto answered = run_capture_within({.program = "/bin/sh", .args = {"-c", "echo hi; echo oh >&2"}},
                                       std::chrono::seconds(30));
    // Two layers are checked: the outer Result fails when the program cannot start, and the inner
    // optional is empty when the limit ran out.
    ASSERT_TRUE(answered.has_value()) << answered.error();
    ASSERT_TRUE(answered->has_value());
    EXPECT_EQ((*answered)->stdout_text, "hi\n");
    EXPECT_EQ((*answered)->stderr_text, "oh\n");
    // The grandchild keeps the pipe open; the limit ends both.
    auto hung = run_capture_within({.program = "/bin/sh", .args = {"-c", "echo partial; sleep 600 & wait"}},
                                   std::chrono::milliseconds(200));
    ASSERT_TRUE(hung.has_value()) << hung.error();
    // The word "partial" had time to arrive, yet a run that hits its limit returns no text at all.
    EXPECT_FALSE(hung->has_value());
    // ReasonOnly leaves out the leading "Cannot start /no/such/tool: ", so just the system's error
    // text remains.
    EXPECT_EQ(run_capture_within({.program = "/no/such/tool"}, std::chrono::seconds(1), FailureText::ReasonOnly).error(),
              "No such file or directory");
}

// A run cut short is asked to end (SIGTERM) before it is killed, so that it removes
// what it was writing.
TEST(Process, ARunCutShortMayCleanUpFirst) {
    TempRoot root;
    auto partial = root.path() / "partial";
    // The shell runs a trap once its current foreground command has ended, so the loop sleeps in
    // steps of 0.05 seconds. One long sleep could hold the clean-up back beyond the 5 seconds
    // after which SIGKILL follows. The path stands in double quotes inside the single-quoted trap,
    // so it must not contain a single quote itself.
    auto script = "touch '" + partial.string() + "'; trap 'rm -f \"" + partial.string() +
                  "\"; exit 0' TERM; echo ready; while :; do sleep 0.05; done";
    // The limit must leave the shell time to create the file and set its trap. A SIGTERM that came
    // between those two steps would end the shell with the file still there.
    auto cut = run_capture_within({.program = "/bin/sh", .args = {"-c", script}}, std::chrono::milliseconds(500));
    ASSERT_TRUE(cut.has_value()) << cut.error();
    EXPECT_FALSE(cut->has_value());
    EXPECT_FALSE(std::filesystem::exists(partial));
}

// A file registered while it is written goes with the signal that ends the process,
// which still ends it as it would have.
TEST(Process, AFileRegisteredIsRemovedByTheSignalThatEndsTheProcess) {
    TempRoot root;
    auto registered = root.write("registered.part", "half");
    auto released = root.write("released.part", "kept");
    // The signal has to end a real process, so a forked copy takes it while the test process stays
    // alive to look at the files.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The guard for released.part is destroyed at the end of its own block, before the signal, so
    // that file must stay; the guard for registered.part is still alive when SIGTERM is raised.
    // _exit is reached just when the signal did not end the process. It keeps the copy from
    // returning into the test runner, and the WIFSIGNALED check then fails.
    if (pid == 0) {
        { RemovedOnSignal gone(released); }
        RemovedOnSignal held(registered);
        ::raise(SIGTERM);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_FALSE(std::filesystem::exists(registered));
    EXPECT_TRUE(std::filesystem::exists(released));
}

TEST(Process, ReportsExitCodeOrEndingSignal) {
    TempRoot root;
    StandInPath stand_ins(root.path() / "bin");
    struct Case {
        char const* body;
        ExitStatus expected;
        std::string description;
        std::string status_text;
    };
    // $$ is the script shell's own id, so the started child itself dies of the signal. The code is
    // then 128 plus the signal number: SIGTERM is 15, which gives 143. The texts contain the
    // numbers literally, and 10 for SIGUSR1 holds on x86 and Arm Linux but not on every
    // architecture.
    std::vector<Case> cases{
        {"exit 0", {0, std::nullopt}, "exited with code 0", "exit status: 0"},
        {"exit 7", {7, std::nullopt}, "exited with code 7", "exit status: 7"},
        {"kill -TERM $$", {128 + SIGTERM, SIGTERM}, "was ended by signal 15 (Terminated)", "signal: 15 (SIGTERM)"},
        {"kill -KILL $$", {128 + SIGKILL, SIGKILL}, "was ended by signal 9 (Killed)", "signal: 9 (SIGKILL)"},
        {"kill -USR1 $$", {128 + SIGUSR1, SIGUSR1}, "was ended by signal 10 (User defined signal 1)", "signal: 10 (SIGUSR1)"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.body);
        auto program = stand_ins.add("ending", c.body);
        auto child = spawn({.program = program});
        ASSERT_TRUE(child) << child.error();
        auto status = child->wait();
        ASSERT_TRUE(status) << status.error();
        EXPECT_EQ(*status, c.expected);
        // Comparing the code alone is enough here, because the cases ended by a signal have codes
        // above 128.
        EXPECT_EQ(status->succeeded(), c.expected.code == 0);
        EXPECT_EQ(status->describe(), c.description);
        EXPECT_EQ(status->status_text(), c.status_text);
    }
    // This status is built by hand, since whether a real abort leaves a core dump depends on the
    // system's settings.
    EXPECT_EQ((ExitStatus{128 + SIGABRT, SIGABRT, true}).status_text(), "signal: 6 (SIGABRT) (core dumped)");
}

TEST(Process, TryWaitSeesChildRunningUntilItEnds) {
    TempRoot root;
    StandInPath stand_ins(root.path() / "bin");
    // read blocks until its input delivers a line or ends, so the child runs for as long as the
    // test holds the pipe open. No sleep is needed to catch it running.
    auto program = stand_ins.add("reader", "read -r line; exit 3");
    // A process can be reaped just once, so each way of waiting gets a child of its own.
    for (std::string_view how : {"wait", "wait_until", "wait_without_reaping"}) {
        SCOPED_TRACE(how);
        auto child = spawn({.program = program, .stdin_ = Stdio::Pipe});
        ASSERT_TRUE(child) << child.error();

        EXPECT_EQ(child->try_wait().value(), std::nullopt);
        // With a deadline that is already due, the call only looks and reports a running child as
        // nothing.
        EXPECT_EQ(child->wait_until(std::chrono::steady_clock::now()).value(), std::nullopt);
        EXPECT_FALSE(child->has_ended());
        child->stdin_pipe().reset();  // the child reads the end of its input and exits
        if (how == "wait_without_reaping") {
            child->wait_without_reaping();
            EXPECT_TRUE(child->has_ended());
            // Not reaped yet: the id still names the child and its group.
            EXPECT_EQ(::getpgid(child->pid()), child->pid());
        }
        // wait_without_reaping leaves the status uncollected, so that round goes through wait() as
        // well. The ten minutes are a bound for a stuck child, as wait_until is woken by the
        // child's end.
        auto const ended = how != "wait_until"
                               ? std::optional(child->wait().value())
                               : child->wait_until(std::chrono::steady_clock::now() + std::chrono::minutes(10)).value();
        EXPECT_EQ(ended, (ExitStatus{3, std::nullopt}));
        EXPECT_TRUE(child->has_ended());
        // Once reaped, the status stays known rather than turning into a wait error.
        EXPECT_EQ(child->try_wait().value(), (ExitStatus{3, std::nullopt}));
        EXPECT_EQ(child->wait_until(std::chrono::steady_clock::now()).value(), (ExitStatus{3, std::nullopt}));
    }
}

// True once the process is gone or a zombie: dead, whoever reaps it.
bool process_ended(pid_t pid) {
    // A process that is gone has no stat file, the stream then fails to open, and the empty text
    // counts as ended.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The program's name stands in parentheses and may itself contain ')' or spaces, so the last
    // ')' is the reliable mark. In "4242 (sleep) S 1" it is at index 11 and the state letter at
    // 13, which is close + 2. Text too short to hold that letter counts as ended.
    auto close = text.rfind(')');
    return text.empty() || close == std::string::npos || close + 2 >= text.size() ||
           text[close + 2] == 'Z' || text[close + 2] == 'X';
}

TEST(Process, KillGroupEndsGrandchildrenToo) {
    TempRoot root;
    StandInPath stand_ins(root.path() / "bin");
    // The script prints the id of its background sleep and then waits, so parent and grandchild
    // are both alive when the group is killed. A shell running a script has no job control, so the
    // sleep stays in the script's group.
    auto program = stand_ins.add("parent", "sleep 100 &\necho $!\nwait");
    auto child = spawn({.program = program, .stdout_ = Stdio::Pipe});
    ASSERT_TRUE(child) << child.error();
    ASSERT_EQ(::getpgid(child->pid()), child->pid());
    pid_t grandchild = std::stoi(read_line(child->stdout_pipe().get()));
    // Without this check, a grandchild that had died early would let the final check pass for the
    // wrong reason.
    ASSERT_FALSE(process_ended(grandchild));

    // The kill comes before wait(), while the unreaped child still reserves the group's id. The
    // status that follows has code 128 + 9 = 137.
    child->kill_group();
    EXPECT_EQ(child->wait().value(), (ExitStatus{128 + SIGKILL, SIGKILL}));
    // The orphaned grandchild belongs to init now, which reaps it in its own time;
    // a SIGKILL takes effect at once, so a short bounded look is enough.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!process_ended(grandchild) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(process_ended(grandchild));
}

TEST(Process, StartFailuresNameTheProgramAndTheReason) {
    TempRoot root;
    StandInPath stand_ins(root.path() / "bin");
    stand_ins.add("tool", "exit 0");
    auto plain = root.write("bin-other/plain", "not executable");
    auto missing_folder = root.path() / "missing";
    // PATH is replaced and not extended, so a program installed on the machine under one of these
    // names cannot change the result.
    root.env().set("PATH", stand_ins.folder().string());

    struct Case {
        ChildSpec spec;
        std::string expected;
    };
    // Texts with an embedded NUL are built with an explicit length, because the constructor that
    // takes just a pointer stops at the first NUL. Arguments are counted from 1 after the
    // program's name, so the bad one behind "ok" is argument 2. A NUL in the program's name gives
    // a sentence of its own, without the usual "Cannot start" opening.
    std::vector<Case> cases{
        {{.program = "no-such-tool"}, "Cannot start no-such-tool: it was not found on PATH"},
        // The explicit environment's PATH is the one searched, not the launcher's.
        {{.program = "tool", .env = std::vector<std::string>{"PATH=" + plain.parent_path().string()}},
         "Cannot start tool: it was not found on PATH"},
        {{.program = root.path() / "none/tool"},
         fmt::format("Cannot start {}/none/tool: No such file or directory", root.path().string())},
        {{.program = plain}, fmt::format("Cannot start {}: Permission denied", plain.string())},
        {{.program = "tool", .cwd = missing_folder},
         fmt::format("Cannot start tool: {}: No such file or directory", missing_folder.string())},
        // A NUL would cut the text short, and the program would act on what is left.
        {{.program = "tool", .args = {"ok", std::string("vm\0-not-vm", 11)}},
         "Cannot start tool: its argument 2 holds a NUL character, which no program can be given"},
        {{.program = "tool", .env = std::vector<std::string>{"A=1", std::string("NAME=x\0y", 9)}},
         "Cannot start tool: the environment variable NAME holds a NUL character, which no program can be given"},
        {{.program = "tool", .cwd = std::filesystem::path(std::string("/tmp\0/x", 7))},
         "Cannot start tool: the folder it is to start in holds a NUL character, which no folder's name can"},
        {{.program = std::filesystem::path(std::string("tool\0x", 6))}, "A program's name can't hold a NUL character."},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.expected);
        auto child = spawn(c.spec);
        ASSERT_FALSE(child);
        EXPECT_EQ(child.error(), c.expected);
    }
}

TEST(Process, FindProgramPassesOverWhatCannotRun) {
    TempRoot root;
    root.write("a/tool", "not executable");
    fs::create_directories(root.path() / "b/tool");
    StandInPath last(root.path() / "c");
    auto runnable = last.add("tool", "exit 0");
    std::string a = (root.path() / "a").string();
    std::string b = (root.path() / "b").string();

    // The search passes a/tool, which has no execute permission, then b/tool, which is a folder,
    // then the empty element between the two colons, and finds the program in c.
    EXPECT_EQ(find_program("tool", a + ":" + b + "::" + last.folder().string()), runnable);
    EXPECT_EQ(find_program("tool", a + ":" + b), std::nullopt);
    // An empty PATH value is not an absent one: it has no usable element and does not fall back to
    // the process's PATH or the system's default.
    EXPECT_EQ(find_program("tool", ""), std::nullopt);
}

TEST(Process, HonoursWorkingFolder) {
    TempRoot root;
    fs::create_directories(root.path() / "work");
    StandInPath stand_ins(root.path() / "bin");
    // pwd -P prints the path with symbolic links resolved, so the comparison below relies on the
    // temporary root's path containing none.
    auto program = stand_ins.add("where", "pwd -P");
    auto run = run_capture({.program = program, .cwd = root.path() / "work"});
    ASSERT_TRUE(run) << run.error();
    EXPECT_EQ(run->stdout_text, (root.path() / "work").string() + "\n");
}

TEST(Process, ChildStartsWithDefaultSignalsAndOnlyStandardDescriptors) {
    // What the launcher ignores, blocks or leaves open must not reach the child.
    struct sigaction ignore {};
    struct sigaction saved_pipe {};
    // An ignored signal stays ignored across exec and a blocked one stays blocked, whereas a
    // handler is reset. That is why the test uses SIG_IGN and the mask.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &saved_pipe), 0);
    sigset_t blocked;
    sigset_t saved_mask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &saved_mask), 0);
    int stray = ::fcntl(STDERR_FILENO, F_DUPFD, 100);  // deliberately not close-on-exec
    ASSERT_GE(stray, 100);

    // Both programs are started directly, so /proc/self describes the very process that was
    // spawned. Their results are checked after the descriptor, mask and disposition are restored,
    // because a failing ASSERT returns from the test at once and would skip the restoring.
    auto signals = run_capture({.program = "grep", .args = {"-E", "^Sig(Blk|Ign)", "/proc/self/status"}});
    auto descriptors = run_capture({.program = "ls", .args = {"/proc/self/fd"}});

    ::close(stray);
    ::pthread_sigmask(SIG_SETMASK, &saved_mask, nullptr);
    ::sigaction(SIGPIPE, &saved_pipe, nullptr);

    ASSERT_TRUE(signals) << signals.error();
    unsigned long long blocked_mask = 0;
    unsigned long long ignored_mask = 0;
    ASSERT_EQ(std::sscanf(signals->stdout_text.c_str(), "SigBlk:\t%llx\nSigIgn:\t%llx", &blocked_mask,
                          &ignored_mask), 2)
        << signals->stdout_text;
    EXPECT_EQ(blocked_mask, 0u);
    // glibc's posix_spawn always leaves its own two reserved real-time signals (32 and
    // 33) ignored; every signal below them must be at its default.
    EXPECT_EQ(ignored_mask & ((1ull << 31) - 1), 0u) << signals->stdout_text;
    ASSERT_TRUE(descriptors) << descriptors.error();
    // ls holds one more descriptor of its own for the folder it lists.
    EXPECT_EQ(descriptors->stdout_text, "0\n1\n2\n3\n");
}

TEST(Process, RunCaptureReadsLargeOutputOnBothStreams) {
    TempRoot root;
    StandInPath stand_ins(root.path() / "bin");
    // Standard error fills first: a reader that waited for standard output to end, or
    // for the child to exit, would leave both sides blocked for ever.
    auto program = stand_ins.add("loud",
                                 "head -c 300000 /dev/zero | tr '\\0' e >&2\n"
                                 "head -c 200000 /dev/zero | tr '\\0' o\n"
                                 "exit 4");
    // Both amounts are well above the 65536 bytes a Linux pipe holds by default, so the script can
    // finish only while both pipes are being emptied.
    auto run = run_capture({.program = program});
    ASSERT_TRUE(run) << run.error();
    EXPECT_EQ(run->status, (ExitStatus{4, std::nullopt}));
    EXPECT_EQ(run->stderr_text, std::string(300000, 'e'));
    EXPECT_EQ(run->stdout_text, std::string(200000, 'o'));
}

TEST(Process, RunLoggedSendsBothStreamsToOneLogAndNamesTheTool) {
    TempRoot root;
    StandInPath stand_ins(root.path() / "bin");
    // The exit code is the first argument, or 0 when none is given, so one script serves both the
    // success and the failure case.
    auto tool = stand_ins.add("javac", "echo out; echo err >&2; echo out2; exit ${1:-0}");
    auto sleeper = stand_ins.add("java", "exec sleep 30");
    auto log_path = root.path() / "step.log";
    // The file is opened once and its position is shared with the children, so the second run
    // writes on behind the first. The expected text is therefore the same three lines twice.
    UniqueFd log(::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    ASSERT_TRUE(log);

    EXPECT_TRUE(run_logged({.program = tool}, log.get()).has_value());
    EXPECT_EQ(run_logged({.program = tool, .args = {"1"}}, log.get()).error(), "javac failed (exit status: 1)");
    std::ifstream in(log_path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "out\nerr\nout2\nout\nerr\nout2\n");

    // The short limit spares the test an hour of waiting; the expected sentence is fixed wording.
    EXPECT_EQ(run_logged({.program = sleeper}, log.get(), {.limit = std::chrono::milliseconds(200)}).error(),
              "java took over an hour and was stopped");
    // The message names just the file name, java, where spawn() would show the whole path.
    EXPECT_EQ(run_logged({.program = root.path() / "missing/java"}, log.get()).error(),
              "Cannot start java: No such file or directory");
}

TEST(ProcessAlive, OwnProcessRunsAndBadNumbersDoNot) {
    EXPECT_TRUE(process_alive(::getpid()));
    // Passed to kill(), 0 would mean the caller's own group and -5 the group 5, so neither may be
    // taken for a running process.
    EXPECT_FALSE(process_alive(0));
    EXPECT_FALSE(process_alive(-5));
}

}  // namespace
}  // namespace varneth::base
