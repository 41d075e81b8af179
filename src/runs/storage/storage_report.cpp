/*
 * Builds the storage report and, when asked to, cleans up on the way. The caller first opens the
 * storage lock, then passes it to the inventory, which probes the build tool's locks, walks the
 * items and hands them to the measuring and clearing step. Items and their measurements are
 * matched by index, rows by category value. A plain report removes no item and instead reads on a
 * second thread why items would be kept. The finished report can then be turned into JSON.
 */
#include "runs/storage/storage_report.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <thread>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "services/data_location/paths.hpp"
#include "services/i18n/i18n.hpp"
#include "mod_package/holder/run_records.hpp"
#include "runs/storage/item_removal.hpp"
#include "game/leases/lease_coverage.hpp"

namespace varneth::storage {

namespace fs = std::filesystem;
using leases::NativeCacheError;
using leases::StorageResult;
using Kind = NativeCacheError::Kind;

namespace {

NativeCacheError report_io_at(fs::path const& path, int error_number) {
    return leases::error_with_path(path, NativeCacheError::io(base::system_error_text(error_number)));
}

// A registry folder that does not exist yet counts as zero entries rather than as a failure.
StorageResult<std::size_t> count_lease_entries(fs::path const& folder) {
    auto names = base::utf8_entry_names(folder);
    if (!names) {
        if (names.error() == ENOENT) {
            return 0;
        }
        return tl::unexpected(report_io_at(folder, names.error()));
    }
    return names->size();
}

StorageResult<std::optional<NativeCacheError>> coverage_reason(fs::path const& path, leases::ProgramMarks& marks) {
    auto coverage = leases::lease_coverage(path, &marks);
    if (!coverage) {
        return coverage.error();
    }
    // A covered item yields no reason. The other coverages map to the same kinds with which a
    // removal refuses them, so a report names the reason a clean-up would give for that coverage.
    switch (*coverage) {
        case leases::LeaseCoverage::Unknown:
        case leases::LeaseCoverage::LegacyProgram:
            return NativeCacheError{.kind = Kind::LeaseUnknown};
        case leases::LeaseCoverage::NativeTarget:
            return NativeCacheError{.kind = Kind::OutputsUnproven};
        case leases::LeaseCoverage::Covered:
            break;
    }
    return std::nullopt;
}

}  // namespace

// Rows are pushed in the order of the category values, so a category's value is also the index of
// its row. The code that adds kept entries relies on this.
std::vector<StorageRow> empty_rows() {
    std::vector<StorageRow> rows;
    for (std::size_t i = 0; i < k_category_count; ++i) {
        rows.push_back({.category = static_cast<StorageCategory>(i), .kept = {}});
    }
    return rows;
}

StorageResult<StorageLock> open_storage_lock() {
    auto home = data_location::build_home();
    struct stat info;
    // lstat does not follow the last component, so a link at the build home is refused even when
    // it leads to a folder. A missing home passes here and is created next.
    if (::lstat(home.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
        return tl::unexpected(NativeCacheError{.kind = Kind::UnexpectedEntry, .path = home});
    }
    if (auto made = base::create_folders(home); !made) {
        return tl::unexpected(NativeCacheError::io(made.error()));
    }
    // Opened before the build lock is taken and compared with the path afterwards, so the check
    // spans the wait for the lock. O_PATH gives a handle that fstat and openat accept but that
    // cannot be read from.
    base::UniqueFd handle(::open(home.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!handle) {
        return tl::unexpected(report_io_at(home, errno));
    }
    auto build_lock = TRY(native_mods::lock_native_build(home));
    auto canonical = TRY(leases::real_path(home));
    struct stat held, now;
    if (::fstat(handle.get(), &held) != 0) {
        return tl::unexpected(report_io_at(home, errno));
    }
    if (::lstat(canonical.c_str(), &now) != 0) {
        return tl::unexpected(report_io_at(canonical, errno));
    }
    // The folder locked is the folder named, not one swapped in meanwhile.
    if (!S_ISDIR(now.st_mode) || now.st_dev != held.st_dev || now.st_ino != held.st_ino) {
        return tl::unexpected(NativeCacheError{.kind = Kind::UnexpectedEntry, .path = home});
    }
    // The build lock moves into the result and so lives as long as the returned object; dropping
    // that object early would give it up. The root uses the handle that was just checked instead
    // of opening the path again.
    return StorageLock{
        .path = canonical,
        .build_lock = std::move(build_lock),
        .root = {.path = canonical, .handle = std::make_shared<base::UniqueFd const>(std::move(handle))}};
}

// Only a probe: each lock is tried without waiting and given up at once, so success means that no
// build held one at that moment. A missing lock file or folder counts as not in use, while a link
// at the name is an error.
StorageResult<void> check_build_tool_locks(fs::path const& native) {
    for (auto const* folder : {"target", "target/fast", "target/release"}) {
        auto path = native / folder / ".cargo-lock";
        // Opened without waiting: a FIFO at the name only ever holds a lock, never the report.
        base::UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!file) {
            if (errno == ENOENT || errno == ENOTDIR) {
                continue;
            }
            return tl::unexpected(report_io_at(path, errno));
        }
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) {
                return tl::unexpected(NativeCacheError::busy());
            }
            return tl::unexpected(report_io_at(path, errno));
        }
        ::flock(file.get(), LOCK_UN);
    }
    return {};
}

