// The storage error's sentences and the `.last-used` marks.
#include "game/leases/storage_error.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/temp_root.hpp"

namespace varneth::leases {
namespace {

namespace fs = std::filesystem;
using Kind = NativeCacheError::Kind;

TEST(StorageError, Texts) {
    testing::TempRoot temp;
    fs::create_directories(temp.launcher_home());
    auto link = temp.path() / "link";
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
    EXPECT_EQ(error_with_path("/p", NativeCacheError::io("gone")).text, "/p: gone");
}

TEST(StorageError, LastUsedMarks) {
    testing::TempRoot temp;
    auto folder = temp.path() / "cache";
    fs::create_directories(folder);
    auto file = temp.write("entry.bin", "x");
    EXPECT_TRUE(touch_last_used(folder));
    EXPECT_TRUE(touch_last_used(file));
    EXPECT_TRUE(fs::is_regular_file(folder / ".last-used"));
    EXPECT_TRUE(fs::is_regular_file(temp.path() / ".entry.bin.last-used"));
    EXPECT_TRUE(touch_last_used(temp.path() / "gone"));
    fs::create_directory_symlink(folder, temp.path() / "link");
    auto refused = touch_last_used(temp.path() / "link");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, Kind::UnexpectedEntry);
    EXPECT_EQ(refused.error().path, temp.path() / "link");
}

}  // namespace
}  // namespace varneth::leases
