// Build-tool locks, lock scans, removal plans and the removal itself, on small trees.
#include "game/leases/safe_removal.hpp"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <set>

#include "base/file_lock.hpp"
#include "mod_package/holder/holder_marker.hpp"
#include "support/temp_root.hpp"

namespace varneth::leases {
namespace {

namespace fs = std::filesystem;
using Kind = leases::NativeCacheError::Kind;

// The O_PATH handle gives no right to read the folder; it only serves as the base for calls that
// take a folder descriptor. O_DIRECTORY makes the open fail for anything but a folder.
base::UniqueFd open_handle(fs::path const& path) {
    return base::UniqueFd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// The whole name has to match: a folder in front of it or a suffix behind it makes it an ordinary
// file name.
TEST(SafeRemoval, LockNames) {
    for (auto const* name : {".cargo-lock", ".package-cache", ".package-cache-mutate", ".build.lock"}) {
        EXPECT_TRUE(is_build_lock_name(name)) << name;
    }
    EXPECT_FALSE(is_build_lock_name("a/.cargo-lock"));
    EXPECT_FALSE(is_build_lock_name(".cargo-lock.x"));
}

TEST(SafeRemoval, TakesTheLocksAFolderNeeds) {
    testing::TempRoot temp;
    auto root = temp.path() / "root";
    fs::create_directories(root / "target/debug");
    fs::create_directories(root / "plain");
    temp.write("root/registry/.package-cache-mutate", "");
    struct Case {
        char const* folder;
        std::size_t locks;
        std::vector<char const*> present;
    };
    // Neither "target/debug" nor "plain" starts with a lock file, and "registry" starts with only
    // one of its two. The names in `present` therefore also show that taking a lock creates its
    // file when it is missing.
    for (auto const& each : std::vector<Case>{
             {"target/debug", 1, {".cargo-lock"}},
             {"plain", 0, {}},
             {"registry", 2, {".package-cache", ".package-cache-mutate"}},
         }) {
        SCOPED_TRACE(each.folder);
        auto dir = open_handle(root / each.folder);
        // The relative folder name goes in beside the handle. "target/debug" is empty at this
        // point, yet one lock is expected for it, while the equally empty "plain" needs none.
        auto held = take_build_tool_locks(dir.get(), each.folder);
        ASSERT_TRUE(held);
        EXPECT_EQ(held->size(), each.locks);
        for (auto const* name : each.present) {
            EXPECT_TRUE(fs::exists(root / each.folder / name));
        }
    }
    // A folder that needs no lock must not be left with a new lock file in it.
    EXPECT_FALSE(fs::exists(root / "plain/.cargo-lock"));
}

// Files go in plan order and nothing is rolled back: "a/one" is already gone when the lock in "b"
// turns out to be held, so the result is Busy with "b/two" and "c/three" still there.
TEST(SafeRemoval, HeldLockKeepsThatFileAndTheRest) {
    testing::TempRoot temp;
    auto root = temp.path() / "root";
    temp.write("root/a/one", "1");
    temp.write("root/b/two", "2");
    temp.write("root/c/three", "3");
    temp.write("root/b/.cargo-lock", "");
    // The lock is held by this same process until the test ends, so the removal's own attempt has
    // to conflict even within one process.
    auto held = base::FileLock::open_locked(root / "b/.cargo-lock", base::LockMode::Exclusive);
    ASSERT_TRUE(held);
    auto dir = open_handle(root);
    RemovalPlan plan{.files = {"a/one", "b/two", "c/three"}, .root = open_handle(root)};
    auto removed = remove_files_safely(plan, dir.get());
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().kind, Kind::Busy);
    EXPECT_FALSE(fs::exists(root / "a/one"));
    EXPECT_TRUE(fs::exists(root / "b/two"));
    EXPECT_TRUE(fs::exists(root / "c/three"));
}

// "root/a" is a link to "outside", so the planned "a/file" would reach a file beyond the root. The
// removal must fail before it deletes anything there.
TEST(SafeRemoval, LinkOnThePathRemovesNothing) {
    testing::TempRoot temp;
    auto root = temp.path() / "root";
    fs::create_directories(root);
    auto outside = temp.write("outside/file", "keep");
    fs::create_directory_symlink(temp.path() / "outside", root / "a");
    auto dir = open_handle(root);
    // The plan is written by hand because planning this folder is refused, as the end of the test
    // shows. The removal has to check the path itself and not rely on the plan.
    RemovalPlan plan{.files = {"a/file"}, .root = open_handle(root)};
    auto removed = remove_files_safely(plan, dir.get());
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().kind, Kind::Io);
    EXPECT_TRUE(fs::exists(outside));
    // Not even a lock file may appear behind the link, so the path has to be refused before locks
    // are created.
    EXPECT_FALSE(fs::exists(temp.path() / "outside/.cargo-lock"));

