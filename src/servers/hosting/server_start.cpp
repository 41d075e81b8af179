/*
 * Works out the exact command of the dedicated game from a server folder's configuration, and runs
 * the server program once that game has been accepted for launch. run_server_action_with_game
 * leads: it builds the server program's command, hands that program's path to
 * describe_dedicated_game, offers the described game to the caller's check, passes it to the
 * launch preparation and then streams the run. A failure in one of these steps returns before the
 * streamed run begins. lan_address stands apart and shares no state with the rest.
 */
#include "servers/hosting/server_start.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "base/env.hpp"
#include "base/files.hpp"
#include "game/leases/launch_leases.hpp"
#include "servers/server_config/server_config.hpp"

namespace varneth::hosting {

namespace fs = std::filesystem;

namespace {

// `varneth-engine` anywhere first, then `varneth-client`: a dedicated engine build is
// meant to win over the game client that can also serve.
std::optional<fs::path> find_game_program(std::vector<fs::path> const& folders) {
    // The name is the outer loop, so with the client in the first folder and the engine in the
    // last, the engine is returned. Folder order decides just between two copies of the same name.
    for (auto const* name : {"varneth-engine", "varneth-client"}) {
        for (auto const& folder : folders) {
            if (base::is_regular_file_at(folder / name)) return folder / name;
        }
    }
    return std::nullopt;
}

}  // namespace

ServerResult<DedicatedGame> describe_dedicated_game(fs::path const& server_program, fs::path const& folder) {
    // The layout test below looks at parent folders, so it needs the program's real location: a
    // link to the program has other parents.
    auto resolved = base::canonical_path(server_program);
    if (!resolved) {
        return tl::unexpected(
            other_problem(server_program.string() + ": " + base::system_error_text(resolved.error())));
    }
    auto config = server_config::load_server_config(folder);
    if (!config) return tl::unexpected(other_problem(config.error()));

    std::optional<fs::path> runtime_root;
    // For a program at R/releases/V/varneth-server, dropping two path parts gives R/releases, and
    // R becomes the runtime root if R/current is a folder. The error_code form makes a `current`
    // that can't be examined count as absent instead of throwing.
    auto release_parent = resolved->parent_path().parent_path();
    if (release_parent.filename() == "releases") {
        std::error_code error;
        if (fs::is_directory(release_parent.parent_path() / "current", error)) {
            runtime_root = release_parent.parent_path();
        }
    }

    fs::path program;
    // A configured path is final: if it names no file the start fails here, without a search
    // elsewhere. The `/` operator keeps an absolute engine.path as it is and reads a relative one
    // from the server folder.
    if (!config->engine.path.empty()) {
        program = folder / config->engine.path;
        if (!base::is_regular_file_at(program)) {
            return tl::unexpected(other_problem("engine.path " + config->engine.path + " is not a file"));
        }
    } else {
        // With a runtime root the search begins in its `current` folder, not in the release folder
        // the server program lies in; without one it begins beside the program. The PATH folders
        // follow in their own order.
        std::vector<fs::path> folders{runtime_root ? *runtime_root / "current" : resolved->parent_path()};
        auto on_path = base::path_folders();
        folders.insert(folders.end(), on_path.begin(), on_path.end());
        auto found = find_game_program(folders);
        if (!found) {
            return tl::unexpected(other_problem(
                "the game program (varneth-client) is neither beside varneth-server nor on the PATH: install it "
                "there, or set engine.path in server.toml"));
        }
        program = *found;
    }

    // The order is the priority, and the same list is printed when no candidate fits. A configured
    // folder is the sole candidate, so a wrong setting is reported rather than covered by another
    // copy.
    std::vector<fs::path> candidates;
    if (!config->engine.resources.empty()) {
        candidates.push_back(folder / config->engine.resources);
    } else {
        candidates.push_back(folder / "resources");
        auto above = program.parent_path();
        // Climbs at most four folders from the program. For /a/b/c/game it tries below /a/b/c,
        // /a/b, /a and /, and the root test stops a shorter path from trying the root twice.
        for (int level = 0; level < 4 && !above.empty(); ++level) {
            candidates.push_back(above / ".local" / "varneth-client" / "26.3");
            if (above == above.root_path()) break;
            above = above.parent_path();
        }
    }
    std::optional<fs::path> resources;
    for (auto const& candidate : candidates) {
        if (base::is_regular_file_at(candidate / "varneth-resources.json")) {
            resources = candidate;
            break;
        }
    }
    if (!resources) {
        std::string text =
            "no prepared game files. Varneth reads them from your own copy of Minecraft 26.3:\nprepare them with "
            "`varneth-prepare --prepare --server-jar PATH` (or the launcher) and copy the folder to resources/ here, "
            "or set engine.resources in server.toml. Looked in:";
        for (auto const& candidate : candidates) text += "\n" + candidate.string();
        return tl::unexpected(StartProblem{ProblemKind::GameFiles, text});
    }

    std::error_code error;
    auto absolute_folder = fs::absolute(folder, error);
    // The second call would clear the error of the first on success, so it is skipped once the
    // first has failed.
    auto absolute_resources = error ? fs::path() : fs::absolute(*resources, error);
    if (error) return tl::unexpected(other_problem(error.message()));
    // The paths are absolute because the game runs in the server folder: one relative to the
    // launcher's own working folder would point elsewhere there.
    DedicatedGame game{.program = program,
                       .args = {"--resources", absolute_resources.string(), "--control-socket",
                                (absolute_folder / ".varneth" / "engine.json").string(), "--dedicated", "--nogui"},
                       .working_folder = absolute_folder,
                       .env = {{"VARNETH_NO_AUDIO", "1"}},
                       .server_folder = absolute_folder,
                       .resources = absolute_resources};
    if (config->engine.low_memory) game.env.emplace_back("MIMALLOC_ALLOW_THP", "0");
    return game;
}

ServerResult<void> run_server_action_with_game(fs::path const& folder, std::vector<std::string> const& args,
                                               Progress const& progress, GameCheck const& check) {
    // The command comes first because its program path is what the game's description starts from;
    // it is kept unrun until the last line.
    auto command = TRY(server_tool_command(folder, args));
    auto game = TRY(describe_dedicated_game(command.program, folder));
    leases::GameCommand described{.program = game.program, .args = game.args, .cwd = game.working_folder};
    for (auto const& [name, value] : game.env) described.set_env(name, value);
    // The check gets the command by reference and may change it, so it has to run before the move
    // into the launch preparation. An empty function is skipped, since calling one throws.
    if (check) {
        if (auto checked = check(described); !checked) return tl::unexpected(other_problem(checked.error()));
    }
    // The folders the game will use stay marked in use while the server program takes
    // the start in hand, so no clean-up removes them under it.
    auto prepared = leases::prepare_game_launch(std::move(described));
    if (!prepared) return tl::unexpected(other_problem(prepared.error()));
    return run_server_tool_streaming(folder, std::move(command), progress);
}

std::optional<std::string> lan_address() {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(9);
    ::inet_pton(AF_INET, "192.0.2.1", &target.sin_addr);
    sockaddr_in local{};
    socklen_t length = sizeof local;
    // Connecting a datagram socket sends nothing: it makes the system choose a route, and
    // getsockname then reads the local address of that route. Without a route the connect fails
    // and there is no answer.
    bool known = ::connect(fd, reinterpret_cast<sockaddr const*>(&target), sizeof target) == 0 &&
                 ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0;
    ::close(fd);
    if (!known) return std::nullopt;
    // The address is in network order, so it is swapped before the shift: loopback 0x7F000001
    // shifted by 24 bits leaves 127, whatever the machine's byte order.
    auto first_octet = ntohl(local.sin_addr.s_addr) >> 24;
    if (local.sin_addr.s_addr == 0 || first_octet == 127) return std::nullopt;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
    return std::string(text);
}

}  // namespace varneth::hosting
