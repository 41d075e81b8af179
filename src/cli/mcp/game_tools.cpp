/*
 * Finds a running game's control endpoint, checks that it belongs to this user, and relays tool
 * calls to it through a `varneth-ctl` child that speaks JSON-RPC over its stdin and stdout, one
 * message a line. A probe picks its method by file extension: a `.json` port file leads to an
 * authenticated TCP exchange, another path to a Unix socket connection. Starting a client spawns
 * the child, performs the MCP handshake and stores the renamed tool list. Every call looks for the
 * endpoint again and swaps in a new client when it has moved. Requests run one after another and
 * share the client's read buffer and id counter.
 */
#include "cli/mcp/game_tools.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <iterator>
#include <sstream>
#include <cstdlib>
#include <cstring>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "base/env.hpp"
#include "base/files.hpp"
#include "base/pipe_write.hpp"
#include "base/text.hpp"
#include "game/instances/lookup.hpp"
#include "game/instances/installed_version.hpp"
#include "game/version_store/version_store.hpp"
#include "game/versions/installed_versions.hpp"
#include "services/data_location/paths.hpp"

namespace varneth::cli {

namespace {

using Json = nlohmann::ordered_json;

constexpr int k_port_connect_ms = 500;
// Limits each wait for more bytes, not the whole reply: a peer that sends in small pieces starts
// the wait again with every piece.
constexpr int k_port_read_ms = 2000;
// Both the size of the read buffer and the most bytes kept from a reply that has no newline.
constexpr std::size_t k_port_reply_limit = 8192;

// The user id: the owner of /proc/self, else of the home folder.
std::optional<uid_t> own_user_id() {
    // Gives nothing when neither lookup works; agent_control_endpoint then leaves out the per-user
    // folder.
    struct stat info {};
    if (::stat("/proc/self", &info) == 0) {
        return info.st_uid;
    }
    if (auto home = base::env_raw("HOME"); home && ::stat(home->c_str(), &info) == 0) {
        return info.st_uid;
    }
    return std::nullopt;
}

// Connects and asks the kernel who is at the other end. No byte is exchanged, so a listener that
// never accepts still counts once the connection is queued.
bool unix_socket_answers(fs::path const& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    auto const& text = path.native();
    // The name must leave room for the terminating zero that the zeroed address supplies, so a
    // path as long as sun_path is refused rather than cut. An empty path would leave a leading
    // zero byte, which Linux takes for an abstract socket name.
    if (text.empty() || text.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, text.data(), text.size());
    base::UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket || ::connect(socket.get(), reinterpret_cast<sockaddr const*>(&address), sizeof address) != 0) {
        return false;
    }
    // For a connecting socket, the kernel reports the credentials that were in effect when the
    // other side called listen, so the peer can't choose what is reported here.
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(socket.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

// The owners of the sockets of one kernel table listening on `port` at an address a
// connection to 127.0.0.1 reaches; nothing for a line that does not read.
void loopback_listener_owners(std::string_view table, std::uint16_t port, bool six, std::vector<unsigned long>& owners) {
    static constexpr std::string_view k_listen = "0A";
    std::vector<std::string_view> reachable =
        six ? std::vector<std::string_view>{"0000000000000000FFFF00000100007F", "00000000000000000000000000000000"}
            : std::vector<std::string_view>{"0100007F", "00000000"};
    // Reads a number only when the whole text belongs to it: "1F90" in base 16 gives 8080, while
    // "1F9x" gives nothing instead of 0x1F9.
    auto number = [](std::string_view text, int base) -> std::optional<unsigned long> {
        unsigned long value = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
        if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
        return value;
    };
    std::istringstream lines{std::string(table)};
    std::string line;
    std::getline(lines, line);  // the column names
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> fields{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
        // sl, local address, remote address, state, queues, timer, retransmits, uid…
        if (fields.size() < 8 || fields[3] != k_listen) {
            continue;
        }
        auto colon = fields[1].find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        auto address = std::string_view(fields[1]).substr(0, colon);
        auto listened = number(std::string_view(fields[1]).substr(colon + 1), 16);
        auto owner = number(fields[7], 10);
        // The port is compared at full width, without narrowing the number from the table, so a
        // larger value can't wrap around to a match.
        if (!listened || !owner || *listened != port) {
            continue;
        }
        if (std::find_if(reachable.begin(), reachable.end(), [&](std::string_view known) {
                return base::ascii_lower(known) == base::ascii_lower(address);
            }) != reachable.end()) {
            owners.push_back(*owner);
        }
    }
}

}  // namespace

bool loopback_port_owned_by(std::string_view tcp_table, std::string_view tcp6_table, std::uint16_t port, uid_t uid) {
    std::vector<unsigned long> owners;
    loopback_listener_owners(tcp_table, port, false, owners);
    loopback_listener_owners(tcp6_table, port, true, owners);
    // all_of is true for an empty list, so the emptiness test is what turns "no listener found"
    // into false. One foreign owner is enough to refuse: owners 1000 and 1001 give false for uid
    // 1000, because the tables don't tell which of the two listeners would get the connection.
    return !owners.empty() && std::all_of(owners.begin(), owners.end(), [&](unsigned long owner) { return owner == uid; });
}

namespace {

// Goes from the cheap checks to the costly ones: owner of the file, shape of the record,
// connection, owner of the listener, and only then the token. The order matters, since the token
// must not leave this process before the listener's owner is known.
bool port_file_answers(fs::path const& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || info.st_uid != ::getuid()) {
        return false;
    }
    auto text = base::read_whole_file(path);
    if (!text) {
        return false;
    }
    // With exceptions turned off, text that doesn't parse gives a discarded value, which is_object
    // rejects together with arrays and plain values.
    auto record = Json::parse(*text, nullptr, false);
    if (!record.is_object() || !record.contains("port") || !record.contains("token") ||
        !record["token"].is_string() || !record["port"].is_number_integer()) {
        return false;
    }
    auto const& given = record["port"];
    // The parser stores non-negative integers as unsigned and negative ones as signed, so each
    // kind is compared in its own type. Without the range check the later cast to 16 bits would
    // wrap: 70000 would become port 4464.
    bool in_range = given.is_number_unsigned() ? given.get<std::uint64_t>() <= 65535
                                               : given.get<std::int64_t>() >= 0 && given.get<std::int64_t>() <= 65535;
    if (!in_range) {
        return false;
    }
    auto port = given.get<std::int64_t>();
    // Non-blocking, so that connect returns at once and the poll below sets the time limit.
    base::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket.get(), reinterpret_cast<sockaddr const*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS) {
            return false;
        }
        // A pending connect reports its end as writability, whether it succeeded or failed.
        // SO_ERROR tells the two apart, so poll returning 1 is not enough by itself.
        pollfd ready{socket.get(), POLLOUT, 0};
        int fault = 0;
        socklen_t size = sizeof fault;
        if (::poll(&ready, 1, k_port_connect_ms) != 1 ||
            ::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &fault, &size) != 0 || fault != 0) {
            return false;
        }
    }
    auto tcp = base::read_whole_file("/proc/net/tcp");
    auto tcp6 = base::read_whole_file("/proc/net/tcp6");
    // A missing tcp6 table counts as one without listeners, as on a kernel without IPv6. Without
    // the tcp table the owner can't be established and the probe fails.
    if (!tcp || !loopback_port_owned_by(*tcp, tcp6 ? *tcp6 : std::string(), static_cast<std::uint16_t>(port), ::getuid())) {
        return false;
    }
    if (!base::write_to_pipe(socket.get(), "auth " + record["token"].get<std::string>() + "\n")) {
        return false;
    }
    std::string reply;
    char buffer[k_port_reply_limit];
    // Ends at the first newline, at the size limit, on a timeout, or when the peer closes. The
    // text gathered so far is judged in each case, so a reply without a final newline can still
    // pass.
    while (reply.find('\n') == std::string::npos && reply.size() < k_port_reply_limit) {
        pollfd readable{socket.get(), POLLIN, 0};
        if (::poll(&readable, 1, k_port_read_ms) != 1) {
            break;
        }
        // Asking only for the space that is left keeps the reply within the limit, and the loop
        // condition keeps that amount above zero.
        auto count = ::read(socket.get(), buffer, k_port_reply_limit - reply.size());
        if (count <= 0) {
            break;
        }
        reply.append(buffer, static_cast<std::size_t>(count));
    }
    // Looks only at the first line, or at everything when there is no newline. The quotes are part
    // of the match: {"result":"ok"} passes and a bare ok does not.
    return reply.substr(0, reply.find('\n')).find("\"ok\"") != std::string::npos;
}

