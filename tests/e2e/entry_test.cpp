// The executable as a user starts it: which role each argument list selects, and what
// the data location does at start-up.
#include <gtest/gtest.h>

#include "base/process.hpp"
#include "support/temp_root.hpp"

namespace varneth {
namespace {

using testing::TempRoot;

base::CapturedRun run_launcher(std::vector<std::string> args) {
    return base::run_capture({.program = VARNETH_LAUNCHER_EXE, .args = std::move(args)}).value();
}

TEST(Entry, ArgumentsChooseTheRole) {
    TempRoot root;
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out, err;
    } cases[] = {
        {{"-V"}, 0, "varneth-launcher 0.2.108\n", ""},
        {{"--version"}, 0, "varneth-launcher 0.2.108\n", ""},
        {{"--relocate-data"}, 1, "", "varneth-launcher: moving the data folder is not built yet\n"},
        {{"--relocate-data", "/t", "--restartx"}, 1, "", "varneth-launcher: moving the data folder is not built yet\n"},
        {{"--relocate-data", "/t", "--restart", "more"}, 1, "",
         "varneth-launcher: moving the data folder with a window is not built yet\n"},
        // Not the first argument, or joined to its value: the command line's.
        {{"x", "--relocate-data", "/t"}, 1, "", "varneth-launcher: the command line (x) is not built yet\n"},
        {{"--relocate-data=/t"}, 1, "", "varneth-launcher: the command line (--relocate-data=/t) is not built yet\n"},
        {{"apply-update"}, 1, "", "varneth-launcher: installing a launcher update is not built yet\n"},
        {{}, 1, "", "varneth-launcher: the window is not built yet\n"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        auto run = run_launcher(c.args);
        EXPECT_EQ(run.status.code, c.code);
        EXPECT_EQ(run.stdout_text, c.out);
        EXPECT_EQ(run.stderr_text, c.err);
    }
}

TEST(Entry, DataLocationAtStartUp) {
    TempRoot root;
    root.env().unset("VARNETH_LAUNCHER_HOME");
    root.env().unset("VARNETH_HOME");
    auto lock = root.path() / "home/.config/varneth-launcher-location/migration.lock";

    // The data-move child never opens the data location.
    EXPECT_EQ(run_launcher({"--relocate-data", "/t"}).status.code, 1);
    EXPECT_FALSE(std::filesystem::exists(lock));

    // A broken location file does not stop the launcher; the lock is taken.
    root.write("home/.config/varneth-launcher-location/location.json", "{ not json");
    auto run = run_launcher({"--version"});
    EXPECT_EQ(run.status.code, 0);
    EXPECT_EQ(run.stderr_text, "");
    EXPECT_TRUE(std::filesystem::exists(lock));
}

}  // namespace
}  // namespace varneth
