/*
 * Downloads a list of files on several threads and writes a file only after its size and SHA-1
 * match the job. download_files_parallel starts the workers in a separate task while the calling
 * thread wakes at intervals to report progress. Both sides share atomic counters, and the counts
 * published for other readers are released once the workers have ended.
 */
#include "game/java/file_list.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <future>

#include "services/downloads/jobs.hpp"

namespace varneth::java {

namespace {

// The progress line is sent at every tenth wake of the waiting thread.
constexpr auto k_wake = std::chrono::milliseconds(100);
// With wakes 100 ms apart this is about one line a second; a shorter run sends none.
constexpr int k_wakes_per_line = 10;

// One job, taken from the shared counter: nothing when its file is in place, else the
// reason it is not.
std::optional<std::string> file_list_download_worker(DownloadJob const& job, Fetcher const& fetcher) {
    // A file that already has the right content is not fetched again, so a repeated run only gets
    // what is absent or altered.
    if (file_sha1(job.destination) == job.sha1) {
        return std::nullopt;
    }
    auto bytes = fetch_checked_file(fetcher, job);
    if (!bytes) {
        return fmt::format("{} {}", job.url, bytes.error());
    }
    if (auto written = write_file_atomically(job.destination, *bytes); !written) {
        return written.error();
    }
    return std::nullopt;
}

}  // namespace

Result<std::string> fetch_checked_file(Fetcher const& fetcher, DownloadJob const& job) {
    auto bytes = TRY(fetcher(job.url));
    // The size is compared first, when the job has one, because it costs nothing next to hashing.
    // The messages start with "is" since the worker puts the URL in front.
    if (job.size && bytes.size() != *job.size) {
        return fail("is {} bytes, not the {} Mojang lists", bytes.size(), *job.size);
    }
    if (auto actual = sha1_hex(bytes); actual != job.sha1) {
        return fail("is not the one Varneth pins (sha1 {})", actual);
    }
    return bytes;
}

Result<void> download_files_parallel(std::vector<DownloadJob> const& jobs, std::size_t workers,
                                     Fetcher const& fetcher, std::atomic<bool> const& cancel,
                                     InstallProgress const& progress, bool first_error_as_is) {
    auto published = downloads::publish_file_list(jobs.size());
    std::atomic<std::size_t> done{0};
    std::atomic<std::size_t> failed{0};
    std::atomic<bool> stop{false};
    // Never more threads than jobs and never zero: 8 workers for 3 jobs give 3, and an empty list
    // gives 1.
    std::size_t threads = std::max<std::size_t>(1, std::min(workers, jobs.size()));
    auto run = std::async(std::launch::async, [&] {
        return downloads::run_in_parallel(
            jobs.size(), threads, first_error_as_is, stop, [&](std::size_t index) -> std::optional<std::string> {
                // Looked at before each job, never during a fetch: a cancel ends a run
                // within one file per thread.
                if (cancel.load()) {
                    // Tells the other threads to stop as well. A cancelled job is counted neither
                    // as done nor as failed.
                    stop = true;
                    return std::string(downloads::kCancelledText);
                }
                auto error = file_list_download_worker(jobs[index], fetcher);
                if (error) {
                    failed.fetch_add(1);
                    published->failed.fetch_add(1);
                } else {
                    published->completed.fetch_add(1);
                }
                // Failed jobs count as done too, so the progress line shows finished files, not
                // successful ones.
                done.fetch_add(1);
                return error;
            });
    });
    for (int wakes = 1; run.wait_for(k_wake) != std::future_status::ready; ++wakes) {
        if (wakes % k_wakes_per_line == 0 && progress) {
            progress(fmt::format("{} of {} files", done.load(), jobs.size()));
        }
    }
    auto error = run.get();
    // Released only after the run has ended, because the workers write to it.
    published.reset();
    if (!error) {
        return {};
    }
    // A cancel is passed on unchanged, so callers can recognise its text instead of getting a
    // count of failed files.
    if (first_error_as_is || *error == downloads::kCancelledText) {
        return fail(std::move(*error));
    }
    return fail("{} of {} files failed, the first: {}", failed.load(), jobs.size(), *error);
}

}  // namespace varneth::java