// A declaration of `varneth-ctl`'s tool under its `game_` name and description.
Json rename_game_tool(Json tool) {
    auto given_name = tool.contains("name") && tool["name"].is_string() ? tool["name"].get<std::string>() : "";
    auto given_text =
        tool.contains("description") && tool["description"].is_string() ? tool["description"].get<std::string>() : "";
    tool["name"] = "game_" + given_name;
    tool["description"] = "In the running game (start it with play): " + given_text;
    return tool;
}

// Compares the paths part by part as text. Nothing is resolved on disk, so a symbolic link and its
// target count as different endpoints.
bool same_endpoint(fs::path const& a, fs::path const& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace

fs::path launcher_control_socket() {
    return data_location::launcher_home() / "game-control.sock";
}

std::vector<std::string> control_socket_args() {
    return {"--control-socket", launcher_control_socket().string()};
}

bool control_socket_ready() {
    return probe_control_endpoint(launcher_control_socket());
}

// Only works out a path; it neither creates nor probes anything. In a temporary folder that
// everyone may write, such as /tmp with mode 1777, user 1000 gets
// /tmp/varneth-1000/varneth-control.sock. In a private one the socket lies directly in the folder.
fs::path agent_control_endpoint() {
    if (auto control = base::env_raw("VARNETH_CONTROL")) {
        return *control;
    }
    if (auto runtime = base::env_raw("XDG_RUNTIME_DIR")) {
        return fs::path(*runtime) / "varneth-control.sock";
    }
    fs::path temporary = base::env_raw("TMPDIR").value_or("/tmp");
    struct stat info {};
    auto user = own_user_id();
    if (::stat(temporary.c_str(), &info) == 0 && (info.st_mode & S_IWOTH) && user) {
        return temporary / fmt::format("varneth-{}", *user) / "varneth-control.sock";
    }
    return temporary / "varneth-control.sock";
}

bool probe_control_endpoint(fs::path const& path) {
    if (path.extension() == ".json") {
        return port_file_answers(path);
    }
    return unix_socket_answers(path);
}

// Probes anew on each call, so the result can change as games start and stop; call_game_tool
// relies on that. A path is returned even when nothing answers, so getting one doesn't mean that a
// game is running.
fs::path find_control_socket() {
    auto own = launcher_control_socket();
    if (probe_control_endpoint(own)) {
        return own;
    }
    // The agent-control endpoint may lie in a folder anyone writes into: the probe counts
    // only a listener of this user's own, so another user's socket there never answers.
    auto agent = agent_control_endpoint();
    if (probe_control_endpoint(agent)) {
        return agent;
    }
    return own;
}

// Takes over a child that is already running. The handshake is left to start_game_tools_client,
// which as a friend can reach this private constructor.
GameToolsClient::GameToolsClient(std::string version, fs::path endpoint, base::Child child, int stop)
    : m_version(std::move(version)), m_endpoint(std::move(endpoint)), m_child(std::move(child)), m_stop(stop) {}

// The kill comes before the wait: a child that ignored the end of its input would otherwise hold
// up the destructor for as long as it ran.
GameToolsClient::~GameToolsClient() {
    m_child.stdin_pipe().reset();
    m_child.kill_group();
    // Only reaps it: the client is going away either way.
    best_effort(m_child.wait());
}

Result<void> GameToolsClient::ctl_send(Json const& message) {
    // An indent of -1 keeps the JSON on one line, and newlines inside strings are escaped, so the
    // added newline is the only one and marks the end of the message. Bytes that are not UTF-8 are
    // replaced, where dump would otherwise throw.
    auto line = message.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace) + "\n";
    if (auto written = base::write_to_pipe(m_child.stdin_pipe().get(), line); !written) {
        return fail("varneth-ctl stopped: {}", written.error());
    }
    return {};
}

