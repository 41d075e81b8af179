#include "mcp/jsonrpc.hpp"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <thread>
#include <utility>
#include <variant>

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
        // The reader words a lone surrogate after its own internals ("U+D800..U+DBFF
        // must be followed by ..."); the client hears what was wrong with its text.
        auto description = found[3].str().find("invalid string: surrogate U+") != std::string::npos
                               ? std::string(k_lone_surrogate_text)
                               : found[3].str();
        return fmt::format("{} at line {} column {}", description, found[1].str(), found[2].str());
    }
    return fmt::format("{} at line 1 column {}", error.what(), error.byte);
}

// One line as the reader split it: its text, or only the mark of a line past the cap.
struct RequestLine {
    std::string text;
    bool too_long = false;
};

bool is_blank(std::string_view line) {
    return base::trim_white_space(line).empty();
}

// Whether the line's arrays and objects nest deeper than a request may: counted over
// the bytes, outside strings, before the parser builds anything of it.
bool nests_too_deep(std::string_view line) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : line) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > k_deepest_request) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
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

namespace {

// A tool request that passed every check of the layer, for the tools handler.
struct ToolRequest {
    Json id;
    std::string method;
    Json params;
    std::optional<std::string> version;
};

// What one line asks for: its answer now (nothing for a blank line and a
// notification), or a tool request to serve.
using LineRequest = std::variant<std::optional<std::string>, ToolRequest>;

LineRequest read_request(ServerInfo const& info, std::string_view line) {
    if (is_blank(line)) {
        return std::nullopt;
    }
    if (auto bad = base::first_invalid_utf8(line)) {
        return error_response(nullptr,
                              rpc_error(-32700, fmt::format("{} at line 1 column {}", k_not_utf8_text, *bad + 1)));
    }
    if (nests_too_deep(line)) {
        return error_response(nullptr, rpc_error(-32600, std::string(k_too_deep_text)));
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
    // Taken out of the message, not copied: a copy walks the whole value again.
    Json params = message.contains("params") ? std::move(message["params"]) : Json::object();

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
    if (method == "ping" && version != k_per_request_version) {
        Json result = Json::object();
        stamp_result(info, version, method, result);
        return result_response(id, std::move(result));
    }
    if (method == "tools/list" || method == "tools/call") {
        return ToolRequest{.id = std::move(id), .method = std::move(method), .params = std::move(params),
                           .version = std::move(version)};
    }
    return error_response(id, rpc_error(-32601, "Method not found: " + method));
}

std::string serve_tool_request(ServerInfo const& info, ToolsHandler& tools, ToolRequest const& request,
                               Progress const& progress) {
    Json result;
    if (auto error = tools.handle(request.method, request.params, result, progress)) {
        return error_response(request.id, *error);
    }
    stamp_result(info, request.version, request.method, result);
    return result_response(request.id, std::move(result));
}

// The progress of a request that carried a progress token, each sentence handed to
// `write` as a notification line; nothing for one without.
Progress progress_of(Json const& params, std::function<void(std::string)> write) {
    auto const* token = meta_value(params, "progressToken");
    if (!token || !(token->is_string() || token->is_number())) {
        return {};
    }
    // Shared by the copies a caller makes, so that the count goes up across them.
    auto told = std::make_shared<std::uint64_t>(0);
    return [token = *token, told, write = std::move(write)](std::string const& sentence) {
        Json params = Json::object();
        params["progressToken"] = token;
        params["progress"] = ++*told;
        params["message"] = sentence;
        Json notification = Json::object();
        notification["jsonrpc"] = "2.0";
        notification["method"] = "notifications/progress";
        notification["params"] = std::move(params);
        write(compact(notification));
    };
}

}  // namespace

std::optional<std::string> answer_line(ServerInfo const& info, ToolsHandler& tools, std::string_view line) {
    auto asked = read_request(info, line);
    if (auto const* request = std::get_if<ToolRequest>(&asked)) {
        return serve_tool_request(info, tools, *request, {});
    }
    return std::get<std::optional<std::string>>(std::move(asked));
}

namespace {

// What the input's reader hands the serving thread.
struct Input {
    std::mutex mutex;
    std::condition_variable changed;
    // Whole lines read and not yet served, in order.
    std::deque<RequestLine> lines;
    // The line being read, up to its line feed.
    std::string partial;
    // The line being read has passed the cap: its bytes are dropped up to its line feed.
    bool skipping = false;
    // The input ended, or a read of it failed.
    bool ended = false;
    // The session's end was set from outside.
    bool stopped = false;
};

// Splits what was read into lines. A line that passes the cap is dropped as it comes,
// never held whole, and its place in the order kept for its refusal.
void take_bytes(Input& shared, std::string_view bytes) {
    while (!bytes.empty()) {
        auto line_end = bytes.find('\n');
        auto piece = bytes.substr(0, line_end);
        if (!shared.skipping && shared.partial.size() + piece.size() > k_longest_request_line) {
            shared.partial.clear();
            shared.partial.shrink_to_fit();
            shared.lines.push_back(RequestLine{.text = {}, .too_long = true});
            shared.skipping = true;
        }
        if (!shared.skipping) {
            shared.partial.append(piece);
        }
        if (line_end == std::string_view::npos) {
            return;
        }
        if (!shared.skipping) {
            shared.lines.push_back(RequestLine{.text = std::exchange(shared.partial, {}), .too_long = false});
        }
        shared.skipping = false;
        bytes.remove_prefix(line_end + 1);
    }
}

// Reads the input until it ends or the session's end is set from outside; at the end of
// input it sets the session's end itself.
void read_input(int input, base::StopSwitch const& session_end, Input& shared) {
    char buffer[65536];
    while (true) {
        std::array<pollfd, 2> watched{{{.fd = session_end.fd(), .events = POLLIN, .revents = 0},
                                       {.fd = input, .events = POLLIN, .revents = 0}}};
        if (::poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) {
            watched[1].revents = POLLERR;
        }
        if (watched[0].revents != 0) {
            std::lock_guard lock(shared.mutex);
            shared.stopped = true;
            shared.changed.notify_all();
            return;
        }
        if (watched[1].revents == 0) {
            continue;
        }
        auto count = ::read(input, buffer, sizeof buffer);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        std::lock_guard lock(shared.mutex);
        if (count > 0) {
            take_bytes(shared, std::string_view(buffer, static_cast<std::size_t>(count)));
            shared.changed.notify_all();
            continue;
        }
        // End of input, or a read failure, which ends the run alike. A last line
        // without its line feed is still served.
        if (!shared.skipping && !shared.partial.empty()) {
            shared.lines.push_back(RequestLine{.text = std::exchange(shared.partial, {}), .too_long = false});
        }
        shared.ended = true;
        session_end.set();
        shared.changed.notify_all();
        return;
    }
}

// Whether the session's end was set from outside; called under the input's lock. Asked
// of the switch too, not only of the reader: an end set while a request was served must
// hold back the lines already read. The reader sets the end of input under the lock,
// so a set switch without `ended` was set from outside.
bool stopped_from_outside(Input const& shared, base::StopSwitch const& session_end) {
    return shared.stopped || (!shared.ended && session_end.is_set());
}

// The next line to serve; nothing when the loop is over.
std::optional<RequestLine> read_request_line(Input& shared, base::StopSwitch const& session_end) {
    std::unique_lock lock(shared.mutex);
    auto stopped = [&] { return stopped_from_outside(shared, session_end); };
    shared.changed.wait(lock, [&] { return stopped() || shared.ended || !shared.lines.empty(); });
    if (stopped() || shared.lines.empty()) {
        return std::nullopt;
    }
    auto line = std::move(shared.lines.front());
    shared.lines.pop_front();
    if (!line.text.empty() && line.text.back() == '\r') {
        line.text.pop_back();
    }
    return line;
}

// Writes whole lines, one at a time, until a write fails: then the failure is kept, the
// session's end set and nothing more written.
class LineWriter {
public:
    LineWriter(int output, base::StopSwitch const& session_end) : m_output(output), m_end(session_end) {}

