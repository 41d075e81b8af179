// Creating and deleting hosted servers. Creating makes a new folder under `servers`,
// lets the server program write its settings and world there ("init", then "config
// set"), picks game and panel ports no other hosted server uses, and lists the folder;
// a failed step removes the new folder again. Deleting moves a stopped server's whole
// folder to the trash, holding the folder's lock so the server cannot start meanwhile,
// and refuses anything that does not look like a server folder.
// Thread rule: blocking; run on a worker. Progress is called on the calling thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "servers/hosting/server_list.hpp"
#include "services/i18n/i18n.hpp"
#include "servers/hosting/server_tool.hpp"

namespace varneth::hosting {

enum class WorldChoice { New, Copy };

struct NewServer {
    WorldChoice world_choice = WorldChoice::New;
    // The seed of a new world (may be empty), or the folder of the world to copy.
    std::string seed_or_source;
    std::string name;
    std::string game_mode = "survival";
    std::string difficulty = "normal";
    std::vector<std::string> player_names;
    std::uint32_t max_players = 10;
    bool use_whitelist = true;
    bool require_online = true;
    bool accept_eula = false;
};

// Minecraft's rule for a player's name, as the player reads it (a translation key).
inline constexpr char const* k_player_name_rule = i18n::tr_key("A Minecraft name has 3 to 16 letters, digits or underscores.");
// Minecraft's own rule for a player's name, 3 to 16 of A-Z, a-z, 0-9 and "_", for every
// name the launcher puts into a server program's command or arguments; otherwise
// "{quoted name} isn't a Minecraft name." and the rule (translated), so no name can pass
// as an option or a second command.
Result<void> check_player_name(std::string_view name);

std::vector<std::string> server_init_args(NewServer const& request, std::string const& world_folder,
                                          std::uint16_t game_port);
std::vector<std::string> server_config_args(NewServer const& request, std::uint16_t panel_port);

// Creates and lists the server; `version` sets the server programs up when they are
// not yet. Every player name is checked with `check_player_name` before any program
// runs, the first refused one ending the creation with that sentence.
ServerResult<ServerEntry> create_server(NewServer const& request, std::optional<std::string> const& version,
                                        Progress const& progress);

// Lists a folder the user chose as a hosted server under `name`: a folder without
// `server.toml` is made one where it stands with "init --yes" first, beside whatever it
// already holds.
ServerResult<ServerEntry> add_server_folder(std::filesystem::path const& folder, std::string const& name,
                                            std::optional<std::string> const& version);

// Moves the listed server's folder to the trash and takes it off the list.
Result<void> delete_server(std::filesystem::path const& folder);

}  // namespace varneth::hosting
