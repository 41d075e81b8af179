// The storage section's work, one job at a time: a count of what the launcher's caches
// hold, a clean-up of one category or of all, or a prune to the saved cache limit. The
// job runs on a worker under the storage lock (the same operation as `varneth-launcher
// storage`) and answers with `StorageScanned`, which the drain applies: the report or
// the error, and the next job when a prune is still owed.
// A job takes only what it touches of the window: the settings page's entity (whose
// storage part it writes), the long jobs it joins, the count of page requests its visit
// is marked with, and the page context for the sender its worker answers on and the redraw.
// Thread rule: the UI thread; the worker only holds the window's sender.
#pragma once

#include <cstdint>

#include "base/result.hpp"
#include "runs/storage/storage_report.hpp"
#include "window/root/launcher/messages.hpp"
#include "window/root/launcher/page_context.hpp"
#include "window/jobs/long_jobs/long_jobs.hpp"
#include "window/settings_page/state/settings_state.hpp"

namespace varneth::launcher {

// Starts a count (a request that clears nothing), or a clean-up of one category or of
// all. Nothing while a job runs; a refused thread becomes the notice.
// A count while a prune is owed prunes to the cache limit first.
void start_storage_job(settings_page::SettingsEntity& settings, long_jobs::LongJobs& jobs,
                       std::uint32_t page_requests, PageContext const& page, storage::CleanupRequest request);

// The job's answer in the section's state: a report replaces the last one and clears
// the notice, an error becomes the notice beside the last report. True when a prune is
// still owed and the next job is due, unless this one was a prune and failed: it would
// fail the same way at once.
bool apply_storage_answer(settings_page::StorageState& storage, Result<storage::StorageReport>& report);
// The answer applied, and the next job started when it is due.
void handle_storage_message(settings_page::SettingsEntity& settings, long_jobs::LongJobs& jobs,
                            std::uint32_t page_requests, PageContext const& page, StorageScanned& message);

}  // namespace varneth::launcher
