/*
 * Turns a parsed version document and a launch context into the argument list that starts the
 * game. build_java_command checks the required members first, then has the class path worked out,
 * natives unpacked and assets prepared, and only after that fills a placeholder table with the
 * results. Templates pass through collect_arguments, which drops those whose rules fail, and then
 * through substitute_placeholders. Both the old "minecraftArguments" string and the newer
 * "arguments" object feed the same list, ordered as JVM options, main class, game arguments.
 * Window size and server reach the game either through feature rules or through the legacy
 * helpers, which stay silent when a rule already names the feature.
 */
#include "game/java/java_command.hpp"

#include <fmt/core.h>

#include <charconv>
#include <nlohmann/json.hpp>

#include "base/text.hpp"
#include "game/java/game_assets.hpp"
#include "game/java/libraries.hpp"
#include "game/java/version_paths.hpp"
#include "services/downloads/version_pin.hpp"

namespace varneth::java {

namespace {

using nlohmann::ordered_json;

constexpr std::string_view k_launcher_name = "varneth-launcher";
// The game hears a fixed launcher version, whatever build starts it.
constexpr std::string_view k_launcher_version = "0.2.0";

std::string path_text(fs::path const& path) {
    return base::utf8_lossy(path.native());
}

// A non-object, a missing key and a value of another type all give nothing, so callers treat a
// malformed optional member just like an absent one.
std::optional<std::string> optional_text_member(ordered_json const& object, char const* key) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

// Stands in a null value for a missing member, so lookups can be chained without a check between
// them: logging, then client, then file. The result refers into the given object, so it must not
// outlive that object.
ordered_json const& object_member(ordered_json const& object, char const* key) {
    // Static because a reference to it is returned; a local value would be gone by the time the
    // caller read it.
    static ordered_json const null_value;
    if (!object.is_object()) {
        return null_value;
    }
    auto found = object.find(key);
    return found == object.end() ? null_value : *found;
}

// Only the presence of the feature key counts, not its value or the rule's action. A version that
// mentions the feature in its game arguments is taken to handle it itself.
bool names_feature(ordered_json const& arguments, std::string_view feature) {
    auto const& game = object_member(arguments, "game");
    if (!game.is_array()) {
        return false;
    }
    for (auto const& element : game) {
        // Plain string elements come back as null here and are passed over by the array check.
        auto const& rules = object_member(element, "rules");
        if (!rules.is_array()) {
            continue;
        }
        for (auto const& rule : rules) {
            auto const& features = object_member(rule, "features");
            if (features.is_object() && features.contains(std::string(feature))) {
                return true;
            }
        }
    }
    return false;
}

// Both the argument template and the file id are needed; with either one missing there is no
// logging argument, which is not a failure.
Result<std::optional<std::string>> logging_argument(ordered_json const& document, fs::path const& game) {
    auto const& client = object_member(object_member(document, "logging"), "client");
    auto argument = optional_text_member(client, "argument");
    auto id = optional_text_member(object_member(client, "file"), "id");
    if (!argument || !id) {
        return std::optional<std::string>{};
    }
    // The id becomes part of a file path below, so it has to pass the path check before it is
    // joined.
    TRY(downloads::safe_version_path(*id));
    std::string config = path_text(game / "assets" / "log_configs" / *id);
    std::string result;
    std::string_view rest = *argument;
    // The inserted path goes to the result and is never searched again, so a folder whose own name
    // holds the marker cannot cause a loop. The 7 below is the length of the marker.
    for (auto at = rest.find("${path}"); at != std::string_view::npos; at = rest.find("${path}")) {
        result.append(rest.substr(0, at)).append(config);
        rest.remove_prefix(at + 7);
    }
    result.append(rest);
    return std::optional<std::string>{std::move(result)};
}

}  // namespace

// Anything but an array gives an empty list, which lets build_java_command pass the null of an
// absent "jvm" or "game" member straight in. Document order is kept, and an array value is
// flattened in place: "a" followed by an allowed ["b","c"] gives a, b, c.
Result<std::vector<std::string>> collect_arguments(ordered_json const& arguments, std::string_view os,
                                                   std::vector<std::string> const& features) {
    std::vector<std::string> templates;
    if (!arguments.is_array()) {
        return templates;
    }
    for (auto const& element : arguments) {
        if (element.is_string()) {
            templates.push_back(element.get<std::string>());
            continue;
        }
        if (!element.is_object()) {
            continue;
        }
        // Checked before the rules are evaluated, so a malformed element fails the launch on every
        // system, even where it would have been filtered out.
        if (!element.contains("rules") || !element.contains("value")) {
            return fail("An argument of the version file has no rules or value");
        }
        if (!rules_allow(element["rules"], os, features)) {
            continue;
        }
        auto const& value = element["value"];
        if (value.is_string()) {
            templates.push_back(value.get<std::string>());
        } else if (value.is_array()) {
            // Items that are not strings are dropped without an error.
            for (auto const& item : value) {
                if (item.is_string()) {
                    templates.push_back(item.get<std::string>());
                }
            }
        }
    }
    return templates;
}

// Works left to right, cutting the handled part off the front of the text. With b set to X,
// "a${b}c" appends "a", then "X", and the next round finds no marker and appends "c".
std::string substitute_placeholders(std::string_view text, PlaceholderTable const& table) {
    std::string result;
    while (true) {
        auto open = text.find("${");
        if (open == std::string_view::npos) {
            result.append(text);
            return result;
        }
        result.append(text.substr(0, open));
        auto close = text.find('}', open + 2);
        // Without a closing brace no later placeholder can be complete either, so the remainder is
        // copied and the work ends.
        if (close == std::string_view::npos) {
            result.append(text.substr(open));
            return result;
        }
        std::string_view name = text.substr(open + 2, close - open - 2);
        // Names match exactly, including case, and the first entry wins if a name occurs twice.
        auto found = std::find_if(table.begin(), table.end(), [&](auto const& entry) { return entry.first == name; });
        if (found != table.end()) {
            result.append(found->second);
        } else {
            result.append(text.substr(open, close - open + 1));
        }
        text.remove_prefix(close + 1);
    }
}

std::vector<std::string> enabled_features(bool window_set, std::optional<std::string> const& server) {
    std::vector<std::string> features;
    if (window_set) {
        features.emplace_back("has_custom_resolution");
    }
    if (server) {
        features.emplace_back("is_quick_play_multiplayer");
    }
    return features;
}

// Keeps the size from being given twice: a version with a feature rule takes it through its own
// templates, others get --width and --height appended by build_java_command.
std::optional<WindowSize> legacy_window_size(std::optional<WindowSize> const& window, ordered_json const& arguments) {
    if (!window || names_feature(arguments, "has_custom_resolution")) {
        return std::nullopt;
    }
    return window;
}

std::optional<std::string> legacy_quick_play_server(std::optional<std::string> const& server, ordered_json const& arguments) {
    if (!server || names_feature(arguments, "is_quick_play_multiplayer")) {
        return std::nullopt;
    }
    return server;
}

// Every doubtful port falls back to the complete text as host with the default port, so parsing
// has no failure result.
ServerAddress parse_server_address(std::string_view text) {
    ServerAddress whole{std::string(text), 25565};
    // The last colon is the one that can precede a port, since an IPv6 address has colons of its
    // own.
    auto colon = text.rfind(':');
    if (colon == std::string_view::npos) {
        return whole;
    }
    std::string_view host = text.substr(0, colon);
    std::string_view port = text.substr(colon + 1);
    // A bare IPv6 address must not lose its last group to the port. For "::1" the split gives host
    // ":" and port "1"; the host still holds a colon and has no closing bracket, so the whole text
    // is kept.
    if (host.find(':') != std::string_view::npos && !host.ends_with(']')) {
        return whole;
    }
    // from_chars does not accept a plus sign, so a single one is removed first. "host:+25" gives
    // port 25, while "host:+" leaves an empty port and falls back.
    if (port.starts_with('+')) {
        port.remove_prefix(1);
    }
    if (port.empty() || port.find_first_not_of("0123456789") != std::string_view::npos) {
        return whole;
    }
    unsigned value = 0;
    auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    // A number too large for unsigned sets the error; 70000 converts without one and is caught by
    // the range check.
    if (error != std::errc{} || end != port.data() + port.size() || value > 65535) {
        return whole;
    }
    // Brackets only separate the address from the port in the text, so "[::1]" becomes "::1". They
    // are kept when an earlier check has returned the whole text.
    while (!host.empty() && (host.front() == '[' || host.front() == ']')) {
        host.remove_prefix(1);
    }
    while (!host.empty() && (host.back() == '[' || host.back() == ']')) {
        host.remove_suffix(1);
    }
    return {std::string(host), static_cast<std::uint16_t>(value)};
}

fs::path java_executable(fs::path const& home) {
    return home / "bin" / "java";
}

// The order matters: id, main class and class path are settled before extract_natives writes to
// disk. A bad logging or argument entry is found later, so a failed call can leave natives and
// assets in place.
Result<leases::GameCommand> build_java_command(ordered_json const& document, JavaLaunchContext const& context) {
    auto id = optional_text_member(document, "id");
    if (!id) {
        return fail("The version file has no id");
    }
    auto main_class = optional_text_member(document, "mainClass");
    if (!main_class) {
        return fail("The version file has no mainClass");
    }
    auto classpath = TRY(classpath_entries(document, context.game_data, context.os));
    TRY(extract_natives(document, context.game_data, context.os, context.natives));
    auto game_assets = TRY(prepare_game_assets(document, context.game_data, context.game_directory));

    std::string classpath_text;
    for (auto const& entry : classpath) {
        if (!classpath_text.empty()) {
            classpath_text += ':';
        }
        classpath_text += path_text(entry);
    }
    auto const& player = context.player;
    auto const& arguments = object_member(document, "arguments");
    // Values without a source are empty strings rather than missing entries, since a missing entry
    // would leave the literal ${name} in the command. The table holds the access token, so it must
    // stay out of logs and error texts.
    PlaceholderTable table{
        {"auth_player_name", player.name},
        {"auth_uuid", player.uuid},
        {"auth_access_token", player.access_token},
        {"auth_session", fmt::format("token:{}:{}", player.access_token, player.uuid)},
        {"auth_xuid", player.xuid.value_or("")},
        {"clientid", ""},
        {"user_type", "msa"},
        {"user_properties", "{}"},
        {"version_name", *id},
        {"version_type", optional_text_member(document, "type").value_or("release")},
        {"game_directory", path_text(context.game_directory)},
        {"assets_root", path_text(context.game_data / "assets")},
        {"game_assets", path_text(game_assets)},
        {"assets_index_name", optional_text_member(object_member(document, "assetIndex"), "id").value_or("legacy")},
        {"natives_directory", path_text(context.natives)},
        {"library_directory", path_text(context.game_data / "libraries")},
        {"classpath_separator", ":"},
        {"classpath", classpath_text},
        {"launcher_name", std::string(k_launcher_name)},
        {"resolution_width", context.window ? std::to_string(context.window->width) : ""},
        {"resolution_height", context.window ? std::to_string(context.window->height) : ""},
        {"quickPlayMultiplayer", context.quick_play_server.value_or("")},
        {"launcher_version", std::string(k_launcher_version)},
    };
    // The same window and server values drive both these features and the legacy helpers below, so
    // the two routes agree.
    auto features = enabled_features(context.window.has_value(), context.quick_play_server);

    std::vector<std::string> args{fmt::format("-Xmx{}M", context.memory), "-Dlog4j2.formatMsgNoLookups=true"};
    if (auto logging = TRY(logging_argument(document, context.game_data))) {
        args.push_back(std::move(*logging));
    }
    auto old_arguments = optional_text_member(document, "minecraftArguments");
    std::vector<std::string> jvm_templates;
    // Versions with the old string form get the library path and class path options from here;
    // otherwise they must come from the version's own "jvm" templates.
    if (old_arguments) {
        jvm_templates = {"-Djava.library.path=${natives_directory}", "-cp", "${classpath}"};
    }
    for (auto& jvm : TRY(collect_arguments(object_member(arguments, "jvm"), context.os, features))) {
        jvm_templates.push_back(std::move(jvm));
    }
    for (auto const& jvm : jvm_templates) {
        args.push_back(substitute_placeholders(jvm, table));
    }
    // Added after substitution, so a ${classpath} typed by the user stays literal, and before the
    // main class, because java hands everything after that name to the program.
    args.insert(args.end(), context.extra_jvm_arguments.begin(), context.extra_jvm_arguments.end());
    args.push_back(*main_class);

    std::vector<std::string> game_templates;
    if (old_arguments) {
        // The string is split before placeholders are filled, so a game directory with spaces in
        // its path stays one argument.
        for (auto word : base::split_white_space(*old_arguments)) {
            game_templates.emplace_back(word);
        }
    }
    for (auto& game : TRY(collect_arguments(object_member(arguments, "game"), context.os, features))) {
        game_templates.push_back(std::move(game));
    }
    for (auto const& game : game_templates) {
        args.push_back(substitute_placeholders(game, table));
    }
    if (auto window = legacy_window_size(context.window, arguments)) {
        args.insert(args.end(), {"--width", std::to_string(window->width), "--height", std::to_string(window->height)});
    }
    if (auto server = legacy_quick_play_server(context.quick_play_server, arguments)) {
        auto address = parse_server_address(*server);
        args.insert(args.end(), {"--server", address.host, "--port", std::to_string(address.port)});
    }

    leases::GameCommand command;
    command.program = context.java;
    command.args = std::move(args);
    command.cwd = context.game_directory;
    return command;
}

}  // namespace varneth::java
