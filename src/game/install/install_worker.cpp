/*
 * Runs one queued install and reports how it ended. A job that isn't the offered release goes
 * straight to `install_release` and reports no tried record. An offered one may get a second
 * attempt, and the outcome then carries whichever record was tried last, so the window can tell
 * which release the result speaks of.
 */
#include "game/install/install_worker.hpp"

#include <algorithm>

#include "game/versions/installed_versions.hpp"
#include "game/install/release_install.hpp"
#include "game/release_selection/offered.hpp"
#include "game/self_update/update_check.hpp"
#include "game/code_host_cache/github_cache.hpp"

namespace varneth::install {

namespace {

// With tag, title and asset all equal, a second attempt would only repeat the failed one. A
// changed asset under the same tag still counts as a new offer.
bool same_offer(ReleaseRecord const& left, ReleaseRecord const& right) {
    return left.tag == right.tag && left.title == right.title && left.asset == right.asset;
}

bool is_installed(std::string_view tag) {
    auto installed = versions::installed_versions();
    return std::find(installed.begin(), installed.end(), tag) != installed.end();
}

}  // namespace

OfferedInstall install_offered_with_refresh(code_host_cache::GithubCache const& cache, ReleaseRecord const& record,
                                            releases::DownloadProgress const& progress, InstallMessages& messages) {
    auto first = install_release(cache.host, record, progress);
    if (first) {
        return {record, {}};
    }
    // The offer may have moved on since the window read the list (a Nightly replaced,
    // an archive re-uploaded): ask the code host once more before giving up.
    auto fresh = release_selection::refresh_game_releases(cache);
    // When the list can't be read, the caller gets the install's own failure and not the list's.
    if (!fresh) {
        return {record, first};
    }
    messages.release_list(*fresh);
    auto latest = release_selection::latest_offered_release(*fresh);
    if (!latest || same_offer(*latest, record)) {
        return {record, first};
    }
    messages.offered_release(*latest);
    // An empty result means success: the newer release is in place already, so nothing is
    // downloaded.
    if (is_installed(latest->tag)) {
        return {*latest, {}};
    }
    auto second = install_release(cache.host, *latest, progress);
    return {*latest, second};
}

void install_worker(code_host_cache::GithubCache const& cache, InstallJob const& job, releases::DownloadProgress const& progress,
                    InstallMessages& messages) {
    if (job.offered == OfferedRelease::Yes) {
        auto outcome = install_offered_with_refresh(cache, job.record, progress, messages);
        messages.install_finished(job.label, outcome.result, outcome.tried);
        return;
    }
    auto result = install_release(cache.host, job.record, progress);
    messages.install_finished(job.label, result, std::nullopt);
}

}  // namespace varneth::install
