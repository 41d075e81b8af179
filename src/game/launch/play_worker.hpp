// The window's play worker: the background half of the Play button. It readies the
// version's game data, updates the instance's registry mods, reads the sign-in and
// hands the outcome back; it never starts a process itself. Each step sends its
// translated title to the window and writes "Varneth: Play: {step}…" to standard error.
//
// Services are passed in, so the worker runs the same on fake services in tests.
// Thread rule: runs on its own thread, which nobody joins; the messages are called on
// that thread, so a sink posts them to the window's channels and drops them quietly
// when the window is gone.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "services/account/operations.hpp"
#include "base/result.hpp"
#include "game/instances/instance.hpp"

namespace varneth::launch {

struct PlayJob {
    std::optional<instances::Instance> instance;
    std::string version;
    bool auto_update = true;
};

// No session (the offline developer game), a launch session, or the sign-in's failure.
struct NoSession {};
using PlayReady = std::variant<NoSession, account::LaunchSession, std::string>;

class PlayMessages {
public:
    virtual ~PlayMessages() = default;
    virtual void play_progress(std::string const& text) = 0;
    // The registry mods that were updated; sent only when there are some.
    virtual void auto_updated(std::vector<std::string> const& updates) = 0;
    virtual void play_ready(PlayReady outcome) = 0;
};

struct PlayServices {
    // Links or copies the version's game data; reports nothing.
    std::function<void(std::string const& version)> prepare_version_data;
    // Updates the instance's registry mods, calling `progress` with each project's name;
    // the updates made.
    std::function<std::vector<std::string>(instances::Instance const& instance, bool auto_update,
                                           std::function<void(std::string const& project)> const& progress)>
        auto_update_instance_mods;
    // True when the version is the offline developer game (no sign-in).
    std::function<bool(std::string const& version)> developer_offline_game;
    std::function<Result<account::LaunchSession>()> launch_session;
};

// The services as the launcher has them today.
PlayServices default_play_services();

void play_worker(PlayJob job, PlayServices const& services, PlayMessages& messages);

}  // namespace varneth::launch