// Measures all items before removing one, because the freed bytes are the difference between the
// two measurings. Then it removes what was requested, measures the touched items again and fills
// the rows from the new figures.
StorageResult<MeasuredClear> measure_and_clear(fs::path const& root_path, std::vector<StorageItem> const& items,
                                               CleanupRequest request) {
    MeasuredClear out;
    out.measurements = TRY(measure_storage_items(items));
    out.total_bytes = unique_total_bytes(out.measurements);
    out.rows = empty_rows();
    for (auto& row : out.rows) {
        row.bytes = category_bytes(items, out.measurements, row.category);
        row.remaining_bytes = row.bytes;
    }
    std::vector<std::size_t> attempted;
    std::vector<std::pair<std::size_t, std::string>> kept;
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto const& item = items[i];
        // A report has neither `all` nor a category. The empty category differs from each item's,
        // so the loop skips them all, `attempted` stays empty and the rows keep their first
        // figures.
        if (!request.all && request.category != item.category) {
            continue;
        }
        attempted.push_back(i);
        NativeCacheError reason{.kind = Kind::OutputsUnproven};
        // The build output folder is never handed to the removal; it is kept with the reason set
        // above.
        if (item.full != root_path / "native/target") {
            auto removed = remove_storage_item(item);
            if (removed) {
                continue;
            }
            // Only a refusal that keeps the item lets the loop go on. Another error ends the call,
            // and items removed before it stay removed.
            if (!is_kept_reason(removed.error())) {
                return tl::unexpected(removed.error());
            }
            reason = removed.error();
        }
        kept.emplace_back(i, leases::native_cache_error_text(reason));
        if (item.category == StorageCategory::RustCompiler) {
            break;
        }
        // The coverage itself is not used here; the call matters only for its failure, which ends
        // the clean-up.
        TRY(leases::lease_coverage(item.full));
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        // An item is measured again when it equals, holds or lies in an attempted one, kept ones
        // included, since a refused removal may still have changed something. One overlap is
        // enough, so the inner loop stops there.
        for (auto index : attempted) {
            auto const& other = items[index].full;
            if (leases::lies_inside(items[i].full, other) || leases::lies_inside(other, items[i].full)) {
                out.measurements[i] = TRY(measure_storage_item(items[i]));
                break;
            }
        }
    }
    // Has to follow the second measuring, so that a kept entry shows the bytes still on disk.
    for (auto const& [index, reason] : kept) {
        out.rows[static_cast<std::size_t>(items[index].category)].kept.push_back(
            {.reason = reason, .bytes = measurement_bytes(out.measurements[index])});
    }
    if (!attempted.empty()) {
        for (auto& row : out.rows) {
            auto after = category_bytes(items, out.measurements, row.category);
            // The sizes are unsigned, so growth must not be subtracted: 500 bytes before and 700
            // after give 0 freed, not a huge number.
            row.freed_bytes = row.bytes > after ? row.bytes - after : 0;
            row.remaining_bytes = after;
        }
    }
    out.remaining_bytes = unique_total_bytes(out.measurements);
    return out;
}

