// The game mode of a stopped dedicated server, as the servers page shows it: read from
// the editor when it holds the same server, else from the server's `server.toml`, once
// per folder for the life of the cache.
// Thread rule: `read_world_game_mode` from any thread; a `ServerModeLabels` belongs
// to the thread that owns the servers page state.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace varneth::hosted_servers {

// The text of `game_mode` in the `world` table of the folder's `server.toml`; nothing
// when the file is missing or unreadable, not valid TOML, or holds no such text.
std::optional<std::string> read_world_game_mode(std::filesystem::path const& server_folder);

// What the editor holds: its server's folder and the `world.game_mode` value shown.
struct EditorMode {
    std::filesystem::path folder;
    std::string game_mode;
};

class ServerModeLabels {
public:
    // "{mode} · stopped" with the mode's label ("Survival", "Creative", "Adventure",
    // translated; any other mode as written), or "Stopped" when the mode is unknown.
    std::string stopped_server_label(std::filesystem::path const& server_folder,
                                     std::optional<EditorMode> const& editor);

private:
    std::map<std::filesystem::path, std::optional<std::string>> m_modes;
};

}  // namespace varneth::hosted_servers
