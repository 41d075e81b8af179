// The window's play, in the two halves that run off the window's thread. The play
// worker readies a game the window has chosen (its instance and installed version):
// the road's steps that check the game's assets, update the instance's registry mods
// and read the sign-in, each announced with its translated title and a trace line
// "Varneth: Play: {step}…" on standard error; then "Starting the game…" and the
// readiness, sent last and exactly once. It never starts a process. Once the window
// has the readiness it starts the game on a thread of its own with `start_ready_game`
// (the road's steps that build the command, take the run leases and start it), and
// watches it itself. A Minecraft: Java Edition instance skips the worker: its start
// runs the same steps from its launch plan.
//
// Services are passed in, so the worker runs the same on fake services in tests.
// Thread rule: both block the caller's thread (a worker thread of the window); the
// messages are called on that thread, so a sink posts them to the window's channel
// and drops them quietly when the window is gone.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/named_steps.hpp"
#include "base/result.hpp"
#include "game/instances/instance.hpp"
#include "runs/launch/launch_options.hpp"
#include "runs/launch/launch_road.hpp"
#include "runs/launch/tracked_child.hpp"
#include "services/account/operations.hpp"

namespace varneth::launch {

struct PlayJob {
    std::string version;
    // A copy of the instance played; absent for a pack's play, which updates no
    // registry mods.
    std::optional<instances::Instance> instance{};
    bool auto_update = true;
};

// What the worker found: the launch session, none for the offline developer game, or
// the failure of the step that stopped it ("{step}: {sentence}").
struct PlayReadiness {
    bool offline = false;
    std::optional<account::LaunchSession> session{};
    // Why the game plays without a session although it is no developer game.
    std::optional<std::string> offline_reason{};
    std::optional<std::string> failure{};
};

class PlayMessages {
public:
    virtual ~PlayMessages() = default;
    virtual void play_progress(std::string const& text) = 0;
    // The registry mods that were updated; sent only when there are some.
    virtual void auto_updated(std::vector<std::string> const& updates) = 0;
    // A line of the preparation or a notice of the launch.
    virtual void play_output(std::string const& line) = 0;
    virtual void play_ready(PlayReadiness const& readiness) = 0;
};

struct PlayServices {
    // Updates the instance's registry mods, calling `progress` with each project's name;
    // the updates made.
    std::function<std::vector<std::string>(instances::Instance const& instance, bool auto_update,
                                           std::function<void(std::string const& project)> const& progress)>
        auto_update_instance_mods;
    // The launch session of an account (its UUID), else of the selected account.
    std::function<Result<account::LaunchSession>(std::optional<std::string> const& who)> launch_session;
};

// The services as the launcher has them today.
// The services as the launcher has them; registry mods are updated with the home's
// shader interface from `shader_api` current.
PlayServices default_play_services(mod_browser::installs::ShaderApiOf shader_api);

void play_worker(PlayJob job, PlayServices const& services, PlayMessages& messages);

// What the window's start of a ready game is given.
struct StartJob {
    instances::Instance instance;
    // Empty for a Minecraft: Java Edition instance.
    std::string version{};
    PlayReadiness readiness{};
    // A server to join ("--server {address}") and a further argument pair of the play.
    std::optional<std::string> server{};
    std::vector<std::string> extra_args{};
    // The player's answer to downloading the missing Java jars of the instance's mod
    // packages, asked on this thread while the game's command is built. Absent: none
    // is downloaded.
    std::function<bool(std::vector<port::jar_cache::JarRef> const& jars)> ask_jar_downloads{};
    // Raised by the window's Cancel of the start: once it is up, the game is not
    // started, and the start fails with the pre-launch stop's sentence.
    std::shared_ptr<std::atomic<bool> const> stop{};
};

// A game started and not yet watched, with the environment its hooks run with.
struct StartedGame {
    StartedChild child;
    EnvPairs hooks;
};

// Builds the command, takes the run leases and starts the game, the road's own steps;
// `progress` hears each, and `command_steps` the translated steps within the
// command's building. Lines for the user (the offline and keychain notices) go to
// `lines`. The failure names its step.
Result<StartedGame, base::StepFailure> start_ready_game(
    StartJob job, std::function<void(LaunchStep const& step)> const& progress, preparation::LineSink const& lines,
    std::function<void(std::string const& step)> const& command_steps = {});

}  // namespace varneth::launch