namespace {

// Removes the finished run records while holding the run gate exclusively, only for
// the moment of collecting. A gate that is busy (a launch is being prepared) or
// missing skips the step; the records stay for a later run.
StorageResult<void> collect_run_records(std::filesystem::path const& launcher_home) {
    auto gate = mod_package::holder::lock_run_gate_exclusive(launcher_home);
    if (!gate) {
        auto const& error = gate.error();
        bool missing = error.kind == mod_package::holder::RecordError::Kind::Io && error.error_number == ENOENT;
        if (error.kind == mod_package::holder::RecordError::Kind::Locked || missing) {
            return {};
        }
        return tl::unexpected(leases::error_with_path(launcher_home, leases::from_record_error(error)));
    }
    auto swept = mod_package::holder::sweep_run_records(*gate);
    if (!swept) {
        return tl::unexpected(leases::NativeCacheError::io(swept.error()));
    }
    return {};
}

}  // namespace

StorageResult<StorageReport> storage_inventory(StorageLock const& lock, CleanupRequest request,
                                               VersionQuestions const& versions) {
    // This local name does not hide the namespace: before `::` only namespaces and types are
    // looked up, so `leases::ProgramMarks` below still works.
    auto leases = data_location::launcher_home() / "run-leases";
    auto count = TRY(count_lease_entries(leases));
    fmt::print(stderr, "{}\n",
               i18n::tr_with("Runtime lease registry entries: {count}", {{"count", std::to_string(count)}}));
    // Comes before the run records are collected and the items walked, so a running build ends the
    // call with Busy while nothing has been removed.
    TRY(check_build_tool_locks(lock.build_lock.native));
    bool report_only = !request.all && !request.category;
    if (!report_only) {
        TRY(collect_run_records(data_location::launcher_home()));
    }
    auto items = TRY(walk_storage_items({.lock_root = lock.root, .now = std::chrono::system_clock::now(),
                                         .versions = versions}));
    // Nothing is removed in a report, so the coverage of the items is read beside the
    // measuring, each game program once for all items. Failures keep their order: the
    // measuring's first, then the first item's whose coverage could not be read.
    std::vector<std::optional<StorageResult<std::optional<NativeCacheError>>>> reasons(items.size());
    // Declared after `items` and `reasons`, so it is destroyed before them. Its destructor joins,
    // which keeps the thread from outliving the vectors it refers to, even if the measuring
    // throws.
    std::jthread coverage;
    if (report_only) {
        coverage = std::jthread([&items, &reasons] {
            leases::ProgramMarks marks;
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (items[i].category == StorageCategory::RustCompiler) {
                    continue;
                }
                reasons[i] = coverage_reason(items[i].full, marks);
                if (!*reasons[i]) {
                    return;
                }
            }
        });
    }
    auto measuring = measure_and_clear(lock.path, items, request);
    // Joined before a slot of `reasons` is read. That order is what lets the two threads share the
    // vector without a mutex.
    if (coverage.joinable()) {
        coverage.join();
    }
    auto measured = TRY(std::move(measuring));
    if (report_only) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            // The same skip as in the thread: the slot of a compiler item was never filled, so
            // reading it would dereference an empty optional. Both conditions have to change
            // together.
            if (items[i].category == StorageCategory::RustCompiler) {
                continue;
            }
            auto reason = TRY(std::move(*reasons[i]));
            auto bytes = measurement_bytes(measured.measurements[i]);
            // An item that measures zero bytes is left out even when it has a reason, as there is
            // nothing to gain from it.
            if (reason && bytes > 0) {
                measured.rows[static_cast<std::size_t>(items[i].category)].kept.push_back(
                    {.reason = leases::native_cache_error_text(*reason), .bytes = bytes});
            }
        }
    }
    return StorageReport{.rows = std::move(measured.rows),
                         .total_bytes = measured.total_bytes,
                         .remaining_bytes = measured.remaining_bytes};
}

// The ordered type writes the keys in the order they are inserted here. `kept` is an array in each
// row, empty when nothing was kept, so a reader need not test for a missing key.
nlohmann::ordered_json storage_report_json(StorageReport const& report) {
    auto rows = nlohmann::ordered_json::array();
    for (auto const& row : report.rows) {
        auto kept = nlohmann::ordered_json::array();
        for (auto const& entry : row.kept) {
            kept.push_back({{"bytes", entry.bytes}, {"reason", entry.reason}});
        }
        rows.push_back({{"category", std::string(category_name(row.category))},
                        {"bytes", row.bytes},
                        {"freed_bytes", row.freed_bytes},
                        {"remaining_bytes", row.remaining_bytes},
                        {"kept", kept}});
    }
    nlohmann::ordered_json out;
    out["rows"] = rows;
    out["total_bytes"] = report.total_bytes;
    out["remaining_bytes"] = report.remaining_bytes;
    return out;
}

}  // namespace varneth::storage
