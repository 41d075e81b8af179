/*
 * Runs removals against real files in a temporary data folder. The first test collects refusals (a
 * held record, a denying check, odd paths, a link) and looks after each one for files that must
 * have survived. The second lets a folder and a loose file go and checks that neither the record
 * of the folder nor a trash entry is left behind.
 */
#include "mod_package/holder/guarded_removal.hpp"

#include <gtest/gtest.h>

#include "support/temp_root.hpp"

namespace varneth::mod_package::holder {
namespace {

namespace fs = std::filesystem;

// Agrees to everything, so a refusal under it comes from the locks or the path.
InUseCheck const s_allow = [](int, bool) -> Result<void> { return {}; };

TEST(GuardedRemoval, RefusesAFolderInUseAndLinks) {
    testing::TempRoot temp;
    auto data = temp.path() / "data";
    auto folder = data / "versions" / "v1";
    temp.write("data/versions/v1/.installed", "");
    temp.write("data/versions/v1/game.jar", "x");
    auto root = open_run_root(data);
    ASSERT_TRUE(root);

    // Another holder (a running game) keeps the folder's record shared.
    auto handle = open_dir_handle(folder);
    ASSERT_TRUE(handle);
    auto held = open_path_record(*root, handle->get(), base::LockMode::Shared);
    ASSERT_TRUE(held);
    auto refused = remove_guarded(*root, folder, s_allow);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().step, GuardedRemovalError::Step::Record);
    EXPECT_EQ(refused.error().record->kind, RecordError::Kind::Locked);
    EXPECT_TRUE(fs::exists(folder / ".installed"));
    // Overwriting the result destroys the shared record it held. Were it still held, the next call
    // would stop at the record lock and never reach the denying check.
    held = tl::unexpected(RecordError{});

    auto denied = remove_guarded(*root, folder, [](int, bool) -> Result<void> { return fail("no"); });
    ASSERT_FALSE(denied);
    EXPECT_EQ(denied.error().refusal, "no");
    EXPECT_TRUE(fs::exists(folder / ".installed"));

    // A path whose last part is no name of its own ("v1/.", "v1/", "v1/sub/..") is refused
    // before anything is touched, a folder inside named like the entry included.
    temp.write("data/versions/v1/v1/keep", "x");
    // For "v1/." the parent is v1 and the resolved name is "v1", so a rename by that name would
    // hit the inner v1. The `keep` file would reveal it.
    for (auto const& odd : {folder / ".", fs::path(folder.string() + "/"), folder / "v1" / ".."}) {
        SCOPED_TRACE(odd.string());
        auto refused_odd = remove_guarded(*root, odd, s_allow);
        ASSERT_FALSE(refused_odd);
        EXPECT_EQ(refused_odd.error().record->kind, RecordError::Kind::BadPath);
        EXPECT_TRUE(fs::exists(folder / ".installed"));
        EXPECT_TRUE(fs::exists(folder / "v1" / "keep"));
    }

    fs::create_directory_symlink(folder, data / "versions" / "link");
    auto link = remove_guarded(*root, data / "versions" / "link", s_allow);
    ASSERT_FALSE(link);
    EXPECT_EQ(link.error().record->kind, RecordError::Kind::BadPath);
    EXPECT_TRUE(fs::exists(folder / ".installed"));
}

TEST(GuardedRemoval, RemovesFolderRecordAndTrash) {
    testing::TempRoot temp;
    auto data = temp.path() / "data";
    auto folder = data / "versions" / "v1";
    temp.write("data/versions/v1/.installed", "");
    temp.write("data/versions/v1/sub/file", "x");
    temp.write("data/versions/loose.txt", "x");
    auto root = open_run_root(data);
    ASSERT_TRUE(root);
    struct stat status {};
    // The record's file name is built from the folder's device and inode, which can't be read once
    // the folder is gone.
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    auto record_file = data / "run-leases" / path_record_name(status.st_dev, status.st_ino);

    ASSERT_TRUE(remove_guarded(*root, folder, s_allow));
    ASSERT_TRUE(remove_guarded(*root, data / "versions" / "loose.txt", s_allow));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(fs::exists(record_file));
    // An empty parent also proves that no ".trash-" entry stayed behind.
    EXPECT_TRUE(fs::is_empty(data / "versions"));
    EXPECT_NE(next_trash_name(), next_trash_name());
}

}  // namespace
}  // namespace varneth::mod_package::holder
