// Connecting an AI agent to the launcher: the entry that starts `varneth-launcher mcp`
// for Claude Code, Codex, Cursor and any other MCP client (the text to paste, where it
// goes, and the command that adds it where the client has one), and the test that
// starts the server as a client would. The launcher never writes a client's
// configuration itself.
// Thread rule: any thread; `test_mcp_server` blocks until its child has ended.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/result.hpp"
#include "cli/command.hpp"
#include "cli/output.hpp"

namespace varneth::cli {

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
std::optional<std::string> agent_add_command(AgentClient const& client);
// `server` and `clients`, as `agent-config --json` prints them.
nlohmann::ordered_json agent_config_json(std::filesystem::path const& executable);

// Starts the executable with `mcp`, sends initialize, the initialized notification
// and tools/list, closes its input and gives the number of tools it listed. A server
// that has not ended 30 seconds later is killed: "The MCP server did not answer within
// 30 seconds."
Result<std::size_t> test_mcp_server(std::filesystem::path const& executable);

// `varneth-launcher agent-config [--client ID] [--test]`.
RunResult run_agent_config(Command const& command, bool json);

// `varneth-launcher mcp`.
RunResult run_mcp(Command const& command, bool json);

}  // namespace varneth::cli
