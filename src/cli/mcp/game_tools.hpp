// The running game's tools, which the launcher does not implement: each installed
// Varneth version carries `varneth-ctl`, an MCP server of its own that drives a client
// through the client's control endpoint. The launcher finds that endpoint (its own
// `game-control.sock`, given to a client it starts, or the agent-control endpoint of a
// game the player started with Agent Control on), starts one `varneth-ctl` as a child,
// speaks MCP to it as a client, lists its tools under `game_` names and forwards calls.
//
// An endpoint answers only when it is the user's own: a socket whose peer runs as
// another user, an agent-control endpoint in a folder that is not the user's or that
// others may write, or a port file not owned by the user count as not answering, so
// no other account on the machine can pose as the game.
// Thread rule: one thread at a time; the MCP server's calls take turns on its lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/process.hpp"
#include "base/result.hpp"

namespace varneth::cli {

namespace fs = std::filesystem;

// The launcher's own socket, `game-control.sock` in its data folder.
fs::path launcher_control_socket();
// `--control-socket` and that socket's path: the arguments a started client gets.
std::vector<std::string> control_socket_args();
// Whether a client answers on the launcher's socket.
bool control_socket_ready();
// Where a game with Agent Control on opens its endpoint: `VARNETH_CONTROL`, else
// `varneth-control.sock` in `XDG_RUNTIME_DIR`, else in a folder of the user's own
// under the temporary folder.
fs::path agent_control_endpoint();
// The endpoint the game tools use: the launcher's socket when it answers, else the
// agent-control endpoint when that answers, else the launcher's socket.
fs::path find_control_socket();
// True when the endpoint answers: a Unix socket that accepts a connection, or a port
// file (`.json`: `port` and `token`) whose TCP endpoint on 127.0.0.1 answers
// `auth {token}` with "ok" in quotes.
bool probe_control_endpoint(fs::path const& path);
// True when a connection to 127.0.0.1:`port` lands on a socket of `uid`: every socket the
// kernel's tables (the text of /proc/net/tcp and /proc/net/tcp6) list as listening on
// that port where such a connection can arrive (127.0.0.1, 0.0.0.0, ::ffff:127.0.0.1, ::)
// belongs to `uid`, and there is one. The port file's token goes only to such a port:
// another user's program could hold the port while the game is not listening.
bool loopback_port_owned_by(std::string_view tcp_table, std::string_view tcp6_table, std::uint16_t port, uid_t uid);

// The text a game tool gives while no game runs under agent control.
inline constexpr std::string_view k_game_not_running =
    "The game is not running under agent control. Start it with play, then game_wait_ready, or ask the player to "
    "turn on Agent Control in the game they started (Options > Varneth Settings > AI Agent).";

// An MCP session with one `varneth-ctl`. Dropping it kills the child and waits for it.
class GameToolsClient {
public:
    GameToolsClient(GameToolsClient const&) = delete;
    GameToolsClient& operator=(GameToolsClient const&) = delete;
    ~GameToolsClient();

    std::string const& version() const { return m_version; }
    fs::path const& endpoint() const { return m_endpoint; }
    int stop_fd() const { return m_stop; }
    // The game's tool declarations under their `game_` names, in the game's order.
    std::vector<nlohmann::ordered_json> const& tools() const { return m_tools; }

    // Sends a request and waits for its answer: the result, or the error's message.
    Result<nlohmann::ordered_json> ctl_request(std::string const& method, nlohmann::ordered_json params);

private:
    friend Result<std::unique_ptr<GameToolsClient>> start_game_tools_client(std::string const& version,
                                                                            fs::path const& endpoint, int stop);
    GameToolsClient(std::string version, fs::path endpoint, base::Child child, int stop);
    Result<void> ctl_send(nlohmann::ordered_json const& message);
    // The next line of the child's output; nothing once it ended or broke, or the
    // stop descriptor became ready.
    std::optional<std::string> read_line();

    std::string m_version;
    fs::path m_endpoint;
    base::Child m_child;
    // Ready once nobody waits for an answer any more: the MCP session ended.
    int m_stop = -1;
    std::string m_pending;
    std::uint64_t m_last_id = 0;
    std::vector<nlohmann::ordered_json> m_tools;
};

// Starts `varneth-ctl` of the version for the endpoint, initializes the session and
// lists the game's tools ("launch" left out: `play` starts games). Waiting for an
// answer ends when `stop` (a descriptor that turns ready, -1 for none) does.
Result<std::unique_ptr<GameToolsClient>> start_game_tools_client(std::string const& version, fs::path const& endpoint,
                                                                 int stop = -1);

// The version whose `varneth-ctl` serves: the one the selected instance plays, or the
// default installed version for a Minecraft: Java Edition instance.
Result<std::string> game_tools_version();

// Calls a `game_` tool. When the endpoint found now is not the client's, a client for
// it takes the old one's place first. A result that says the game can't be reached
// has its text replaced by the not-running text.
Result<nlohmann::ordered_json> call_game_tool(std::unique_ptr<GameToolsClient>& client, std::string const& name,
                                              nlohmann::ordered_json const& arguments);

}  // namespace varneth::cli
