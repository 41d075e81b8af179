// Records of the dedicated servers: the server program's `Applied` and `Backup`
// answers, the hosted servers of `servers.json`, and the players of a server's JSON
// lists and of the server panel's status. The readers of whole texts accept the object
// form and the array form in field order, refuse a known key given twice, and take the
// record whole or not at all; the player readers turn one JSON element into a player,
// or leave it out without a word.
// Thread rule: pure functions.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace varneth::hosted_servers {

struct Applied {
    std::vector<std::string> applied;
    std::vector<std::string> restart;
    bool running = false;

    bool operator==(Applied const&) const = default;
};

struct Backup {
    std::string name;
    // Nothing when the program gives no time.
    std::optional<std::uint64_t> modified;
    std::uint64_t bytes = 0;

    bool operator==(Backup const&) const = default;
};

struct ListedPlayer {
    std::string name;
    std::string uuid;

    bool operator==(ListedPlayer const&) const = default;
};

struct StatusPlayer {
    std::string name;
    std::string uuid;
    std::optional<std::uint64_t> ping;

    bool operator==(StatusPlayer const&) const = default;
};

struct ServerEntry {
    std::string name;
    std::filesystem::path dir;
    std::optional<std::string> host;

    bool operator==(ServerEntry const&) const = default;
};

Result<Applied> read_applied(std::string_view text);
Result<std::vector<Backup>> read_backups(std::string_view text);
Result<std::vector<ServerEntry>> read_server_entries(std::string_view text);

// Nothing when "name" is not a text; "uuid" empty when it is not one.
std::optional<ListedPlayer> listed_player(nlohmann::ordered_json const& element);

// Every element gives a player; "ping" only when a non-negative integer.
StatusPlayer status_player(nlohmann::ordered_json const& element);

}  // namespace varneth::hosted_servers
