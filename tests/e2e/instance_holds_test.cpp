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

#include <algorithm>
#include <chrono>
#include <future>

#include <nlohmann/json.hpp>

#include "base/file_lock.hpp"
#include "base/files.hpp"
#include "mod_package/holder/holder_marker.hpp"
#include "support/lock_waiters.hpp"
#include "support/temp_root.hpp"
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

// The delete is the test's: it holds the instances' lock as a delete does, moves the
// folder away once the writer waits for it, and lets go.
TEST(InstanceHolds, AWriterThatWaitedForADeleteSaysTheInstanceIsGone) {
    TempRoot root;
    ASSERT_EQ(launcher({"instance", "create", "Gone"}).status.code, 0);
    auto home = root.varneth_home() / "instances" / "gone";
    root.write(home / "saves/World1/level.dat", "level");
    testing::make_zip(root.path() / "bigrp.zip", {{"pack.mcmeta", R"({"pack": {}})"}});
    testing::make_zip(root.path() / "ores.zip", {{"pack.mcmeta", R"({"pack": {}})"}, {"data/ores/a.json", "{}"}});
    auto const lock_file = root.launcher_home() / "instances.lock";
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
        auto run = std::async(std::launch::async, [&] { return launcher(args); });
        // A writer that doesn't wait for the delete ends on its own, and is told below.
        while (testing::lock_waiters(lock_file) < 1 &&
               run.wait_for(std::chrono::milliseconds(2)) == std::future_status::timeout) {
        }
        fs::rename(home, root.path() / "moved");
        held->unlock();
        auto done = run.get();
        EXPECT_EQ(done.status.code, 1);
        // Held for over a second, the wait is told first.
        auto waited = "Waiting for another launcher (process " + std::to_string(::getpid()) + ") to finish \u2026\n";
        EXPECT_TRUE(done.stderr_text == gone || done.stderr_text == waited + gone) << done.stderr_text;
        EXPECT_FALSE(fs::exists(home));
        EXPECT_FALSE(fs::exists(root.path() / "gone.zip"));
        fs::rename(root.path() / "moved", home);
    }
}

}  // namespace
}  // namespace varneth
