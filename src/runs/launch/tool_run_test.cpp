// A server started by a tool: its console, its newest lines and its end, and the stop
// that asks first and kills the group only when asked in vain.
#include "runs/launch/tool_run.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "support/temp_root.hpp"

namespace varneth::launch {
namespace {

using namespace std::chrono_literals;

// A console that answers each line, and stops on "stop" unless told to ignore it.
leases::GameCommand console(testing::TempRoot const& root, bool ignores_stop) {
    std::string script = std::string("echo ready; ") + (ignores_stop ? "trap '' TERM; " : "") +
                         "while read -r line; do echo \"got $line\"; " +
                         (ignores_stop ? "" : "[ \"$line\" = stop ] && exit 0; ") + "done; sleep 600";
    return {.program = "/bin/sh", .args = {"-c", script}, .cwd = root.path(), .env = {}};
}

template <class Done>
void wait_until(Done done) {
    for (int i = 0; i < 300 && !done(); ++i) std::this_thread::sleep_for(20ms);
}

TEST(ToolRun, ConsoleLinesAndACleanStop) {
    testing::TempRoot root;
    auto run = spawn_tool_run(GameKind::DedicatedServer, console(root, false));
    ASSERT_TRUE(run.has_value()) << run.error();
    run->send_console_line("say hi");
    wait_until([&] { return run->output().line_count() >= 2; });
    EXPECT_EQ(run->output().recent_output_lines(5), (std::vector<std::string>{"ready", "got say hi"}));
    EXPECT_EQ(run->output().recent_output_lines(1), (std::vector<std::string>{"got say hi"}));
    EXPECT_EQ(run->exit_state(), ExitState(StillRunning{}));
    stop_server_child(*run, 30s);
    EXPECT_EQ(run->exit_state(), ExitState(Ended{}));
    EXPECT_EQ(run->output().lines_from(1), (std::vector<std::string>{"got say hi", "got stop"}));
    // Ended already: no wait, no signal.
    stop_server_child(*run, 30s);
}

TEST(ToolRun, ALongRunsReplyIsFoundAfterOlderLinesAreDropped) {
    CapturedOutput output;
    for (std::size_t line = 0; line < CapturedOutput::k_capacity + 5; ++line) output.add_line("chatter");
    auto noted = output.line_count();
    output.add_line("There are 0 of a max of 10 players online");
    EXPECT_EQ(output.lines_from(noted), (std::vector<std::string>{"There are 0 of a max of 10 players online"}));
    EXPECT_EQ(output.lines_from(0).size(), CapturedOutput::k_capacity);
    EXPECT_EQ(output.recent_output_lines(1), output.lines_from(noted));
}

TEST(ToolRun, KeepsTheNewestTwoThousandLines) {
    CapturedOutput output;
    for (int line = 1; line <= 2500; ++line) output.add_line(std::to_string(line));
    auto kept = output.lines_from(0);
    ASSERT_EQ(kept.size(), 2000u);
    EXPECT_EQ(kept.front(), "501");
    EXPECT_EQ(kept.back(), "2500");
}

TEST(ToolRun, AServerThatIgnoresStopIsKilledWithItsGroup) {
    testing::TempRoot root;
    auto run = spawn_tool_run(GameKind::DedicatedServer, console(root, true));
    ASSERT_TRUE(run.has_value()) << run.error();
    EXPECT_FALSE(run->output().wait_for_end(0ms));
    stop_server_child(*run, 200ms);
    // The kill's end reaches the output from the child's reader.
    ASSERT_TRUE(run->output().wait_for_end(1min));
    auto ended = std::get<Ended>(run->exit_state());
    ASSERT_TRUE(ended.text.has_value());
    EXPECT_NE(ended.text->find("9"), std::string::npos) << *ended.text;
}

}  // namespace
}  // namespace varneth::launch
