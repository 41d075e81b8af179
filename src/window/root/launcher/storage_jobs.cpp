/*
 * Counts, clears or prunes the launcher's caches on a detached worker and brings the result back
 * into the settings page's storage state. Starting a job marks the state as running, and the
 * worker sends one `StorageScanned` back through the page's sender. The answer releases that mark
 * before the next job may start. Two counters, `prune_requests` and `prune_done`, tell whether a
 * prune is still owed, so a request made while a job runs is picked up by the job after it.
 */
#include "window/root/launcher/storage_jobs.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "game/leases/storage_error.hpp"
#include "runs/cache_cleanup/cache_cleanup.hpp"
#include "runs/storage/storage_report.hpp"
#include "window/root/launcher/threads.hpp"

namespace varneth::launcher {

namespace {

Result<storage::StorageReport> run_job(storage::CleanupRequest request) {
    // The lock lives until the function returns, so the inventory runs wholly under it.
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

void start_storage_job(settings_page::SettingsEntity& settings, long_jobs::LongJobs& jobs,
                       std::uint32_t page_requests, PageContext const& page, storage::CleanupRequest request) {
    auto prunes = settings_page::update_part(
        settings, &settings_page::SettingsState::storage,
        [&](settings_page::StorageState& storage) -> std::optional<bool> {
            // An empty answer ends the start below with no thread made and no redraw.
            if (storage.storage_job_running) return std::nullopt;
            // A count while a lower cache limit is owed prunes to it first.
            bool counts = !request.category && !request.all;
            // With 3 requests and 2 done a count becomes a prune, and 3 is noted as what it
            // covers. A clean-up never turns into a prune.
            bool prunes = counts && storage.prune_requests > storage.prune_done;
            storage.storage_job_prunes = prunes ? std::optional(storage.prune_requests) : std::nullopt;
            storage.storage_job_running = jobs.join(long_jobs::Touches::DataFolder);
            storage.storage_job_visit = page_requests;
            storage.storage_notice.reset();
            return prunes;
        });
    if (!prunes) return;
    auto started = spawn_detached([sender = page.messages, request, prunes = *prunes] {
        sender.send(StorageScanned{prunes ? run_prune() : run_job(request)});
    });
    if (!started) {
        // No worker means no answer will come, so the running mark is taken back here; left set,
        // it would block later starts. `prune_done` stays as it was, so the prune is still owed.
        settings_page::update_part(settings, &settings_page::SettingsState::storage,
                                   [&](settings_page::StorageState& storage) {
                                       storage.storage_job_running.leave();
                                       storage.storage_job_prunes.reset();
                                       storage.storage_notice = started.error();
                                   });
    }
    page.redraw();
}

bool apply_storage_answer(settings_page::StorageState& storage, Result<storage::StorageReport>& report) {
    storage.storage_job_running.leave();
    auto covered = std::exchange(storage.storage_job_prunes, std::nullopt);
    if (report) {
        // Only what the job covered counts as done: if it covered 3 and a fourth request came
        // meanwhile, 4 > 3 asks for another job.
        if (covered) storage.prune_done = std::max(storage.prune_done, *covered);
        storage.storage_report = std::move(*report);
        storage.storage_notice.reset();
    } else {
        // The last report stays on display beside the error.
        storage.storage_notice = report.error();
        if (covered) return false;
    }
    // A limit lowered meanwhile is pruned to next.
    return storage.prune_requests > storage.prune_done;
}

void handle_storage_message(settings_page::SettingsEntity& settings, long_jobs::LongJobs& jobs,
                            std::uint32_t page_requests, PageContext const& page, StorageScanned& message) {
    bool owed = settings_page::update_part(settings, &settings_page::SettingsState::storage,
                                           [&](settings_page::StorageState& storage) { return apply_storage_answer(storage, message.report); });
    // An empty request is a count, which the start turns into the owed prune. It gets past the
    // running check because the answer has already released the mark.
    if (owed) start_storage_job(settings, jobs, page_requests, page, storage::CleanupRequest{});
}

}  // namespace varneth::launcher
