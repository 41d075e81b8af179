// The launch plan of a Minecraft: Java Edition instance: the player's session, the
// version's files in the launcher's own game data folder, a Java runtime that fits the
// version, the loader's files, the instance's game folder and, last, the command.
// The services that reach the network or the keychain come in as parameters, so the
// plan itself only orders the steps and reads files.
// Guarantees: the instance kind and the version id are checked before anything is
// downloaded; a version whose `.downloaded` marker stands is not fetched again, but
// before every launch each pinned file the launch reads is looked at (one `stat`), and
// one missing or of another size is fetched again; the marker is written only once
// every file, the sounds too, is in place. The
// command carries the access token: it is never put into a progress line or an error.
// Thread rule: a worker thread of its own; the steps block it.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "services/downloads/version_files.hpp"
#include "game/instances/instance.hpp"
#include "game/java/java_command.hpp"
#include "runs/launch/launch_options.hpp"
#include "game/minecraft/java_runtime.hpp"
#include "game/leases/game_command.hpp"

namespace varneth::launch {

namespace fs = std::filesystem;

struct JavaLaunchServices {
    // The signed-in player for this launch.
    std::function<Result<java::SignedInPlayer>()> session;
    // Fetches the version list, picks the version and downloads its files into the game
    // data folder (only called when its marker is missing); true when every file, the
    // sounds too, is in place.
    std::function<Result<bool>(std::string const& version, fs::path const& game, java::InstallProgress const&)>
        download_version;
    // Fetches pinned files again, each checked by its SHA-1 before it takes its name.
    std::function<Result<void>(std::vector<downloads::Artifact> const& files, java::InstallProgress const&)>
        fetch_again;
    // The computer's own Java homes.
    std::function<std::vector<minecraft::JavaInstall>()> system_javas;
    // Mojang's runtime for the requirement, downloaded.
    std::function<Result<minecraft::JavaInstall>(minecraft::JavaRequirement const&, java::InstallProgress const&)>
        install_java;
    // Installs the loader's profile when its marker is missing; the version id to play.
    std::function<Result<std::string>(instances::Loader const& loader, std::string const& minecraft, fs::path const& game,
                                      fs::path const& java, java::InstallProgress const&)>
        ensure_loader;
};

// Downloads a Minecraft: Java Edition version's files into `game`, pinned by the
// version file's digest from Mojang's version list, fetching the libraries the launch
// road's own rules allow. The text of a failure, without a leading bullet line; true
// when every file, the sounds too, is in place.
Result<bool> download_java_edition_files(downloads::DownloadContext const& context,
                                              downloads::VersionHosts const& hosts, std::string const& version,
                                              std::string const& manifest_sha1, fs::path const& game,
                                              downloads::FetchFn const& fetch, std::atomic<bool> const& cancel,
                                              java::InstallProgress const& progress);

// The services of a real launch: the account's launch session (`who` else the selected
// account), Mojang's hosts and runtimes from the endpoint table, the computer's Java
// homes and the loaders' metadata services.
// `installs_stop_on_signals`: the terminal's launch, on the main thread, where SIGINT and
// SIGTERM stop a Forge or NeoForge installer's processors cleanly.
Result<JavaLaunchServices> standard_java_launch_services(std::optional<std::string> const& who,
                                                         bool installs_stop_on_signals = false);

// The launcher's own game data folder: <launcher home>/minecraft.
fs::path java_game_data();

// The finished, unstarted command of the instance; `game` is the launcher's own game
// data folder (versions, libraries, assets, natives, runtime).
// "{name} plays Varneth, not Minecraft: Java Edition", "Unsafe path {quoted} in the
// version file", "{path}: {error}", "{home} is not a Java home (no release file or
// java)", and the services' and the command's failures.
Result<leases::GameCommand> prepare_java_launch(instances::Instance const& instance,
                                                    std::optional<std::string> const& server, fs::path const& game,
                                                    JavaLaunchServices const& services,
                                                    java::InstallProgress const& progress);

// A play of a Minecraft: Java Edition instance: the server to join, and extra game
// arguments that go after everything the plan puts on the command.
struct JavaPlayJob {
    instances::Instance instance;
    std::optional<std::string> server;
    std::vector<std::string> extra_args;
};

struct JavaPlay {
    // The command to start, launch options applied.
    leases::GameCommand command;
    // The hook environment set on it (INST_JAVA is the Java program), which the
    // post-exit command gets too.
    EnvPairs hooks;
};

// The plan's command, the extra arguments, the hook environment and then the
// instance's launch options.
Result<JavaPlay> java_play_command(JavaPlayJob const& job, fs::path const& game, JavaLaunchServices const& services,
                                   java::InstallProgress const& progress);

}  // namespace varneth::launch
