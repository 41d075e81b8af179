// `varneth-launcher agent-config`, which shows how to connect an AI agent to the
// launcher's MCP server and tests it, and `varneth-launcher mcp`, the server itself.
// Thread rule: any thread.
#pragma once

#include <filesystem>

#include <nlohmann/json_fwd.hpp>

#include "base/result.hpp"
#include "cli/command.hpp"
#include "cli/output.hpp"
#include "services/agents/agents.hpp"

namespace varneth::cli {

// The clients and their test live with the services, so the window's settings reach them too.
using agents::AgentClient;
using agents::add_command_line;
using agents::agent_config_text;
using agents::mcp_servers_json;
using agents::test_mcp_server;

// `server` and `clients`, as `agent-config --json` prints them.
nlohmann::ordered_json agent_config_json(std::filesystem::path const& executable);



}  // namespace varneth::cli
