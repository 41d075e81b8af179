/*
 * Builds the JSON schemas of the launcher's own MCP tools and reads typed values out of the
 * arguments a client sends back. Small builders each make one piece of a schema, and own_tools
 * joins them into the array that the server lists and also searches to learn whether a name is one
 * of its own. The readers share one lookup that gives a null pointer for a missing key, so an
 * absent value and one of the wrong type end the same way: as nothing, or as false for a flag. No
 * state is kept between calls.
 */
#include "cli/mcp/own_tools.hpp"

#include <nlohmann/json.hpp>

#include "cli/grammar.hpp"

namespace varneth::cli {

namespace {

using Json = nlohmann::ordered_json;

Json typed(std::string_view type, std::string_view description) {
    Json schema = Json::object();
    schema["type"] = type;
    schema["description"] = description;
    return schema;
}

// Names no required keys, so an argument is optional unless the caller adds a required list
// afterwards, as server_command does.
Json object_schema(Json properties) {
    Json schema = Json::object();
    schema["type"] = "object";
    schema["properties"] = std::move(properties);
    return schema;
}

Json declaration(std::string_view name, std::string_view description, Json input_schema) {
    Json tool = Json::object();
    tool["name"] = name;
    tool["description"] = description;
    tool["inputSchema"] = std::move(input_schema);
    return tool;
}

// Gives a pointer into the caller's JSON, not a copy, so it is good only while arguments lives
// unchanged. A value that is no object, such as null or an array, has no keys and gives a null
// pointer.
Json const* argument(Json const& arguments, std::string_view key) {
    if (!arguments.is_object()) {
        return nullptr;
    }
    auto found = arguments.find(std::string(key));
    return found == arguments.end() ? nullptr : &*found;
}

}  // namespace

Json own_tools() {
    // Copied into both play and server, so that the two tools describe the argument in the same
    // words.
    auto const version = typed("string",
                               "An installed version tag such as v2026.10.13. Default: the selected version (play: the "
                               "instance's own first).");
    auto const jars = typed("boolean",
                            "Explicit consent to download missing original Java asset/data jars from Modrinth for this "
                            "launch. Default: false; verified cached jars work offline.");
    auto const empty = object_schema(Json::object());

    // An ordered_json keeps its keys in the order they were inserted, so the order of these
    // assignments is the order in which a client reads the properties.
    Json play = Json::object();
    play["version"] = version;
    play["allow_jar_downloads"] = jars;
    play["instance"] = typed("string", "The instance to play, by name or id (instance_list). Default: the selected one.");
    play["world"] = typed("string", "Open or create this world (a folder under saves) at once.");
    play["creative"] = typed("boolean", "Creative mode for a new world.");
    play["join"] = typed("string", "Join a friend's world with its invite code. Only when the player asks.");
    play["server"] = typed("string",
                           "Join this server at once: an address, or a server of the instance's list (multiplayer_list) "
                           "by name or position. Only when the player asks.");
    play["offscreen"] = typed("boolean", "Render without showing a window (game_screenshot still works).");
    Json arg = Json::object();
    arg["type"] = "array";
    // The library reads a braced list of pairs that start with a string as an object, so this is
    // an object with the key type, not an array.
    arg["items"] = Json{{"type", "string"}};
    arg["description"] =
        "Extra game arguments, passed through as-is (for example \"--server-thread\"). They decide what the game "
        "joins, reads, writes and deletes (--server, --session-file, --smoke-report): needs confirm, only when the "
        "player asks.";
    play["arg"] = std::move(arg);
    // Belongs with arg: play_tool refuses a non-empty arg array unless this flag is true.
    play["confirm"] = typed("boolean", "true once the player agreed to the extra game arguments in arg.");

    Json server = Json::object();
    server["version"] = version;
    server["allow_jar_downloads"] = jars;
    server["dir"] = typed("string", "The server's folder. Default: the launcher's server folder.");
    server["accept_eula"] =
        typed("boolean", "Agree to the Minecraft EULA (" + std::string(k_minecraft_eula_url) + ") on the player's behalf. Only "
                                                                                     "with their consent.");

    auto command_schema = object_schema(Json{{"command", Json{{"type", "string"}}}});
    // Built with Json::array so that the single name stays a list, as JSON Schema wants it. The
    // tool still checks the command itself, since an empty string satisfies this schema but counts
    // as absent to text_arg.
    command_schema["required"] = Json::array({"command"});

    Json lines = Json::object();
    lines["type"] = "integer";
    lines["minimum"] = 1;
    lines["maximum"] = 2000;
    // The default told here is k_server_log_lines in server.cpp; the two must change together.
    lines["description"] = "How many lines (default 50).";

    Json tools = Json::array();
    tools.push_back(declaration(
        "play",
        "Start the Varneth client (a game window on the player's screen) under agent control: the game_* tools then "
        "play it. Returns once it has started; game_wait_ready waits for the world. CLI: varneth-launcher play",
        object_schema(std::move(play))));
    tools.push_back(declaration("server",
                                "Start a Varneth dedicated server. It runs until server_stop or the end of this MCP "
                                "session. Requires agreeing to the Minecraft EULA. CLI: varneth-launcher server",
                                object_schema(std::move(server))));
    tools.push_back(declaration("server_command",
                                "Send a console command to the server started with server (for example \"list\" or "
                                "\"say hello\"), and return the lines it printed in reply.",
                                std::move(command_schema)));
    tools.push_back(declaration("server_log", "The most recent lines of the server's console.",
                                object_schema(Json{{"lines", std::move(lines)}})));
    // The 30 seconds are those of k_server_stop_grace in server.cpp, so a change there needs a new
    // text here.
    tools.push_back(declaration("server_stop",
                                "Stop the server started with server cleanly (it saves the world), killing it if it "
                                "does not stop within 30 seconds.",
                                empty));
    tools.push_back(declaration("account_list",
                                "The Microsoft accounts signed in to the launcher (names and UUIDs, never tokens), which "
                                "one the game plays as (none = the first), and how a sign-in started with "
                                "account_sign_in is going. CLI: varneth-launcher account list",
                                empty));
    tools.push_back(declaration("account_sign_in",
                                "Start signing in a Microsoft account: returns a link and a code the player enters in "
                                "their browser. The sign-in finishes in the background; check it with account_list. "
                                "Only when the player asks to sign in. CLI: varneth-launcher account sign-in",
                                empty));
    return tools;
}

std::optional<std::string> text_arg(Json const& arguments, std::string_view key) {
    auto const* value = argument(arguments, key);
    // Looks at the string through a reference, so it is copied only once it is known to be
    // returned.
    if (!value || !value->is_string() || value->get_ref<std::string const&>().empty()) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

bool flag_arg(Json const& arguments, std::string_view key) {
    auto const* value = argument(arguments, key);
    // The type is tested before get, which would throw on a value it can't convert. The string
    // "true" and the number 1 both give false, so consent such as accept_eula has to be stated as
    // a real JSON true.
    return value && value->is_boolean() && value->get<bool>();
}

// A parsed 50 is stored as unsigned and returned at once; -3 is stored as signed and fails the
// sign test; 2.0 is stored as a float and matches neither branch, so it gives nothing.
std::optional<std::uint64_t> number_arg(Json const& arguments, std::string_view key) {
    auto const* value = argument(arguments, key);
    if (!value) {
        return std::nullopt;
    }
    if (value->is_number_unsigned()) {
        return value->get<std::uint64_t>();
    }
    // Reached by a signed integer, which JSON built in code can hold even for a non-negative
    // value. The sign is tested before the cast, which would turn -1 into 18446744073709551615.
    if (value->is_number_integer() && value->get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(value->get<std::int64_t>());
    }
    return std::nullopt;
}

}  // namespace varneth::cli
