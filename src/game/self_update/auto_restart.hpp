// When the window restarts by itself into a staged launcher update: only when the
// launcher may replace itself, an update is staged, nothing else holds the window, and
// the staged version is newer than the running one.
// Thread rule: pure function.
#pragma once

#include <optional>
#include <string_view>

namespace varneth::self_update {

// The window's update state that decides the restart. The first two flags are the
// answers of `self_update_env_allows` and `detect_system_install`; the others are the
// window's own.
struct AutoRestartState {
    bool self_update_allowed = false;
    bool system_install = false;
    bool update_staged = false;
    bool restarted_once = false;
    bool game_running = false;
    bool operation_running = false;
    bool restart_declined = false;
};

// True only when self-update is allowed and an update is staged, every other flag is
// clear, a newer version is given and `compare_launcher_tags` orders the running
// version below it.
bool auto_restart_due(AutoRestartState const& state, std::string_view running_version,
                      std::optional<std::string_view> newer_version);

}  // namespace varneth::self_update
