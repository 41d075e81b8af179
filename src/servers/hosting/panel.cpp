#include "servers/hosting/panel.hpp"

#include <arpa/inet.h>

#include <array>
#include <cstring>

#include "base/files.hpp"
#include "base/json_record.hpp"
#include "services/http/json_request.hpp"

namespace varneth::hosting {

using Json = nlohmann::ordered_json;

namespace {

Json const* member(Json const& value, std::initializer_list<char const*> keys) {
    Json const* current = &value;
    for (auto const* key : keys) {
        if (!current->is_object()) return nullptr;
        auto found = current->find(key);
        if (found == current->end()) return nullptr;
        current = &*found;
    }
    return current;
}

std::optional<std::uint64_t> whole(Json const& value, std::initializer_list<char const*> keys) {
    auto const* found = member(value, keys);
    if (found && found->is_number_unsigned()) return found->get<std::uint64_t>();
    if (found && found->is_number_integer() && found->get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(found->get<std::int64_t>());
    }
    return std::nullopt;
}

std::optional<double> real(Json const& value, std::initializer_list<char const*> keys) {
    auto const* found = member(value, keys);
    if (found && found->is_number()) return found->get<double>();
    return std::nullopt;
}

std::optional<std::string> text(Json const& value, std::initializer_list<char const*> keys) {
    auto const* found = member(value, keys);
    if (found && found->is_string()) return found->get<std::string>();
    return std::nullopt;
}

bool in_prefix(unsigned char const* address, unsigned char const* prefix, int bits) {
    for (int bit = 0; bit < bits; ++bit) {
        int mask = 0x80 >> (bit % 8);
        if ((address[bit / 8] & mask) != (prefix[bit / 8] & mask)) return false;
    }
    return true;
}

}  // namespace

bool panel_address_allowed(std::string_view address) {
    auto colon = address.rfind(':');
    if (colon == std::string_view::npos) return false;
    std::string host(address.substr(0, colon));
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
        std::array<unsigned char, 16> v6{};
        if (::inet_pton(AF_INET6, host.c_str(), v6.data()) != 1) return false;
        static constexpr std::array<unsigned char, 16> k_loopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        static constexpr std::array<unsigned char, 16> k_tailnet{0xfd, 0x7a, 0x11, 0x5c, 0xa1, 0xe0};
        return v6 == k_loopback || in_prefix(v6.data(), k_tailnet.data(), 48);
    }
    std::array<unsigned char, 4> v4{};
    if (::inet_pton(AF_INET, host.c_str(), v4.data()) != 1) return false;
    static constexpr std::array<unsigned char, 4> k_tailnet{100, 64, 0, 0};
    return v4[0] == 127 || in_prefix(v4.data(), k_tailnet.data(), 10);
}

std::optional<PanelClient> server_api_client(std::filesystem::path const& folder) {
    auto bytes = base::read_whole_file(folder / ".varneth" / "api.json");
    if (!bytes) return std::nullopt;
    auto parsed = base::parse_json(*bytes);
    if (!parsed) return std::nullopt;
    auto address = text(*parsed, {"address"});
    auto token = text(*parsed, {"token"});
    if (!address || !token || !panel_address_allowed(*address)) return std::nullopt;
    return PanelClient{*address, *token};
}

Result<Json> panel_request(PanelClient const& client, std::string_view method, std::string_view path) {
    return panel_request(client, method, path, std::nullopt);
}

