// The command that starts a Minecraft: Java Edition version: the class path, natives and
// assets put in place, the version's argument templates filled from the launch's values
// and filtered by their rules, and the window-size and quick-play arguments added for
// versions that have no rule for them. The command is returned unstarted, without an
// environment of its own.
// Guarantees: the command carries the player's access token among its arguments; it is
// never put into an error text here, and callers must not log or show the arguments.
// Thread rule: pure functions over files; any thread.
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
#include "game/leases/game_command.hpp"
#include "services/account/records/account_records.hpp"

namespace varneth::java {

namespace fs = std::filesystem;

// What a game launch gets of the signed-in account; the account's own record of it.
using account::records::SignedInPlayer;

struct WindowSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(WindowSize const&) const = default;
};

struct JavaLaunchContext {
    // host, host:port or [IPv6 address]:port, joined right after start.
    std::optional<std::string> quick_play_server;
    fs::path game_data;
    fs::path game_directory;
    fs::path natives;
    fs::path java;
    // The instance's own JVM arguments, passed literally.
    std::vector<std::string> extra_jvm_arguments;
    std::string os = "linux";
    SignedInPlayer player;
    // Maximum heap in MiB.
    std::uint32_t memory = 4096;
    std::optional<WindowSize> window;
};

using PlaceholderTable = std::vector<std::pair<std::string, std::string>>;

// The program, working folder and arguments that start the version.
// "The version file has no id", "The version file has no mainClass", "Unsafe path
// {quoted} in the version file", "An argument of the version file has no rules or
// value", or the class path, natives and assets failures unchanged.
Result<leases::GameCommand> build_java_command(nlohmann::ordered_json const& document, JavaLaunchContext const& context);

// The argument templates an "arguments" array gives on this OS with these features.
// Fails on an object element without "rules" or "value".
Result<std::vector<std::string>> collect_arguments(nlohmann::ordered_json const& arguments, std::string_view os,
                                                   std::vector<std::string> const& features);

// Each ${name} of the table replaced by its value; unknown names and an unclosed "${"
// stay as written; values are not scanned again.
std::string substitute_placeholders(std::string_view text, PlaceholderTable const& table);

// "has_custom_resolution" with a window size, then "is_quick_play_multiplayer" with a
// server.
std::vector<std::string> enabled_features(bool window_set, std::optional<std::string> const& server);

// The value when the version's game arguments have no rule naming the matching feature.
std::optional<WindowSize> legacy_window_size(std::optional<WindowSize> const& window, nlohmann::ordered_json const& arguments);
std::optional<std::string> legacy_quick_play_server(std::optional<std::string> const& server,
                                                    nlohmann::ordered_json const& arguments);

struct ServerAddress {
    std::string host;
    std::uint16_t port = 25565;
    bool operator==(ServerAddress const&) const = default;
};

// host[:port] or [IPv6]:port; a text that holds no valid port is all host, port 25565.
ServerAddress parse_server_address(std::string_view text);

// <home>/bin/java.
fs::path java_executable(fs::path const& home);

}  // namespace varneth::java
