// The window's play worker: the background half of the Play button. It runs the one
// road of a launch (`launch_road.hpp`), the very steps `varneth-launcher play` runs, with
// the window's ways: each step sends its translated title to the window and writes
// "Varneth: Play: {step}…" to standard error; the registry mods are updated (with
// "Updating registry mods: {project}" once per project); the lines of the preparation
// and of the game are captured and sent, never shown on a terminal; and how the play
// ended is sent last, exactly once.
//
// Services are passed in, so the worker runs the same on fake services in tests.
// Thread rule: runs on the caller's thread, which it blocks until the game has ended;
// the window starts it on a worker thread of its own. `play_output` is also called on
// the two threads that read the game's output while it runs, so a sink posts every
// message to the window's channel (which takes its own lock) and drops them quietly
// when the window is gone.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/named_steps.hpp"
#include "base/process.hpp"
#include "base/result.hpp"
#include "game/instances/instance.hpp"
#include "services/account/operations.hpp"

namespace varneth::launch {

struct PlayJob {
    // The instance's id; the selected instance when absent.
    std::optional<std::string> instance;
    bool auto_update = true;
};

// How a play ended: the game's exit status, or the step that failed and its sentence.
using PlayOutcome = Result<base::ExitStatus, base::StepFailure>;

class PlayMessages {
public:
    virtual ~PlayMessages() = default;
    virtual void play_progress(std::string const& text) = 0;
    // The registry mods that were updated; sent only when there are some.
    virtual void auto_updated(std::vector<std::string> const& updates) = 0;
    // A line of the preparation, a notice of the launch or a line the game printed.
    virtual void play_output(std::string const& line) = 0;
    virtual void play_ended(PlayOutcome const& outcome) = 0;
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
PlayServices default_play_services();

void play_worker(PlayJob job, PlayServices const& services, PlayMessages& messages);

}  // namespace varneth::launch
