// Mirroring a folder: only differing files are rewritten, files the source lost go,
// and a link in the source stops the copy.
#include "content/native_mods/copy_folders.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "support/temp_root.hpp"

namespace varneth::native_mods {
namespace {

namespace fs = std::filesystem;

// Runs the mirror three times on one pair of folders: into a missing destination, after one file
// was removed and another added, and with a link in the source.
TEST(CopyFolders, MirrorRewritesOnlyWhatDiffers) {
    testing::TempRoot root;
    auto source = root.path() / "source";
    auto copy = root.path() / "copy";
    root.write(source / "a/one.txt", "1");
    root.write(source / "two.txt", "2");
    // Gives the file an execute bit, which a copy made with default permissions would lack.
    fs::permissions(source / "two.txt", fs::perms::owner_all);
    ASSERT_TRUE(mirror_folder(source, copy));
    EXPECT_EQ(base::read_whole_file(copy / "a/one.txt").value(), "1");
    EXPECT_EQ(fs::status(copy / "two.txt").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);

    // An hour back is far enough that a needless rewrite, which sets the time to now, would show
    // in the comparison below.
    auto old_time = fs::last_write_time(copy / "a/one.txt") - std::chrono::hours(1);
    fs::last_write_time(copy / "a/one.txt", old_time);
    fs::remove(source / "two.txt");
    root.write(source / "a/three.txt", "3");
    ASSERT_TRUE(mirror_folder(source, copy));
    EXPECT_EQ(fs::last_write_time(copy / "a/one.txt"), old_time);
    EXPECT_FALSE(fs::exists(copy / "two.txt"));
    EXPECT_TRUE(fs::exists(copy / "a/three.txt"));

    // What the link points to doesn't matter, as the walk refuses it without opening it.
    fs::create_symlink("/etc/passwd", source / "a/link");
    auto linked = mirror_folder(source, copy);
    ASSERT_FALSE(linked);
    EXPECT_EQ(linked.error(), (source / "a/link").string() + " is a link: copy the file instead.");
}

TEST(CopyFolders, AnUnreadableSourceFileFailsTheMirror) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "every file is readable to root";
    }
    testing::TempRoot root;
    auto source = root.path() / "source";
    auto copy = root.path() / "copy";
    root.write(source / "secret.txt", "s");
    // Listing needs permissions on the folder only, so the walk succeeds and the failure comes
    // from reading the file.
    fs::permissions(source / "secret.txt", fs::perms::none);
    auto mirrored = mirror_folder(source, copy);
    // Restored before the assertion, because a failing ASSERT leaves the test at once.
    fs::permissions(source / "secret.txt", fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_FALSE(mirrored);
    EXPECT_TRUE(mirrored.error().starts_with((source / "secret.txt").string() + ": ")) << mirrored.error();
}

}  // namespace
}  // namespace varneth::native_mods
