// Removal that never pulls a file from under a running build or game and is never led
// outside its root by a link: every file is reached from an open folder handle one
// component at a time without following links, under the build tool's own locks, then
// renamed into a staging folder under a unique name and deleted there. Locks are tried
// without waiting, so a running build makes a removal `Busy` rather than making it
// wait. Only regular files are removed; folders and lock files stay.
// Thread rule: any thread; removals on different threads are independent.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.hpp"
#include "game/leases/storage_error.hpp"

namespace varneth::leases {

// True when the whole path is one of the build tool's or the native build's lock
// files: `.cargo-lock`, `.package-cache`, `.package-cache-mutate`, `.build.lock`.
bool is_build_lock_name(std::filesystem::path const& path);

// Looks `name` up in the open folder without following a link.
StorageResult<bool> exists_no_follow(int dir, std::string const& name);

// Exclusive locks taken so far; released (unlocked and closed) when dropped.
class HeldLocks {
public:
    HeldLocks() = default;
    HeldLocks(HeldLocks&&) noexcept = default;
    HeldLocks& operator=(HeldLocks&&) noexcept = default;
    ~HeldLocks();

    void add(base::UniqueFd fd) { m_files.push_back(std::move(fd)); }
    std::size_t size() const { return m_files.size(); }

private:
    std::vector<base::UniqueFd> m_files;
};

// The build tool's locks of one open folder, `path` being its path below the root of
// the removal (empty for the root itself). A lock held elsewhere is `Busy`.
StorageResult<HeldLocks> take_build_tool_locks(int dir, std::filesystem::path const& path);

enum class LinksInside { Refused, Allowed };
enum class LockScan { Clear, Locked };

// Whether any lock file lies in the tree below the open folder; a link is refused
// unless allowed.
StorageResult<LockScan> scan_for_build_locks(int dir, LinksInside links);

// What a removal deletes: regular files by their path below `root`, in order.
struct RemovalPlan {
    std::vector<std::filesystem::path> files;
    base::UniqueFd root;
};

// Plans the removal of the one regular file `name` directly inside `dir`.
StorageResult<RemovalPlan> plan_file_removal(int dir, std::string const& name);

// Appends every regular file below the open folder `dir` (whose path below the root of
// the removal is `path`); lock files are passed over, a link or odd entry is refused.
StorageResult<void> collect_removal_files(int dir, std::filesystem::path const& path,
                                                      std::vector<std::filesystem::path>& files);

// The plan of a whole folder tree, rooted at a duplicate of `dir`.
StorageResult<RemovalPlan> plan_folder_removal(int dir);

// A unique staging name: ".trash-{pid}-{nanoseconds}-{counter}".
std::string next_storage_trash_name();

// Removes the plan's files by one rename each into `staging`, then deletes them there.
// A file already gone is done; one that became a folder or link is left in place.
StorageResult<void> remove_files_safely(RemovalPlan const& plan, int staging);

// What a removal of data-folder storage is, for its verdict.
struct RemovalTarget {
    std::filesystem::path path;       // absolute
    bool allow_older_programs = false;
    bool allow_links_inside = false;
};

// Whether storage that run leases cover may go: its lease coverage must be known, it
// must not be native build output, and no lock file may lie in a folder target.
StorageResult<void> leased_removal_verdict(RemovalTarget const& target, int dir, bool is_folder);

// The installed native build that takes resources from a version, if any.
using NativeBuildOfVersion = std::function<std::optional<std::string>(std::string_view version)>;

// The verdict of `leased_removal_verdict` for an installed version's folder, which
// also refuses a version that a native build rests on (`SuppliesBuild`).
StorageResult<void> version_removal_verdict(RemovalTarget const& target, std::string_view version,
                                            NativeBuildOfVersion const& native_build_using, int dir, bool is_folder);

}  // namespace varneth::leases
