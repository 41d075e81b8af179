/*
 * Exercises the install lock with real folders, threads and flocks. Threads started inside a test
 * stand for competing users of the process, and a separately opened, flocked descriptor stands for
 * another process. The tests cover repeated holds by one thread, waiting for a release, a refused
 * flock and a home that cannot be created.
 */
#include "mod_package/files/install_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/files.hpp"
#include "support/temp_root.hpp"

namespace varneth::mod_package::files {
namespace {

namespace fs = std::filesystem;

// Whether another thread of this process gets the home right now.
bool free_for_another_thread(fs::path const& home) {
    bool got = false;
    // The temporary guard dies inside the thread, so a successful probe gives the home back before
    // join returns. The join also makes it sound to write to the local variable by reference.
    std::jthread([&] { got = try_acquire_install_lock(home).has_value(); }).join();
    return got;
}

TEST(InstallLock, IsReentrantForItsThreadAndBusyForOthers) {
    testing::TempRoot temp;
    fs::path home = temp.path() / "new/home";
    {
        auto first = acquire_install_lock_blocking(home);
        ASSERT_TRUE(first) << first.error();
        EXPECT_TRUE(fs::is_regular_file(home / ".mod-browser.lock"));
        EXPECT_EQ(first->home(), fs::canonical(home));
        fs::create_directories(temp.path() / "links");
        fs::create_symlink(home, temp.path() / "links/home");
        {
            // The link resolves to the same canonical path, so this raises the depth from 1 to 2
            // instead of reserving a second home.
            auto second = try_acquire_install_lock(temp.path() / "links/home");
            ASSERT_TRUE(second.has_value());
            EXPECT_FALSE(free_for_another_thread(home));
        }
        // One hold is left.
        EXPECT_FALSE(free_for_another_thread(temp.path() / "links/home"));
        // Asks for the full outcome because try_acquire_install_lock would give none for an I/O
        // error too.
        auto busy = [&] {
            bool is_busy = false;
            std::jthread([&] {
                is_busy = std::holds_alternative<InstallLockBusy>(acquire_install_lock(home, Blocking::No));
            }).join();
            return is_busy;
        };
        EXPECT_TRUE(busy());
    }
    EXPECT_TRUE(free_for_another_thread(home));
    EXPECT_TRUE(fs::exists(home / ".mod-browser.lock"));
}

TEST(InstallLock, BlockingWaitsForTheHoldersLastRelease) {
    testing::TempRoot temp;
    std::atomic<bool> released{false};
    std::atomic<bool> acquired_after_release{false};
    auto guard = acquire_install_lock_blocking(temp.path());
    ASSERT_TRUE(guard);
    std::jthread waiter([&] {
        auto second = acquire_install_lock_blocking(temp.path());
        acquired_after_release = second.has_value() && released.load();
    });
    // The flag must be set before the release. The other way round, the waiter could get the home
    // and still read false.
    released = true;
    release_install_lock(*guard);
    InstallLockGuard moved(std::move(*guard));  // the released guard holds nothing more
    waiter.join();
    EXPECT_TRUE(acquired_after_release);
}

TEST(InstallLock, AForeignFlockLeavesNoReservation) {
    testing::TempRoot temp;
    fs::path lock_file = temp.path() / ".mod-browser.lock";
    int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);
    // A flock belongs to the open file description, so this one conflicts with the descriptor
    // acquire_install_lock opens, even within one process and one thread.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_FALSE(try_acquire_install_lock(temp.path()).has_value());
    EXPECT_TRUE(std::holds_alternative<InstallLockBusy>(acquire_install_lock(temp.path(), Blocking::No)));
    ::close(fd);
    // A reservation left by the refused attempts would make another thread busy.
    EXPECT_TRUE(free_for_another_thread(temp.path()));
}

TEST(InstallLock, AHomeThatCannotBeMadeFails) {
    testing::TempRoot temp;
    ASSERT_TRUE(base::write_file_atomic(temp.path() / "file", "x"));
    // The parent is a regular file, so create_directories fails and the registry is never reached.
    fs::path home = temp.path() / "file/home";
    auto blocking = acquire_install_lock_blocking(home);
    ASSERT_FALSE(blocking);
    EXPECT_TRUE(blocking.error().starts_with(home.string() + ": ")) << blocking.error();
    // The window's form says why once, naming the home once.
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(try_acquire_install_lock(home).has_value());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "WARN varneth_mod_package::install_lock: Cannot lock mod browser in " + home.string() + ": Not a directory\n");
}

}  // namespace
}  // namespace varneth::mod_package::files
