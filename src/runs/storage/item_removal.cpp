/*
 * Removes one storage item, or reads its last-use mark and creates it when missing. A compiler
 * item goes straight to a walk from its root handle, which opens one folder after another without
 * following a link. Other items pass the version check where it applies and then the lease
 * coverage, and only covered ones reach the guarded removal. Refusals travel as error kinds, which
 * the caller can tell from real failures. After a removal the measurements of items whose paths
 * overlap the removed one can be taken again.
 */
#include "runs/storage/item_removal.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "game/versions/installed_versions.hpp"
#include "services/data_location/paths.hpp"
#include "game/instances/store.hpp"
#include "game/instances/versions.hpp"
#include "game/leases/guarded_action.hpp"
#include "game/leases/lease_coverage.hpp"
#include "game/leases/safe_removal.hpp"

namespace varneth::storage {

namespace fs = std::filesystem;
using leases::NativeCacheError;
using leases::StorageResult;
using Kind = NativeCacheError::Kind;

namespace {

NativeCacheError io(int error_number) { return NativeCacheError::io(base::system_error_text(error_number)); }

constexpr int k_folder_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A handle of `folder` below the root, reached one component at a time, no link followed.
StorageResult<base::UniqueFd> walk_to(int root, fs::path const& folder) {
    // Duplicated so that the caller's root handle stays open when `current` is replaced. For an
    // item directly below the root, such as `mod-browser`, the parent path is empty, the loop does
    // not run and this duplicate is the answer.
    base::UniqueFd current(::fcntl(root, F_DUPFD_CLOEXEC, 3));
    if (!current) {
        return tl::unexpected(io(errno));
    }
    for (auto const& component : folder) {
        // Each name is looked up in the folder just opened, so renaming a folder already passed
        // cannot redirect the rest of the walk. A link in place of a folder makes the open fail.
        base::UniqueFd next(::openat(current.get(), component.c_str(), k_folder_flags, 0666));
        if (!next) {
            return tl::unexpected(io(errno));
        }
        current = std::move(next);
    }
    return current;
}

StorageResult<void> check_version_in_use(StorageItem const& item) {
    auto name = item.relative.filename().string();
    auto lock = instances::lock_instances(data_location::launcher_home());
    if (!lock) {
        return tl::unexpected(NativeCacheError::io(lock.error()));
    }
    auto installed = versions::try_installed_versions();
    if (!installed) {
        return tl::unexpected(NativeCacheError::io(installed.error()));
    }
    // The lookup needs the installed versions, hence the order. A value in its answer means the
    // version is used, and that value becomes the error's text, from which the user's message is
    // built.
    auto users = instances::instances_using_version(*installed, name);
    if (!users) {
        return tl::unexpected(NativeCacheError::io(users.error()));
    }
    if (*users) {
        return tl::unexpected(NativeCacheError{.kind = Kind::VersionInUse, .text = **users});
    }
    return {};
}

StorageResult<void> remove_through_handles(StorageItem const& item) {
    auto parent = TRY(walk_to(item.root_handle->get(), item.relative.parent_path()));
    auto name = item.relative.filename().string();
    struct stat info;
    // Looks at the entry itself, so a link to a folder is not taken for a folder and goes to the
    // single-file branch. For `rust/1.0` the parent is `rust` and the name `1.0`.
    if (::fstatat(parent.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return tl::unexpected(io(errno));
    }
    leases::RemovalPlan plan;
    if (S_ISDIR(info.st_mode)) {
        base::UniqueFd folder(::openat(parent.get(), name.c_str(), k_folder_flags, 0666));
        if (!folder) {
            return tl::unexpected(io(errno));
        }
        plan = TRY(leases::plan_folder_removal(folder.get()));
    } else {
        plan = TRY(leases::plan_file_removal(parent.get(), name));
    }
    return leases::remove_files_safely(plan, item.root_handle->get());
}

}  // namespace

bool is_kept_reason(NativeCacheError const& error) {
    return error.kind == Kind::Busy || error.kind == Kind::LeaseUnknown || error.kind == Kind::OutputsUnproven ||
           error.kind == Kind::VersionInUse;
}

StorageResult<void> remove_storage_item(StorageItem const& item) {
    struct stat info;
    if (::stat(item.full.c_str(), &info) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) {
            return tl::unexpected(leases::error_with_path(item.full, io(errno)));
        }
        return {};
    }
    if (!item.root_handle) {
        return {};
    }
    if (item.category == StorageCategory::RustCompiler) {
        return remove_through_handles(item);
    }
    // Matches only direct children of `versions`, such as `versions/v0.3.1`. The check comes
    // before the lease coverage, so a version in use is reported as such whatever its coverage.
    if (item.category == StorageCategory::SpareGameBuilds && item.relative.parent_path() == "versions") {
        TRY(check_version_in_use(item));
    }
    switch (TRY(leases::lease_coverage(item.full))) {
        case leases::LeaseCoverage::Unknown:
        case leases::LeaseCoverage::LegacyProgram:
            return tl::unexpected(NativeCacheError{.kind = Kind::LeaseUnknown});
        case leases::LeaseCoverage::NativeTarget:
            return tl::unexpected(NativeCacheError{.kind = Kind::OutputsUnproven});
        case leases::LeaseCoverage::Covered:
            break;
    }
    return leases::guarded_data_folder_action(item.full, item.links_tolerated, item.owner);
}

// Items and measurements share their indices. Overlap counts in both directions, since removing
// `cache` changes what `cache/github` measures and the reverse. A failed measuring returns at
// once, with earlier entries already replaced.
StorageResult<void> remeasure_overlapping(std::vector<StorageItem> const& items, std::vector<Measurement>& measurements,
                                          std::size_t index) {
    auto const& removed = items.at(index).full;
    for (std::size_t i = 0; i < std::min(items.size(), measurements.size()); ++i) {
        if (leases::lies_inside(items[i].full, removed) || leases::lies_inside(removed, items[i].full)) {
            measurements[i] = TRY(measure_storage_item(items[i]));
        }
    }
    return {};
}

StorageResult<std::optional<std::chrono::system_clock::time_point>> last_used_time(StorageItem const& item) {
    if (!item.root_handle) {
        return std::nullopt;
    }
    struct stat info;
    if (::lstat(item.full.c_str(), &info) != 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        return tl::unexpected(leases::error_with_path(item.full, io(errno)));
    }
    if (S_ISLNK(info.st_mode)) {
        return tl::unexpected(NativeCacheError{.kind = Kind::UnexpectedEntry, .path = item.full});
    }
    if (item.relative.filename().empty()) {
        return std::nullopt;
    }
    bool folder = S_ISDIR(info.st_mode);
    // A folder carries its mark inside itself, a file beside itself under its own name:
    // `cache/github` gets `cache/github/.last-used`, `logs/foo` gets `logs/.foo.last-used`.
    auto holder = folder ? item.relative : item.relative.parent_path();
    auto mark = folder ? std::string(".last-used") : "." + item.relative.filename().string() + ".last-used";
    auto dir = TRY(walk_to(item.root_handle->get(), holder));
    // O_EXCL leaves an existing mark and its time alone, so only a new mark starts at the present
    // time. A link or folder at the name also gives EEXIST and is refused by the type check below.
    base::UniqueFd created(::openat(dir.get(), mark.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!created && errno != EEXIST) {
        return tl::unexpected(io(errno));
    }
    created.reset();
    struct stat marked;
    if (::fstatat(dir.get(), mark.c_str(), &marked, AT_SYMLINK_NOFOLLOW) != 0) {
        return tl::unexpected(io(errno));
    }
    if (!S_ISREG(marked.st_mode)) {
        return tl::unexpected(NativeCacheError{.kind = Kind::UnexpectedEntry, .path = item.full / mark});
    }
    // The sum is in nanoseconds and is cut to the clock's own tick: 5 s and 1,500 ns become
    // 5,000,001 µs on a clock that counts microseconds.
    auto since = std::chrono::seconds(marked.st_mtim.tv_sec) + std::chrono::nanoseconds(marked.st_mtim.tv_nsec);
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(since));
}

}  // namespace varneth::storage