Result<Json> panel_request(PanelClient const& client, std::string_view method, std::string_view path,
                           std::optional<Json> const& body) {
    http::Request request;
    request.method = std::string(method);
    request.url = "http://" + client.address + std::string(path);
    request.headers.push_back({"Authorization", "Bearer " + client.token});
    if (!body && method != "GET") {
        // Said outright, so a server never waits for a body that isn't coming.
        request.headers.push_back({"Content-Length", "0"});
    }
    request.agent = http::panel_agent();
    // The token must not follow a redirect to another host.
    request.agent.redirect_limit = 0;
    auto outcome = body ? http::send_json_request(request, *body) : http::send_request(request);
    if (auto const* answered = std::get_if<http::Answered>(&outcome)) {
        return base::parse_json(answered->response.body);
    }
    if (auto const* refused = std::get_if<http::Refused>(&outcome)) {
        auto answer = base::parse_json(refused->response.body);
        if (answer) {
            if (auto error = text(*answer, {"error"})) return fail(*error);
        }
        return fail("the server refused");
    }
    return fail(std::get<http::Failed>(outcome).description);
}

ServerStatus server_status_default() {
    return ServerStatus{};
}

ServerStatus read_server_status(Json const& answer) {
    auto status = server_status_default();
    if (auto phase = text(answer, {"phase"})) status.phase = *phase;
    status.engine_uptime_seconds = whole(answer, {"engine_uptime_seconds"});
    status.crashes = whole(answer, {"crashes"}).value_or(0);
    status.last_crash = text(answer, {"last_crash"});
    status.tps = real(answer, {"sample", "game", "tps"});
    status.mspt = real(answer, {"sample", "game", "mspt", "average"});
    if (auto const* players = member(answer, {"sample", "game", "players"}); players && players->is_array()) {
        for (auto const& element : *players) status.players.push_back(hosted_servers::status_player(element));
    }
    status.max_players = whole(answer, {"sample", "game", "max_players"});
    auto const* paused = member(answer, {"sample", "game", "paused"});
    status.paused = paused && paused->is_boolean() && paused->get<bool>();
    status.rss_bytes = whole(answer, {"sample", "rss_bytes"});
    status.cpu_percent = real(answer, {"sample", "cpu_percent"});
    status.installed = text(answer, {"update", "installed"});
    status.available = text(answer, {"update", "available"});
    status.busy = text(answer, {"update", "busy"});
    if (auto last = text(answer, {"update", "last"})) {
        auto const* ok = member(answer, {"update", "ok"});
        status.last = std::pair{*last, !(ok && ok->is_boolean() && !ok->get<bool>())};
    }
    return status;
}

std::optional<ServerStatus> server_status(PanelClient const& client) {
    auto answer = panel_request(client, "GET", "/api/v1/status");
    if (!answer) return std::nullopt;
    return read_server_status(*answer);
}

std::optional<LogChunk> follow_server_log(PanelClient const& client, std::uint64_t since) {
    auto answer = panel_request(client, "GET", "/api/v1/logs?since=" + std::to_string(since));
    if (!answer) return std::nullopt;
    auto const* lines = member(*answer, {"lines"});
    if (!lines || !lines->is_array()) return std::nullopt;
    LogChunk chunk;
    for (auto const& line : *lines) {
        if (line.is_string()) chunk.lines.push_back(line.get<std::string>());
    }
    chunk.next = whole(*answer, {"next"}).value_or(since);
    return chunk;
}

Result<std::vector<std::string>> send_server_command(PanelClient const& client, std::string const& line) {
    auto answer = TRY(panel_request(client, "POST", "/api/v1/command", Json{{"line", line}}));
    std::vector<std::string> output;
    if (auto const* lines = member(answer, {"output"}); lines && lines->is_array()) {
        for (auto const& each : *lines) {
            if (each.is_string()) output.push_back(each.get<std::string>());
        }
    }
    return output;
}

Result<std::string> panel_login_url(PanelClient const& client) {
    auto answer = TRY(panel_request(client, "POST", "/api/v1/panel/login"));
    if (auto url = text(answer, {"url"})) return *url;
    return fail("the panel gave no link");
}

ServerStatus hosted_server_status(std::filesystem::path const& folder) {
    auto client = server_api_client(folder);
    if (!client) return server_status_default();
    return server_status(*client).value_or(server_status_default());
}

}  // namespace varneth::hosting
