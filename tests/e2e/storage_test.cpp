// The `storage` command as a user runs it: the fresh report, a busy native build, a kept
// compiler part and clearing the other caches of a data folder with a played version.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/file_lock.hpp"
#include "base/process.hpp"
#include "mod_package/holder/holder_marker.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"
#include "launcher_run.hpp"

namespace varneth {
namespace {

namespace fs = std::filesystem;
using testing::TempRoot;

TEST(StorageCommand, FreshFolderReportsFiveRows) {
    TempRoot root;
    auto run = launcher({"storage"});
    EXPECT_EQ(run.status.code, 0);
    EXPECT_EQ(run.stderr_text, "Runtime lease registry entries: 0\n");
    auto report = nlohmann::json::parse(run.stdout_text);
    ASSERT_EQ(report["rows"].size(), 5u);
    for (auto const& row : report["rows"]) {
        EXPECT_EQ(row["kept"], nlohmann::json::array());
    }
    EXPECT_TRUE(report.contains("total_bytes"));
    EXPECT_TRUE(report.contains("remaining_bytes"));
    EXPECT_EQ(launcher({"--json", "storage"}).stdout_text, run.stdout_text);
}

TEST(StorageCommand, BusyBuildAndKeptCompilerPart) {
    TempRoot root;
    auto home = root.launcher_home();
    root.write("launcher/native/.build.lock", "");
    {
        auto build = base::FileLock::open_locked(home / "native/.build.lock", base::LockMode::Exclusive);
        ASSERT_TRUE(build);
        auto busy = launcher({"storage", "--clear", "all"});
        EXPECT_EQ(busy.status.code, 1);
        EXPECT_EQ(busy.stdout_text, "");
        EXPECT_EQ(busy.stderr_text,
                  "error: A native build or cache cleanup is running. Try again when it finishes.\n");
    }
    root.write("launcher/rust/1.0/bin/rustc", std::string(5000, 'r'));
    root.write("launcher/rust/1.0/.cargo-lock", "");
    auto cargo = base::FileLock::open_locked(home / "rust/1.0/.cargo-lock", base::LockMode::Exclusive);
    ASSERT_TRUE(cargo);
    auto kept = launcher({"storage", "--clear", "rust-compiler"});
    EXPECT_EQ(kept.status.code, 1);
    EXPECT_FALSE(nlohmann::json::parse(kept.stdout_text)["rows"][3]["kept"].empty());
    EXPECT_NE(kept.stderr_text.find("error: A native build or cache cleanup is running."), std::string::npos);
    EXPECT_EQ(launcher({"storage", "--clear", "all"}).status.code, 0);
}

TEST(StorageCommand, AReportAloneFailsWithTheFirstKeptReason) {
    // A cache that a build without run leases may use is kept; the report says so, and
    // so does the exit status, after the report is printed.
    TempRoot root;
    root.write("launcher/mod-browser/x.json", "{}");
    root.write("launcher/versions/v0.3.1/.installed", "");
    auto report = launcher({"storage"});
    EXPECT_EQ(report.status.code, 1);
    EXPECT_FALSE(nlohmann::json::parse(report.stdout_text)["rows"][4]["kept"].empty());
    EXPECT_EQ(report.stderr_text, "Runtime lease registry entries: 0\n"
                                  "error: An older game build can use this cache without runtime leases.\n");
    EXPECT_TRUE(fs::exists(root.launcher_home() / "mod-browser/x.json"));
}

TEST(StorageCommand, ClearsOtherCachesAndLeavesInstancesAlone) {
    TempRoot root;
    root.write("launcher/versions/v0.3.1/.installed", "");
    root.write("launcher/versions/v0.3.1/varneth-client", "ELF" + std::string(mod_package::holder::k_holder_marker));
    root.write("launcher/cache/github/a.bin", std::string(300'000, 'a'));
    root.write("launcher/mod-browser/b.bin", std::string(200'000, 'b'));
    auto world = root.write("varneth/saves/world/level.dat", "keep");
    auto listed = nlohmann::json::parse(launcher({"storage"}).stdout_text);
    EXPECT_GE(listed["rows"][4]["bytes"].get<std::uint64_t>(), 500'000u);
    auto cleared = launcher({"storage", "--clear", "other-caches"});
    EXPECT_EQ(cleared.status.code, 0) << cleared.stderr_text;
    EXPECT_GT(nlohmann::json::parse(cleared.stdout_text)["rows"][4]["freed_bytes"].get<std::uint64_t>(), 0u);
    EXPECT_FALSE(fs::exists(root.launcher_home() / "cache/github/a.bin"));
    EXPECT_TRUE(fs::exists(world));
}

}  // namespace
}  // namespace varneth