    void write(std::string line) {
        line.push_back('\n');
        std::lock_guard lock(m_mutex);
        if (m_failure) {
            return;
        }
        if (auto written = base::write_to_pipe(m_output, line); !written) {
            m_failure = written.error();
            m_end.set();
        }
    }
    std::optional<std::string> failure() const {
        std::lock_guard lock(m_mutex);
        return m_failure;
    }

private:
    int m_output;
    base::StopSwitch const& m_end;
    mutable std::mutex m_mutex;
    std::optional<std::string> m_failure;
};

// The tool requests being served, off the reading thread: those that run beside the
// others each on a thread of its own, at once; the rest on one thread in the order
// they came, each once every request before it is done.
class Calls {
public:
    using Job = std::function<void()>;

    Calls() : m_in_order([this] { run_in_order(); }) {}
    Calls(Calls const&) = delete;
    Calls& operator=(Calls const&) = delete;
    ~Calls() { finish(); }

    void beside(Job job) {
        std::list<Beside> done;
        std::lock_guard lock(m_mutex);
        // The threads of calls that ended are joined here, so a long session keeps none.
        for (auto at = m_beside.begin(); at != m_beside.end();) {
            auto next = std::next(at);
            if (at->done) {
                done.splice(done.end(), m_beside, at);
            }
            at = next;
        }
        auto const turn = m_next++;
        m_running_beside.insert(turn);
        auto& slot = m_beside.emplace_back();
        // The slot's thread is set before the call can mark it done: that takes the lock.
        slot.thread = std::jthread([this, turn, &slot, job = std::move(job)] {
            job();
            std::lock_guard ended(m_mutex);
            m_running_beside.erase(turn);
            slot.done = true;
            m_changed.notify_all();
        });
    }

