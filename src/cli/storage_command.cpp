// The `storage` command: the disposable storage of the data folder by category as
// JSON, and with `--clear` the clean-up of one category or of all.
// Thread rule: the main thread only.
#include "cli/runners.hpp"
#include "cli/args.hpp"
#include "cli/command.hpp"
#include "cli/output.hpp"

#include <nlohmann/json.hpp>

#include "runs/storage/storage_report.hpp"

namespace varneth::cli {

namespace inventory = storage;

RunResult run_storage(Command const& command, bool) {
    auto clear = command[storage_args::clear];
    inventory::CleanupRequest request;
    if (clear) {
        request.all = !clear->category;
        if (clear->category) {
            // The command's words and the inventory's categories share one order.
            request.category = static_cast<inventory::StorageCategory>(*clear->category);
        }
    }
    auto report = [&]() -> Result<inventory::StorageReport> {
        auto lock = inventory::open_storage_lock();
        if (!lock) {
            return tl::unexpected(leases::native_cache_error_text(lock.error()));
        }
        auto made = inventory::storage_inventory(*lock, request);
        if (!made) {
            return tl::unexpected(leases::native_cache_error_text(made.error()));
        }
        return std::move(*made);
    }();
    if (!report) {
        return tl::unexpected(report.error());
    }
    TRY(print_json(inventory::storage_report_json(*report)));
    // A clean-up of all succeeds whatever it kept; a report alone or one category fails
    // with the first kept reason, after the report is printed.
    if (!request.all) {
        for (auto const& row : report->rows) {
            if (!row.kept.empty()) {
                return tl::unexpected(row.kept.front().reason);
            }
        }
    }
    return 0u;
}

}  // namespace varneth::cli
