#include "base/file_lock.hpp"

#include <gtest/gtest.h>

#include "support/temp_root.hpp"

namespace varneth::base {
namespace {

using testing::TempRoot;

// A program reading a child's standard error knows the child's wait by its sentence
// alone, with or without the holder's number, and nothing else for one.
TEST(FileLock, AWaitsSentenceIsKnownFromTheRestOfWhatIsSaid) {
    EXPECT_TRUE(is_lock_wait_sentence(lock_wait_sentence(4711)));
    EXPECT_TRUE(is_lock_wait_sentence(lock_wait_sentence(std::nullopt)));
    for (std::string_view other : {"Waiting for another launcher (process ) to finish …",
                                   "Waiting for another launcher (process 12x) to finish …",
                                   "Waiting for another launcher (process 12) to finish … or not",
                                   "error: Waiting for another launcher to finish …", ""}) {
        EXPECT_FALSE(is_lock_wait_sentence(other)) << other;
    }
}

TEST(FileLock, SharedLocksCoexistAndKeepExclusiveAway) {
    TempRoot root;
    auto path = root.path() / "migration.lock";
    auto first = FileLock::open_locked(path, LockMode::Shared);
    auto second = FileLock::open_locked(path, LockMode::Shared);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    auto exclusive = FileLock::open_locked(path, LockMode::Exclusive);
    ASSERT_FALSE(exclusive);
    EXPECT_EQ(exclusive.error().kind, LockFailure::WouldBlock);

    // A deadline already past tries once and reports the conflict.
    auto third = FileLock::open(path).value();
    auto timed = third.lock_until(LockMode::Exclusive, std::chrono::steady_clock::now());
    ASSERT_FALSE(timed);
    EXPECT_EQ(timed.error().kind, LockFailure::WouldBlock);

    first->unlock();
    *second = FileLock::open(path).value();  // closing releases the lock
    EXPECT_TRUE(third.try_lock(LockMode::Exclusive));
    EXPECT_TRUE(fs::exists(path));
}

TEST(FileLock, OwnSharedLockConvertsToExclusive) {
    TempRoot root;
    auto path = root.path() / "migration.lock";
    auto held = FileLock::open_locked(path, LockMode::Shared).value();
    EXPECT_TRUE(held.try_lock(LockMode::Exclusive));
    auto other = FileLock::open_locked(path, LockMode::Shared);
    ASSERT_FALSE(other);
    EXPECT_TRUE(held.try_lock(LockMode::Shared));
    auto second = FileLock::open_locked(path, LockMode::Shared);
    ASSERT_TRUE(second);

    // A refused upgrade keeps the shared lock: an exclusive taker is still kept away.
    ASSERT_FALSE(held.try_lock(LockMode::Exclusive));
    EXPECT_TRUE(held.held());
    second->unlock();
    EXPECT_FALSE(FileLock::open_locked(path, LockMode::Exclusive));
}

TEST(FileLock, OpenFailureNamesThePath) {
    TempRoot root;
    auto path = root.path() / "missing-folder/x.lock";
    auto opened = FileLock::open(path);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), path.string() + ": No such file or directory");
}

}  // namespace
}  // namespace varneth::base
