// The window's update work: the update check and the background staging of a newer
// launcher, each run on a worker thread of the window's own and reported back through
// the window's messages; whether the window may start that staging; and its restart
// action into a staged update.
//
// Guarantees: a check sends the game's release list as soon as the list is read (before
// the launcher part of the check looks any further) and always ends with exactly one
// updates-checked message; a failed read of the list sends that failure alone. A staging
// sends download progress from 0 to at most 0.9, never going back, and always ends with
// exactly one download-finished message after the last progress message. What to do
// with the answers (offer, stage as the pending update, restart) is the window's.
// Thread rule: both workers run on the caller's (worker) thread and block it for the
// whole check or download; the messages are called on that thread, so an implementation
// posts them to the window's channel and drops them when the window is gone. The
// restart action runs on the window's main thread.
#pragma once

#include <optional>
#include <vector>

#include "game/self_update/update_apply.hpp"
#include "game/self_update/update_check.hpp"
#include "game/self_update/update_stage.hpp"
#include "base/result.hpp"

namespace varneth::code_host_cache {
struct GithubCache;
}

namespace varneth::self_update {

using release_selection::ReleaseRecord;

// The messages of the two workers, as the window's message type will carry them.
class UpdateMessages {
public:
    virtual ~UpdateMessages() = default;
    // The game's releases, as soon as the check knows them.
    virtual void release_list(std::vector<ReleaseRecord> const& records) = 0;
    // The end of a check: the game and launcher releases to offer, or the failure.
    virtual void updates_checked(CheckResult const& result) = 0;
    // The part of a launcher download done, 0 to 0.9, after every block received.
    virtual void launcher_download_progress(float fraction) = 0;
    // The end of a staging: the update to keep as the pending one, nothing when the
    // launcher on disk is already at that release or later, or the failure.
    virtual void launcher_download_finished(Result<std::optional<self_update::StagedUpdate>> const& result) = 0;
};

// Runs the update check for the launcher at `place`: `release_list` once the list is
// read, then `updates_checked`.
void update_check_worker(code_host_cache::GithubCache const& cache, self_update::LauncherPlace const& place,
                         UpdateMessages& messages);

// Stages the launcher release: `launcher_download_progress` while downloading, then
// `launcher_download_finished`.
void stage_update_worker(self_update::LauncherUpdateSetup const& setup, ReleaseRecord const& record,
                         UpdateMessages& messages);

// The window's restart action. A pending update goes to an update helper that starts
// the launcher again once this process has ended, and the answer is success: the window
// quits now. With nothing pending, this process is replaced by a fresh launcher, which
// returns only on failure. A failure is the sentence the window shows: the helper's or
// the relaunch's. Call on the window's main thread.
Result<void> restart_into_update_or_relaunch(self_update::Handover const& handover, self_update::RestartMarker marker);

// Whether the window may start the background download of a launcher update.
enum class BackgroundDownload {
    // `VARNETH_LAUNCHER_NO_SELF_UPDATE` is set: nothing starts.
    SwitchedOff,
    // No file can be created beside the launcher, so it cannot be replaced: the window
    // says how to update instead.
    Unavailable,
    Allowed,
};

// Consults the switch first, then the launcher's folder (the bundle's for a launcher
// inside a macOS application bundle). The switch is read afresh at every call.
BackgroundDownload background_download_choice(self_update::LauncherPlace const& place);

}  // namespace varneth::self_update
