// Folder handles that follow no link, and the run-record locks: shared holders coexist,
// an exclusive one is refused at once, records follow the folder and not its path.
#include "mod_package/holder/run_root.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "support/temp_root.hpp"

namespace varneth::mod_package::holder {
namespace {

namespace fs = std::filesystem;
using base::LockMode;
using RecordKind = RecordError::Kind;

// The cases differ in where the refusal comes from. A relative path, an empty one and ".." are
// turned down as BadPath, while a link is noticed when its component is opened and comes back as
// that open's Io error. A "." component is harmless and is dropped.
TEST(RunRoot, DirHandlesFollowNoLink) {
    testing::TempRoot temp;
    fs::create_directories(temp.path() / "real/inner");
    fs::create_directory_symlink(temp.path() / "real", temp.path() / "link");
    struct Case {
        std::string path;
        // Empty when the path must open.
        std::optional<RecordKind> failure;
    };
    auto root = temp.path().string();
    for (auto const& each : std::vector<Case>{{root + "/real/inner", {}},
                                              {root + "/./real/./inner", {}},
                                              {"real/inner", RecordKind::BadPath},
                                              {"", RecordKind::BadPath},
                                              {root + "/real/../real", RecordKind::BadPath},
                                              {root + "/link/inner", RecordKind::Io},
                                              {root + "/link", RecordKind::Io}}) {
        SCOPED_TRACE(each.path);
        auto handle = open_dir_handle(each.path);
        ASSERT_EQ(handle.has_value(), !each.failure);
        if (each.failure) {
            EXPECT_EQ(handle.error().kind, *each.failure);
        } else {
            EXPECT_GE(handle->get(), 3);
        }
    }
}

TEST(RunRoot, HandlesStayAboveStandardStreams) {
    testing::TempRoot temp;
    // The kernel gives a new descriptor the lowest free number, so with 0 closed the next open
    // would land on standard input's slot unless the handle is moved up.
    int saved = ::dup(0);
    ::close(0);
    auto handle = open_dir_handle(temp.path());
    ::dup2(saved, 0);
    ::close(saved);
    // Checked only once descriptor 0 is restored, because a failing ASSERT_TRUE leaves the test at
    // once.
    ASSERT_TRUE(handle);
    EXPECT_GE(handle->get(), 3);
}

TEST(RunRoot, EntryMetadata) {
    testing::TempRoot temp;
    auto file = temp.write("file", "");
    fs::create_directory_symlink(temp.path(), temp.path() / "link");
    // value() yields the inner optional, so these checks tell "found" from "missing"; a missing
    // entry is a success that holds nothing.
    EXPECT_TRUE(entry_metadata_no_follow(temp.path(), EntryWanted::Folder).value());
    EXPECT_TRUE(entry_metadata_no_follow(file, EntryWanted::File).value());
    EXPECT_FALSE(entry_metadata_no_follow(temp.path() / "gone", EntryWanted::Folder).value());
    // The link leads to a folder, the wanted kind, so a lookup that followed it would succeed
    // here.
    EXPECT_EQ(entry_metadata_no_follow(temp.path() / "link", EntryWanted::Folder).error(),
              (RecordError{.kind = RecordKind::BadPath, .path = (temp.path() / "link").string()}));
    EXPECT_EQ(entry_metadata_no_follow(file, EntryWanted::Folder).error().kind, RecordKind::BadPath);
}

TEST(RunRoot, OpenCreatesRootAndRefusesLinks) {
    testing::TempRoot temp;
    // Neither "new" nor "home" exists yet, so the parent has to be created too.
    auto root = open_run_root(temp.path() / "new/home");
    ASSERT_TRUE(root);
    EXPECT_TRUE(fs::is_regular_file(temp.path() / "new/home/run-leases/gate"));
    fs::create_directory_symlink(temp.path() / "new/home", temp.path() / "link");
    EXPECT_EQ(open_run_root(temp.path() / "link").error().kind, RecordKind::BadPath);
    // The gate is held shared by every open root.
    auto gate = base::FileLock::open_locked(temp.path() / "new/home/run-leases/gate", LockMode::Exclusive);
    EXPECT_FALSE(gate);
}

TEST(RunRoot, RecordsLockAndFollowTheFolder) {
    testing::TempRoot temp;
    auto root = open_run_root(temp.path() / "home").value();
    fs::create_directories(temp.path() / "games/a");
    auto folder = open_dir_handle(temp.path() / "games/a").value();

    // A flock belongs to the open file description, not to the process, so separate opens within
    // this test count as separate holders and can conflict.
    auto first = open_path_record(root, folder.get(), LockMode::Shared);
    auto second = open_path_record(root, folder.get(), LockMode::Shared);
    ASSERT_TRUE(first && second);
    // A SHA-256 is 32 bytes, written as two hex digits each.
    EXPECT_EQ(first->name.size(), 64u);
    EXPECT_EQ(open_path_record(root, folder.get(), LockMode::Exclusive).error().kind, RecordKind::Locked);
    // Another process holding it shared is just another holder.
    pid_t child = ::fork();
    // The child must leave through _exit. The locks it inherited share the parent's open file
    // descriptions, so running their destructors would unlock them for the parent as well.
    if (child == 0) {
        auto again = open_path_record(root, folder.get(), LockMode::Shared);
        ::_exit(again ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // A rename keeps device and inode, so the record's name must stay the same.
    fs::rename(temp.path() / "games/a", temp.path() / "games/b");
    auto moved = open_dir_handle(temp.path() / "games/b").value();
    std::string name = first->name;
    // Assigning an error destroys the held record and frees its lock. Both shared holders have to
    // go before the exclusive lock can be granted.
    first = tl::unexpected(RecordError{});
    second = tl::unexpected(RecordError{});
    auto exclusive = open_path_record(root, moved.get(), LockMode::Exclusive);
    ASSERT_TRUE(exclusive);
    EXPECT_EQ(exclusive->name, name);

    // This handle was opened before the rename but still refers to the same folder, so it meets
    // the exclusive holder.
    auto shared_again = open_path_record(root, folder.get(), LockMode::Shared);
    EXPECT_EQ(shared_again.error().kind, RecordKind::Locked);
    ASSERT_TRUE(remove_path_record(std::move(*exclusive)));
    EXPECT_FALSE(fs::exists(temp.path() / "home/run-leases" / name));
}

TEST(RunRoot, SharedRemovalAndOddRecordFiles) {
    testing::TempRoot temp;
    auto root = open_run_root(temp.path() / "home").value();
    auto folder = open_dir_handle(temp.path()).value();
    auto shared = open_path_record(root, folder.get(), LockMode::Shared).value();
    // Built before the record is moved away, since its name goes with it.
    auto file = temp.path() / "home/run-leases" / shared.name;
    auto removed = remove_path_record(std::move(shared));
    EXPECT_EQ(removed.error(), (RecordError{.kind = RecordKind::Io, .error_number = EINVAL}));
    EXPECT_TRUE(fs::exists(file));

    fs::create_directory(temp.path() / "home/run-leases/dir");
    // The target is an existing regular file, so only the refusal to follow links can make this
    // open fail.
    fs::create_symlink(file, temp.path() / "home/run-leases/link");
    EXPECT_FALSE(open_locked_file(root.leases_fd(), "dir", LockMode::Shared, CloseOnly::No, true));
    EXPECT_FALSE(open_locked_file(root.leases_fd(), "link", LockMode::Shared, CloseOnly::No, true));
    // The root's shared hold is on `gate`, a different file, so it doesn't stand in the way of an
    // exclusive publication.
    EXPECT_TRUE(open_publication(root, LockMode::Exclusive));
}

}  // namespace
}  // namespace varneth::mod_package::holder
