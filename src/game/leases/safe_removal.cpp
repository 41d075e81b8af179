/*
 * Judges, plans and carries out removals on open folder handles. The verdict functions combine
 * lease coverage, an optional question about native builds and a scan for lock files. The plan
 * functions list regular files relative to a root handle that the plan owns. `remove_files_safely`
 * then walks from that root to each file again, because the locks held during planning are
 * released when the plan is returned. Locks are held through `HeldLocks` values, so leaving a
 * scope early also gives them up.
 */
#include "game/leases/safe_removal.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>

#include "game/leases/lease_coverage.hpp"

namespace varneth::leases {

namespace fs = std::filesystem;
using Kind = NativeCacheError::Kind;

namespace {

// `.build.lock` is only recognised by name; `take_build_tool_locks` locks the other three.
constexpr std::array<std::string_view, 4> k_lock_names = {".cargo-lock", ".package-cache", ".package-cache-mutate",
                                                           ".build.lock"};

NativeCacheError io(int error_number) { return NativeCacheError::io(base::system_error_text(error_number)); }

NativeCacheError unexpected(fs::path path) { return {.kind = Kind::UnexpectedEntry, .path = std::move(path)}; }

// Folders are opened readable so they can be listed, and never through a link.
constexpr int k_folder_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// O_NOFOLLOW guards only the last component: opening `a/b` in one call would still follow a link
// at `a`. Callers therefore pass one component at a time.
StorageResult<base::UniqueFd> open_folder_at(int dir, char const* name) {
    base::UniqueFd fd(::openat(dir, name, k_folder_flags, 0666));
    if (!fd) {
        return tl::unexpected(io(errno));
    }
    return fd;
}

StorageResult<base::UniqueFd> duplicate(int fd) {
    // The copy gets a descriptor of at least 3, so it never lands on a standard stream.
    base::UniqueFd copy(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
    if (!copy) {
        return tl::unexpected(io(errno));
    }
    return copy;
}

StorageResult<void> lock_one(int dir, char const* name, HeldLocks& held) {
    // A missing lock file is created so that there is something to hold against a build that
    // starts later. A link under the lock's name makes the open fail.
    base::UniqueFd fd(::openat(dir, name, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd) {
        return tl::unexpected(io(errno));
    }
    // The lock belongs to this opening of the file, so a second opening conflicts even within the
    // same process. Locks still held from planning would make the removal itself busy.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        return tl::unexpected(errno == EWOULDBLOCK ? NativeCacheError::busy() : io(errno));
    }
    held.add(std::move(fd));
    return {};
}

bool belongs_to_build_outputs(fs::path const& path) {
    auto folder = path;
    // The path and two parents are looked at: `target/a/b` matches on the third round, while
    // `target/a/b/c` stops at `a` and does not.
    for (int level = 0; level < 3 && !folder.empty(); ++level) {
        if (folder.filename() == "target") {
            return true;
        }
        folder = folder.parent_path();
    }
    return false;
}

// The names of an open folder, read through a readable duplicate so the handle's own
// position is left alone.
StorageResult<std::vector<std::string>> list_names(int dir) {
    // Opening `.` makes a handle with its own read position; a descriptor from `duplicate` would
    // share the position of `dir`.
    auto readable = TRY(open_folder_at(dir, "."));
    DIR* stream = ::fdopendir(readable.get());
    if (stream == nullptr) {
        return tl::unexpected(io(errno));
    }
    // The stream owns the descriptor once `fdopendir` has succeeded. Releasing earlier would leak
    // it on failure, and not releasing would close it twice.
    readable.release();
    std::vector<std::string> names;
    errno = 0;
    while (auto* entry = ::readdir(stream)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
        // `readdir` returns null both at the end and on failure, so errno must be zero before each
        // call to tell them apart.
        errno = 0;
    }
    // Saved first because `closedir` may overwrite errno.
    int error_number = errno;
    ::closedir(stream);
    if (error_number != 0) {
        return tl::unexpected(io(error_number));
    }
    return names;
}

StorageResult<std::optional<struct stat>> stat_no_follow(int dir, char const* name) {
    struct stat info;
    if (::fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        return tl::unexpected(io(errno));
    }
    return info;
}

}  // namespace

// A descriptor inherited by a forked child would keep the lock alive after a plain close; the
// explicit unlock ends it for every copy.
HeldLocks::~HeldLocks() {
    for (auto& fd : m_files) {
        if (fd) {
            ::flock(fd.get(), LOCK_UN);
        }
    }
}

bool is_build_lock_name(fs::path const& path) {
    for (auto name : k_lock_names) {
        if (path == fs::path(name)) {
            return true;
        }
    }
    return false;
}

StorageResult<bool> exists_no_follow(int dir, std::string const& name) {
    return TRY(stat_no_follow(dir, name.c_str())).has_value();
}

StorageResult<HeldLocks> take_build_tool_locks(int dir, fs::path const& path) {
    HeldLocks held;
    if (path.empty()) {
        // At the root all three locks are taken whether or not their files exist, which creates
        // the missing ones.
        for (auto const* name : {".cargo-lock", ".package-cache", ".package-cache-mutate"}) {
            TRY(lock_one(dir, name, held));
        }
        return held;
    }
    // Below the root, a folder at or near `target` gets the cargo lock even when the file is not
    // there yet; elsewhere it must already exist.
    bool cargo = belongs_to_build_outputs(path) || TRY(exists_no_follow(dir, ".cargo-lock"));
    bool package_cache =
        TRY(exists_no_follow(dir, ".package-cache")) || TRY(exists_no_follow(dir, ".package-cache-mutate"));
    if (cargo) {
        TRY(lock_one(dir, ".cargo-lock", held));
    }
    // One of the two package cache files is enough to take both locks.
    if (package_cache) {
        TRY(lock_one(dir, ".package-cache", held));
        TRY(lock_one(dir, ".package-cache-mutate", held));
    }
    return held;
}

StorageResult<LockScan> scan_for_build_locks(int dir, LinksInside links) {
    for (auto const& name : TRY(list_names(dir))) {
        // The name is tested before the type, so an entry of any type with a lock name counts.
        if (is_build_lock_name(name)) {
            return LockScan::Locked;
        }
        auto info = TRY(stat_no_follow(dir, name.c_str()));
        // An entry that vanished since the listing cannot hold a lock any more, so the scan goes
        // on. `collect_removal_files` treats the same case as a failure.
        if (!info) {
            continue;
        }
        if (S_ISDIR(info->st_mode)) {
            auto child = TRY(open_folder_at(dir, name.c_str()));
            if (TRY(scan_for_build_locks(child.get(), links)) == LockScan::Locked) {
                return LockScan::Locked;
            }
        } else if (S_ISLNK(info->st_mode) && links == LinksInside::Refused) {
            return tl::unexpected(unexpected(name));
        }
    }
    return LockScan::Clear;
}

StorageResult<RemovalPlan> plan_file_removal(int dir, std::string const& name) {
    fs::path single(name);
    // Names such as `..` or `a/b` would lead the lookup out of this one folder.
    bool one_component = !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
    if (!one_component || is_build_lock_name(single)) {
        return tl::unexpected(unexpected(single));
    }
    auto locks = TRY(take_build_tool_locks(dir, {}));
    // The type is looked up while the locks are held; they are dropped when this function returns.
    auto info = TRY(stat_no_follow(dir, name.c_str()));
    if (!info) {
        return tl::unexpected(io(ENOENT));
    }
    if (!S_ISREG(info->st_mode)) {
        return tl::unexpected(unexpected(single));
    }
    return RemovalPlan{.files = {single}, .root = TRY(duplicate(dir))};
}

StorageResult<void> collect_removal_files(int dir, fs::path const& path, std::vector<fs::path>& files) {
    // The locks stay held while the subfolders are collected, so the recursion holds those of the
    // whole chain from the root down.
    auto locks = TRY(take_build_tool_locks(dir, path));
    for (auto const& name : TRY(list_names(dir))) {
        // Taking the locks just above may itself have created these files, so they must not end up
        // in the plan.
        if (is_build_lock_name(name)) {
            continue;
        }
        auto info = TRY(stat_no_follow(dir, name.c_str()));
        if (!info) {
            return tl::unexpected(io(ENOENT));
        }
        if (S_ISDIR(info->st_mode)) {
            auto child = TRY(open_folder_at(dir, name.c_str()));
            TRY(collect_removal_files(child.get(), path / name, files));
        } else if (S_ISREG(info->st_mode)) {
            files.push_back(path / name);
        } else {
            return tl::unexpected(unexpected(name));
        }
    }
    return {};
}

StorageResult<RemovalPlan> plan_folder_removal(int dir) {
    RemovalPlan plan{.files = {}, .root = TRY(duplicate(dir))};
    // The empty path marks the root, which takes all three locks and makes the collected paths
    // relative to `dir`.
    TRY(collect_removal_files(dir, {}, plan.files));
    return plan;
}

std::string next_storage_trash_name() {
    static std::atomic<std::uint64_t> s_counter{0};
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    // A clock set before the epoch would give a negative number, which is raised to zero.
    auto nanos = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count());
    // The process id separates processes and the counter separates calls that read the same time:
    // `.trash-41-900-0` is followed by `.trash-41-900-1`.
    return ".trash-" + std::to_string(::getpid()) + "-" + std::to_string(nanos) + "-" +
           std::to_string(s_counter.fetch_add(1));
}

namespace {

StorageResult<void> remove_one_file(int root, fs::path const& file, int staging) {
    // The walk replaces `current` at each step, so it starts from a copy and leaves the plan's
    // root open for the next file.
    auto current = TRY(duplicate(root));
    // For `a/b/f` this gathers the locks of the root, `a` and `a/b`, and keeps them until the file
    // is deleted.
    std::vector<HeldLocks> locks;
    locks.push_back(TRY(take_build_tool_locks(current.get(), {})));
    fs::path so_far;
    for (auto const& component : file.parent_path()) {
        std::string name = component.string();
        if (component.has_root_directory()) {
            name = "/";
        } else if (name.empty()) {
            name = ".";
        }
        current = TRY(open_folder_at(current.get(), name.c_str()));
        so_far /= component;
        locks.push_back(TRY(take_build_tool_locks(current.get(), so_far)));
    }
    auto name = file.filename().string();
    // The plan may be out of date by now, so the entry is looked up again under the locks before
    // it is touched.
    auto info = TRY(stat_no_follow(current.get(), name.c_str()));
    if (!info || !S_ISREG(info->st_mode)) {
        return {};
    }
    auto trash = next_storage_trash_name();
    // A rename works only within one file system, so `staging` must be on the same one as the
    // file.
    if (::renameat(current.get(), name.c_str(), staging, trash.c_str()) != 0) {
        return tl::unexpected(io(errno));
    }
    // If this step fails, the file has already left its folder and remains in `staging` under its
    // trash name.
    if (::unlinkat(staging, trash.c_str(), 0) != 0) {
        return tl::unexpected(io(errno));
    }
    return {};
}

}  // namespace

StorageResult<void> remove_files_safely(RemovalPlan const& plan, int staging) {
    // The first failure ends the loop, and files removed before it stay removed. The same plan can
    // be run again, since missing files are passed over.
    for (auto const& file : plan.files) {
        TRY(remove_one_file(plan.root.get(), file, staging));
    }
    return {};
}

namespace {

// Both verdicts; `supplies` is asked for versions only, after the coverage is known.
StorageResult<void> removal_verdict(RemovalTarget const& target,
                                    std::function<std::optional<std::string>()> const& supplies, int dir,
                                    bool is_folder) {
    // No `ProgramMarks` is passed, so each verdict reads the programs afresh.
    switch (TRY(lease_coverage(target.path))) {
        case LeaseCoverage::Unknown:
            return tl::unexpected(NativeCacheError{.kind = Kind::LeaseUnknown});
        case LeaseCoverage::LegacyProgram:
            // The permission covers a path inside one older version or server build; it does not
            // lift `Unknown`.
            if (!target.allow_older_programs) {
                return tl::unexpected(NativeCacheError{.kind = Kind::LeaseUnknown});
            }
            break;
        case LeaseCoverage::NativeTarget:
            return tl::unexpected(NativeCacheError{.kind = Kind::OutputsUnproven});
        case LeaseCoverage::Covered:
            break;
    }
    if (supplies) {
        if (auto build = supplies()) {
            return tl::unexpected(NativeCacheError{.kind = Kind::SuppliesBuild, .text = *build});
        }
    }
    if (is_folder) {
        auto links = target.allow_links_inside ? LinksInside::Allowed : LinksInside::Refused;
        if (TRY(scan_for_build_locks(dir, links)) == LockScan::Locked) {
            return tl::unexpected(NativeCacheError{.kind = Kind::OutputsUnproven});
        }
    }
    return {};
}

}  // namespace

StorageResult<void> leased_removal_verdict(RemovalTarget const& target, int dir, bool is_folder) {
    // The null pointer becomes an empty function, which skips the question about native builds.
    return removal_verdict(target, nullptr, dir, is_folder);
}

StorageResult<void> version_removal_verdict(RemovalTarget const& target, std::string_view version,
                                            NativeBuildOfVersion const& native_build_using, int dir, bool is_folder) {
    // The lambda refers to this function's arguments, which is enough because it is called before
    // `removal_verdict` returns.
    return removal_verdict(target, [&] { return native_build_using(version); }, dir, is_folder);
}

}  // namespace varneth::leases
