// `varneth-launcher mcp`: the launcher's MCP server. It serves the wire layer
// (`libs/mcp`) with a tools handler that lists and runs three kinds of tools: the
// server's seven own tools (playing, hosting a server, accounts), every leaf command
// of the command tree (run as a child `varneth-launcher --json`), and the running
// game's `game_*` tools (forwarded to `varneth-ctl`). Every tool call is refused while
// No AI is on, read anew at each call; output that passes on other people's text is
// marked untrusted. Standard output carries responses only: for the length of the run
// anything else the process prints there goes to standard error. A call held up by
// another program's lock (its own, or its command's) tells the client so while it
// waits, as the call's progress, when the client gave the call a progress token.
// Thread rule: the main thread serves; the calls run on the wire layer's threads: the
// list and the commands that only read beside the others, every other call one at a
// time in the order it came, so the session's state has one user at a time but for
// the game tools' client, which the list shares under a lock.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/result.hpp"
#include "base/stop_switch.hpp"
#include "cli/mcp/command_tools.hpp"
#include "cli/mcp/game_tools.hpp"
#include "runs/launch/tool_run.hpp"
#include "game/leases/watched_child.hpp"
#include "cli/mcp/sign_in_helper.hpp"

namespace varneth::cli {

// The server's state for one run: the session's end, the game tools' client, the
// dedicated server that `server` started, the game client that `play` started and the
// sign-in that `account_sign_in` started. Its end stops the dedicated server as
// `server_stop` does.
struct McpState {
    McpState() = default;
    McpState(McpState const&) = delete;
    McpState& operator=(McpState const&) = delete;
    ~McpState();

    // Set when the client's input ends or the server is told to stop; the wire layer
    // serves no further line once it is set from outside. Declared first, as the
    // members after it watch it.
    base::StopSwitch session_end;
    // Set by SIGTERM alone, the client's way to say it will read nothing more: what a
    // call still runs is stopped, and no call starts after it. The end of input is no
    // such word: the requests written before it are run to their end and answered, so
    // a client that writes its requests and closes its input gets every answer.
    base::StopSwitch terminated;
    std::unique_ptr<GameToolsClient> game_tools;
    // Kept after the server ended on its own, so its last lines can still be read.
    std::optional<launch::ToolRun> server;
    std::optional<leases::WatchedChild> game_client;
    // Clients whose start the server gave up waiting for; they may still run.
    std::vector<leases::WatchedChild> left_running;
    // Left running at the end: the sign-in finishes without the session.
    std::optional<SignInHelper> sign_in;
};

// The launcher's tools, own ones first, then one per command of the tree.
nlohmann::ordered_json launcher_tool_list();

// Runs an own tool or a command tool by its exact name.
ToolOutcome mcp_call_own_tool(McpState& state, std::string const& name, nlohmann::ordered_json const& arguments);

// Serves standard input until it ends; the failure text when a response can't be
// written. Every line that came before the end of input is served whole; a ping is
// answered while calls run. SIGTERM ends the session at once: a command tool's child still running is
// killed with its process group, a `play` still waiting leaves its game running, no
// further call starts, and the lines not yet served are not answered. The end then
// stops a hosted server as `server_stop` does, and a SIGTERM ends the process by that
// signal once done.
Result<void> mcp_server_info();

}  // namespace varneth::cli