    void in_order(Job job) {
        std::lock_guard lock(m_mutex);
        m_queue.emplace_back(m_next++, std::move(job));
        m_changed.notify_all();
    }

    // Waits until every call has run.
    void finish() {
        {
            std::lock_guard lock(m_mutex);
            m_closing = true;
            m_changed.notify_all();
        }
        if (m_in_order.joinable()) {
            m_in_order.join();
        }
        std::list<Beside> all;
        {
            std::lock_guard lock(m_mutex);
            all.swap(m_beside);
        }
    }

private:
    struct Beside {
        std::jthread thread;
        bool done = false;
    };

    void run_in_order() {
        std::unique_lock lock(m_mutex);
        while (true) {
            m_changed.wait(lock, [&] { return m_closing || !m_queue.empty(); });
            if (m_queue.empty()) {
                return;
            }
            auto const turn = m_queue.front().first;
            m_changed.wait(lock, [&] { return m_running_beside.empty() || *m_running_beside.begin() > turn; });
            auto job = std::move(m_queue.front().second);
            m_queue.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    // The place of the next request among all tool requests.
    std::uint64_t m_next = 0;
    std::set<std::uint64_t> m_running_beside;
    std::deque<std::pair<std::uint64_t, Job>> m_queue;
    std::list<Beside> m_beside;
    bool m_closing = false;
    // Last: it starts at once and uses the members above.
    std::jthread m_in_order;
};

}  // namespace

Result<void> mcp_jsonrpc(ServerInfo const& info, ToolsHandler& tools, int input, int output,
                         base::StopSwitch const* session_end) {
    base::StopSwitch own_end;
    auto const& end = session_end ? *session_end : own_end;
    Input shared;
    LineWriter writer(output, end);
    std::jthread reader([&] { read_input(input, end, shared); });
    // However the loop ends, the reader is woken and joined before `shared` goes.
    struct WakeReader {
        base::StopSwitch const& end;
        ~WakeReader() { end.set(); }
    } wake{end};
    // A call not started yet when the session ended from outside, or when a line could
    // not be written, is not started.
    auto halted = [&] {
        if (writer.failure()) {
            return true;
        }
        std::lock_guard lock(shared.mutex);
        return stopped_from_outside(shared, end);
    };
    auto write = [&](std::string line) { writer.write(std::move(line)); };
    // Every call has run before the reader is woken: a call still running must not
    // take the waking for an end set from outside.
    Calls calls;
    while (auto line = read_request_line(shared, end)) {
        if (writer.failure()) {
            break;
        }
        if (line->too_long) {
            writer.write(error_response(nullptr, rpc_error(-32600, std::string(k_too_long_text))));
            continue;
        }
        auto asked = read_request(info, line->text);
        auto* request = std::get_if<ToolRequest>(&asked);
        if (!request) {
            if (auto& answer = std::get<std::optional<std::string>>(asked)) {
                writer.write(std::move(*answer));
            }
            continue;
        }
        bool const beside = tools.runs_beside(request->method, request->params);
        auto serve = [&info, &tools, &halted, write, request = std::move(*request)] {
            if (halted()) {
                return;
            }
            write(serve_tool_request(info, tools, request, progress_of(request.params, write)));
        };
        if (beside) {
            calls.beside(std::move(serve));
        } else {
            calls.in_order(std::move(serve));
        }
    }
    calls.finish();
    if (auto failure = writer.failure()) {
        return fail(std::move(*failure));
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
