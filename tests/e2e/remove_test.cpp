// The `remove` command as a user types it: a version goes (and the settings' choice
// moves off it), with the same text line under `--json`; a version that isn't
// installed, one an instance plays and one a running game uses are refused and stay.
// A stand-in `ps` first on PATH tells which games run.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "base/file_lock.hpp"
#include "base/files.hpp"
#include "base/process.hpp"
#include "mod_package/holder/run_root.hpp"
#include "support/stand_in.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"
#include "launcher_run.hpp"

namespace varneth {
namespace {

namespace fs = std::filesystem;
using testing::TempRoot;

struct Installed {
    TempRoot root;
    testing::StandInPath bin{root.path() / "bin"};

    Installed() {
        for (auto const* name : {"nightly-2026-03-01-aaaaaaa", "v0.2.102", "v0.2.101"}) {
            root.write(root.launcher_home() / "versions" / name / ".installed", "");
            root.write(root.launcher_home() / "versions" / name / "varneth-client", "");
        }
        // The main instance plays v0.2.102; the selection (already moved to per-instance
        // versions) is v0.2.101.
        root.write(root.launcher_home() / "instances.json", R"({"instances": {"varneth": {"version": "v0.2.102"}}})");
        root.write(root.launcher_home() / "settings.json",
                   R"({"selected": "v0.2.101", "following": "v0.2.101", "instance_versions_migrated": true})");
        bin.put_first_on_path(root.env());
        running("");
    }

    void running(std::string const& command_line) {
        bin.add("ps", "printf '%s\\n' /sbin/init " + testing::shell_quote(command_line));
    }

    fs::path folder(std::string_view name) const { return root.launcher_home() / "versions" / std::string(name); }
};

TEST(RemoveCommand, RemovesAndMovesTheSelection) {
    Installed data;
    auto removed = launcher({"remove", "v0.2.101"});
    EXPECT_EQ(removed.status.code, 0) << removed.stderr_text;
    EXPECT_EQ(removed.stdout_text, "Removed v0.2.101.\n");
    EXPECT_EQ(removed.stderr_text, "");
    EXPECT_FALSE(fs::exists(data.folder("v0.2.101")));
    // The choice moves to the default of what stays: the newest Nightly.
    auto settings = nlohmann::json::parse(base::read_whole_file(data.root.launcher_home() / "settings.json").value());
    EXPECT_EQ(settings["selected"], "nightly-2026-03-01-aaaaaaa");
    EXPECT_EQ(settings["following"], "nightly-2026-03-01-aaaaaaa");
    EXPECT_EQ(launcher({"versions", "--installed", "--json"}).stdout_text.find("v0.2.101"), std::string::npos);

    auto json = launcher({"--json", "remove", "nightly-2026-03-01-aaaaaaa"});
    EXPECT_EQ(json.status.code, 0) << json.stderr_text;
    EXPECT_EQ(json.stdout_text, "Removed nightly-2026-03-01-aaaaaaa.\n");
}

TEST(RemoveCommand, RefusalsLeaveTheVersion) {
    Installed data;
    struct Case {
        std::string tag;
        std::string running;
        std::string error;
    };
    for (auto const& each : std::vector<Case>{
             {"v0.2.100", "", "error: v0.2.100 is not installed.\n"},
             {"V0.2.101", "", "error: V0.2.101 is not installed.\n"},
             {"v0.2.102", "", "error: In use by Varneth. Pick another version for it first.\n"},
             {"v0.2.101", data.folder("v0.2.101").string() + "/varneth-client --world x",
              "error: v0.2.101 is running. Quit it first.\n"},
         }) {
        SCOPED_TRACE(each.tag);
        data.running(each.running);
        auto run = launcher({"remove", each.tag});
        EXPECT_EQ(run.status.code, 1);
        EXPECT_EQ(run.stdout_text, "");
        EXPECT_EQ(run.stderr_text, each.error);
        EXPECT_TRUE(fs::exists(data.folder("v0.2.102") / ".installed"));
        EXPECT_TRUE(fs::exists(data.folder("v0.2.101") / ".installed"));
    }
}

// A game holding the version folder's record keeps it; once it lets go the folder goes
// without leaving a trash entry or a record file. The clean-up the removal starts
// reports its own failure in one line and does not fail the removal.
TEST(RemoveCommand, HeldRecordThenCleanUpFailure) {
    Installed data;
    auto home = data.root.launcher_home();
    auto folder = data.folder("v0.2.101");
    {
        auto registry = mod_package::holder::open_run_root(home).value();
        auto handle = mod_package::holder::open_dir_handle(folder).value();
        auto game = mod_package::holder::open_path_record(registry, handle.get(), base::LockMode::Shared);
        ASSERT_TRUE(game);
        auto refused = launcher({"remove", "v0.2.101"});
        EXPECT_EQ(refused.status.code, 1);
        EXPECT_EQ(refused.stderr_text, "error: v0.2.101 is in use by a running game. Quit it first.\n");
        EXPECT_TRUE(fs::exists(folder / ".installed"));
        EXPECT_TRUE(fs::exists(folder / "varneth-client"));
    }
    data.root.write(home / "native/.build.lock", "");
    auto build = base::FileLock::open_locked(home / "native/.build.lock", base::LockMode::Exclusive);
    ASSERT_TRUE(build);
    auto removed = launcher({"remove", "v0.2.101"});
    EXPECT_EQ(removed.status.code, 0) << removed.stderr_text;
    EXPECT_EQ(removed.stdout_text, "Removed v0.2.101.\n");
    EXPECT_EQ(removed.stderr_text, "A native build or cache cleanup is running. Try again when it finishes.\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
    for (auto const& entry : fs::directory_iterator(home / "versions")) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".trash-")) << entry.path();
    }
    std::set<std::string> left;
    for (auto const& entry : fs::directory_iterator(home / "run-leases")) {
        left.insert(entry.path().filename().string());
    }
    EXPECT_EQ(left, (std::set<std::string>{"gate", "publication"}));
}

}  // namespace
}  // namespace varneth
