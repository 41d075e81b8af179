// Preparing an installed version from the player's own Minecraft files: the plan of one
// run (the version checked, its pins read, the game files found or fetched from Mojang,
// a Java of the pinned major release found, the server jar fetched when the research
// artifacts must be made), the launcher's own built-in run for versions whose
// preparation sources are the launcher's, and the command line's whole preparation.
// Guarantees: a plan starts no process and writes nothing but its downloads (game files
// and server jars under the data folder) and what `install_exporters` checks; every
// failure is one sentence for the player.
// Thread rule: blocking; call from a worker thread or the command line's main thread.
// `versions::prepare_files_incomplete_now` and `versions::prepare_phase_now` are
// process-wide values the window reads while it draws.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "game/versions/prepared_data.hpp"
#include "game/versions/sounds_copy.hpp"
#include "base/result.hpp"
#include "services/downloads/version_pin.hpp"
#include "prepare/discovery.hpp"
#include "game/leases/game_command.hpp"

namespace varneth::preparation {

namespace fs = std::filesystem;

using versions::LineSink;

// The launcher's own preparation, run in this process.
struct BuiltInPreparation {
    fs::path version_folder;
    fs::path game_folder;
    // Present only when the research artifacts must be made.
    std::optional<fs::path> server_jar;
    fs::path java_home;
    // The player's explicit file choices and output folder: never set by a plan.
    prepare::InstallationOverrides overrides;
    std::optional<fs::path> output;
    bool make_artifacts = false;
};

// The version's own preparation program (or its Python script), to be started.
struct RunProgram {
    leases::GameCommand command;
};

struct PreparationPlan {
    // The game folder the run reads; the sound copy reads it too.
    fs::path game_folder;
    std::variant<RunProgram, BuiltInPreparation> road;
};

// `minecraft` in the launcher's data folder: what the launcher downloads from Mojang.
fs::path own_download_folder();

// The first of "python3" and "python" that starts with "--version"; its exit status is
// not looked at.
std::optional<std::string> find_python();

// JAVA_HOME set to the home and PATH to its bin folder before the inherited PATH; PATH
// is left inherited when the home's bin folder holds the path separator.
void set_java_environment(leases::GameCommand& command, fs::path const& java_home);

// A failure's text from its first bullet line ("\n  • ") to the end, nothing when it has
// none: its advice lines, kept when a message of its own replaces its first sentence.
std::string from_first_bullet_line(std::string_view failure);

// Fetches the pinned version's files from Mojang into `game_folder` (platform "linux").
// A failure reads "\n  • Minecraft {version} could not be downloaded from Mojang: {why}".
Result<void> download_minecraft_from_mojang(downloads::MinecraftPin const& pin, fs::path const& game_folder,
                                           LineSink const& sink);

// The plan of one preparation of the installed version `version` (already resolved).
// `game_folder` is the folder the player named, searched first; `download` fetches the
// game from Mojang instead of searching.
Result<PreparationPlan> plan_preparation(std::string_view version, std::optional<fs::path> const& game_folder,
                                         bool download, LineSink const& sink);

// The built-in preparation: the preparation driver on the version folder, with the
// plan's game folder, Java and server jar, importing the game when the artifacts must
// be made.
Result<void> run_builtin_prepare(BuiltInPreparation const& job, LineSink const& sink);

// Runs a `RunProgram` command to its end: nothing, or the failure to show.
using ProgramRunner = std::function<Result<void>(leases::GameCommand const& command)>;

// The command line's preparation: plan, run (the built-in run in place, a program
// through `run_program`), then the data bundle written in the background when missing.
// The game folder the run used.
Result<fs::path> prepare_version(std::string_view name, std::optional<fs::path> const& game_folder, bool download,
                                 LineSink const& sink, ProgramRunner const& run_program);

// Runs a program of the preparation to its end: its exit status.
using ProgramStatus = std::function<Result<std::uint32_t>(leases::GameCommand const& command)>;

// Where the whole preparation sends its lines: the run's progress, and the notes that
// `prepare` prints as its own output (the sound copy's lines).
struct PreparationLines {
    LineSink progress;
    LineSink notes;
};

// The whole preparation of the installed version `name`, as `varneth-launcher prepare`
// runs it and as a launch runs it for a version that is not prepared: `prepare_version`,
// then the sounds copied from the game folder it used (`copy_sounds`, whose failure is
// its last note and leaves the version prepared without its sounds), then the check
// that the data reads as ready ("The preparation of {version} ended, but its files are
// still not ready, so the game can't start.").
Result<void> prepare_installed_version(std::string_view name, std::optional<fs::path> const& game_folder,
                                       bool download, PreparationLines const& lines, ProgramRunner const& run_program);

// True when the installed version's research-lock.json pins the Minecraft files it is
// prepared from, so that a preparation can run at all.
bool pins_minecraft_files(std::string_view name);

// Fetches the pinned game from Mojang into a folder (the missing-assets download).
using MojangDownload = std::function<Result<void>(downloads::MinecraftPin const& pin, fs::path const& folder,
                                                  LineSink const& sink)>;

// The pass over installed versions at start: siblings' prepared data reused and
// missing reports filled (`versions::share_prepared_resources`), then, for each
// installed version, its missing asset groups completed. When a version lacks groups
// and the launcher has downloaded Minecraft before (its own folder holds
// `assets/indexes`), the version's pinned game is downloaded there once per process
// first; its failure is "{version}: the missing assets were not downloaded: {why}" on
// standard error. What was reused, for the caller to show.
std::vector<versions::SharedPreparation> refresh_prepared_versions(
    MojangDownload const& download = download_minecraft_from_mojang);

}  // namespace varneth::preparation
