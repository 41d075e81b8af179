/*
 * Counts, cleans up and prunes stored data on a worker thread, one job at a time.
 * `start_storage_job` picks the kind of job, the worker opens the storage lock and sends its
 * report or error text, and `handle_storage_message` takes it in. Lowered cache limits are tracked
 * by two counters: while `prune_done` trails `prune_requests`, a prune is owed.
 */
#include "window/launcher/storage_jobs.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include "game/leases/storage_error.hpp"
#include "runs/cache_cleanup/cache_cleanup.hpp"
#include "runs/storage/storage_report.hpp"
#include "window/launcher/workers.hpp"

namespace varneth::launcher {

namespace {

Result<storage::StorageReport> run_job(std::uint8_t category, bool all) {
    storage::CleanupRequest request;
    request.all = all;
    // A category past the last one leaves `request.category` unset.
    if (category < storage::k_category_count) request.category = static_cast<storage::StorageCategory>(category);
    auto lock = storage::open_storage_lock();
    if (!lock) return fail(leases::native_cache_error_text(lock.error()));
    auto report = storage::storage_inventory(*lock, request);
    if (!report) return fail(leases::native_cache_error_text(report.error()));
    return std::move(*report);
}

// The clean-up to the saved cache limit, whose report is the count afterwards.
Result<storage::StorageReport> run_prune() {
    auto lock = storage::open_storage_lock();
    if (!lock) return fail(leases::native_cache_error_text(lock.error()));
    auto report = cache_cleanup::prune_caches(*lock, std::chrono::system_clock::now());
    if (!report) return fail(leases::native_cache_error_text(report.error()));
    return std::move(*report);
}

}  // namespace

void start_storage_job(Launcher& launcher, std::uint8_t category, bool all) {
    if (launcher.storage_job_running) return;
    // A count while a lower cache limit is owed prunes to it first.
    bool prunes = category == k_storage_all && !all && launcher.prune_requests > launcher.prune_done;
    // Remembers which request this prune covers. One made while it runs gets a higher number and
    // stays owed.
    launcher.storage_job_prunes = prunes ? std::optional(launcher.prune_requests) : std::nullopt;
    // Held until the message arrives or the start fails; meanwhile further calls return at the
    // top.
    launcher.storage_job_running = launcher.jobs.join(long_jobs::Touches::DataFolder);
    launcher.storage_job_visit = launcher.page_requests;
    launcher.storage_notice.reset();
    auto started = spawn_detached([sender = launcher.message_sender(), category, all, prunes] {
        sender.send(StorageScanned{prunes ? run_prune() : run_job(category, all)});
    });
    if (!started) {
        launcher.storage_job_running.leave();
        launcher.storage_job_prunes.reset();
        launcher.storage_notice = started.error();
    }
    launcher.context.redraw();
}

void handle_storage_message(Launcher& launcher, StorageScanned& message) {
    launcher.storage_job_running.leave();
    auto covered = std::exchange(launcher.storage_job_prunes, std::nullopt);
    auto& report = message.report;
    if (report) {
        // If the prune covered request 3 and a fourth has come since, this becomes 3 and the check
        // at the end starts another prune.
        if (covered) launcher.prune_done = std::max(launcher.prune_done, *covered);
        launcher.storage_report = std::move(*report);
        launcher.storage_notice.reset();
    } else {
        // The last report stays on display beside the error.
        launcher.storage_notice = report.error();
        // After a failed prune the counters still differ, so going on would start the same job
        // again at once, over and over.
        if (covered) return;
    }
    // A limit lowered meanwhile is pruned to next.
    if (launcher.prune_requests > launcher.prune_done) start_storage_job(launcher, k_storage_all, false);
}

}  // namespace varneth::launcher
