// What the launcher reads of a server folder. The folder belongs to the server
// program: the launcher reads a few files directly (the player lists, the backup
// list through the program) and asks the program for the settings in JSON; a folder
// is a server folder when its `server.toml` is a regular file.
// Thread rule: any thread; the readers that run the server program block (see
// server_tool.hpp).
#pragma once

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "servers/hosted_servers/server_records.hpp"
#include "servers/hosting/server_tool.hpp"

namespace varneth::hosting {

bool is_server_folder(std::filesystem::path const& folder);

// "config --json" of the program; nothing on any failure, or for a folder that is not
// a server folder (the program is not run then).
std::optional<nlohmann::ordered_json> read_server_settings(std::filesystem::path const& folder);

// "config set {assignments} --json": the program's answer, read as an `Applied`; an
// answer of another shape is a problem with the reader's words.
ServerResult<hosted_servers::Applied> set_server_config(std::filesystem::path const& folder,
                                                        std::vector<std::string> const& assignments);

// The `name` texts of a JSON player list ("ops.json", "banned-players.json"); empty
// when the file is missing or not such a list.
std::vector<std::string> read_player_names(std::filesystem::path const& folder, std::string const& file);

// One allowed player: the name and the uuid (empty when the file holds no text uuid).
using WhitelistEntry = hosted_servers::ListedPlayer;

// The named players of "whitelist.json", with their uuid (empty when not a text).
std::vector<WhitelistEntry> read_whitelist(std::filesystem::path const& folder,
                                                         std::string const& file);

// "backups --json" of the program.
ServerResult<std::vector<hosted_servers::Backup>> list_backups(std::filesystem::path const& folder);

// "update --check --json" of the program: its JSON answer, or the problem's sentence
// (or the reader's, for an answer that is not JSON) as text.
std::variant<nlohmann::ordered_json, std::string> check_server_update_worker(std::filesystem::path const& folder);

// Varneth's own saved worlds (`varneth_home`/saves entries with a `level.dat`),
// newest first.
struct SavedWorld {
    std::string name;
    std::filesystem::path path;
};
std::vector<SavedWorld> list_varneth_saves();

// Whether the program's "service print" names a unit file that exists. Any problem
// counts as not set to run in the background.
bool background_service_enabled(std::filesystem::path const& folder);

}  // namespace varneth::hosting
