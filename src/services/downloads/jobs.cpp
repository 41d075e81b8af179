/*
 * Turns one artifact, a list or a URL into blocking calls that end in a result or a text. Lists go
 * from with_reports, which moves the job to a worker, through run_batch and run_in_parallel to
 * run_item, which makes the transfer and sorts its end into completed, failed or dropped. Small
 * bodies take another path: fetch_bytes collects them in memory with its own retry loop. The paths
 * share the counters in the context's progress, and a process-wide weak pointer to the newest
 * published counters feeds the snapshot functions. Work must be added to the queued count before
 * it ends, because pending is worked out from the difference.
 */
#include "services/downloads/jobs.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "services/downloads/request.hpp"
#include "services/downloads/transfer.hpp"
#include "services/downloads/version_pin.hpp"

namespace varneth::downloads {

namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t kMetadataLimit = 16'777'216;

// The pointer is weak so that publishing counters does not keep them alive: once the last job
// holding them is gone, lock() gives null and there is nothing to show. The mutex guards replacing
// and reading the pointer, not the counters behind it.
struct CurrentProgress {
    std::mutex mutex;
    std::weak_ptr<DownloadProgress> progress;
};

CurrentProgress& current_progress() {
    static CurrentProgress s_current;
    return s_current;
}

// Dropped is kept apart from Failed so that an item ended because of another item's failure brings
// no error text of its own.
enum class ItemEnd { Completed, Failed, Dropped };

struct ItemOutcome {
    ItemEnd end = ItemEnd::Completed;
    std::string error;
};

// Erases the path's entry once nobody holds its lock, so the map does not keep an entry for each
// file ever fetched. An entry still held by another transfer stays, and the check and the erase
// share one hold of the mutex so that no one can take the entry up in between.
void forget_unheld_destination(DownloadContext const& context, fs::path const& path) {
    std::lock_guard lock(context.destination_locks->mutex);
    auto found = context.destination_locks->locks.find(path.native());
    if (found != context.destination_locks->locks.end() && found->second.expired()) {
        context.destination_locks->locks.erase(found);
    }
}

// Calls `fetch` up to `tries` times in a row, again at once after any failure whatever
// it says, and gives the first success or the last failure. A stop (a cancel, or the
// batch let go) ends the tries: what was asked to end is not fetched again.
template <class Fetch>
auto retry_fetch(std::uint32_t tries, StopFlags const& stop, Fetch const& fetch) {
    // The first call is made whatever `tries` says, so 0 acts like 1; with 3, the loop adds at
    // most two more calls.
    auto result = fetch();
    for (std::uint32_t attempt = 1; !result && attempt < tries && !stop.requested(); ++attempt) {
        result = fetch();
    }
    return result;
}

// Expects the caller to have added the item to `queued` and `expected` already. `drop` may be
// null, and then the result is never Dropped.
ItemOutcome run_item(DownloadContext const& context, Artifact const& artifact, std::atomic<bool> const& cancel,
                     std::atomic<bool> const* drop, std::uint32_t tries = 1) {
    auto started = std::chrono::steady_clock::now();
    StopFlags stop{&cancel, drop};
    // In a batch that runs on after failures, a cancel still leaves the remaining indexes to be
    // handed out; this check ends each of them without starting a transfer.
    Outcome<> result = stop.requested()
                           ? tl::unexpected(DownloadError::plain(kCancelledText))
                           : retry_fetch(tries, stop, [&] { return transfer_artifact(context, artifact, stop); });
    forget_unheld_destination(context, artifact.path);
    if (result) {
        context.progress->completed.fetch_add(1);
        // Adds the declared size, with 0 for an unknown one, just as `expected` was summed, so the
        // two byte totals agree when the whole list completes.
        context.progress->finished_bytes.fetch_add(artifact.size.value_or(0));
        return {ItemEnd::Completed, {}};
    }
    // A cancel outranks a drop: with both set, the item falls through and reports the cancelled
    // text.
    if (!cancel.load() && drop && drop->load()) {
        // The job let go of this item; the batch counts it.
        return {ItemEnd::Dropped, {}};
    }
    context.progress->failed.fetch_add(1);
    // The cancelled text goes out bare, without URL or time, so callers can compare it exactly.
    if (cancel.load() || result.error().message == kCancelledText) {
        return {ItemEnd::Failed, kCancelledText};
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return {ItemEnd::Failed, fmt::format("{}: {} (after {:.2f}s)", artifact.url, result.error().message, seconds)};
}

// Runs the items, at most `files` at once, in list order. `drop` is owned by the caller,
// who may set it to let go of the batch; a batch that stops at its first failure sets
// it itself.
std::optional<std::string> run_batch(DownloadContext const& context, std::vector<Artifact> const& items,
                                     std::atomic<bool> const& cancel, bool stop_at_first_failure,
                                     std::atomic<bool>& drop, std::uint32_t tries = 1) {
    DownloadProgress& progress = *context.progress;
    // The whole list is counted before any item starts, so waiting items show as pending from the
    // beginning.
    progress.queued.fetch_add(items.size());
    std::uint64_t known = 0;
    for (Artifact const& item : items) {
        known += item.size.value_or(0);
    }
    progress.expected.fetch_add(known);

    std::atomic<std::uint64_t> ended{0};
    // The same `drop` flag serves as the loop's stop and as each item's drop, so one failure both
    // keeps new items from starting and ends the transfers under way.
    auto first_error = run_in_parallel(items.size(), context.settings.files, stop_at_first_failure, drop,
                                       [&](std::size_t index) -> std::optional<std::string> {
                                           ItemOutcome outcome = run_item(context, items[index], cancel, &drop, tries);
                                           if (outcome.end == ItemEnd::Dropped) {
                                               return std::nullopt;
                                           }
                                           ended.fetch_add(1);
                                           if (outcome.end == ItemEnd::Failed) {
                                               return std::move(outcome.error);
                                           }
                                           return std::nullopt;
                                       });
    // Items that never ended count as failed, so that nothing stays pending.
    progress.failed.fetch_add(items.size() - ended.load());
    return first_error;
}

// Runs the job on a worker while this thread reports once a second until it ends.
template <class Job>
auto with_reports(DownloadProgress const& progress, ReportFn const& report, Job job) {
    // The explicit async policy matters: a deferred task would never become ready under
    // wait_until, and the loop would not end. If `report` throws, the future's destructor still
    // waits for the job, so what the job captured by reference stays valid.
    auto future = std::async(std::launch::async, std::move(job));
    auto next_tick = std::chrono::steady_clock::now() + 1s;
    while (future.wait_until(next_tick) != std::future_status::ready) {
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - progress.started).count();
        if (report) {
            report(progress_report(progress, seconds));
        }
        // Moves on from the planned tick, not from now, so the time a report takes does not add
        // up: after one of 0.3 s the next wait is about 0.7 s. A job that ends within the first
        // second reports nothing.
        next_tick += 1s;
    }
    return future.get();
}

// Collects a body whole, refusing more than the limit.
class MetadataSink final : public http::BodySink {
public:
    MetadataSink(std::atomic<std::uint64_t>& received, std::uint64_t limit) : m_received(received), m_limit(limit) {}
    bool on_data(std::string_view chunk) override {
        // Checked before appending, so `bytes` never grows past the limit and a body of exactly
        // the limit passes. With a limit of 10 and 8 bytes held, a chunk of 3 is refused whole and
        // not counted as received.
        if (bytes.size() + chunk.size() > m_limit) {
            too_large = true;
            return false;
        }
        m_received.fetch_add(chunk.size(), std::memory_order_relaxed);
        bytes.append(chunk);
        return true;
    }
    std::string bytes;
    bool too_large = false;

private:
    std::atomic<std::uint64_t>& m_received;
    std::uint64_t m_limit;
};

}  // namespace