// Hands out one line at a time and keeps the surplus in m_pending: when "a\nb" arrives, this call
// gives "a" and "b" waits for the rest of its line. Buffered lines are served before the poll, so
// the stop descriptor is noticed only when more bytes are needed.
std::optional<std::string> GameToolsClient::read_line() {
    char buffer[8192];
    while (true) {
        if (auto end = m_pending.find('\n'); end != std::string::npos) {
            auto line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return line;
        }
        // poll skips an entry with a negative descriptor and leaves its revents at 0, so a stop of
        // -1 never ends the wait.
        std::array<pollfd, 2> watched{{{.fd = m_child.stdout_pipe().get(), .events = POLLIN, .revents = 0},
                                       {.fd = m_stop, .events = POLLIN, .revents = 0}}};
        if (::poll(watched.data(), watched.size(), -1) < 0 && errno == EINTR) {
            continue;
        }
        // Checked before the read, so stopping wins when the child has output ready at the same
        // moment.
        if (watched[1].revents != 0) {
            return std::nullopt;
        }
        auto count = ::read(m_child.stdout_pipe().get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            if (m_pending.empty()) {
                return std::nullopt;
            }
            // A last line without a newline is still handed out. The exchange empties the buffer,
            // so the next call reports the end.
            return std::exchange(m_pending, {});
        }
        m_pending.append(buffer, static_cast<std::size_t>(count));
    }
}

