// The storage error's sentences and the `.last-used` marks.
#include "game/leases/storage_error.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/files.hpp"

#include "support/temp_root.hpp"

namespace varneth::leases {
namespace {

namespace fs = std::filesystem;
using Kind = NativeCacheError::Kind;

// Each row pairs an error with its full sentence. The row for the launcher's folder expects the
// advice about the variable, so one of the root variables has to be set while the test runs.
TEST(StorageError, Texts) {
    testing::TempRoot temp;
    fs::create_directories(temp.launcher_home());
    auto link = temp.path() / "link";
    // The link leads to the launcher's folder but lies outside the path to it. The expected text
    // is therefore the general refusal and not the advice about the real folder, because the
    // comparison goes by name.
    fs::create_directory_symlink(temp.launcher_home(), link);
    struct Case {
        NativeCacheError error;
        std::string text;
    };
    for (auto const& each : std::vector<Case>{
             {NativeCacheError::busy(), "A native build or cache cleanup is running. Try again when it finishes."},
             {NativeCacheError::io("x: denied"), "Could not access the native build cache: x: denied"},
             {{.kind = Kind::VersionInUse, .text = "A, B"}, "In use by A, B. Pick another version for it first."},
             {{.kind = Kind::UnsupportedFileSystem},
              "A folder Varneth uses is on a file system it doesn't support. Keep the launcher's data and game "
              "folders on a local drive."},
             {{.kind = Kind::UnsupportedFileSystem, .path = temp.launcher_home()},
              "Varneth can't use " + temp.launcher_home().string() +
                  ": its file system isn't supported. Set VARNETH_LAUNCHER_HOME to a folder on a local drive."},
             {{.kind = Kind::UnsupportedFileSystem, .path = fs::path("/elsewhere")},
              "Varneth can't use /elsewhere: its file system isn't supported. It must be on a local drive."},
             {{.kind = Kind::UnexpectedEntry, .path = link},
              "Refusing native cache cleanup at an unexpected file or link: " + link.string()},
         }) {
        SCOPED_TRACE(each.text);
        EXPECT_EQ(native_cache_error_text(each.error), each.text);
    }
    // An Io error gets the path put in front of its text, with a colon between them.
    EXPECT_EQ(error_with_path("/p", NativeCacheError::io("gone")).text, "/p: gone");
}

TEST(StorageError, LastUsedMarks) {
    // With openat2, and as on a kernel without it.
    for (bool without : {false, true}) {
        SCOPED_TRACE(without ? "without openat2" : "with openat2");
        pretend_no_openat2_for_tests(without);
        // Each round has a fresh tree, so marks from the openat2 round can't satisfy the checks of
        // the fallback round.
        testing::TempRoot temp;
        auto folder = temp.path() / "cache";
        fs::create_directories(folder / "inner");
        auto file = temp.write("entry.bin", "x");
        // An existing mark with content shows that a refresh empties the file; the check below
        // reads it back as "".
        temp.write("cache/.last-used", "old");
        EXPECT_TRUE(touch_last_used(folder));
        EXPECT_TRUE(touch_last_used(file));
        EXPECT_EQ(base::read_whole_file(folder / ".last-used").value(), "");
        EXPECT_TRUE(fs::is_regular_file(temp.path() / ".entry.bin.last-used"));
        // A missing path succeeds and must not be created by the call.
        EXPECT_TRUE(touch_last_used(temp.path() / "gone"));
        EXPECT_FALSE(fs::exists(temp.path() / "gone"));
        fs::create_directory_symlink(folder, temp.path() / "link");
        // The first path is the link itself, the second a real folder reached through it. Both
        // differ from their canonical form, and the error carries the path as it was passed in.
        for (auto const& through : {temp.path() / "link", temp.path() / "link" / "inner"}) {
            auto refused = touch_last_used(through);
            ASSERT_FALSE(refused);
            EXPECT_EQ(refused.error().kind, Kind::UnexpectedEntry);
            EXPECT_EQ(refused.error().path, through);
        }
        // The mark would have landed here if the path through the link had been followed.
        EXPECT_FALSE(fs::exists(folder / "inner" / ".last-used"));
        // A special file is not a cache entry: it is refused and gets no mark.
        auto pipe = temp.path() / "pipe";
        // The pipe's path contains no link, so it passes the canonical check and is refused for
        // its file type.
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        auto special = touch_last_used(pipe);
        ASSERT_FALSE(special);
        EXPECT_EQ(special.error().kind, Kind::UnexpectedEntry);
        EXPECT_FALSE(fs::exists(temp.path() / ".pipe.last-used"));
        // The walk itself refuses a linked folder on the way.
        EXPECT_TRUE(open_folder_beneath_root(folder / "inner"));
        // The call goes straight to the walk, without the canonical check of touch_last_used, so
        // the refusal has to come from opening the "link" part.
        EXPECT_FALSE(open_folder_beneath_root(temp.path() / "link" / "inner"));
    }
    // The switch applies to the whole process, so leaving it on would keep later tests on the
    // fallback.
    pretend_no_openat2_for_tests(false);
}

}  // namespace
}  // namespace varneth::leases