std::atomic<bool>& download_cancel() {
    static std::atomic<bool> s_flag{false};
    return s_flag;
}

std::optional<std::string> run_in_parallel(std::size_t count, std::size_t workers, bool stop_at_first_failure,
                                           std::atomic<bool>& stop, ParallelItem const& item) {
    std::mutex first_error_mutex;
    std::optional<std::string> first_error;
    std::atomic<std::size_t> next{0};
    std::size_t threads = std::min(workers, count);
    {
        // The inner block exists for its end: the jthread destructors join there, so `first_error`
        // is read only after the last worker has finished. A `count` of 0 starts no threads and
        // returns nothing.
        std::vector<std::jthread> running;
        running.reserve(threads);
        for (std::size_t i = 0; i < threads; ++i) {
            running.emplace_back([&] {
                while (!stop.load()) {
                    // Each index is handed out once. The counter runs past `count` at the end, by
                    // up to one per thread, and that is how each worker learns that the list is
                    // used up.
                    std::size_t index = next.fetch_add(1);
                    if (index >= count) {
                        return;
                    }
                    auto error = item(index);
                    if (!error) {
                        continue;
                    }
                    std::lock_guard lock(first_error_mutex);
                    // First means first to get the lock, not lowest index; later failures are
                    // discarded. Setting `stop` does not interrupt items already running unless
                    // they watch the flag themselves.
                    if (!first_error) {
                        first_error = std::move(*error);
                        if (stop_at_first_failure) {
                            stop = true;
                        }
                    }
                }
            });
        }
    }
    return first_error;
}