// Sends one request, then reads until the answer with the same id comes; there is no time limit
// besides the stop descriptor. Notifications, lines that are not JSON objects and answers to other
// ids are dropped on the way.
Result<Json> GameToolsClient::ctl_request(std::string const& method, Json params) {
    auto id = ++m_last_id;
    Json message = Json::object();
    message["jsonrpc"] = "2.0";
    message["id"] = id;
    message["method"] = method;
    message["params"] = std::move(params);
    TRY(ctl_send(message));
    while (true) {
        auto line = read_line();
        if (!line || !base::is_valid_utf8(*line)) {
            return fail("varneth-ctl stopped");
        }
        auto answer = Json::parse(*line, nullptr, false);
        if (answer.is_discarded() || !answer.is_object() || !answer.contains("id")) {
            continue;
        }
        auto const& answer_id = answer["id"];
        // Ids start at 1 and are compared as numbers, so an answer whose id is the string "1"
        // doesn't match request 1.
        bool matches = (answer_id.is_number_unsigned() && answer_id.get<std::uint64_t>() == id) ||
                       (answer_id.is_number_integer() && answer_id.get<std::int64_t>() >= 0 &&
                        static_cast<std::uint64_t>(answer_id.get<std::int64_t>()) == id);
        if (!matches) {
            continue;
        }
        if (answer.contains("error")) {
            auto const& error = answer["error"];
            if (error.is_object() && error.contains("message") && error["message"].is_string()) {
                return fail(error["message"].get<std::string>());
            }
            return fail("error");
        }
        // An answer with neither error nor result counts as a success with null, so callers check
        // the shape of what they get.
        return answer.contains("result") ? answer["result"] : Json(nullptr);
    }
}

