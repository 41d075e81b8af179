/*
 * Runs the agent-config and mcp commands. The first takes the launcher's executable path and goes
 * one of three ways: it tests the server and reports the tool count, prints the connection details
 * as JSON, or prints them as instructions to read. The JSON and the instructions both draw on
 * agent_config_text, so a change to the clients there reaches both. The second calls
 * mcp_server_info and succeeds unless that fails.
 */
#include "cli/mcp/agents.hpp"
#include "cli/args.hpp"
#include "cli/mcp/runners.hpp"

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "base/text.hpp"
#include "cli/mcp/server.hpp"
#include "game/self_update/update_check.hpp"

namespace varneth::cli {

namespace fs = std::filesystem;

namespace {

using Json = nlohmann::ordered_json;

// The elements of the document's "clients" whose "id" is exactly `id`, in order.
Json clients_with_id(Json const& document, std::string_view id) {
    // Starts as an array, so a document without clients, or without a match, gives [] and not
    // null.
    Json kept = Json::array();
    auto clients = document.find("clients");
    if (clients == document.end() || !clients->is_array()) {
        return kept;
    }
    for (auto const& client : *clients) {
        if (!client.is_object()) {
            continue;
        }
        auto found = client.find("id");
        // The type is checked before get_ref, which throws when the value isn't a string.
        if (found != client.end() && found->is_string() && found->get_ref<std::string const&>() == id) {
            kept.push_back(client);
        }
    }
    return kept;
}

}  // namespace

Json agent_config_json(fs::path const& executable) {
    Json server = Json::object();
    server["name"] = "varneth";
    server["command"] = executable.string();
    server["args"] = Json::array({"mcp"});
    Json clients = Json::array();
    for (auto const& client : agent_config_text(executable)) {
        Json entry = Json::object();
        entry["id"] = client.id;
        entry["name"] = client.name;
        entry["file"] = client.file;
        entry["config"] = client.config;
        auto add = add_command_line(client);
        // A client without a command line of its own still has the key, with null as its value.
        entry["add"] = add ? Json(*add) : Json(nullptr);
        clients.push_back(std::move(entry));
    }
    Json document = Json::object();
    document["server"] = std::move(server);
    document["clients"] = std::move(clients);
    return document;
}

RunResult run_agent_config(Command const& command, bool json) {
    auto executable = self_update::launcher_executable();
    // The test comes first and returns, so a client choice isn't read on this path.
    if (command[agent_config_args::test]) {
        auto count = TRY(test_mcp_server(executable));
        if (json) {
            Json answer = Json::object();
            answer["answered"] = true;
            answer["tools"] = count;
            TRY(print_json(answer));
        } else {
            stdout_line_sink(fmt::format("The MCP server answered with {} tools.", count));
        }
        return 0u;
    }
    auto only = command[agent_config_args::client];
    if (json) {
        auto document = agent_config_json(executable);
        if (only) {
            // The matches are gathered into a new array before the assignment replaces the list
            // they were read from.
            document["clients"] = clients_with_id(document, *only);
        }
        TRY(print_json(document));
        return 0u;
    }
    std::string text;
    for (auto const& client : agent_config_text(executable)) {
        if (only && client.id != *only) {
            continue;
        }
        text += client.name + "\n";
        if (auto add = add_command_line(client)) {
            text += fmt::format("  Add it with:  {}\n", *add);
        }
        text += fmt::format("  Or put this in {}:\n", client.file);
        std::size_t start = 0;
        // Cuts the config at line feeds to indent each line by four spaces, dropping a carriage
        // return at a line's end. A final line feed adds no blank line: "a\nb\n" gives two lines,
        // because start then equals the size and the loop ends.
        while (start < client.config.size()) {
            auto end = client.config.find('\n', start);
            auto line = client.config.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            text += "    " + line + "\n";
            start = end == std::string::npos ? client.config.size() : end + 1;
        }
        text += "\n";
        // A chosen client ends the loop at its first match, while the JSON keeps each element with
        // that id.
        if (only) {
            break;
        }
    }
    text += "Then ask your agent to say hello: it can call the links tool, or play.\n";
    print_text(text);
    return 0u;
}

RunResult run_mcp(Command const&, bool) {
    TRY(mcp_server_info());
    return 0u;
}

}  // namespace varneth::cli
