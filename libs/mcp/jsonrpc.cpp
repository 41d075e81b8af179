#include "mcp/jsonrpc.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <regex>

#include <nlohmann/json.hpp>

#include "base/pipe_write.hpp"
#include "base/text.hpp"

namespace varneth::mcp {

namespace {

constexpr std::string_view k_protocol_version_key = "io.modelcontextprotocol/protocolVersion";
constexpr std::string_view k_client_capabilities_key = "io.modelcontextprotocol/clientCapabilities";
constexpr std::string_view k_server_info_key = "io.modelcontextprotocol/serverInfo";

Json server_info_object(ServerInfo const& info) {
    Json object = Json::object();
    object["name"] = info.name;
    object["version"] = info.version;
    return object;
}

Json supported_versions() {
    return Json::array({std::string(k_per_request_version), std::string(k_handshake_version)});
}

Json tools_capabilities() {
    Json capabilities = Json::object();
    capabilities["tools"] = Json::object();
    return capabilities;
}

Json initialize_result(ServerInfo const& info) {
    Json result = Json::object();
    result["protocolVersion"] = std::string(k_handshake_version);
    result["capabilities"] = tools_capabilities();
    result["serverInfo"] = server_info_object(info);
    result["instructions"] = info.instructions;
    return result;
}

Json discover_result(ServerInfo const& info) {
    Json result = Json::object();
    result["resultType"] = "complete";
    result["supportedVersions"] = supported_versions();
    result["capabilities"] = tools_capabilities();
    Json meta = Json::object();
    meta[std::string(k_server_info_key)] = server_info_object(info);
    result["_meta"] = std::move(meta);
    result["instructions"] = info.instructions;
    result["ttlMs"] = 3600000;
    result["cacheScope"] = "public";
    return result;
}

// The value of `key` in the params' `_meta` object, when both exist.
Json const* meta_value(Json const& params, std::string_view key) {
    auto meta = params.find("_meta");
    if (meta == params.end() || !meta->is_object()) {
        return nullptr;
    }
    auto found = meta->find(std::string(key));
    return found == meta->end() ? nullptr : &*found;
}

std::optional<std::string> meta_str(Json const& params, std::string_view key) {
    auto const* value = meta_value(params, key);
    if (!value || !value->is_string()) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

void stamp_result(ServerInfo const& info, std::optional<std::string> const& version, std::string_view method,
                  Json& result) {
    if (version != k_per_request_version || !result.is_object()) {
        return;
    }
    result["resultType"] = "complete";
    if (method == "tools/list") {
        result["ttlMs"] = 30000;
        result["cacheScope"] = "public";
    }
    if (!result.contains("_meta")) {
        result["_meta"] = Json::object();
    }
    if (auto& meta = result["_meta"]; meta.is_object()) {
        meta[std::string(k_server_info_key)] = server_info_object(info);
    }
}

std::string compact(Json const& value) {
    return value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

std::string error_response(Json const& id, RpcError const& error) {
    Json body = Json::object();
    body["code"] = error.code;
    body["message"] = error.message;
    if (error.data) {
        body["data"] = *error.data;
    }
    Json response = Json::object();
    response["jsonrpc"] = "2.0";
    response["id"] = id;
    response["error"] = std::move(body);
    return compact(response);
}

std::string result_response(Json const& id, Json result) {
    Json response = Json::object();
    response["jsonrpc"] = "2.0";
    response["id"] = id;
    response["result"] = std::move(result);
    return compact(response);
}

// "{description} at line {line} column {column}", from the reader's own message.
std::string parse_fault_text(nlohmann::json::parse_error const& error) {
    static std::regex const position(R"(parse error at line (\d+), column (\d+): (.*)$)");
    std::cmatch found;
    if (std::regex_search(error.what(), found, position)) {
        return fmt::format("{} at line {} column {}", found[3].str(), found[1].str(), found[2].str());
    }
    return fmt::format("{} at line 1 column {}", error.what(), error.byte);
}

bool is_blank(std::string_view line) {
    return base::trim_white_space(line).empty();
}

}  // namespace

RpcError rpc_error(std::int64_t code, std::string message) {
    RpcError error;
    error.code = code;
    error.message = std::move(message);
    return error;
}

RpcError with_error_data(RpcError error, Json const& data) {
    error.data = std::make_shared<Json const>(data);
    return error;
}

std::optional<std::string> answer_line(ServerInfo const& info, ToolsHandler& tools, std::string_view line) {
    if (is_blank(line)) {
        return std::nullopt;
    }
    Json message;
    try {
        message = Json::parse(line.begin(), line.end());
    } catch (nlohmann::json::parse_error const& error) {
        return error_response(nullptr, rpc_error(-32700, parse_fault_text(error)));
    }

    Json id = nullptr;
    bool has_id = false;
    if (message.is_object()) {
        if (auto found = message.find("id"); found != message.end()) {
            if (!found->is_string() && !found->is_number_integer()) {
                return error_response(nullptr, rpc_error(-32600, "A request's id is a string or an integer"));
            }
            id = *found;
            has_id = true;
        }
    }
    bool valid = message.is_object() && message.contains("jsonrpc") && message["jsonrpc"] == "2.0" &&
                 message.contains("method") && message["method"].is_string() &&
                 (!message.contains("params") || message["params"].is_object());
    if (!valid) {
        return error_response(id, rpc_error(-32600, "Invalid Request"));
    }
    if (!has_id) {
        return std::nullopt;  // a notification: never answered, never run
    }
    auto method = message["method"].get<std::string>();
    Json params = message.contains("params") ? message["params"] : Json::object();

    if (method == "server/discover") {
        return result_response(id, discover_result(info));
    }
    if (method == "initialize") {
        return result_response(id, initialize_result(info));
    }
    auto version = meta_str(params, k_protocol_version_key);
    if (version && *version != k_per_request_version && *version != k_handshake_version) {
        Json data = Json::object();
        data["supported"] = supported_versions();
        data["requested"] = *version;
        return error_response(id, with_error_data(rpc_error(-32022, "Unsupported protocol version"), data));
    }
    if (version == k_per_request_version && !meta_value(params, k_client_capabilities_key)) {
        return error_response(
            id, rpc_error(-32602, "_meta.io.modelcontextprotocol/clientCapabilities is required"));
    }
    Json result;
    if (method == "ping" && version != k_per_request_version) {
        result = Json::object();
    } else if (method == "tools/list" || method == "tools/call") {
        if (auto error = tools.handle(method, params, result)) {
            return error_response(id, *error);
        }
    } else {
        return error_response(id, rpc_error(-32601, "Method not found: " + method));
    }
    stamp_result(info, version, method, result);
    return result_response(id, std::move(result));
}

Result<void> mcp_jsonrpc(ServerInfo const& info, ToolsHandler& tools, int input, int output) {
    std::string pending;
    char buffer[65536];
    bool ended = false;
    while (!ended) {
        auto line_end = pending.find('\n');
        std::string line;
        if (line_end == std::string::npos) {
            auto count = ::read(input, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count > 0) {
                pending.append(buffer, static_cast<std::size_t>(count));
                continue;
            }
            // End of input, or a read failure, which ends the run alike; a last line
            // without its line feed is still served.
            ended = true;
            if (pending.empty()) {
                break;
            }
            line = std::move(pending);
            pending.clear();
        } else {
            line = pending.substr(0, line_end);
            pending.erase(0, line_end + 1);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
        }
        if (!base::is_valid_utf8(line)) {
            break;
        }
        auto response = answer_line(info, tools, line);
        if (!response) {
            continue;
        }
        response->push_back('\n');
        TRY(base::write_to_pipe(output, *response));
    }
    return {};
}

void mark_untrusted(Json& result) {
    if (!result.is_object()) {
        return;
    }
    auto content = result.find("content");
    if (content == result.end() || !content->is_array()) {
        return;
    }
    if (!content->empty()) {
        auto const& last = content->back();
        if (last.is_object() && last.contains("text") && last["text"] == k_untrusted_note) {
            return;
        }
    }
    Json note = Json::object();
    note["type"] = "text";
    note["text"] = std::string(k_untrusted_note);
    content->push_back(std::move(note));
}

}  // namespace varneth::mcp