Result<std::unique_ptr<GameToolsClient>> start_game_tools_client(std::string const& version, fs::path const& endpoint,
                                                                 int stop) {
    auto program = versions::version_dir(version) / "varneth-ctl";
    struct stat info {};
    if (::stat(program.c_str(), &info) != 0 || ::access(program.c_str(), R_OK) != 0) {
        return fail("{} has no {}", version, "varneth-ctl");
    }
    base::ChildSpec spec;
    spec.program = program;
    spec.args = {"--socket", endpoint.string(), "mcp"};
    spec.stdin_ = base::Stdio::Pipe;
    spec.stdout_ = base::Stdio::Pipe;
    spec.stderr_ = base::Stdio::Null;
    auto child = base::spawn(spec, FailureText::ReasonOnly);
    if (!child) {
        return fail("Could not start {}: {}", program.string(), child.error());
    }
    if (!child->stdin_pipe()) {
        return fail("no stdin");
    }
    if (!child->stdout_pipe()) {
        return fail("no stdout");
    }
    // From here on the client owns the child, so an early return from the handshake below destroys
    // the client and with it ends and reaps the process.
    std::unique_ptr<GameToolsClient> client(new GameToolsClient(version, endpoint, std::move(*child), stop));

    Json client_info = Json::object();
    client_info["name"] = "varneth-launcher";
    client_info["version"] = VARNETH_VERSION;
    Json params = Json::object();
    params["protocolVersion"] = "2025-06-18";
    params["capabilities"] = Json::object();
    params["clientInfo"] = std::move(client_info);
    TRY(client->ctl_request("initialize", std::move(params)));
    Json initialized = Json::object();
    initialized["jsonrpc"] = "2.0";
    initialized["method"] = "notifications/initialized";
    // A notification has no id and gets no answer, so it goes through ctl_send; ctl_request would
    // wait for a reply that never comes.
    TRY(client->ctl_send(initialized));
    auto listed = TRY(client->ctl_request("tools/list", Json::object()));
    // A result of another shape leaves the tool list empty without failing the start.
    if (listed.is_object() && listed.contains("tools") && listed["tools"].is_array()) {
        for (auto const& tool : listed["tools"]) {
            // An entry that is no object declares no tool; taken for one, it would end
            // the whole server.
            if (!tool.is_object() || (tool.contains("name") && tool["name"] == "launch")) {
                continue;
            }
            client->m_tools.push_back(rename_game_tool(tool));
        }
    }
    return client;
}

Result<std::string> game_tools_version() {
    auto instance = instances::current_instance();
    if (instance.is_java()) {
        return version_store::installed_version_or_hint(std::nullopt);
    }
    return instances::installed_version_for_instance(instance);
}

// Takes the client by reference because it may replace it. The version and stop descriptor carry
// over; the session and its ids start afresh.
Result<Json> call_game_tool(std::unique_ptr<GameToolsClient>& client, std::string const& name, Json const& arguments) {
    if (name.size() < 5 || !name.starts_with("game_")) {
        return fail("not a game tool");
    }
    auto endpoint = find_control_socket();
    if (!same_endpoint(endpoint, client->endpoint())) {
        // The new client is complete before the assignment destroys the old one, so the version
        // reference stays valid during the start, and a failed start leaves the old client in
        // place.
        client = TRY(start_game_tools_client(client->version(), endpoint, client->stop_fd()));
    }
    Json params = Json::object();
    // Drops the five characters of the prefix: game_wait_ready is sent on as wait_ready.
    params["name"] = name.substr(5);
    params["arguments"] = arguments;
    auto result = TRY(client->ctl_request("tools/call", std::move(params)));
    if (result.is_object() && result.contains("isError") && result["isError"] == true && result.contains("content") &&
        result["content"].is_array()) {
        for (auto const& item : result["content"]) {
            if (!item.is_object() || !item.contains("text") || !item["text"].is_string()) {
                continue;
            }
            // The tool's error is itself JSON inside a text item, so it is parsed a second time.
            // Text that is not JSON is left as it is.
            auto inner = Json::parse(item["text"].get<std::string>(), nullptr, false);
            if (inner.is_object() && inner.contains("kind") && inner["kind"] == "connection") {
                Json replaced = Json::object();
                replaced["error"] = std::string(k_game_not_running);
                replaced["kind"] = "state";
                Json text = Json::object();
                text["type"] = "text";
                text["text"] = replaced.dump();
                // Replaces the array the loop is walking through, so the break right after it is
                // required. The isError mark stays, and the caller still sees a failed call.
                result["content"] = Json::array({std::move(text)});
                break;
            }
        }
    }
    return result;
}

}  // namespace varneth::cli
