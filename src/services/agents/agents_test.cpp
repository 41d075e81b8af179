#include "services/agents/agents.hpp"

#include <gtest/gtest.h>

#include "support/stand_in.hpp"
#include "support/temp_root.hpp"

namespace varneth::agents {
namespace {

// The add command runs the client's own program with its arguments as given and puts
// what came of it in one sentence.
TEST(AgentAddCommand, RunsTheClientAndSaysHowItWent) {
    testing::TempRoot root;
    testing::StandInPath bin(root.path() / "bin");
    bin.put_first_on_path(root.env());
    bin.add_recorder("claude");
    bin.add("codex", "echo 'already configured' >&2; exit 1\n");
    bin.add("cursor", "echo 'only on stdout'; exit 2\n");
    // Found, but no program the system will start.
    root.write("bin/gemini", "not a program\n");
    struct Case {
        std::string program;
        AddOutcome outcome;
    };
    Case const cases[] = {
        {"claude", {true, "Added. Restart claude if it is open, then ask it: \"Say hello from Varneth\"."}},
        {"codex", {false, "codex said: already configured"}},
        {"cursor", {false, "cursor said: only on stdout"}},
        {"goose", {false, "goose is not installed here (or not on the PATH): copy the config instead."}},
        {"gemini", {false, "Could not run gemini: Permission denied"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.program);
        auto outcome = run_agent_add(c.program, {"mcp", "add", "my server", "--", "it's"});
        EXPECT_EQ(outcome.ok, c.outcome.ok);
        EXPECT_EQ(outcome.text, c.outcome.text);
    }
    EXPECT_EQ(bin.calls("claude"), (std::vector<std::vector<std::string>>{{"mcp", "add", "my server", "--", "it's"}}));

    // A client installed where its installer puts it, off the PATH, is found there too.
    testing::StandInPath local(root.path() / "home/.local/bin");
    local.add_recorder("goose");
    EXPECT_TRUE(run_agent_add("goose", {"mcp"}).ok);

    // The PATH comes before the installers' folders; a program found nowhere is asked
    // for by its bare name.
    local.add_recorder("claude");
    EXPECT_EQ(locate_agent_program("claude"), root.path() / "bin" / "claude");
    EXPECT_EQ(locate_agent_program("goose"), root.path() / "home/.local/bin/goose");
    EXPECT_EQ(locate_agent_program("nowhere"), std::filesystem::path("nowhere"));
}

// The connection test reads the server's answers as a client would: the answer to its
// tools/list, by the integer id 2 alone, gives the count; anything else says why not.
TEST(AgentConnectionTest, CountsTheListedToolsOrSaysWhyNot) {
    testing::TempRoot root;
    testing::StandInPath bin(root.path() / "bin");
    // Each stand-in reads the three lines to their end, as a server does, then answers.
    auto server = [&](std::string const& name, std::string const& answers) {
        return bin.add(name, "cat >/dev/null\n" + answers);
    };
    std::string const hello = R"(echo '{"jsonrpc":"2.0","id":1,"result":{}}')" "\n";
    struct Case {
        std::string name;
        std::string answers;
        Result<std::size_t> expected;
    };
    Case const cases[] = {
        {"two", hello + "echo 'a log line'\n" R"(echo '{"jsonrpc":"2.0","id":2,"result":{"tools":[{},{}]}}')",
         std::size_t{2}},
        {"none", hello + R"(echo '{"jsonrpc":"2.0","id":2,"result":{"tools":[]}}')", std::size_t{0}},
        {"refused", hello + R"(echo '{"jsonrpc":"2.0","id":2,"error":{"code":-32603,"message":"no"}}')",
         fail("The MCP server did not list its tools.")},
        {"text-id", hello + R"(echo '{"jsonrpc":"2.0","id":"2","result":{"tools":[{}]}}')",
         fail("The MCP server did not list its tools.")},
        {"silent", "true", fail("The MCP server did not list its tools.")},
        {"broken", hello + "echo boom >&2\nexit 1", fail("boom")},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto tested = test_mcp_server(server(c.name, c.answers));
        ASSERT_EQ(tested.has_value(), c.expected.has_value()) << (tested ? "" : tested.error());
        if (tested) {
            EXPECT_EQ(*tested, *c.expected);
        } else {
            EXPECT_EQ(tested.error(), c.expected.error());
        }
    }
    auto missing = test_mcp_server(root.path() / "no such server");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Could not start " + (root.path() / "no such server").string() +
                                   ": No such file or directory");
}

}  // namespace
}  // namespace varneth::agents
