// The downloader's public face: callers on plain threads (the window's workers, the
// command line) hand it one Artifact, a list, or a URL, with a cancel flag, and get
// success or one finished English text. Items run within the limits of the shared
// context; long jobs report once a second; the window reads a progress snapshot.
// Guarantees: setting the cancel flag ends every job given it within about 25 ms with
// exactly kCancelledText; files completed before a cancel or failure stay in place and
// are skipped next time; other failures read "{url}: {error} (after {seconds}s)".
// Thread rule: blocking calls from plain threads only, never the network thread; the
// report callback runs on the calling thread. The cancel flag may be set from any
// thread; this module never clears it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "services/downloads/context.hpp"

namespace varneth::downloads {

// The process-wide flag of the window's cancel control.
std::atomic<bool>& download_cancel();

// One item's end: its failure text, or nothing when it completed (or was let go).
using ParallelItem = std::function<std::optional<std::string>(std::size_t index)>;

// The launcher's one parallel fetch loop, under the downloader's lists and any other
// list of fetches (a loader installer's libraries): `item` for every index below
// `count`, on min(workers, count) threads that each take the next index from one shared
// counter, and a wait for them all before it returns the first failure in time. With
// `stop_at_first_failure` no item starts after a failure (the loop sets `stop`), else
// every item is tried; `stop` set from elsewhere starts no further item either.
std::optional<std::string> run_in_parallel(std::size_t count, std::size_t workers, bool stop_at_first_failure,
                                           std::atomic<bool>& stop, ParallelItem const& item);

using ReportFn = std::function<void(std::string const&)>;

// A copy of the context sharing everything but its progress, which is new and becomes
// the one the window shows.
DownloadContext with_fresh_progress(DownloadContext const& context);

Result<void> download_artifact(DownloadContext const& context, Artifact const& artifact,
                               std::atomic<bool> const& cancel);

// Stops at the first failure.
Result<void> download_artifacts(DownloadContext const& context, std::vector<Artifact> const& artifacts,
                                 std::atomic<bool> const& cancel, ReportFn const& report);

// How often an item of the extra list (a version's sounds) is fetched before it counts
// as failed: the sounds are many small files from one host, where a second try at once
// mends most one-off failures, whatever they were.
inline constexpr std::uint32_t k_extra_tries = 3;

// The main list stops at its first failure and fails the call; the extra list runs
// every item, each up to `k_extra_tries` times, and its first failure comes back as a
// value.
Result<std::optional<std::string>> download_main_and_extra(DownloadContext const& context,
                                                           std::vector<Artifact> const& main,
                                                           std::vector<Artifact> const& extra,
                                                           std::atomic<bool> const& cancel, ReportFn const& report);

// A small file (at most 16 MiB) whole, with retries, under `download_cancel`.
Result<std::string> fetch_url(std::string const& url);
Result<std::string> fetch_bytes(DownloadContext const& context, std::string const& url,
                                std::atomic<bool> const& cancel);
// The same for a body of at most `limit` bytes, such as a file of a list the caller
// checks itself; more is "The file exceeds {limit in MiB} MiB".
Result<std::string> fetch_bytes(DownloadContext const& context, std::string const& url,
                                std::atomic<bool> const& cancel, std::uint64_t limit);

// Counters for a list of files fetched outside the downloader's own jobs: `queued` is
// the list's length, and the caller adds to `completed` and `failed` as files end.
// They are what download_progress shows until the last holder lets them go.
std::shared_ptr<DownloadProgress> publish_file_list(std::uint64_t total);

struct ProgressSnapshot {
    std::uint64_t active = 0;
    std::uint64_t completed = 0;
    std::uint64_t pending = 0;
    std::uint64_t failed = 0;
};

// The newest job's counts, or nothing when no job runs or waits.
std::optional<ProgressSnapshot> progress_snapshot();

// (items done, items in all) for the window's progress bar, or nothing.
std::optional<std::pair<std::uint64_t, std::uint64_t>> download_progress();

// "{completed} files complete, {active} active, {pending} pending; {speed} MiB/s;
// {finished}/{expected} bytes", the speed over at least 0.001 s.
std::string progress_report(DownloadProgress const& progress, double seconds_since_start);

}  // namespace varneth::downloads