    // A folder holding a link cannot be planned at all.
    auto planned = plan_folder_removal(dir.get());
    ASSERT_FALSE(planned);
    EXPECT_EQ(planned.error().kind, Kind::UnexpectedEntry);
    EXPECT_EQ(planned.error().path, fs::path("a"));
}

// A whole folder is planned and removed: the files go, while subfolders stay and the build-tool
// lock files remain.
TEST(SafeRemoval, WholeFolderLeavesFoldersAndLocks) {
    testing::TempRoot temp;
    auto root = temp.path() / "root";
    temp.write("root/item/x", "x");
    temp.write("root/item/sub/y", "y");
    auto staging = open_handle(root);
    auto item = base::UniqueFd(::open((root / "item").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    auto plan = plan_folder_removal(item.get());
    ASSERT_TRUE(plan);
    // The two entries are "x" and "sub/y"; the folder "sub" itself is not listed.
    EXPECT_EQ(plan->files.size(), 2u);
    // A planned path that turned into a folder is left in place.
    plan->files.push_back("sub/became-folder");
    // The path is a folder by the time the removal reaches it. That does not count as a failure:
    // the call still succeeds and the other files are removed.
    fs::create_directories(root / "item/sub/became-folder");
    ASSERT_TRUE(remove_files_safely(*plan, staging.get()));
    EXPECT_FALSE(fs::exists(root / "item/x"));
    EXPECT_FALSE(fs::exists(root / "item/sub/y"));
    EXPECT_TRUE(fs::is_directory(root / "item/sub/became-folder"));
    // None of these three files existed before, so the removal created them, and it must leave
    // them behind as regular files.
    for (auto const* name : {".cargo-lock", ".package-cache", ".package-cache-mutate"}) {
        EXPECT_TRUE(fs::is_regular_file(root / "item" / name)) << name;
    }
    // `rfind` with position 0 tests only for a prefix. No entry with a temporary trash name may
    // remain in the folder given as the second handle.
    for (auto const& entry : fs::directory_iterator(root)) {
        EXPECT_NE(entry.path().filename().string().rfind(".trash-", 0), 0u) << entry.path();
    }
}

TEST(SafeRemoval, PlanOneFile) {
    testing::TempRoot temp;
    auto root = temp.path() / "root";
    temp.write("root/file", "f");
    fs::create_directories(root / "folder");
    auto dir = open_handle(root);
    EXPECT_TRUE(plan_file_removal(dir.get(), "file"));
    // Each name fails for its own reason: a folder, a build lock name (refused although no such
    // file exists here), a path of two parts, and the parent folder.
    for (auto const* name : {"folder", ".cargo-lock", "a/b", ".."}) {
        SCOPED_TRACE(name);
        auto planned = plan_file_removal(dir.get(), name);
        ASSERT_FALSE(planned);
        EXPECT_EQ(planned.error().kind, Kind::UnexpectedEntry);
    }
}

TEST(SafeRemoval, TrashNamesNeverRepeat) {
    std::set<std::string> names;
    for (int i = 0; i < 1000; ++i) {
        // `insert` reports false for a name already in the set, so one repeat among the 1000 fails
        // the test.
        EXPECT_TRUE(names.insert(next_storage_trash_name()).second);
    }
}

// The steps build on each other: every file written stays in place and changes the verdicts after
// it, so their order matters.
TEST(SafeRemoval, LeasedVerdicts) {
    testing::TempRoot temp;
    auto home = temp.launcher_home();
    // This program carries the holder marker, so at first no older program stands in the way and
    // "mod-browser" may be removed.
    temp.write("launcher/versions/v1/varneth-client", std::string(mod_package::holder::k_holder_marker));
    temp.write("launcher/mod-browser/cache.json", "{}");
    temp.write("launcher/native/target/release/out", "o");
    auto verdict_of = [](fs::path const& path) {
        auto dir = open_handle(path);
        return leased_removal_verdict({.path = path}, dir.get(), true);
    };
    EXPECT_TRUE(verdict_of(home / "mod-browser"));
    EXPECT_EQ(verdict_of(home / "native/target/release").error().kind, Kind::OutputsUnproven);
    // One build-tool lock file in the folder is enough to turn the allowed removal into
    // OutputsUnproven.
    temp.write("launcher/mod-browser/.package-cache", "");
    EXPECT_EQ(verdict_of(home / "mod-browser").error().kind, Kind::OutputsUnproven);
    // A program without the marker makes the lease state unknown for "mod-browser" as well. The
    // lock file is still there, so LeaseUnknown takes precedence over OutputsUnproven.
    temp.write("launcher/versions/v2/varneth-client", "old");
    EXPECT_EQ(verdict_of(home / "mod-browser").error().kind, Kind::LeaseUnknown);
    EXPECT_EQ(verdict_of(home / "versions/v2").error().kind, Kind::LeaseUnknown);
    auto dir = open_handle(home / "versions/v2");
    // The same folder was refused just above; only `allow_older_programs` differs.
    EXPECT_TRUE(leased_removal_verdict({.path = home / "versions/v2", .allow_older_programs = true}, dir.get(), true));
}

// The version verdict is the leased one plus the native build question, asked only
// once the coverage allows the removal.
TEST(SafeRemoval, VersionVerdicts) {
    testing::TempRoot temp;
    auto home = temp.launcher_home();
    temp.write("launcher/versions/v1/varneth-client", "old");
    temp.write("launcher/versions/v2/varneth-client", std::string(mod_package::holder::k_holder_marker));
    temp.write("launcher/versions/v2/lib/.cargo-lock", "");
    temp.write("outside/v3/varneth-client", "old");
    // An empty `refusal` means the removal is allowed, and `asked` tells whether the build
    // callback must have been called.
    struct Case {
        fs::path path;
        bool allow_older;
        std::optional<std::string> build;
        std::optional<Kind> refusal;
        bool asked;
    };
    // Row three would also be refused for "native-a", but LeaseUnknown comes first and the
    // callback is not asked. In row four, allowing older programs does not help a folder outside
    // the launcher's versions. In row five, the old program in "v1" does not count against "v2",
    // which gets past the lease check and is refused as OutputsUnproven.
    for (auto const& each : std::vector<Case>{
             {home / "versions/v1", true, std::nullopt, std::nullopt, true},
             {home / "versions/v1", true, "native-a", Kind::SuppliesBuild, true},
             {home / "versions/v1", false, "native-a", Kind::LeaseUnknown, false},
             {temp.path() / "outside/v3", true, std::nullopt, Kind::LeaseUnknown, false},
             {home / "versions/v2", false, std::nullopt, Kind::OutputsUnproven, true},
         }) {
        SCOPED_TRACE(each.path.string());
        std::vector<std::string> asked;
        auto build_using = [&](std::string_view version) {
            asked.emplace_back(version);
            return each.build;
        };
        auto dir = open_handle(each.path);
        RemovalTarget target{.path = each.path, .allow_older_programs = each.allow_older, .allow_links_inside = true};
        // The version name is "v1" in every row, whatever the path, so the callback must receive
        // this argument and not a name taken from the folder.
        auto verdict = version_removal_verdict(target, "v1", build_using, dir.get(), true);
        EXPECT_EQ(verdict ? std::nullopt : std::optional(verdict.error().kind), each.refusal);
        // Comparing the whole list also catches a callback that is asked twice.
        EXPECT_EQ(asked, each.asked ? std::vector<std::string>{"v1"} : std::vector<std::string>{});
        if (each.refusal == Kind::SuppliesBuild) {
            EXPECT_EQ(native_cache_error_text(verdict.error()),
                      "This version supplies resources to native build native-a. Remove that build first.");
        }
    }
}

}  // namespace
}  // namespace varneth::leases
