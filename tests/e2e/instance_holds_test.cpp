// An instance and what writes into it, as a user meets them on the command line: a world
// the game has open holds the whole instance where it is, a FIFO in an instance holds up
// neither its copy nor the storage report, and a writer that waited for a delete says
// the instance is gone rather than writing into the folder again.
#include <fmt/core.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include <fmt/core.h>

#include <nlohmann/json.hpp>

#include "base/file_lock.hpp"
#include "base/files.hpp"
#include "base/process.hpp"
#include "game/instances/removal.hpp"
#include "mod_package/holder/holder_marker.hpp"
#include "support/fake_modrinth.hpp"
#include "support/lock_waiters.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"
#include "support/zip_maker.hpp"
#include "launcher_run.hpp"

namespace varneth {
namespace {

namespace fs = std::filesystem;
using testing::TempRoot;

// The refusal names the process that holds the world: here this test's own.
std::string in_use_by_this_test() {
    auto program = base::read_whole_file("/proc/self/comm").value();
    return fmt::format("The world World1 is in use by process {} ({}): it is open in the game, or being backed up, "
                       "copied or moved to the trash. Try again once that is done.",
                       ::getpid(), program.substr(0, program.find('\n')));
}

// A world's lock held the two ways a game holds it: Varneth's game locks the whole file,
// the Java game a record of it.
enum class Held { WholeFile, Record };

base::UniqueFd hold_world(fs::path const& world, Held how) {
    base::UniqueFd fd(::open((world / "session.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    EXPECT_TRUE(fd);
    if (how == Held::WholeFile) {
        EXPECT_EQ(::flock(fd.get(), LOCK_EX | LOCK_NB), 0);
    } else {
        struct flock record {};
        record.l_type = F_WRLCK;
        record.l_whence = SEEK_SET;
        EXPECT_EQ(::fcntl(fd.get(), F_SETLK, &record), 0);
    }
    return fd;
}

TEST(InstanceHolds, AWorldInUseKeepsItsInstanceFromTheTrashAndFromACopy) {
    TempRoot root;
    root.env().set("VARNETH_LAUNCHER_TRASH", (root.path() / "trash").string());
    ASSERT_EQ(launcher({"instance", "create", "Busy"}).status.code, 0);
    auto home = root.varneth_home() / "instances" / "busy";
    root.write(home / "saves/World1/level.dat", "level");
    root.write(home / "saves/World1/region/r.0.0.mca", "chunks");
    for (auto how : {Held::WholeFile, Held::Record}) {
        SCOPED_TRACE(static_cast<int>(how));
        auto held = hold_world(home / "saves/World1", how);
        auto const k_in_use = in_use_by_this_test();
        auto deleted = launcher({"instance", "delete", "Busy"});
        EXPECT_EQ(deleted.status.code, 1);
        EXPECT_EQ(deleted.stderr_text, "error: Busy can't go to the Trash now. " + k_in_use + "\n");
        EXPECT_TRUE(fs::exists(home / "saves/World1/region/r.0.0.mca"));
        EXPECT_FALSE(fs::exists(root.path() / "trash"));

        auto copied = launcher({"instance", "create", "Copy", "--copy", "Busy"});
        EXPECT_EQ(copied.status.code, 1);
        EXPECT_EQ(copied.stderr_text,
                  "error: Could not make " + (root.varneth_home() / "instances/copy").string() + ": " + k_in_use + "\n");
        EXPECT_FALSE(fs::exists(root.varneth_home() / "instances/copy"));
    }
    auto copied = launcher({"instance", "create", "Copy", "--copy", "Busy"});
    EXPECT_EQ(copied.status.code, 0) << copied.stderr_text;
    EXPECT_EQ(base::read_whole_file(root.varneth_home() / "instances/copy/saves/World1/region/r.0.0.mca").value(), "chunks");
    auto deleted = launcher({"instance", "delete", "Busy"});
    EXPECT_EQ(deleted.status.code, 0) << deleted.stderr_text;
    EXPECT_TRUE(fs::exists(root.path() / "trash/busy/saves/World1/level.dat"));
}

TEST(InstanceHolds, AFifoInAnInstanceHoldsUpNeitherItsCopyNorTheStorageReport) {
    TempRoot root;
    // The game's folder inside the launcher's, beside an installed version the instance
    // plays, so that the report counts the instance's caches and logs.
    root.env().set("VARNETH_HOME", (root.launcher_home() / "game").string());
    root.write("launcher/versions/v0.3.1/.installed", "");
    root.write("launcher/versions/v0.3.1/varneth-client", "ELF" + std::string(mod_package::holder::k_holder_marker));
    ASSERT_EQ(launcher({"instance", "create", "Piped"}).status.code, 0);
    auto home = root.launcher_home() / "game/instances/piped";
    root.write(home / "options.txt", "fov:70\n");
    root.write(home / "saves/w/level.dat", "level");
    root.write(home / ".varneth-cache/kept.bin", std::string(300'000, 'c'));
    root.write(home / "logs/latest.log", "log");
    for (auto const* fifo : {"options.pipe", "saves/w/pipe", "resourcepacks/pack.zip", ".varneth-cache/pipe", "logs/pipe",
                             "crash-reports/pipe"}) {
        fs::create_directories((home / fifo).parent_path());
        ASSERT_EQ(::mkfifo((home / fifo).c_str(), 0644), 0) << fifo;
    }
    auto copied = launcher({"instance", "create", "Copy", "--copy", "Piped"});
    ASSERT_EQ(copied.status.code, 0) << copied.stderr_text;
    // Each left out is said, as an export says it; those of the folders a copy leaves
    // out whole are not met at all.
    std::vector<std::string> told;
    for (std::size_t at = 0; at < copied.stderr_text.size();) {
        auto feed = std::min(copied.stderr_text.find('\n', at), copied.stderr_text.size());
        told.push_back(copied.stderr_text.substr(at, feed - at));
        at = feed + 1;
    }
    std::sort(told.begin(), told.end());
    std::vector<std::string> expected;
    for (auto const* fifo : {"options.pipe", "resourcepacks/pack.zip", "saves/w/pipe"}) {
        expected.push_back("warning: " + (home / fifo).string() + " is not a file or a folder: left out.");
    }
    EXPECT_EQ(told, expected);
    auto copy = root.launcher_home() / "game/instances/copy";
    EXPECT_EQ(base::read_whole_file(copy / "options.txt").value(), "fov:70\n");
    EXPECT_EQ(base::read_whole_file(copy / "saves/w/level.dat").value(), "level");
    EXPECT_FALSE(fs::exists(fs::symlink_status(copy / "options.pipe")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(copy / "saves/w/pipe")));

    auto storage = launcher({"storage"});
    ASSERT_EQ(storage.status.code, 0) << storage.stderr_text;
    // The cache is counted, the FIFO in it passed over.
    EXPECT_GE(nlohmann::json::parse(storage.stdout_text)["rows"][4]["bytes"].get<std::uint64_t>(), 300'000u);
}

// The delete is the test's: it holds the instance's lock as a delete does, moves the
// folder away once the writer waits for it, and lets go. Every writer must wait: one that
// skipped the lock would end first, and fails the test.
TEST(InstanceHolds, AWriterThatWaitedForADeleteSaysTheInstanceIsGone) {
    TempRoot root;
    ASSERT_EQ(launcher({"instance", "create", "Gone"}).status.code, 0);
    auto home = root.varneth_home() / "instances" / "gone";
    root.write(home / "saves/World1/level.dat", "level");
    testing::make_zip(root.path() / "bigrp.zip", {{"pack.mcmeta", R"({"pack": {}})"}});
    testing::make_zip(root.path() / "ores.zip", {{"pack.mcmeta", R"({"pack": {}})"}, {"data/ores/a.json", "{}"}});
    auto const lock_file = instances::instance_lock_file(root.launcher_home(), home);
    fs::create_directories(lock_file.parent_path());
    auto const gone = "error: " + home.string() + " is no longer there: its instance was deleted.\n";
    for (auto const& args : std::vector<std::vector<std::string>>{
             {"packs", "add", (root.path() / "bigrp.zip").string(), "--instance", "Gone"},
             {"worlds", "backup", "World1", "--instance", "Gone"},
             {"worlds", "datapack-add", "World1", (root.path() / "ores.zip").string(), "--instance", "Gone"},
             {"instance", "export", "Gone", "--format", "zip", "--out", (root.path() / "gone.zip").string()},
         }) {
        SCOPED_TRACE(::testing::PrintToString(args));
        auto held = base::FileLock::open_locked(lock_file, base::LockMode::Exclusive);
        ASSERT_TRUE(held);
        auto told = base::create_new_file(root.path() / "told.txt").value();
        auto run = base::spawn({.program = testing::built_program("varneth-launcher"),
                                .args = args,
                                .stdout_ = base::Stdio::Null,
                                .stderr_ = base::Stdio::File,
                                .stderr_file = told.get()})
                       .value();
        ASSERT_TRUE(testing::child_waits_for(lock_file, run)) << base::read_whole_file(root.path() / "told.txt").value();
        fs::rename(home, root.path() / "moved");
        held->unlock();
        EXPECT_EQ(run.wait().value().code, 1);
        auto text = base::read_whole_file(root.path() / "told.txt").value();
        // Held for over a second, the wait is told first.
        auto waited = "Waiting for another launcher (process " + std::to_string(::getpid()) + ") to finish \u2026\n";
        EXPECT_TRUE(text == gone || text == waited + gone) << text;
        EXPECT_FALSE(fs::exists(home));
        EXPECT_FALSE(fs::exists(root.path() / "gone.zip"));
        fs::rename(root.path() / "moved", home);
        fs::remove(root.path() / "told.txt");
    }
}

// While `writer` holds the instance `name` (folder `home`, selected): every change of
// another instance goes on at once; a delete of that one waits for the writer and says
// for whom, and one stopped (Ctrl-C) while it waits has changed nothing.
void expect_it_holds_its_own_instance_alone(TempRoot& root, base::Child const& writer, std::string const& name,
                                            fs::path const& home) {
    for (auto const& change : std::vector<std::vector<std::string>>{
             {"instance", "create", "Third"},
             {"instance", "rename", "Other", "Renamed"},
             {"instance", "icon", "Renamed", "#3fa7d6"},
             {"instance", "group", "Renamed", "Mine"},
             {"instance", "delete", "Third"},
             {"instance", "rename", "Renamed", "Other"},
         }) {
        auto done = launcher(change);
        EXPECT_EQ(done.status.code, 0) << ::testing::PrintToString(change) << done.stderr_text;
        EXPECT_EQ(done.stderr_text, "") << ::testing::PrintToString(change);
    }
    auto const lock_file = instances::instance_lock_file(root.launcher_home(), home);
    auto const waited = fmt::format("Waiting for another launcher (process {}) to finish …\n", writer.pid());
    auto told = base::create_new_file(root.path() / "told.txt").value();
    auto deleting = base::spawn({.program = testing::built_program("varneth-launcher"),
                                 .args = {"instance", "delete", name},
                                 .stdout_ = base::Stdio::Null,
                                 .stderr_ = base::Stdio::File,
                                 .stderr_file = told.get()})
                        .value();
    ASSERT_TRUE(testing::child_waits_for(lock_file, deleting));
    while (base::read_whole_file(root.path() / "told.txt").value().empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(::kill(deleting.pid(), SIGINT), 0);
    EXPECT_NE(deleting.wait().value().code, 0);
    EXPECT_EQ(base::read_whole_file(root.path() / "told.txt").value(), waited);
    EXPECT_TRUE(fs::exists(home));
    EXPECT_FALSE(fs::exists(root.path() / "trash" / home.filename()));
    auto listed = launcher({"instance", "list"}).stdout_text;
    EXPECT_NE(listed.find(fmt::format("* {} ({})", name, home.filename().string())), std::string::npos) << listed;
    fs::remove(root.path() / "told.txt");
}

// A long write into one instance, caught part-way (SIGSTOP) while it holds that instance.
TEST(InstanceHolds, ALongWriteHoldsItsOwnInstanceAlone) {
    TempRoot root;
    root.env().set("VARNETH_LAUNCHER_TRASH", (root.path() / "trash").string());
    ASSERT_EQ(launcher({"instance", "create", "Foo"}).status.code, 0);
    ASSERT_EQ(launcher({"instance", "create", "Other"}).status.code, 0);
    ASSERT_EQ(launcher({"instance", "select", "Foo"}).status.code, 0);
    auto const home = root.varneth_home() / "instances" / "foo";
    root.write(home / "saves/World1/level.dat", "level");
    for (int file = 0; file < 2000; ++file) {
        root.write(home / "saves/World1" / fmt::format("region/r.{}.mca", file), std::string(4096, 'r'));
    }
    auto const lock_file = instances::instance_lock_file(root.launcher_home(), home);
    for (auto const& args : std::vector<std::vector<std::string>>{
             {"worlds", "backup", "World1", "--instance", "Foo"},
             {"instance", "export", "Foo", "--format", "zip", "--world", "World1", "--out",
              (root.path() / "foo.zip").string()},
         }) {
        SCOPED_TRACE(::testing::PrintToString(args));
        auto writing = base::spawn({.program = testing::built_program("varneth-launcher"),
                                    .args = args,
                                    .stdout_ = base::Stdio::Null})
                           .value();
        // Stopped until it is caught holding the instance.
        ASSERT_TRUE(testing::stop_when(writing, [&] {
            if (!fs::exists(lock_file)) return false;
            auto holders = base::FileLock::open(lock_file).value().other_holders().value();
            return std::find(holders.begin(), holders.end(), writing.pid()) != holders.end();
        })) << "the write ended before it was caught";
        expect_it_holds_its_own_instance_alone(root, writing, "Foo", home);
        ASSERT_EQ(::kill(writing.pid(), SIGCONT), 0);
        EXPECT_TRUE(writing.wait().value().succeeded());
    }
    auto deleted = launcher({"instance", "delete", "Foo"});
    EXPECT_EQ(deleted.status.code, 0) << deleted.stderr_text;
    EXPECT_TRUE(fs::exists(root.path() / "trash/foo/saves/World1/region/r.1999.mca"));
}

// A mods install whose download stalls holds its instance alone, as a long write does,
// and installs once the file comes.
TEST(InstanceHolds, AStalledDownloadHoldsItsOwnInstanceAlone) {
    TempRoot root;
    root.env().set("VARNETH_LAUNCHER_TRASH", (root.path() / "trash").string());
    testing::FakeModrinth modrinth;
    modrinth.point_endpoints(root.env());
    modrinth.add_project({.id = "LIB00001", .slug = "lib-core", .title = "Lib Core", .type = "mod",
                          .versions = {{.id = "lib-v", .number = "1.0", .game_versions = {"1.21.1"},
                                        .loaders = {"fabric"},
                                        .files = {{.name = "lib-core.jar", .bytes = "jar lib"}}}}});
    root.write("launcher/instances.json", R"({"instances": {"mc": {"name": "MC", "java": {"minecraft": "1.21.1",
        "loader": {"kind": "fabric", "version": "0.16.9"}}}}})");
    auto const home = root.varneth_home() / "instances/mc";
    root.write(home / "options.txt", "");
    ASSERT_EQ(launcher({"instance", "create", "Other"}).status.code, 0);
    ASSERT_EQ(launcher({"instance", "select", "MC"}).status.code, 0);
    std::promise<void> go_on;
    auto let_go = go_on.get_future().share();
    std::promise<void> asked;
    auto const file = modrinth.file_url("LIB00001", "lib-v", "lib-core.jar").substr(modrinth.base_url().size());
    modrinth.server().before(file, [&, let_go] {
        asked.set_value();
        let_go.wait();
    });
    auto installing = base::spawn({.program = testing::built_program("varneth-launcher"),
                                   .args = {"mods", "install", "lib-core", "--instance", "MC"},
                                   .stdout_ = base::Stdio::Null})
                          .value();
    asked.get_future().wait();
    expect_it_holds_its_own_instance_alone(root, installing, "MC", home);
    go_on.set_value();
    EXPECT_TRUE(installing.wait().value().succeeded());
    EXPECT_EQ(base::read_whole_file(home / "mods/lib-core.jar").value(), "jar lib");
}

// A data folder on a disk that went read-only: what only reads there works, since no
// other program can change it either, and a change says why it can't. The disk is made
// read-only in a mount namespace of the test's own, where the machine lets one be made.
TEST(InstanceHolds, ReadingWorksOnAReadOnlyDataFolder) {
    TempRoot root;
    ASSERT_EQ(launcher({"instance", "create", "Foo"}).status.code, 0);
    root.write(root.varneth_home() / "instances/foo/saves/World1/level.dat", "level");
    auto on_read_only = [&](std::vector<std::string> args) {
        auto script = fmt::format(
            "for d in '{}' '{}'; do mount --bind \"$d\" \"$d\" && mount -o remount,ro,bind \"$d\" || exit 99; done; "
            "exec \"$@\"",
            root.launcher_home().string(), root.varneth_home().string());
        std::vector<std::string> all{"-rm", "sh", "-c", script, "sh", testing::built_program("varneth-launcher").string()};
        all.insert(all.end(), args.begin(), args.end());
        return base::run_capture({.program = "unshare", .args = all}).value();
    };
    if (auto probe = on_read_only({"--version"}); probe.status.code != 0) {
        GTEST_SKIP() << "this machine makes no read-only mount for a test: " << probe.stderr_text;
    }
    auto out = root.path() / "foo.zip";
    auto exported = on_read_only({"instance", "export", "Foo", "--format", "zip", "--world", "World1", "--out", out.string()});
    EXPECT_EQ(exported.status.code, 0) << exported.stderr_text;
    EXPECT_TRUE(fs::exists(out));
    auto storage = on_read_only({"storage"});
    EXPECT_EQ(storage.status.code, 0) << storage.stderr_text;
    EXPECT_EQ(nlohmann::json::parse(storage.stdout_text)["rows"].size(), 5u);
    auto renamed = on_read_only({"instance", "rename", "Foo", "Bar"});
    EXPECT_EQ(renamed.status.code, 1);
    EXPECT_NE(renamed.stderr_text.find("Read-only file system"), std::string::npos) << renamed.stderr_text;
    EXPECT_FALSE(fs::exists(root.launcher_home() / "native"));
}

}  // namespace
}  // namespace varneth
