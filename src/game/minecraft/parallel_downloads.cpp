/*
 * Both download runs hand out work the same way: a worker adds one to a shared counter, takes the
 * job at the index it gets back, and returns once that index is past the end. The file-list run
 * compares the digest of the file in place, then fetches, checks and writes, while the calling
 * thread wakes to report. The library run uses the same counter and error slot on a bounded scope
 * and carries on after a failure. Both read the error slot at the end without its lock, which is
 * allowed because the workers have been joined by then.
 */
#include "game/minecraft/parallel_downloads.hpp"

#include <fmt/core.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "services/downloads/records.hpp"
#include "services/downloads/version_pin.hpp"

namespace varneth::minecraft {

namespace {

constexpr std::size_t k_library_threads = 8;

// The state every thread of one run shares; owned by the caller's frame.
struct Shared {
    // Ends past the job count: 4 threads that work through 20 jobs leave it at 24, so it hands out
    // indexes and is no measure of progress.
    std::atomic<std::size_t> next{0};
    std::mutex error_mutex;
    std::optional<std::string> error;
    std::atomic<std::size_t> done{0};
    std::atomic<std::size_t> failed{0};

    // Later errors are dropped. With several threads the first to get the lock need not belong to
    // the lowest job index.
    void record(std::string text) {
        std::lock_guard lock(error_mutex);
        if (!error) {
            error = std::move(text);
        }
    }
    bool has_error() {
        std::lock_guard lock(error_mutex);
        return error.has_value();
    }
};

// Returning destroys the vector, and a jthread joins in its destructor, so the caller's locals
// that `body` refers to outlive the threads using them.
void run_threads(std::size_t count, std::function<void()> const& body) {
    std::vector<std::jthread> threads;
    threads.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        threads.emplace_back(body);
    }
}

}  // namespace

Result<std::string> fetch_checked_file(Fetcher const& fetcher, FileJob const& job) {
    auto bytes = TRY(fetcher(job.url));
    // The cheap length check comes before the hashing and is skipped for a job without a size.
    // Neither message names the URL; the file-list run puts it in front.
    if (job.size && bytes.size() != *job.size) {
        return fail("is {} bytes, not the {} Mojang lists", bytes.size(), *job.size);
    }
    if (auto actual = java::sha1_hex(bytes); actual != job.sha1) {
        return fail("is not the one Varneth pins (sha1 {})", actual);
    }
    return bytes;
}

Result<void> download_files_parallel(std::vector<FileJob> const& jobs, std::size_t wanted_workers,
                                     Fetcher const& fetcher, std::atomic<bool> const& cancel,
                                     InstallProgress const& progress, ErrorReport report) {
    // Counters that live outside this call: set before a worker starts and zeroed after the join,
    // on failure too, so a finished run leaves no old figures showing.
    auto& published_total = downloads::asset_download_total();
    auto& published_done = downloads::asset_download_done();
    published_total = jobs.size();
    published_done = 0;

    Shared shared;
    bool stop_at_first = report == ErrorReport::FirstAsItIs;
    auto take_jobs = [&] {
        while (true) {
            std::size_t i = shared.next.fetch_add(1);
            if (i >= jobs.size()) {
                return;
            }
            // The index just claimed is given up, since the run is going to fail anyway; jobs that
            // other threads are in the middle of still finish.
            if (stop_at_first && shared.has_error()) {
                return;
            }
            if (cancel.load()) {
                shared.record(downloads::kCancelledText);
                return;
            }
            FileJob const& job = jobs[i];
            // A file whose digest already matches costs no request, so a repeated run fetches just
            // what is absent or different.
            if (java::file_sha1(job.path) != job.sha1) {
                auto bytes = fetch_checked_file(fetcher, job);
                Result<void> outcome = bytes ? java::write_file_atomically(job.path, *bytes)
                                             : Result<void>(fail("{} {}", job.url, bytes.error()));
                if (!outcome) {
                    shared.failed.fetch_add(1);
                    shared.record(outcome.error());
                }
            }
            // fetch_add returns the value before the addition, hence the + 1. Failed jobs count as
            // done too, so the figure can reach the job count in a run that ends in an error.
            published_done = shared.done.fetch_add(1) + 1;
        }
    };
    // Counts workers that returned, not jobs: a cancel or early stop leaves `done` short of the
    // job count, and a wait for that would not end.
    std::atomic<std::size_t> finished{0};
    auto worker = [&] {
        take_jobs();
        finished.fetch_add(1);
    };
    // 0 wanted gives 1 and 4 wanted for 2 jobs gives 2. An empty list still gets one thread, which
    // returns at its first index.
    std::size_t threads = wanted_workers == 0 ? 1 : std::max<std::size_t>(1, std::min(wanted_workers, jobs.size()));
    {
        std::vector<std::jthread> running;
        for (std::size_t i = 0; i < threads; ++i) {
            running.emplace_back(worker);
        }
        // The calling thread reports while the workers run: once a second, however many
        // files finished meanwhile.
        for (unsigned wake = 1; finished.load() < threads; ++wake) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // Ten wakes of 100 ms make the second. Asking `finished` again drops the line when the
            // last worker ended during the sleep, and `progress` may be empty.
            if (wake % 10 == 0 && progress && finished.load() < threads) {
                progress(fmt::format("{} of {} files", shared.done.load(), jobs.size()));
            }
        }
    }
    published_total = 0;
    published_done = 0;

    if (!shared.error) {
        return {};
    }
    // A cancel is recognised by its text, so it comes back unwrapped under Counted too.
    if (stop_at_first || *shared.error == downloads::kCancelledText) {
        return fail(*shared.error);
    }
    return fail("{} of {} files failed, the first: {}", shared.failed.load(), jobs.size(), *shared.error);
}

// `worker` runs once per thread, not once per item, so it has to loop over the items itself.
std::size_t bounded_worker_scope(std::size_t items, std::function<void()> const& worker) {
    std::size_t count = std::min(items, k_library_threads);
    run_threads(count, worker);
    return count;
}

Result<void> download_libraries(std::vector<LibraryJob> const& jobs, Fetcher const& fetcher) {
    Shared shared;
    bounded_worker_scope(jobs.size(), [&] {
        while (true) {
            std::size_t i = shared.next.fetch_add(1);
            if (i >= jobs.size()) {
                return;
            }
            LibraryJob const& job = jobs[i];
            // The file at `job.path` is not looked at first, so a repeated call fetches it again.
            auto bytes = job.sha1 ? java::fetch_pinned(fetcher, job.url, *job.sha1) : fetcher(job.url);
            if (!bytes) {
                shared.record(fmt::format("{} {}", job.url, bytes.error()));
                continue;
            }
            if (auto written = java::write_file_atomically(job.path, *bytes); !written) {
                shared.record(written.error());
            }
        }
    });
    if (shared.error) {
        return fail(*shared.error);
    }
    return {};
}

}  // namespace varneth::minecraft
