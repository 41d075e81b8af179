// The data move end to end inside the test process: a fixture move, the refusals with
// their texts, and a forked move killed at each point where a crash could hurt.
#include "runs/relocation/move.hpp"

#include <fcntl.h>
#include <fmt/core.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include "base/file_lock.hpp"
#include "base/process.hpp"
#include "services/data_location/path_rules.hpp"
#include "runs/relocation/guard.hpp"
#include "support/cut_writes.hpp"
#include "support/move_fixture.hpp"
#include "support/test_paths.hpp"

namespace varneth::relocation {
namespace {

using data_location::Roots;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Another launcher: a process of its own that holds the migration lock shared, as every
// launcher does for its life, until it is ended.
class OtherLauncher {
public:
    // The child writes its byte after `flock` has succeeded, so once the constructor returns the
    // shared lock is held and a move started next must meet it. The child opens the file itself,
    // which gives it a lock separate from any in the test process.
    explicit OtherLauncher(fs::path const& lock_file) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        m_pid = ::fork();
        if (m_pid == 0) {
            int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            // `_exit` leaves without running the test framework's exit handlers in the forked
            // copy.
            if (fd < 0 || ::flock(fd, LOCK_SH) != 0 || ::write(ready[1], "x", 1) != 1) ::_exit(1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        // The parent has closed its own write end, so if the child dies early the read returns 0
        // and the expectation fails instead of blocking.
        char byte = 0;
        EXPECT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
    }
    // Killing the holder lets the kernel drop its lock, and waiting for it makes sure that has
    // happened, and leaves no zombie, before the next case starts.
    ~OtherLauncher() {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    // The refusal test needs this number, because the waiting notice names the process that holds
    // the lock.
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
};

// Objects of this JSON type keep their keys sorted, so it suits checks of values; a check of key
// order has to parse with `ordered_json`.
nlohmann::json read_json(fs::path const& path) {
    return nlohmann::json::parse(base::read_whole_file(path).value());
}

// The first `value()` unwraps the read and the second the roots found in the file, so a test that
// calls this expects a location to be recorded.
Roots recorded_roots(fs::path const& location_file) {
    return data_location::read_location_file_raw(location_file).value().value();
}

// The old roots' manifest is taken before the move and compared afterwards, which shows that the
// sources were only read. The new tree is compared in two parts: plain files through the manifest,
// and the records, whose paths have to change, field by field.
TEST_F(MoveTest, FixtureMoveCommitsTheTargetAndLeavesTheOldRootsAsTheyWere) {
    make_fixture();
    auto const before = old_manifest();
    fs::path const target = root.path() / "new place";
    ::testing::internal::CaptureStdout();
    auto result = move_outcome({.target = target, .restart = false}, {});
    auto printed = ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(result.failed) << result.text;

    // The fixture's build root lies inside its launcher root, so the build is expected at
    // `launcher/build` and not as a folder of its own.
    Roots const moved{target / "launcher", target / "game", target / "launcher/build"};
    EXPECT_EQ(printed, moved.launcher.string() + "\n");
    // Success answers the old roots, one per line, while standard output carries the new launcher
    // folder alone.
    EXPECT_EQ(result.text, launcher().string() + "\n" + game().string() + "\n" + old_roots().build.string());
    EXPECT_EQ(recorded_roots(location_file()), moved);
    EXPECT_EQ(old_manifest(), before);

    // Both trees go into one map with the root's name as prefix, so equal relative paths in
    // launcher and game do not overwrite each other.
    Manifest after;
    for (auto const& [name, folder] : {std::pair{"launcher", moved.launcher}, std::pair{"game", moved.game}}) {
        for (auto const& [key, value] : manifest_of(folder)) after[std::string(name) + "/" + key] = value;
    }
    EXPECT_EQ(without_records(after), expected_target(before, target));
    // Only the lock file is left beside the roots.
    EXPECT_TRUE(fs::is_regular_file(target / ".relocation.lock"));
    // The three entries are `launcher`, `game` and the lock file: a leftover staging folder or
    // marker would make it four.
    EXPECT_EQ(std::distance(fs::directory_iterator(target), fs::directory_iterator()), 3);

    // Paths inside a moved root must follow that root, so `server_dir` now points into the new
    // game folder. `keep` names a place outside the roots and must stay as it was.
    auto settings = read_json(moved.launcher / "settings.json");
    EXPECT_EQ(settings["minecraft_dir"], (moved.launcher / "linked-minecraft").string());
    EXPECT_EQ(settings["server_dir"], (moved.game / "servers").string());
    EXPECT_EQ(settings["background"], (moved.launcher / "pictures/sky.png").string());
    EXPECT_EQ(settings["keep"], (root.path() / "elsewhere/x").string());
    // The rewrite must not reorder the user's settings, and the sorted JSON type would hide such a
    // change, so the file is parsed again with its order kept.
    std::vector<std::string> keys;
    auto const ordered = nlohmann::ordered_json::parse(base::read_whole_file(moved.launcher / "settings.json").value());
    for (auto const& item : ordered.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"language", "minecraft_dir", "server_dir", "background", "keep"}));
    EXPECT_EQ(read_json(moved.launcher / "instances.json")["instances"]["alpha"]["java"]["home"],
              (moved.launcher / "java/17").string());
    EXPECT_EQ(read_json(moved.launcher / "servers.json")[0]["dir"], (moved.game / "servers/home").string());
    // The settings file is rewritten during the move, so its mode is checked apart from its
    // contents: it must still be readable and writable by the owner alone.
    struct stat info {};
    ASSERT_EQ(::stat((moved.launcher / "settings.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Runs each way a move can be refused against one shared fixture. A case sets up its obstacle, the
// move must fail with the expected text, and the undo has to restore the fixture exactly, because
// the old manifest and the recorded roots are compared after each case.
TEST_F(MoveTest, RefusalsLeaveEverythingInPlace) {
    make_fixture();
    auto const before = old_manifest();
    fs::path const lock_file = location_file().parent_path() / "migration.lock";
    fs::path const l = launcher();
    // `attempts` and `clock` stand in for real waiting: the pause hook counts its calls and moves
    // the clock forward, so a wait of ten seconds takes no real time.
    int attempts = 0;
    std::chrono::steady_clock::time_point clock{};
    // These holders live outside the loop, so a lock taken in a case's setup stays held during the
    // move until the undo or the pause hook releases it.
    std::optional<base::FileLock> other_launcher;
    std::optional<OtherLauncher> other_process;
    std::optional<base::FileLock> other_move;

    // An empty `setup` or `undo` is skipped. `text` receives the target because most messages name
    // a path that is known only inside the loop.
    struct Case {
        char const* name;
        std::function<void(fs::path const& target)> setup;
        std::function<void(fs::path const& target)> undo;
        std::function<std::string(fs::path const& target)> text;
    };
    Case const cases[] = {
        {"a target that holds a file", [&](fs::path const& t) { put(t / "file.txt", "x"); }, {},
         [](fs::path const& t) { return "Destination " + t.string() + " must be an empty folder"; }},
        {"the copies of a move from elsewhere",
         [&](fs::path const& t) {
             // The marker names a source that is not this move's, so the copies beside it must not
             // be taken for its own and cleared. The undo step checks that they are still there.
             put(t / k_unfinished_marker, "/elsewhere/launcher\n");
             put(t / "launcher/settings.json", "{}");
         },
         [&](fs::path const& t) { EXPECT_TRUE(fs::exists(t / "launcher/settings.json")); },
         [](fs::path const& t) { return "Destination " + t.string() + " must be an empty folder"; }},
        {"an absolute link", [&](fs::path const&) { link(l / "absolute", "/etc"); },
         [&](fs::path const&) { fs::remove(l / "absolute"); },
         [&](fs::path const&) { return "Symbolic links and reparse points cannot be relocated: " + (l / "absolute").string() + ". Original data was kept."; }},
        {"a FIFO", [&](fs::path const&) { ASSERT_EQ(::mkfifo((game() / "pipe").c_str(), 0600), 0); },
         [&](fs::path const&) { fs::remove(game() / "pipe"); },
         [&](fs::path const&) { return "Unsupported special file: " + (game() / "pipe").string() + ". Original"; }},
        {"VARNETH_HOME set", [&](fs::path const&) { root.env().set("VARNETH_HOME", game().string()); },
         [&](fs::path const&) { root.env().unset("VARNETH_HOME"); },
         [](fs::path const&) { return std::string("Unset VARNETH_LAUNCHER_HOME and VARNETH_HOME before moving data"); }},
        {"a second launcher", [&](fs::path const&) { other_process.emplace(lock_file); },
         [&](fs::path const&) { other_process.reset(); },
         [&](fs::path const&) {
             // The holder never lets go in this case, so the move uses up its whole wait before it
             // gives this text.
             return "Cannot lock " + lock_file.string() +
                    ": lock acquisition failed because the operation would block; close other launchers and stop "
                    "games/builds before retrying";
         }},
        {"location.json changed while the move waits",
         [&](fs::path const&) { other_launcher = data_location::open_migration_lock(location_file(), base::LockMode::Shared).value(); },
         [&](fs::path const&) {
             // The pause hook has recorded other roots, so the old ones are written back before
             // the loop compares the location file.
             ASSERT_TRUE(data_location::write_location_file(location_file(), old_roots()));
         },
         [](fs::path const&) { return std::string("Data location changed while waiting; restart the launcher and retry the move"); }},
        {"a game shown by ps",
         [&](fs::path const&) {
             bin.add("ps", "echo 'bash            bash -l'\necho 'varneth-client  " + (game() / "instances/alpha/varneth-client").string() +
                               " --gameDir " + (game() / "instances/alpha").string() + "'");
         },
         [&](fs::path const&) { bin.add("ps", "exit 0"); },
         [](fs::path const&) { return std::string("Close games, servers and native builds before moving data (varneth-client is running)."); }},
        {"a foreign server-runtime/current",
         [&](fs::path const&) {
             // The link now points to a release outside the launcher folder, which the move must
             // refuse rather than carry over. The undo puts back the link to `releases/r1`, since
             // a missing or different link would show in the manifest.
             fs::remove(l / "server-runtime/current");
             link(l / "server-runtime/current", root.path() / "elsewhere/releases/r1");
         },
         [&](fs::path const&) {
             fs::remove(l / "server-runtime/current");
             link(l / "server-runtime/current", l / "server-runtime/releases/r1");
         },
         [&](fs::path const&) {
             return (l / "server-runtime/current").string() +
                    " is a link Varneth did not make; remove it, or set the servers up again, before moving data.";
         }},
        {"a file that grows during the copy", {}, {},
         [&](fs::path const&) {
             // This case needs no setup: the file is changed by the `before_verify` hook below, in
             // the middle of the copy.
             return "Source changed during copying: " + (l / "pictures/sky.png").string() + "; stop all writers and retry.";
         }},
        {"two moves into one target",
         [&](fs::path const& t) {
             // The folder has to exist before a lock file can be opened in it. The lock is held by
             // this same process and must still keep out the move's own attempt.
             fs::create_directories(t);
             other_move = base::FileLock::open_locked(t / ".relocation.lock", base::LockMode::Exclusive).value();
         },
         [&](fs::path const&) { other_move.reset(); },
         [](fs::path const& t) { return "Another move is using " + t.string(); }},
    };
    // Each case gets its own folder, `target-0`, `target-1` and so on, so what one refusal leaves
    // behind cannot make the next case fail for the wrong reason.
    int index = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path const target = root.path() / fmt::format("target-{}", index++);
        if (c.setup) c.setup(target);
        // Count and clock start afresh, because the checks for the second launcher expect exact
        // totals.
        attempts = 0;
        clock = {};
        std::string const name = c.name;
        MoveContext context{
            .before_verify =
                [&](fs::path const& source) {
                    // The hook is installed for each case, so it checks the name first. One byte
                    // more than the fixture's 70000 is enough to make the copied source differ at
                    // verification.
                    if (name == "a file that grows during the copy" && source.filename() == "sky.png") {
                        put(source, std::string(70001, 's'), 0640);
                    }
                },
            .now =
                [&] {
                    return clock;
                },
            .pause =
                [&](std::chrono::milliseconds wait) {
                    // Advancing the clock by the requested pause is what lets the wait reach its
                    // limit; without it the move would see no time pass.
                    ++attempts;
                    clock += wait;
                    // On the first pause another location is recorded and the shared lock let go.
                    // The move then gets its lock and must notice the change, instead of running
                    // into the timeout and its different message.
                    if (name == "location.json changed while the move waits") {
                        ASSERT_TRUE(data_location::write_location_file(
                            location_file(), {root.path() / "elsewhere", game(), root.path() / "elsewhere"}));
                        fs::create_directories(root.path() / "elsewhere");
                        other_launcher.reset();
                    }
                },
        };
        reset();
        ::testing::internal::CaptureStderr();
        auto result = move_outcome({.target = target, .restart = false}, context);
        auto told = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(result.failed);
        // Compared by its beginning, since a failure inside the move body goes on with where
        // copies remain and how to retry.
        EXPECT_THAT(result.text, StartsWith(c.text(target)));
        if (name == "a second launcher") {
            // 100 pauses that add up to 10 seconds come to 100 ms each on average.
            EXPECT_EQ(attempts, 100);
            EXPECT_EQ(clock, std::chrono::steady_clock::time_point(std::chrono::seconds(10)));
            // The wait is told once, past its first second, naming the launcher it waits for.
            EXPECT_EQ(told, fmt::format("Waiting for another launcher (process {}) to finish …\n", other_process->pid()));
        }
        if (c.undo) c.undo(target);
        // The file is put back at its 70000 bytes and mode 0640 before the manifest is compared.
        if (name == "a file that grows during the copy") put(l / "pictures/sky.png", std::string(70000, 's'), 0640);
        EXPECT_EQ(recorded_roots(location_file()), old_roots());
        EXPECT_EQ(old_manifest(), before);
    }
}

// Covers the three positions of a build root: the launcher root itself, a folder inside it and a
// folder elsewhere. `/a/l/native/b` keeps its part below `/a/l` and becomes
// `/new/launcher/native/b`, while `/b/build` loses its old path and becomes `/new/build`.
TEST_F(MoveTest, TargetRootsKeepTheBuildFolderWhereItWas) {
    fs::path const base = "/new";
    struct Case {
        Roots source;
        fs::path build;
    } const cases[] = {
        {{"/a/l", "/a/g", "/a/l"}, "/new/launcher"},
        {{"/a/l", "/a/g", "/a/l/native/b"}, "/new/launcher/native/b"},
        {{"/a/l", "/a/g", "/b/build"}, "/new/build"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.source.build.string());
        auto roots = target_roots(c.source, base);
        EXPECT_EQ(roots.launcher, "/new/launcher");
        // Launcher and game are the same in all three cases, because their new names do not depend
        // on the source names.
        EXPECT_EQ(roots.game, "/new/game");
        EXPECT_EQ(roots.build, c.build);
    }
}

// Checks the label table, then the channel behind `report_phase`. The label with a trailing space
// and the window's own text for step 0 must give nothing, which shows that labels are matched
// whole.
TEST_F(MoveTest, PhaseLabelsMapToSteps) {
    struct Case {
        std::string_view label;
        std::optional<std::uint8_t> step;
    } const cases[] = {
        {"Copying and verifying launcher data", 2}, {"Copying and verifying game data", 3},
        {"Copying and verifying build data", 4},    {"Committing data location", 5},
        {"Verified file", 255},                     {"Verified file ", std::nullopt},
        {"Checking for running games and builds", std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(phase_step(c.label), c.step);
    }
    StepChannel channel;
    std::atomic<bool> cancel = false;
    ProgressSink sink{.channel = &channel, .cancel = &cancel};
    // The first report queues 255 and the second nothing, as its text is no phase label. With the
    // flag set, the third still queues 5 and then answers the cancel text.
    EXPECT_TRUE(report_phase(sink, "Verified file"));
    EXPECT_TRUE(report_phase(sink, "something else"));
    cancel = true;
    EXPECT_EQ(report_phase(sink, "Committing data location").error(),
              "The move stopped because its window closed. Your data is where it was.");
    // Closing does not discard what is queued: the next drain hands over both bytes together with
    // the closed flag.
    channel.close();
    auto drained = channel.drain();
    EXPECT_EQ(drained.bytes, (std::vector<std::uint8_t>{255, 5}));
    EXPECT_TRUE(drained.closed);
}

// The target first holds just two staging folders and a lock file, which still counts as empty, so
// the advice is to retry there. A file under `launcher` then changes the advice to another folder.
TEST_F(MoveTest, FailureTextSaysWhereCopiesRemain) {
    fs::path const target = root.path() / "t";
    fs::create_directories(target / ".relocation-staging-abcdef");
    fs::create_directories(target / ".relocation-staging-zzzzzz");
    root.write("t/.relocation.lock", "");
    std::string const start = "disk full. Original data was kept. Partial copies may remain in " + target.string() +
                              " and " + (target / "launcher").string();
    // The folder ending in `abcdef` is passed as this move's own staging folder, so the notice
    // lists just the one ending in `zzzzzz`. The second call passes none and both are listed.
    EXPECT_EQ(move_failure_text(target, target / "launcher", target / ".relocation-staging-abcdef", "disk full"),
              start + ". Retry with the same folder or another empty one. Varneth left these folders in " +
                  target.string() + " as they were: " + (target / ".relocation-staging-zzzzzz").string());
    root.write("t/launcher/x", "");
    EXPECT_EQ(move_failure_text(target, target / "launcher", std::nullopt, "disk full"),
              start + "; choose an empty folder to retry. Varneth left these folders in " + target.string() +
                  " as they were: " + (target / ".relocation-staging-abcdef").string() + ", " +
                  (target / ".relocation-staging-zzzzzz").string());
}

// Reads what a stand-in wrote into a FIFO: the open blocks until the stand-in runs.
std::string read_fifo(fs::path const& fifo) {
    base::UniqueFd fd(::open(fifo.c_str(), O_RDONLY));
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = ::read(fd.get(), buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

// Runs the hand-over against a shell script in place of the launcher. The script reports its
// argument count and the three outcome variables through a FIFO, so the test sees exactly what a
// restarted launcher would receive.
TEST_F(MoveTest, HandOverStartsTheLauncherWithTheOutcome) {
    fs::path const fifo = root.path() / "outcome";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The braces give both `printf` calls one redirection. Opening the FIFO twice could let the
    // reader see its end between the two parts.
    auto relaunch = bin.add("relaunch", "{ printf 'args=%s|' \"$#\"; printf 'error=%s|backup=%s|kept=%s' "
                                        "\"$VARNETH_RELOCATION_ERROR\" \"$VARNETH_RELOCATION_BACKUP\" "
                                        "\"$VARNETH_RELOCATION_KEPT\"; } > " + testing::shell_quote(fifo.string()));
    fs::path const target = root.path() / "t";
    fs::create_directories(target / ".relocation-staging-abcdef");
    // The first case succeeds and must show an empty error, which proves that this inherited value
    // was removed and not passed on.
    root.env().set("VARNETH_RELOCATION_ERROR", "stale");
    std::string const kept = "Varneth left these folders in " + target.string() + " as they were: " +
                             (target / ".relocation-staging-abcdef").string();
    // `seen` is what the script writes. Kept folders are passed on after a success only; the
    // failed case leaves that variable empty, although standard error names them in both.
    struct Case {
        MoveResult result;
        bool restart;
        int status;
        std::string seen;
    } const cases[] = {
        {{false, "/a\n/b\n/a"}, true, 0, "args=0|error=|backup=/a\n/b\n/a|kept=" + kept},
        {{true, "disk full"}, true, 1, "args=0|error=disk full|backup=|kept="},
        {{true, "disk full"}, false, 1, ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.result.text);
        ::testing::internal::CaptureStderr();
        int status = relocation_env({.target = target, .restart = c.restart}, c.result, relaunch);
        auto err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(err, (c.result.failed ? "Data was not relocated: " + c.result.text + "\n" : "") + kept + "\n");
        // Without a restart no writer opens the FIFO and reading it would block forever, so it is
        // read only when the launcher was started.
        if (c.restart) { EXPECT_EQ(read_fifo(fifo), c.seen); }
    }
    ::testing::internal::CaptureStderr();
    // The move itself succeeded here, but the program to start does not exist, and that alone must
    // turn the status into 1.
    EXPECT_EQ(relocation_env({.target = target, .restart = true}, {false, "/a"}, root.path() / "missing"), 1);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("Could not reopen the launcher: "));
    ::testing::internal::CaptureStderr();
    // With no target there is no folder to search for leftovers, so standard error holds the
    // failure line and nothing more.
    EXPECT_EQ(relocation_env({.target = std::nullopt, .restart = false},
                             {true, "--relocate-data needs an empty destination folder"}, relaunch),
              1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Data was not relocated: --relocate-data needs an empty destination folder\n");
}

// A move forked off and killed at one point. After the kill the location file names the
// old roots or the target's, the old roots are untouched, a named target is whole, and a
// retry into the same folder (or, once committed, a move into a fresh one) succeeds.
TEST_F(MoveTest, KilledMoveLeavesOneWholeLocation) {
    // `occurrence` counts how often the point is passed before the kill, so 3 with `LauncherFile`
    // stops after the third verified launcher file. `staged` turns false from `Relinked` on,
    // because the staging folder is removed just before the links are made.
    struct Case {
        MovePoint point;
        int occurrence;
        bool committed;
        // Whether the try that died left its staging folder, not yet emptied and removed.
        bool staged;
        // The build points are reached only when the build root lies outside the launcher root;
        // otherwise its files come with the launcher copy and there is no rename of its own.
        bool build_apart = false;
    } const cases[] = {
        {MovePoint::LauncherFile, 3, false, true},
        {MovePoint::GameFile, 2, false, true},
        {MovePoint::BuildFile, 1, false, true, true},
        {MovePoint::Committing, 1, false, true},
        {MovePoint::RenamedLauncher, 1, false, true},
        {MovePoint::RenamedGame, 1, false, true},
        {MovePoint::RenamedBuild, 1, false, true, true},
        {MovePoint::Relinked, 1, false, false},
        {MovePoint::LocationBeforeRename, 1, false, false},
        {MovePoint::LocationRenamed, 1, true, false},
    };
    int index = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::Message() << "point " << static_cast<int>(c.point));
        // Each case starts from a new fixture, since the case before may have changed the recorded
        // location.
        fs::remove_all(root.path() / "data");
        make_fixture();
        Roots roots = old_roots();
        if (c.build_apart) {
            // The location file must name the separate build root too, because the roots recorded
            // after the kill are compared with `roots`.
            roots.build = root.path() / "data/build";
            put(roots.build / "native/out.bin", "built");
            ASSERT_TRUE(data_location::write_location_file(location_file(), roots));
        }
        auto const before = old_manifest();
        auto const build_before = manifest_of(roots.build);
        fs::path const target = root.path() / fmt::format("killed-{}", index++);

        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The count lives in the child's own memory. `++seen` runs only for the point of this
            // case, so other points do not disturb it.
            int seen = 0;
            MoveContext context{.checkpoint = [&](MovePoint point) {
                // SIGKILL runs no destructors and no cleanup, so what is found afterwards is just
                // what the move had put on the file system by then.
                if (point == c.point && ++seen == c.occurrence) ::kill(::getpid(), SIGKILL);
            }};
            auto moved = relocate_data(roots, target, context);
            ::_exit(moved ? 0 : 3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child that ends by itself, with 0 or 3, never reached its point; the case would then
        // prove nothing, so that counts as a failure.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

        Roots const recorded = recorded_roots(location_file());
        Roots const moved = target_roots(roots, target);
        // `LocationRenamed` is the one point where the new roots are expected. Even at
        // `LocationBeforeRename`, with the copies in place and linked, the old ones must still be
        // recorded.
        EXPECT_EQ(recorded, c.committed ? moved : roots);
        EXPECT_EQ(old_manifest(), before);
        EXPECT_EQ(manifest_of(roots.build), build_before);
        if (c.committed) {
            Manifest after;
            for (auto const& [name, folder] : {std::pair{"launcher", moved.launcher}, std::pair{"game", moved.game}}) {
                for (auto const& [key, value] : manifest_of(folder)) after[std::string(name) + "/" + key] = value;
            }
            EXPECT_EQ(without_records(after), expected_target(before, target));
            // Beyond comparing files, the real launcher is run on the committed location and has
            // to list the instance `alpha` from the moved records.
            auto listed = base::run_capture(
                {.program = testing::built_program("varneth-launcher"), .args = {"instance", "list", "--json"}});
            ASSERT_TRUE(listed);
            EXPECT_EQ(listed->status.code, 0) << listed->stderr_text;
            EXPECT_THAT(listed->stdout_text, HasSubstr("\"alpha\""));
        }
        // A move that did not commit is retried into the same folder, its earlier copies
        // recognised as its own; one that did is found done there, its marker read
        // against where the data is, and moves on into a fresh folder.
        reset();
        // Moving into the same target again must only finish the earlier move: the roots stay as
        // recorded, `from` is read back from the marker, and the marker is then gone.
        if (c.committed) {
            auto done = relocate_data(recorded, target, {});
            ASSERT_TRUE(done) << done.error();
            EXPECT_EQ(done->roots, recorded);
            EXPECT_EQ(done->from, roots);
            EXPECT_FALSE(fs::exists(target / k_unfinished_marker));
            EXPECT_EQ(recorded_roots(location_file()), recorded);
        }
        // `index` has already been raised, so the committed case, the tenth, goes from `killed-9`
        // to `again-10`.
        auto again_target = c.committed ? root.path() / fmt::format("again-{}", index) : target;
        if (!c.committed) {
            // What a kill inside the marker's own write leaves beside the staged copies.
            put(target / fmt::format("{}.{}.0.tmp", k_unfinished_marker, testing::gone_process()), "half");
        }
        // `recorded` holds the old roots after an uncommitted kill and the target's after a
        // committed one, so this is either a retry or a second move onward.
        auto again = relocate_data(recorded, again_target, {});
        ASSERT_TRUE(again) << again.error();
        EXPECT_FALSE(fs::exists(again_target / k_unfinished_marker));
        // The marker of the try that died is gone; a staging folder it left stays beside
        // the new data folders as it was, and the notice names it.
        std::vector<fs::path> staged;
        // The prefix test also catches the half-written temporary put there above, whose name
        // begins with the marker's.
        for (auto const& entry : fs::directory_iterator(again_target)) {
            auto name = entry.path().filename().string();
            EXPECT_FALSE(name.starts_with(k_unfinished_marker)) << name;
            if (name.starts_with(".relocation-staging")) staged.push_back(entry.path());
        }
        // The successful retry removes its own staging folder, so one that is found can only be
        // from the try that was killed. A fresh target has none.
        ASSERT_EQ(staged.size(), c.staged ? 1u : 0u);
        auto kept = kept_folders_notice(again_target, std::nullopt);
        EXPECT_EQ(kept.has_value(), c.staged) << kept.value_or("");
        if (c.staged) {
            EXPECT_THAT(kept.value_or(""), HasSubstr(staged[0].string()));
        }
        EXPECT_EQ(recorded_roots(location_file()), target_roots(recorded, again_target));
    }
}

}  // namespace
}  // namespace varneth::relocation
