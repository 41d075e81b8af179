/*
 * Turns one executable path into what an agent client needs to start the launcher as its MCP
 * server: a JSON or TOML entry and, for some clients, an add command. Running such a command first
 * finds the program's file, then captures its output and reduces exit status and text to one
 * translated sentence. The connection test writes its whole conversation at once, closes the
 * child's input, drains both output streams under one deadline, and only then collects the exit
 * status and looks for the answer. The functions share no state between calls.
 */
#include "services/agents/agents.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "base/env.hpp"
#include "base/files.hpp"
#include "base/pipe_write.hpp"
#include "base/process.hpp"
#include "base/text.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::agents {

namespace fs = std::filesystem;

namespace {

using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

// Covers the whole reading phase, not each read. The failure text in `test_mcp_server` spells out
// the same 30 seconds, so the two must change together.
constexpr auto k_test_wait = std::chrono::seconds(30);

// Escapes for a double-quoted TOML string, where a backslash starts an escape and a quote ends the
// text: the path `C:\bin\v.exe` becomes `C:\\bin\\v.exe`.
std::string toml_escaped(std::string const& text) {
    std::string escaped;
    for (char c : text) {
        if (c == '\\') {
            escaped += "\\\\";
        } else if (c == '"') {
            escaped += "\\\"";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

std::string codex_toml(fs::path const& executable) {
    return fmt::format("[mcp_servers.varneth]\ncommand = \"{}\"\nargs = [\"mcp\"]\n", toml_escaped(executable.string()));
}

// An empty word is not plain: left unquoted it would vanish from the command line and shift the
// arguments after it. Characters a shell expands, such as `$`, `*` and `~`, are missing from the
// list and so force quoting.
bool plain_shell_word(std::string const& word) {
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("-_./:=@").find(c) != std::string_view::npos;
    });
}

std::string shell_word(std::string const& word) {
    if (plain_shell_word(word)) {
        return word;
    }
    std::string quoted = "'";
    for (char c : word) {
        // Nothing can be escaped inside single quotes, so a quote closes the string, adds an
        // escaped quote and opens it again: `it's` becomes `'it'\''s'`.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Reads what the child's streams have until both end or the deadline passes: false
// when the deadline passed first.
bool drain_until(int out, int err, std::string& out_text, std::string& err_text, Clock::time_point deadline) {
    // The streams are watched together because a child blocked on a full stderr pipe would never
    // finish its stdout. Both arrays use the same index.
    std::array<pollfd, 2> streams{{{out, POLLIN, 0}, {err, POLLIN, 0}}};
    std::array<std::string*, 2> texts{&out_text, &err_text};
    char buffer[8192];
    while (streams[0].fd >= 0 || streams[1].fd >= 0) {
        // Worked out anew each round, so that interruptions and a child that keeps writing cannot
        // stretch the deadline. When poll times out no stream has events, and the next round ends
        // here.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return false;
        }
        if (::poll(streams.data(), streams.size(), static_cast<int>(left)) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return true;
        }
        for (std::size_t at = 0; at < streams.size(); ++at) {
            // Tests for any event, not only POLLIN: a closed pipe may report just POLLHUP, and the
            // read below is what turns that into an end of stream.
            if (streams[at].fd < 0 || streams[at].revents == 0) {
                continue;
            }
            auto count = ::read(streams[at].fd, buffer, sizeof buffer);
            if (count > 0) {
                texts[at]->append(buffer, static_cast<std::size_t>(count));
            } else if (count == 0 || errno != EINTR) {
                // poll ignores negative descriptors, so this retires the stream and lets the loop
                // condition count it as ended. The descriptor itself stays open, as the child
                // object still owns it.
                streams[at].fd = -1;
            }
        }
    }
    return true;
}

// One line of the test: a request with its id, or a notification without one.
std::string test_message(std::optional<int> id, std::string_view method, std::optional<Json> params) {
    Json message = Json::object();
    message["jsonrpc"] = "2.0";
    if (id) {
        message["id"] = *id;
    }
    message["method"] = method;
    if (params) {
        message["params"] = std::move(*params);
    }
    // Over stdio each message is one line. dump() without an indent escapes newlines inside
    // strings, so the one added here is the only one.
    return message.dump() + "\n";
}

}  // namespace

std::string mcp_servers_json(fs::path const& executable) {
    Json server = Json::object();
    server["command"] = executable.string();
    server["args"] = Json::array({"mcp"});
    Json servers = Json::object();
    servers["varneth"] = std::move(server);
    Json config = Json::object();
    config["mcpServers"] = std::move(servers);
    // The replace handler puts U+FFFD in place of bytes that are not UTF-8; with the default
    // handler such a path would make dump() throw.
    return config.dump(2, ' ', false, nlohmann::detail::error_handler_t::replace);
}

// The braces fill AgentClient in its declaration order: config, program, add_args, id, name, file.
// In the add commands, what follows `--` is the command the client has to store. Clients with no
// program get no add command from `add_command_line`.
std::vector<AgentClient> agent_config_text(fs::path const& executable) {
    auto json = mcp_servers_json(executable);
    auto path = executable.string();
    return {
        {json, "claude", {"mcp", "add", "--scope", "user", "varneth", "--", path, "mcp"}, "claude-code", "Claude Code",
         "~/.claude.json (or .mcp.json in a project)"},
        {codex_toml(executable), "codex", {"mcp", "add", "varneth", "--", path, "mcp"}, "codex", "Codex",
         "~/.codex/config.toml"},
        {json, std::nullopt, {}, "cursor", "Cursor", "~/.cursor/mcp.json"},
        {json, std::nullopt, {}, "generic", "Any MCP client", "its MCP settings (a stdio server)"},
    };
}

std::optional<std::string> add_command_line(AgentClient const& client) {
    if (!client.program) {
        return std::nullopt;
    }
    auto line = shell_word(*client.program);
    for (auto const& word : client.add_args) {
        line += " " + shell_word(word);
    }
    return line;
}

Result<std::size_t> test_mcp_server(fs::path const& executable) {
    base::ChildSpec spec;
    spec.program = executable;
    spec.args = {"mcp"};
    spec.launcher_itself = true;
    spec.stdin_ = base::Stdio::Pipe;
    spec.stdout_ = base::Stdio::Pipe;
    spec.stderr_ = base::Stdio::Pipe;
    auto child = base::spawn(spec, FailureText::ReasonOnly);
    if (!child) {
        return fail("Could not start {}: {}", base::utf8_lossy(executable.string()), child.error());
    }
    Json client_info = Json::object();
    client_info["name"] = "varneth-launcher-test";
    client_info["version"] = "1";
    Json initialize = Json::object();
    initialize["protocolVersion"] = "2025-06-18";
    initialize["capabilities"] = Json::object();
    initialize["clientInfo"] = std::move(client_info);
    // All three messages go out without waiting for the answer to initialize. Only the tools/list
    // request has id 2, which the search below relies on.
    auto lines = test_message(1, "initialize", std::move(initialize)) +
                 test_message(std::nullopt, "notifications/initialized", std::nullopt) +
                 test_message(2, "tools/list", Json::object());
    auto written = base::write_to_pipe(child->stdin_pipe().get(), lines);
    // Closing the input tells the server that no more requests follow, so it can end. A server
    // that kept waiting for input would hold its streams open until the deadline.
    child->stdin_pipe().reset();
    if (!written) {
        child->kill_group();
        best_effort(child->wait());
        return fail(written.error());
    }
    std::string out;
    std::string err;
    // Reading comes before the wait for the exit: a child with more output than a pipe holds would
    // otherwise block on writing while the launcher blocked on waiting.
    if (!drain_until(child->stdout_pipe().get(), child->stderr_pipe().get(), out, err, Clock::now() + k_test_wait)) {
        child->kill_group();
        best_effort(child->wait());
        return fail("The MCP server did not answer within 30 seconds.");
    }
    auto status = TRY(child->wait());
    if (!status.succeeded()) {
        return fail(base::utf8_lossy(base::trim_white_space(err)));
    }
    auto text = base::utf8_lossy(out);
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        auto line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        // With exceptions off, a line that is no JSON gives a discarded value, which is not an
        // object, so log lines among the answers are skipped.
        auto answer = Json::parse(line, nullptr, false);
        // The type is checked before the value, so the text id "2" does not count as an answer.
        // The `contains` checks come first because `[]` on a missing key would insert it.
        if (!answer.is_object() || !answer.contains("id") || !answer["id"].is_number_integer() || answer["id"] != 2) {
            continue;
        }
        if (answer.contains("result") && answer["result"].is_object() && answer["result"].contains("tools") &&
            answer["result"]["tools"].is_array()) {
            return answer["result"]["tools"].size();
        }
        // The answer to id 2 has been found but holds no tools array, as with an error answer, so
        // later lines are not searched.
        break;
    }
    return fail("The MCP server did not list its tools.");
}

fs::path locate_agent_program(std::string const& name) {
    // The PATH first, then where the clients' own installers put their programs when
    // they leave the PATH alone.
    auto folders = base::path_folders();
    auto home = base::home_folder();
    if (home) {
        for (char const* folder : {".local/bin", ".claude/local", ".npm-global/bin", ".bun/bin", ".cargo/bin"}) {
            folders.push_back(*home / folder);
        }
    }
    folders.emplace_back("/opt/homebrew/bin");
    folders.emplace_back("/usr/local/bin");
    if (home) folders.push_back(*home / "AppData/Roaming/npm");
    for (auto const& folder : folders) {
        // Only being a regular file counts, not being executable: an earlier file that cannot be
        // started still wins and surfaces in `run_agent_add` as a failure to run.
        if (base::is_regular_file_at(folder / name)) return folder / name;
    }
    return name;
}

AddOutcome run_agent_add(std::string const& program, std::vector<std::string> const& args) {
    auto found = locate_agent_program(program);
    // The search gives back the bare name when no folder has the program, hence this second check
    // before anything is started.
    if (!base::is_regular_file_at(found)) {
        return {false, i18n::tr_with("{program} is not installed here (or not on the PATH): copy the config instead.",
                                     {{"program", program}})};
    }
    base::ChildSpec spec;
    spec.program = found;
    spec.args = args;
    // A client that asks a question gets end of input at once instead of waiting for a reply
    // nobody can type.
    spec.stdin_ = base::Stdio::Null;
    auto run = base::run_capture(spec, FailureText::ReasonOnly);
    if (!run) return {false, i18n::tr_with("Could not run {program}: {error}", {{"program", program}, {"error", run.error()}})};
    if (run->status.succeeded()) {
        return {true, i18n::tr_with("Added. Restart {program} if it is open, then ask it: \"Say hello from Varneth\".",
                                    {{"program", program}})};
    }
    auto said = std::string(base::trim_white_space(base::utf8_lossy(run->stderr_text)));
    // stderr is preferred; stdout is used only when stderr holds nothing but white space, for
    // clients that print their errors there.
    if (said.empty()) said = std::string(base::trim_white_space(base::utf8_lossy(run->stdout_text)));
    return {false, i18n::tr_with("{program} said: {output}", {{"program", program}, {"output", said}})};
}

}  // namespace varneth::agents
