// The storage run under its lock: a fresh report, a busy lock, a kept clean-up and the
// report's JSON form.
#include "runs/storage/storage_report.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "base/file_lock.hpp"
#include "mod_package/holder/holder_marker.hpp"
#include "mod_package/holder/run_records.hpp"
#include "mod_package/holder/run_root.hpp"
#include "support/temp_root.hpp"

namespace varneth::storage {
namespace {

namespace fs = std::filesystem;
using Kind = leases::NativeCacheError::Kind;

// Both questions are answered no, so neither native builds nor processes on the test machine can
// change which versions count as spare.
VersionQuestions idle_versions() {
    return {.used_by_native_build = [](auto const&) { return false; }, .running = [](auto const&) { return false; }};
}

TEST(StorageReport, FreshFolderReportsFiveEmptyRows) {
    testing::TempRoot temp;
    auto lock = open_storage_lock();
    ASSERT_TRUE(lock);
    auto report = storage_inventory(*lock, {}, idle_versions());
    ASSERT_TRUE(report);
    ASSERT_EQ(report->rows.size(), 5u);
    for (auto const& row : report->rows) {
        EXPECT_TRUE(row.kept.empty());
        EXPECT_EQ(row.freed_bytes, 0u);
        // Nothing was asked to be cleared, so what remains must equal what was measured, row by
        // row, and the totals below must agree in the same way.
        EXPECT_EQ(row.remaining_bytes, row.bytes);
    }
    EXPECT_EQ(report->remaining_bytes, report->total_bytes);
    auto json = storage_report_json(*report);
    std::vector<std::string> keys;
    for (auto const& [key, value] : json.items()) {
        keys.push_back(key);
    }
    // The keys are compared as a list, not as a set, because their order is part of the JSON form.
    EXPECT_EQ(keys, (std::vector<std::string>{"rows", "total_bytes", "remaining_bytes"}));
    EXPECT_EQ(json["rows"][0].dump(),
              R"({"category":"build-files","bytes":0,"freed_bytes":0,"remaining_bytes":0,"kept":[]})");

    // A second run while the lock is held is busy at once.
    auto second = open_storage_lock();
    // `lock` is still in scope here, so the refusal shows that the lock also excludes a second
    // holder within one process and does not wait for the first.
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().kind, Kind::Busy);
}

TEST(StorageReport, HeldCargoLockKeepsTheCompilerPart) {
    testing::TempRoot temp;
    temp.write("launcher/rust/1.0/bin/rustc", std::string(5000, 'r'));
    temp.write("launcher/rust/1.0/.cargo-lock", "");
    temp.write("launcher/cargo/registry/x", "x");
    // Holding `.cargo-lock` exclusively stands in for a running build tool. It is taken before the
    // clean-up starts and stays held to the end of the test.
    auto held = base::FileLock::open_locked(temp.launcher_home() / "rust/1.0/.cargo-lock", base::LockMode::Exclusive);
    ASSERT_TRUE(held);
    auto lock = open_storage_lock();
    ASSERT_TRUE(lock);
    auto report = storage_inventory(*lock, {.category = StorageCategory::RustCompiler}, idle_versions());
    ASSERT_TRUE(report);
    // Rows are found by the category's number, which works because the report keeps all five rows
    // in category order, even the empty ones.
    auto const& row = report->rows[static_cast<std::size_t>(StorageCategory::RustCompiler)];
    ASSERT_EQ(row.kept.size(), 1u);
    EXPECT_EQ(row.kept[0].reason, "A native build or cache cleanup is running. Try again when it finishes.");
    EXPECT_GT(row.kept[0].bytes, 0u);
    EXPECT_TRUE(fs::exists(temp.launcher_home() / "rust/1.0/bin/rustc"));
    // A kept compiler part ends the clean-up: `cargo`, after it, stays.
    EXPECT_TRUE(fs::exists(temp.launcher_home() / "cargo/registry/x"));
}

TEST(StorageReport, OtherCachesGoUnlessTheirRecordIsHeld) {
    testing::TempRoot temp;
    auto home = temp.launcher_home();
    temp.write("launcher/versions/v0.3.1/.installed", "");
    temp.write("launcher/versions/v0.3.1/varneth-client", "ELF" + std::string(mod_package::holder::k_holder_marker));
    temp.write("launcher/cache/github/a.bin", std::string(20000, 'a'));
    temp.write("launcher/mod-browser/b.bin", std::string(20000, 'b'));
    temp.write("varneth/saves/world/level.dat", "keep");
    auto root = mod_package::holder::open_run_root(fs::canonical(home));
    ASSERT_TRUE(root);
    auto browser = mod_package::holder::open_dir_handle(fs::canonical(home / "mod-browser"));
    ASSERT_TRUE(browser);
    // A shared hold on the record of `mod-browser` is enough to keep that folder, as the
    // expectations below require. The record is tied to the opened folder, not to its path text.
    auto record = mod_package::holder::open_path_record(*root, browser->get(), base::LockMode::Shared);
    ASSERT_TRUE(record);

    auto lock = open_storage_lock();
    ASSERT_TRUE(lock);
    auto report = storage_inventory(*lock, {.category = StorageCategory::OtherCaches}, idle_versions());
    ASSERT_TRUE(report) << leases::native_cache_error_text(report.error());
    auto const& row = report->rows[static_cast<std::size_t>(StorageCategory::OtherCaches)];
    EXPECT_GT(row.freed_bytes, 0u);
    // One held entry costs only itself: `cache/github` is freed while `mod-browser` is listed as
    // kept with its reason.
    ASSERT_EQ(row.kept.size(), 1u);
    EXPECT_EQ(row.kept[0].reason, "A native build or cache cleanup is running. Try again when it finishes.");
    EXPECT_FALSE(fs::exists(home / "cache/github/a.bin"));
    EXPECT_TRUE(fs::exists(home / "mod-browser/b.bin"));
    // The saves lie outside the walked cache places, so a clean-up must leave them whatever else
    // it clears.
    EXPECT_TRUE(fs::exists(temp.path() / "varneth/saves/world/level.dat"));
}

TEST(StorageReport, FinishedRunRecordsGoOnlyWhenCleaningAndNoLaunchHoldsTheGate) {
    testing::TempRoot temp;
    temp.write("launcher/versions/v0.3.1/.installed", "");
    fs::path home = fs::canonical(temp.launcher_home());
    fs::path game = home / "versions/v0.3.1";
    fs::path record = home / "run-records" / std::string(64, 'c');
    fs::create_directories(record);
    // An identity is the device and inode of the entry itself; `lstat` does not follow a link to
    // its target.
    auto identity = [](fs::path const& path) {
        struct stat info {};
        ::lstat(path.c_str(), &info);
        return mod_package::holder::Identity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    };
    mod_package::holder::Record launch;
    launch.entry.data = home.string();
    // The record names two trees: the game folder together with the identity of its `.installed`
    // file, and the record's own folder, which has no such file.
    launch.entry.trees = {{game.string(), identity(game), identity(game / ".installed")},
                          {record.string(), identity(record), std::nullopt}};
    launch.roots = {identity(game), identity(record)};
    temp.write("launcher/run-records/" + std::string(64, 'c') + "/launch.json", mod_package::holder::launch_record_json(launch));
    // While this value lives it plays a launch that is still being prepared and so holds the gate.
    auto preparing = mod_package::holder::open_run_root(home);
    ASSERT_TRUE(preparing);

    auto lock = open_storage_lock();
    ASSERT_TRUE(lock);
    struct Step {
        char const* label;
        CleanupRequest request;
        bool launch_preparing;
        bool record_stays;
    };
    // The steps share one folder, so their order matters. The step that removes the record must
    // come last, and the gate, once let go in the second step, is not taken again.
    Step const steps[] = {
        {"a clean-up while a launch holds the gate", {.all = true}, true, true},
        {"a report", {}, false, true},
        {"a clean-up", {.all = true}, false, false},
    };
    for (auto const& step : steps) {
        SCOPED_TRACE(step.label);
        if (!step.launch_preparing) {
            // Assigning an error destroys the run root held inside `preparing`, which lets go of
            // the gate. Doing so again in the third step changes nothing.
            preparing = tl::unexpected(mod_package::holder::RecordError{});
        }
        auto report = storage_inventory(*lock, step.request, idle_versions());
        // A held gate does not make the run fail: the report succeeds in the first step too, and
        // only the record stays.
        ASSERT_TRUE(report) << leases::native_cache_error_text(report.error());
        EXPECT_EQ(fs::exists(record), step.record_stays);
    }
}

}  // namespace
}  // namespace varneth::storage
