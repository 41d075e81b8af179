/*
 * Joins the update check, the staging and the restart to the window: each worker makes one
 * blocking call, passes its callbacks on as messages, and sends the closing message once that call
 * has returned. The restart and the download choice are plain decisions taken in a fixed order.
 */
#include "game/self_update/update_worker.hpp"

#include "game/code_host_cache/github_cache.hpp"

namespace varneth::self_update {

void update_check_worker(code_host_cache::GithubCache const& cache, self_update::LauncherPlace const& place,
                         UpdateMessages& messages) {
    auto check = self_update::launcher_release_assets(
        cache, place, [&messages](std::vector<ReleaseRecord> const& records) { messages.release_list(records); });
    messages.updates_checked(check);
}

void stage_update_worker(self_update::LauncherUpdateSetup const& setup, ReleaseRecord const& record,
                         UpdateMessages& messages) {
    auto staged = stage_launcher_update(setup, record, [&messages](double fraction) {
        messages.launcher_download_progress(static_cast<float>(fraction));
    });
    messages.launcher_download_finished(staged);
}

Result<void> restart_into_update_or_relaunch(self_update::Handover const& handover, self_update::RestartMarker marker) {
    // TRY passes a handover failure straight to the caller, so a relaunch follows only when
    // nothing was pending.
    if (TRY(restart_into_pending_update(handover, marker))) {
        return {};
    }
    return fail(relaunch_launcher(handover, marker));
}

BackgroundDownload background_download_choice(self_update::LauncherPlace const& place) {
    if (!self_update::self_update_env_allows()) {
        return BackgroundDownload::SwitchedOff;
    }
    if (self_update::launcher_folder_read_only(place.file())) {
        return BackgroundDownload::Unavailable;
    }
    return BackgroundDownload::Allowed;
}

}  // namespace varneth::self_update
