// Connecting an AI agent to the launcher's MCP server: the entry that starts
// `varneth-launcher mcp` for Claude Code, Codex, Cursor and any other MCP client (the
// text to paste, where it goes, and the command that adds it where the client has one),
// running that command when the user asks, and the test that starts the server as a
// client would. The launcher never writes a client's configuration itself. Used by the
// terminal's `agent-config` and by the window's settings.
// Thread rule: any thread; `test_mcp_server` and `run_agent_add` block until
// their child has ended.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace varneth::agents {

struct AgentClient {
    std::string config;
    std::optional<std::string> program;
    std::vector<std::string> add_args;
    std::string id;
    std::string name;
    std::string file;
};

// The four clients, in their fixed order.
std::vector<AgentClient> agent_config_text(std::filesystem::path const& executable);
// {"mcpServers": {"varneth": {"command": ..., "args": ["mcp"]}}}, indented by two.
std::string mcp_servers_json(std::filesystem::path const& executable);
// The add command as a shell line: a word that holds more than letters, digits and
// `-_./:=@` is single-quoted, so a pasted path with a space stays one word.
std::optional<std::string> add_command_line(AgentClient const& client);

// Starts the executable with `mcp`, sends initialize, the initialized notification
// and tools/list, closes its input and gives the number of tools it listed. A server
// that has not ended 30 seconds later is killed: "The MCP server did not answer within
// 30 seconds."
Result<std::size_t> test_mcp_server(std::filesystem::path const& executable);

// What running a client's add command came to: whether it worked, and the sentence that
// says so, with what the client (or the start of it) said, as it said it.
struct AddOutcome {
    bool ok = false;
    std::string text;
};

// The first regular file named `name` in the PATH's folders, then in the folders agent
// clients install themselves into (under the home folder: .local/bin, .claude/local,
// .npm-global/bin, .bun/bin, .cargo/bin; /opt/homebrew/bin, /usr/local/bin; then
// AppData/Roaming/npm under the home folder); the name itself when none has it.
std::filesystem::path locate_agent_program(std::string const& name);

// Runs the located `program` with `args` (argument by argument, never through a shell)
// and waits for it.
AddOutcome run_agent_add(std::string const& program, std::vector<std::string> const& args);

}  // namespace varneth::agents
