/*
 * Decides whether the window restarts by itself, from the flags and versions passed in and with no
 * lookups of its own.
 */
#include "game/self_update/auto_restart.hpp"

#include "game/self_update/update_check.hpp"

namespace varneth::self_update {

bool auto_restart_due(AutoRestartState const& state, std::string_view running_version,
                      std::optional<std::string_view> newer_version) {
    bool quiet = !state.system_install && !state.restarted_once && !state.game_running &&
                 !state.operation_running && !state.restart_declined;
    // `newer_version` is tested before it is dereferenced. Only a strict "less" counts, so an
    // equal version restarts nothing.
    return state.self_update_allowed && state.update_staged && quiet && newer_version &&
           self_update::compare_launcher_tags(running_version, *newer_version) == std::strong_ordering::less;
}

}  // namespace varneth::self_update
