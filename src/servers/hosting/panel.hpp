// A running server's panel API: the address and token its program writes to
// `.varneth/api.json`, the status it answers, its log, console commands and the web
// panel's login link. The token goes only to an address of this computer or of the
// tailnet, and no redirect is followed, so a changed `api.json` cannot send it
// elsewhere. Nothing is kept between calls.
// Thread rule: every call blocks its thread; never from the window's thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "servers/hosted_servers/server_records.hpp"

namespace varneth::hosting {

struct PanelClient {
    std::string address;
    std::string token;
};

struct ServerStatus {
    std::string phase = "stopped";
    std::optional<std::uint64_t> engine_uptime_seconds;
    std::uint64_t crashes = 0;
    std::optional<std::string> last_crash;
    std::optional<double> tps;
    std::optional<double> mspt;
    std::vector<hosted_servers::StatusPlayer> players;
    std::optional<std::uint64_t> max_players;
    bool paused = false;
    std::optional<std::uint64_t> rss_bytes;
    std::optional<double> cpu_percent;
    std::optional<std::string> installed;
    std::optional<std::string> available;
    std::optional<std::string> busy;
    // The last update's text and whether it went well.
    std::optional<std::pair<std::string, bool>> last;

    bool operator==(ServerStatus const&) const = default;
};

struct LogChunk {
    std::vector<std::string> lines;
    std::uint64_t next = 0;
};

// Whether an "address:port" text names this computer (127.0.0.0/8, ::1) or a tailnet
// address (100.64.0.0/10, fd7a:115c:a1e0::/48): the only places the token may go, since
// the panel is asked over plain HTTP. A panel at any other address counts as absent.
bool panel_address_allowed(std::string_view address);

// The folder's panel, or nothing when `api.json` is missing, unreadable, lacks the
// texts, or names an address the token may not go to.
std::optional<PanelClient> server_api_client(std::filesystem::path const& folder);

// One exchange: the answer's JSON, or the server's own `error` text, "the server
// refused", or the reader's or the HTTP client's description.
Result<nlohmann::ordered_json> panel_request(PanelClient const& client, std::string_view method,
                                             std::string_view path,
                                             std::optional<nlohmann::ordered_json> const& body);
// The same without a body.
Result<nlohmann::ordered_json> panel_request(PanelClient const& client, std::string_view method,
                                             std::string_view path);

// The status of a server that has not answered: stopped, no players, nothing known.
ServerStatus server_status_default();

ServerStatus read_server_status(nlohmann::ordered_json const& answer);
std::optional<ServerStatus> server_status(PanelClient const& client);
std::optional<LogChunk> follow_server_log(PanelClient const& client, std::uint64_t since);
Result<std::vector<std::string>> send_server_command(PanelClient const& client, std::string const& line);
Result<std::string> panel_login_url(PanelClient const& client);

// The panel's status, or the stopped status when the panel can't be asked.
ServerStatus hosted_server_status(std::filesystem::path const& folder);

}  // namespace varneth::hosting