DownloadContext with_fresh_progress(DownloadContext const& context) {
    DownloadContext copy = context;
    copy.progress = std::make_shared<DownloadProgress>();
    CurrentProgress& current = current_progress();
    std::lock_guard lock(current.mutex);
    // Only a weak reference is kept, so the window sees these counters just as long as the
    // returned copy, or something else sharing its progress, is alive.
    current.progress = copy.progress;
    return copy;
}

Result<void> download_artifact(DownloadContext const& context, Artifact const& artifact,
                               std::atomic<bool> const& cancel) {
    return block_on_download([&]() -> Result<void> {
        // A single item does not pass through run_batch, so its share of the totals is added here.
        context.progress->queued.fetch_add(1);
        context.progress->expected.fetch_add(artifact.size.value_or(0));
        ItemOutcome outcome = run_item(context, artifact, cancel, nullptr);
        if (outcome.end != ItemEnd::Completed) {
            return fail(outcome.error);
        }
        return {};
    });
}

Result<void> download_artifacts(DownloadContext const& context, std::vector<Artifact> const& artifacts,
                                std::atomic<bool> const& cancel, ReportFn const& report) {
    return with_reports(*context.progress, report, [&]() -> Result<void> {
        // Lives inside the job, and run_batch joins its threads before returning, so the flag
        // outlasts its users.
        std::atomic<bool> drop{false};
        if (auto error = run_batch(context, artifacts, cancel, true, drop)) {
            return fail(*error);
        }
        return {};
    });
}

Result<std::optional<std::string>> download_main_and_extra(DownloadContext const& context,
                                                           std::vector<Artifact> const& main,
                                                           std::vector<Artifact> const& extra,
                                                           std::atomic<bool> const& cancel,
                                                           ReportFn const& report) {
    return with_reports(*context.progress, report, [&]() -> Result<std::optional<std::string>> {
        std::atomic<bool> extra_drop{false};
        std::optional<std::string> extra_error;
        std::optional<std::string> main_error;
        {
            // The extra list runs beside the main one, each with its own `settings.files` workers,
            // so up to twice that many items can be under way. The thread writes `extra_error`,
            // which must not be read until the enclosing block has joined it.
            std::jthread extra_thread(
                [&] { extra_error = run_batch(context, extra, cancel, false, extra_drop, k_extra_tries); });
            std::atomic<bool> main_drop{false};
            main_error = run_batch(context, main, cancel, true, main_drop);
            if (main_error) {
                // Once the main list has failed the call is lost, so the extra list is let go
                // rather than waited out; its own error is then ignored.
                extra_drop = true;
            }
        }
        if (main_error) {
            return fail(*main_error);
        }
        return extra_error;
    });
}

Result<std::string> fetch_bytes(DownloadContext const& context, std::string const& url,
                                std::atomic<bool> const& cancel) {
    return fetch_bytes(context, url, cancel, kMetadataLimit);
}

