// The launcher's own update as the window follows it: its state, the ticket held while
// it downloads, the last check's start and failure, the newer launcher release, the
// staged version, and what was tried or asked once a run. The update's operations
// (`operations.cpp`) write it; the Settings rows and the frame's notice read it.
// Thread rule: the UI thread only.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "game/release_selection/release_selection.hpp"
#include "ui/clock.hpp"
#include "window/home/home_state/home_state.hpp"
#include "window/jobs/long_jobs/long_jobs.hpp"

namespace varneth::launcher {

// The launcher's own update.
namespace update_state {
struct Idle {};
struct Downloading {
    std::string version;
    float fraction = 0;
};
struct Ready {
    std::string version;
};
// This installation cannot replace its own program.
struct Unavailable {
    std::optional<std::string> error;
};
struct Failed {
    std::string error;
};
}  // namespace update_state
using LauncherUpdate = std::variant<update_state::Idle, update_state::Downloading, update_state::Ready,
                                    update_state::Unavailable, update_state::Failed>;

struct OwnUpdate {
    LauncherUpdate launcher_update;
    // Held while the update downloads (`hold_update_job` after each change of it).
    long_jobs::Ticket update_job;
    std::optional<ui::TimePoint> launcher_check_started;
    std::optional<home_state::FetchFailure> update_check_error;
    std::optional<release_selection::ReleaseRecord> launcher_release;
    std::optional<std::string> staged_version;
    bool update_restart_tried = false;
    // Whether the links' oldest supported launcher was dealt with: found not newer than
    // this one, or its self-update started. New links ask again.
    bool min_launcher_settled = false;
    // Whether this window asked for the links file already.
    bool links_requested = false;
};

}  // namespace varneth::launcher
