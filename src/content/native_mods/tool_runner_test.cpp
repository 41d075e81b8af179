// Build tools as stand-in scripts: what reaches the log, what a failure says, what a
// stop leaves (nothing of the group), and the priority a tool runs at.
#include "content/native_mods/tool_runner.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <gtest/gtest.h>
#include <thread>

#include "base/files.hpp"
#include "content/native_mods/build_log.hpp"
#include "content/native_mods/build_state.hpp"
#include "content/native_mods/tool_output.hpp"
#include "support/stand_in.hpp"
#include "support/temp_root.hpp"

namespace varneth::native_mods {
namespace {

namespace fs = std::filesystem;

struct ToolFixture {
    testing::TempRoot root;
    testing::StandInPath tools{root.path() / "bin"};

    ToolFixture() {
        clear_build_cancel();
        EXPECT_TRUE(reset_native_build_log());
    }
    ~ToolFixture() { clear_build_cancel(); }

    std::string log() const { return base::read_whole_file(native_build_log_path()).value(); }
};

TEST(ToolRunner, AFailureShowsItsFirstErrorsAndItsEnd) {
    ToolFixture f;
    fs::path tool = f.tools.add("tool", R"(
for i in 1 2 3 4 5 6; do echo "error[E0$i]: broken $i" >&2; done
for i in $(seq 7 20); do echo "line $i" >&2; done
exit 3)");
    auto ran = run_build_tool({.program = tool}, "Compiling Tides");
    ASSERT_FALSE(ran);
    std::string expected = "Compiling Tides failed (exit status: 3). Its first errors and the end of its output, the "
                           "whole of it in " +
                           native_build_log_path().string() + ":\n";
    for (int i = 1; i <= 4; ++i) {
        expected += "error[E0" + std::to_string(i) + "]: broken " + std::to_string(i) + "\n";
    }
    expected += "…\n";
    for (int i = 9; i <= 20; ++i) {
        expected += "line " + std::to_string(i) + (i < 20 ? "\n" : "");
    }
    EXPECT_EQ(ran.error(), expected);
    EXPECT_TRUE(f.log().starts_with("$ \"" + tool.string() + "\"\nerror[E01]: broken 1\n")) << f.log();
}

TEST(ToolRunner, ProgressBarsAndColoursStayOutOfTheLog) {
    ToolFixture f;
    fs::path tool = f.tools.add("tool", R"(printf '\033[1m\033[32mCompiling\033[0m tides\r   Building [===>   ] 3/9\rdone\n' >&2)");
    ToolCommand command{.program = tool, .args = {"a \"b\"", "two\nlines\t\x01"}, .cwd = f.root.path()};
    command.set("CARGO_HTTP_PROXY", "http://user:secret@proxy:3128");
    command.remove("RUSTFLAGS");
    ASSERT_TRUE(run_build_tool(command, "Step"));
    std::string log = f.log();
    EXPECT_TRUE(log.starts_with("$ cd \"" + f.root.path().string() +
                                "\" && env -u RUSTFLAGS CARGO_HTTP_PROXY=\"http://proxy:3128\" \"" + tool.string() +
                                "\" \"a \\\"b\\\"\" \"two\\nlines\\t\\u{1}\"\nCompiling tides\ndone\nStep: "))
        << log;
    EXPECT_EQ(log.find("secret"), std::string::npos);

    // Output that ends without a line feed: the timing line still starts a line.
    ASSERT_TRUE(reset_native_build_log());
    ASSERT_TRUE(run_build_tool({.program = f.tools.add("tool", "printf 'no line end'")}, "Step"));
    EXPECT_TRUE(f.log().find("\nno line end\nStep: ") != std::string::npos) << f.log();
    EXPECT_TRUE(f.log().ends_with(" ms\n"));
}

// Whether any live (not yet ended) process belongs to the group; an ended one may
// linger unreaped where nothing reaps orphans.
bool group_lives(pid_t group) {
    for (auto const& entry : fs::directory_iterator("/proc")) {
        std::string stat;
        if (auto text = base::read_whole_file(entry.path() / "stat")) {
            stat = *text;
        } else {
            continue;
        }
        auto close = stat.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        char state = 0;
        int parent = 0;
        int process_group = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d %d", &state, &parent, &process_group) == 3 &&
            process_group == group && state != 'Z' && state != 'X') {
            return true;
        }
    }
    return false;
}

TEST(ToolRunner, AStopEndsTheWholeGroup) {
    ToolFixture f;
    fs::path started = f.root.path() / "started";
    fs::path tool = f.tools.add("tool", "sleep 30 &\necho $$ > " + testing::shell_quote(started.string()) + "\nsleep 30\n");
    std::thread stopper([&] {
        while (!fs::exists(started) || fs::file_size(started) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        request_build_cancel();
    });
    auto ran = run_build_tool({.program = tool}, "Step");
    stopper.join();
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error(), "Build cancelled");
    EXPECT_TRUE(f.log().ends_with("Build cancelled.\n"));
    pid_t group = std::stoi(base::read_whole_file(started).value());
    // The background sleep got the stop too; give it the moment to go.
    for (int i = 0; i < 100 && group_lives(group); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(group_lives(group));

    // A stop before the start starts nothing and logs nothing.
    ASSERT_TRUE(reset_native_build_log());
    EXPECT_EQ(run_build_tool({.program = tool}, "Step").error(), "Build cancelled");
    EXPECT_EQ(f.log(), "");
}

TEST(ToolRunner, ToolsRunAtTheLowestPriority) {
    ToolFixture f;
    int const own_priority = ::getpriority(PRIO_PROCESS, 0);  // not 0 under `nice make test`
    fs::path tool = f.tools.add("tool", "nice\nionice -p $$\n");
    ASSERT_TRUE(run_build_command({.program = tool}, "Checking the pinned registry index"));
    std::string log = f.log();
    EXPECT_TRUE(log.starts_with("Checking the pinned registry index\n$ ")) << log;
    EXPECT_NE(log.find("\n19\nbest-effort: prio 7\n"), std::string::npos) << log;
    EXPECT_EQ(::getpriority(PRIO_PROCESS, 0), own_priority);
}

// A run held back and then appended leaves the log as the same run alone would, and
// ends the same way; only the measured time may differ.
TEST(ToolRunner, AHeldRunLogsWhatARunAloneLogs) {
    struct Case {
        char const* name;
        std::string script;
        bool output_file;
    };
    std::vector<Case> const cases{
        {"output into the log, errors cleaned", R"(echo out; printf '\033[1mwarn\033[0m\n' >&2; echo err >&2)", false},
        {"output without a line end", "printf 'no line end'", false},
        {"output into a file of its own", "echo '{\"a\":1}'; echo note >&2", true},
        {"a failure", "echo 'error: broken' >&2; exit 2", false},
    };
    auto without_time = [](std::string text) {
        for (auto at = text.find(": "); at != std::string::npos; at = text.find(": ", at + 2)) {
            auto digits = text.find_first_not_of("0123456789", at + 2);
            if (digits != at + 2 && digits != std::string::npos && text.compare(digits, 4, " ms\n") == 0) {
                text.replace(at + 2, digits - at - 2, "N");
            }
        }
        return text;
    };
    for (auto const& each : cases) {
        SCOPED_TRACE(each.name);
        ToolFixture f;
        fs::path tool = f.tools.add("tool", each.script);
        fs::path out = f.root.path() / "out.json";
        auto output = [&] {
            return each.output_file ? base::UniqueFd(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666))
                                    : base::UniqueFd();
        };
        ASSERT_TRUE(append_native_build_log("before"));
        auto alone = run_build_tool_into({.program = tool}, "Step", output());
        auto alone_log = f.log();
        auto alone_out = base::read_whole_file(out).value_or("");

        ASSERT_TRUE(reset_native_build_log());
        ASSERT_TRUE(append_native_build_log("before"));
        auto held = run_build_tool_held({.program = tool}, "Step", output());
        EXPECT_EQ(f.log(), "before\n");
        ASSERT_TRUE(append_held_log(held.log));
        EXPECT_EQ(without_time(f.log()), without_time(alone_log));
        EXPECT_EQ(base::read_whole_file(out).value_or(""), alone_out);
        ASSERT_EQ(bool(held.result), bool(alone));
        if (!alone) {
            EXPECT_EQ(held.result.error(), alone.error());
        }
    }
}

TEST(ToolOutput, SummariesHintsAndCleaning) {
    EXPECT_EQ(clean_tool_output("   Building [=====>  ] 3/9"), std::nullopt);
    EXPECT_EQ(strip_terminal_escapes("\x1b[1;32mok\x1b[0m \x1b(B"), "ok (B");
    EXPECT_EQ(add_internals_hint("error[E0433]: failed"), "error[E0433]: failed");
    EXPECT_EQ(add_internals_hint("E0603 internals"),
              "E0603 internals\nGame internals must be declared: run cargo varneth-mod internals sync in the mod's "
              "folder, then build again.");
    std::string log = native_build_log_path().string();
    EXPECT_EQ(tool_failure_text("varneth-mixins", "exit status: 1", {"error: x"},
                                {"error: x", R"({"code":"E_MIXIN_X","message":"bad","file":"/w/mixins.incoming/tides/src/a.rs"})"}),
              "varneth-mixins failed (exit status: 1). The end of its output, the whole of it in " + log +
                  ":\ntides: E_MIXIN_X: bad (/w/mixins.incoming/tides/src/a.rs)");
    EXPECT_EQ(tool_failure_text("s", "exit status: 1", {}, {R"({"code":"C","message":"m","file":"mixins.incoming/a.rs"})"}),
              "s failed (exit status: 1). The end of its output, the whole of it in " + log + ":\nC: m (mixins.incoming/a.rs)");
}

}  // namespace
}  // namespace varneth::native_mods