Result<std::string> fetch_bytes(DownloadContext const& context, std::string const& url,
                                std::atomic<bool> const& cancel, std::uint64_t limit) {
    // Rounds up to whole MiB: a limit of 1'500'000 bytes reads as 2 MiB.
    std::string const too_large =
        limit == kMetadataLimit ? std::string("Metadata exceeds 16 MiB")
                                : fmt::format("The file exceeds {} MiB", (limit + 1'048'575) / 1'048'576);
    StopFlags stop{&cancel, nullptr};
    // Counts from 0, so `settings.retries` of 2 allows three requests. Unlike retry_fetch, this
    // loop repeats only failures marked retryable and waits between them.
    for (std::uint32_t attempt = 0;; ++attempt) {
        if (stop.requested()) {
            return fail(kCancelledText);
        }
        auto attempt_result = [&]() -> Outcome<std::string> {
            DownloadResponse response = TRY(send_download_request(context, url, false, 0, 0, std::nullopt, stop));
            if (response.head.status != 200) {
                return tl::unexpected(DownloadError::plain("Unexpected partial metadata response"));
            }
            // A new sink for each attempt, so a retry never appends to half a body. Bytes from a
            // failed attempt stay in `received` and so count towards the speed.
            auto sink = std::make_shared<MetadataSink>(context.progress->received, limit);
            switch (response.exchange->read_body(sink, stop.check())) {
                case http::Exchange::BodyEnd::Complete:
                    return std::move(sink->bytes);
                case http::Exchange::BodyEnd::SinkStopped:
                    return tl::unexpected(DownloadError::plain(too_large));
                case http::Exchange::BodyEnd::Stopped:
                    return tl::unexpected(DownloadError::plain(kCancelledText));
                case http::Exchange::BodyEnd::Failed:
                    break;
            }
            return tl::unexpected(
                download_error_from_client(response.exchange->failure().value_or(http::TransportFailure{})));
        }();
        if (attempt_result) {
            return std::move(*attempt_result);
        }
        DownloadError const& error = attempt_result.error();
        // Asked before the error is looked at, since a stop may surface as some other failure and
        // the caller is owed the exact cancelled text.
        if (stop.requested()) {
            return fail(kCancelledText);
        }
        if (!error.retryable || attempt >= context.settings.retries) {
            return fail(error.message);
        }
        if (!retry_delay(context, attempt, error.retry_after, stop)) {
            return fail(kCancelledText);
        }
    }
}

Result<std::string> fetch_url(std::string const& url) {
    DownloadContext context = TRY(download_context());
    {
        CurrentProgress& current = current_progress();
        std::lock_guard lock(current.mutex);
        // Joins the counters now on show, if a job still holds them, so these bytes count in its
        // speed. The lock is released before the fetch, so a slow download does not block
        // snapshots.
        if (auto progress = current.progress.lock()) {
            context.progress = progress;
        }
    }
    return block_on_download([&] { return fetch_bytes(context, url, download_cancel()); });
}

std::shared_ptr<DownloadProgress> publish_file_list(std::uint64_t total) {
    auto progress = std::make_shared<DownloadProgress>();
    // Set before the pointer is published, so no snapshot sees an empty list. The caller must keep
    // the returned pointer, as only a weak one is stored here.
    progress->queued = total;
    CurrentProgress& current = current_progress();
    std::lock_guard lock(current.mutex);
    current.progress = progress;
    return progress;
}

std::optional<ProgressSnapshot> progress_snapshot() {
    std::shared_ptr<DownloadProgress> progress;
    {
        CurrentProgress& current = current_progress();
        std::lock_guard lock(current.mutex);
        // The shared pointer taken here keeps the counters alive while they are read outside the
        // mutex. They are loaded one by one, so they may come from slightly different moments.
        progress = current.progress.lock();
    }
    if (!progress) {
        return std::nullopt;
    }
    ProgressSnapshot snapshot;
    std::uint64_t queued = progress->queued.load();
    snapshot.active = progress->active_files.load();
    snapshot.completed = progress->completed.load();
    snapshot.failed = progress->failed.load();
    snapshot.pending = pending_items(queued, snapshot.active, snapshot.completed, snapshot.failed);
    // Hides a finished job even while someone still holds its counters.
    if (snapshot.active + snapshot.pending == 0) {
        return std::nullopt;
    }
    return snapshot;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> download_progress() {
    if (auto snapshot = progress_snapshot()) {
        // Failed items count in the total but not as done: 2 active, 5 completed, 3 pending and 1
        // failed give (5, 11).
        return std::pair{snapshot->completed, snapshot->active + snapshot->completed + snapshot->pending + snapshot->failed};
    }
    return std::nullopt;
}

std::string progress_report(DownloadProgress const& progress, double seconds_since_start) {
    std::uint64_t queued = progress.queued.load();
    std::uint64_t active = progress.active_files.load();
    std::uint64_t completed = progress.completed.load();
    std::uint64_t failed = progress.failed.load();
    // For example, 5'242'880 bytes over 2 s give 2.50 MiB/s. The lower bound on the time keeps a
    // report at second 0 from dividing by zero.
    double speed = static_cast<double>(progress.received.load()) / 1'048'576.0 / std::max(seconds_since_start, 0.001);
    return fmt::format("{} files complete, {} active, {} pending; {:.2f} MiB/s; {}/{} bytes", completed, active,
                       pending_items(queued, active, completed, failed), speed, progress.finished_bytes.load(),
                       progress.expected.load());
}

}  // namespace varneth::downloads
