// Removing storage items through their root's handle, and their last-use marks.
#include "runs/storage/item_removal.hpp"

#include <gtest/gtest.h>

#include "services/i18n/i18n.hpp"
#include "support/temp_root.hpp"

namespace varneth::storage {
namespace {

namespace fs = std::filesystem;
using Kind = leases::NativeCacheError::Kind;

// Paths written as `launcher/…` through `temp` are the ones the tests look up below `root.path`.
// `temp` is declared first, so it is destroyed last, after the storage root has let go of its
// handle.
struct RemovalFixture {
    testing::TempRoot temp;
    StorageRoot root;

    RemovalFixture() {
        fs::create_directories(temp.launcher_home());
        root = open_storage_root(fs::canonical(temp.launcher_home())).value();
    }
    StorageItem item(fs::path const& relative, StorageCategory category) {
        return make_storage_item(root, relative, category).value();
    }
};

// Removal takes the files and leaves the folders, so `bin` is still there afterwards. The three
// lock files are not written by the test; they appear during the removal and stay in the item's
// folder.
TEST(StorageItemRemoval, RustCompilerItemGoesWithoutLeases) {
    RemovalFixture fixture;
    fixture.temp.write("launcher/rust/1.0/bin/rustc", "x");
    fixture.temp.write("launcher/rust/1.0/lib", "y");
    auto item = fixture.item("rust/1.0", StorageCategory::RustCompiler);
    ASSERT_TRUE(remove_storage_item(item));
    auto home = fixture.root.path;
    EXPECT_FALSE(fs::exists(home / "rust/1.0/bin/rustc"));
    EXPECT_FALSE(fs::exists(home / "rust/1.0/lib"));
    EXPECT_TRUE(fs::is_directory(home / "rust/1.0/bin"));
    for (auto const* name : {".cargo-lock", ".package-cache", ".package-cache-mutate"}) {
        EXPECT_TRUE(fs::is_regular_file(home / "rust/1.0" / name)) << name;
    }
    // Gone already: nothing to do.
    EXPECT_TRUE(remove_storage_item(fixture.item("rust/2.0", StorageCategory::RustCompiler)));
}

TEST(StorageItemRemoval, LinkSwappedInAfterTheWalkRemovesNothing) {
    RemovalFixture fixture;
    fixture.temp.write("launcher/rust/1.0/file", "x");
    // The item is made while `rust` is still a real folder, so it holds the root handle from
    // before the swap. `elsewhere/1.0` exists, so the path still leads somewhere through the link,
    // and the refusal comes from the walk, which fails to open `rust` and reports Io.
    auto item = fixture.item("rust/1.0", StorageCategory::RustCompiler);
    auto elsewhere = fixture.temp.write("elsewhere/1.0/file", "keep");
    fs::rename(fixture.root.path / "rust", fixture.temp.path() / "moved");
    fs::create_directory_symlink(fixture.temp.path() / "elsewhere", fixture.root.path / "rust");
    auto removed = remove_storage_item(item);
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().kind, Kind::Io);
    EXPECT_TRUE(fs::exists(elsewhere));
}

TEST(StorageItemRemoval, KeptReasons) {
    RemovalFixture fixture;
    fixture.temp.write("launcher/mod-browser/x.json", "{}");
    fixture.temp.write("launcher/versions/v0.3.1/.installed", "");
    auto kept = remove_storage_item(fixture.item("mod-browser", StorageCategory::OtherCaches));
    ASSERT_FALSE(kept);
    EXPECT_EQ(kept.error().kind, Kind::LeaseUnknown);
    EXPECT_TRUE(fs::exists(fixture.root.path / "mod-browser/x.json"));

    // The expected kind shows that the version check answers before the lease coverage is asked.
    // The error's text is the user found by that check, and the message is compared with it rather
    // than with a fixed name.
    auto played = remove_storage_item(fixture.item("versions/v0.3.1", StorageCategory::SpareGameBuilds));
    ASSERT_FALSE(played);
    EXPECT_EQ(played.error().kind, Kind::VersionInUse);
    EXPECT_EQ(leases::native_cache_error_text(played.error()),
              "In use by " + played.error().text + ". Pick another version for it first.");
    EXPECT_TRUE(fs::exists(fixture.root.path / "versions/v0.3.1/.installed"));
}

TEST(StorageItemRemoval, LastUsedMarks) {
    RemovalFixture fixture;
    fs::create_directories(fixture.root.path / "cache/github");
    fixture.temp.write("launcher/logs/foo", "x");
    auto folder = fixture.item("cache/github", StorageCategory::OtherCaches);
    auto file = fixture.item("logs/foo", StorageCategory::OtherCaches);
    // Five seconds of slack, because a file system may stamp a new file with a coarser clock than
    // the one read here.
    auto before = std::chrono::system_clock::now() - std::chrono::seconds(5);
    auto folder_time = last_used_time(folder);
    ASSERT_TRUE(folder_time && *folder_time);
    EXPECT_GE(**folder_time, before);
    EXPECT_TRUE(fs::is_regular_file(fixture.root.path / "cache/github/.last-used"));
    ASSERT_TRUE(last_used_time(file));
    EXPECT_TRUE(fs::is_regular_file(fixture.root.path / "logs/.foo.last-used"));
    // An item that is gone is a success without a time, not an error.
    EXPECT_EQ(last_used_time(fixture.item("gone", StorageCategory::OtherCaches)).value(), std::nullopt);

    // A folder already holds the mark's name, so creating the mark ends in EEXIST and the type
    // check has to refuse it.
    fs::create_directories(fixture.root.path / "mod-browser/.last-used");
    auto odd = last_used_time(fixture.item("mod-browser", StorageCategory::OtherCaches));
    ASSERT_FALSE(odd);
    EXPECT_EQ(odd.error().kind, Kind::UnexpectedEntry);
}

}  // namespace
}  // namespace varneth::storage
