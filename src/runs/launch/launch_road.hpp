// The one road of a launch, which the terminal's `play` and the window's play worker
// both run: a table of named steps (`launch_steps`) over one `LaunchContext`.
//
//   checking the instance      the instance found; Varneth-only options refused for a
//                              Minecraft: Java Edition instance
//   choosing the version       the installed version the instance plays      (Varneth)
//   checking the game's assets the native base checked, the version prepared when it
//                              is not (as `varneth-launcher prepare` does), then its
//                              missing asset groups completed                (Varneth)
//   updating registry mods     when the front end updates them               (Varneth)
//   reading the sign-in        the account's launch session, or none for the offline
//                              developer game                                (Varneth)
//   building the command       Varneth's program with the session, the instance's home,
//                              the asked arguments, the hooks' environment and the
//                              launch options; for Java, the instance's launch plan
//   taking the run leases      every folder the game uses marked in use
//   starting the game          as the front end runs games
//   watching the game          until it ends: its exit status
//   recording the play         play time and the post-exit command
//
// The runner (`base::run_named_steps`) reports each step's name as progress and puts
// it in front of a failure. The front ends differ only in what they pass in: how a
// game runs (`GameRun`), where lines and warnings go, how a preparation program runs,
// and whether registry mods are updated.
// Thread rule: blocking; runs on the terminal's main thread or the play worker's own
// thread. The services are called on that thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/named_steps.hpp"
#include "base/process.hpp"
#include "base/result.hpp"
#include "content/mod_browser/installs/auto_update.hpp"
#include "game/instances/instance.hpp"
#include "runs/launch/launch_options.hpp"
#include "game/leases/game_command.hpp"
#include "game/leases/launch_leases.hpp"
#include "game/preparation/preparation.hpp"
#include "content/port/jar_cache/jar_cache.hpp"
#include "services/account/operations.hpp"

namespace varneth::launch {

// What a launch is asked for.
struct LaunchRequest {
    // The instance's id or name; the selected instance when absent.
    std::optional<std::string> instance{};
    // For Varneth instances only: another installed version, an account's UUID, a
    // friend's invite code, a world to open, creative mode.
    std::optional<std::string> version{};
    std::optional<std::string> account{};
    std::optional<std::string> join{};
    std::optional<std::string> world{};
    bool creative = false;
    // A server of the instance's list (a position, name or address) to join.
    std::optional<std::string> server{};
    // Words added to the game's arguments.
    std::vector<std::string> extra_args{};
    // The player's consent to download the Java jars the instance's mod packages name
    // and the cache lacks; without it the missing jars are listed with their cache paths.
    bool allow_jar_downloads = false;
    // The window plays a Varneth game offline when the player chose no account: single
    // player and LAN still work, online servers refuse the player.
    bool offline_without_account = false;
};

// How a front end runs the game once its folders are leased.
class GameRun {
public:
    virtual ~GameRun() = default;
    // Starts the command; its failure is the sentence to show.
    virtual Result<void> start(leases::GameCommand const& command) = 0;
    // Waits until the started game has ended, or until the launcher itself is told to
    // end first (then the status is that signal's, and the game goes on).
    virtual Result<base::ExitStatus> watch() = 0;
    // Whether the watch stopped while the game still runs.
    virtual bool left_running() const { return false; }
};

struct LaunchServices {
    // The launch session of an account (its UUID), else of the selected account.
    std::function<Result<account::LaunchSession>(std::optional<std::string> const& who)> launch_session;
    // Updates the instance's registry mods and shows its own progress: the updates
    // made. Absent: the step is skipped.
    std::function<std::vector<std::string>(instances::Instance const& instance)> update_mods;
    // Lines for the user that are not the game's: the preparation's progress, the
    // offline and keychain notices, "Play time not saved: {error}".
    preparation::LineSink lines;
    // A warning ("Starting without marking the game's folders as in use: …").
    preparation::LineSink warning;
    // Runs a program of a preparation to its end: its exit status.
    preparation::ProgramStatus run_program;
    // Asks the player whether the Java jars the instance's mod packages name and the
    // cache lacks may be downloaded (the window's question), and waits for the answer:
    // true allows them. Absent, or with the request's consent given, it is not asked.
    std::function<bool(std::vector<port::jar_cache::JarRef> const& jars)> ask_jar_downloads;
    // Told the registry mods that were updated, when there are some.
    std::function<void(std::vector<std::string> const& updates)> mods_updated;
    // Hears the translated steps of the command's last stage (the instance's profile,
    // the Java jars), which trace themselves on standard error. Absent: not shown.
    std::function<void(std::string const& step)> command_steps;
    // The terminal's launch: SIGINT and SIGTERM cancel a loader installer's processors
    // (their group killed, their outputs and work folder removed) rather than end the
    // launcher with them still running. The window's launches run off the main thread
    // and leave the signals alone.
    bool installs_stop_on_signals = false;
};

// The services as the launcher has them: the account store's sessions, lines and
// warnings on standard error, programs run to their end with their output on standard
// error. Registry mods are not updated until the caller gives `update_mods`.
LaunchServices standard_launch_services();

// The terminal's `update_mods`: the stored index's take-downs applied, then registry
// mods updated automatically when the settings allow, with the home's shader interface
// (`shader_api`, which this library cannot ask itself) current for the pass.
std::function<std::vector<std::string>(instances::Instance const& instance)> terminal_mod_updates(
    mod_browser::installs::ShaderApiOf shader_api);

// One launch's state: what was asked, then what each step found.
struct LaunchContext {
    LaunchRequest request;
    LaunchServices services;
    GameRun* game = nullptr;

    instances::Instance instance{};
    std::string version{};
    // The UUID of the account the request named, found before anything is prepared.
    std::optional<std::string> account_uuid{};
    std::optional<account::LaunchSession> session{};
    bool offline = false;
    // Why a Varneth game plays without a session (no account chosen); none otherwise.
    std::optional<std::string> offline_reason{};
    leases::GameCommand command{};
    EnvPairs hooks{};
    std::optional<leases::LeasedCommand> leased{};
    std::chrono::steady_clock::time_point started{};
    std::optional<base::ExitStatus> status{};
};

using LaunchStep = base::NamedStep<LaunchContext>;

// The table, in order.
std::span<LaunchStep const> launch_steps();

// The window runs the road in parts on different threads: its play worker readies the
// game (the assets, the registry mods, the sign-in) for an instance and version it has
// already chosen; its profile thread starts the game (the command, the run leases, the
// start); its message handler watches it and records the play.
enum class RoadPart { ReadyGame, StartGame };
std::span<LaunchStep const> launch_part(RoadPart part);
Result<void, base::StepFailure> run_launch_part(LaunchContext& context, RoadPart part,
                                                std::function<void(LaunchStep const& step)> const& progress);

// Runs the table on the context; `progress` hears each step before it runs. The
// game's exit status, or the step that failed and its sentence.
Result<base::ExitStatus, base::StepFailure> run_launch(LaunchContext& context,
                                                       std::function<void(LaunchStep const& step)> const& progress);

// Whether the terminal traces the step as "Varneth: Play: {step}…": the two slow steps
// of a Varneth game before it starts, checking the game's assets and reading the
// sign-in, which `play` has always shown; the other steps show lines of their own or
// none.
bool traced_on_terminal(LaunchStep const& step);

// The sentence a Java instance gets for options that only a Varneth game takes.
std::string varneth_only_options_text(instances::Instance const& instance);

}  // namespace varneth::launch
