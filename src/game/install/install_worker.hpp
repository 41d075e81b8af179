// The window's install worker: one queued release record installed on a worker thread,
// the release the window offers as the latest retried once with a fresh release list,
// and the result reported back through the window's messages.
//
// Guarantees: every job ends with exactly one install-finished message. The retry of an
// offered release asks the code host afresh (never a saved copy), tells the window the
// new list and the new offer before it installs, and installs nothing a second time
// when the new offer is the record that failed or is installed already.
// Thread rule: runs on the caller's (worker) thread and blocks it for the whole install;
// the messages are called on that thread, so a sink posts them to the window's channel
// and drops them when the window is gone.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "game/releases/release_archives.hpp"
#include "game/release_selection/release_selection.hpp"
#include "base/result.hpp"

namespace varneth::code_host_cache {
struct GithubCache;
}

namespace varneth::install {

using release_selection::ReleaseRecord;

// Whether a job's record is the release the window offers as the latest.
enum class OfferedRelease { No, Yes };

struct InstallJob {
    ReleaseRecord record;
    // The label the window shows for the job.
    std::string label;
    OfferedRelease offered = OfferedRelease::No;
};

// The three messages of the worker, as the window's message type will carry them.
class InstallMessages {
public:
    virtual ~InstallMessages() = default;
    // The end of a job: its label and result, and for an offered release the record
    // finally tried.
    virtual void install_finished(std::string const& label, Result<void> const& result,
                                  std::optional<ReleaseRecord> const& tried) = 0;
    // A fresh list of the game's releases.
    virtual void release_list(std::vector<ReleaseRecord> const& records) = 0;
    // The record the window now offers as the latest.
    virtual void offered_release(ReleaseRecord const& record) = 0;
};

struct OfferedInstall {
    ReleaseRecord tried;
    Result<void> result;
};

// Installs the record; on failure reads the release list afresh, sends it, and when
// the list now offers a different record (tag, title or archive), sends that offer and
// installs it unless its tag is installed already. The result is the first failure
// whenever there is nothing else to try.
OfferedInstall install_offered_with_refresh(code_host_cache::GithubCache const& cache, ReleaseRecord const& record,
                                            releases::DownloadProgress const& progress, InstallMessages& messages);

// Runs one job: `install_offered_with_refresh` for an offered release, else
// `install_release`, then the install-finished message.
void install_worker(code_host_cache::GithubCache const& cache, InstallJob const& job, releases::DownloadProgress const& progress,
                    InstallMessages& messages);

}  // namespace varneth::install
