/*
 * Opens the run root and its lock files through folder handles, and takes flock locks on them
 * without waiting. A launch enters through `open_run_root`, which makes the root if needed, opens
 * `run-leases` beneath it and holds `gate` shared; the publication lock and the path records are
 * then opened beneath that same `run-leases` handle. The lock files go through `open_locked_file`,
 * which checks the name and type before locking. System errors become a RecordError, where a lock
 * held elsewhere is `Locked` and other failures keep their errno.
 */
#include "mod_package/holder/run_root.hpp"

#include <errno.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include <fmt/core.h>

#include "base/digest.hpp"

namespace varneth::mod_package::holder {

namespace fs = std::filesystem;

namespace {

// Whether the kernel has openat2; learnt at the first ENOSYS and kept for the process.
std::atomic<bool> s_no_openat2{false};

// Opens one plain name beneath the folder handle, following no link and never leaving
// the handle's folder. Returns the raw descriptor or -1 with errno set.
int open_beneath(int folder, char const* name, int flags, mode_t mode) {
    if (!s_no_openat2.load(std::memory_order_relaxed)) {
        struct open_how how {};
        how.flags = static_cast<unsigned long long>(flags);
        // openat2 fails with EINVAL when a mode is given without a creating flag, unlike openat,
        // which ignores it.
        how.mode = (flags & O_CREAT) ? mode : 0;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        long fd = ::syscall(SYS_openat2, folder, name, &how, sizeof how);
        // Any error but ENOSYS is the real answer and goes to the caller; retrying it with openat
        // would drop the RESOLVE_BENEATH check.
        if (fd >= 0 || errno != ENOSYS) {
            return static_cast<int>(fd);
        }
        s_no_openat2.store(true, std::memory_order_relaxed);
    }
    // By hand: the callers pass a single plain name (no "/", not "." or ".."), so it
    // cannot climb out of the folder, and O_NOFOLLOW refuses a link in its place.
    return ::openat(folder, name, flags, mode);
}

bool is_plain_name(std::string const& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

namespace {

// Calls `use` with the name as a C string, copied through a stack buffer when short.
template <class Use>
auto with_c_name(std::string_view name, Use use) {
    char buffer[256];
    // Names up to 255 bytes fit with their terminator, which covers the usual Linux name limit.
    // Longer ones use a temporary string that lives until `use` returns, so `use` must not keep
    // the pointer.
    if (name.size() < sizeof buffer) {
        std::memcpy(buffer, name.data(), name.size());
        buffer[name.size()] = '\0';
        return use(buffer);
    }
    return use(std::string(name).c_str());
}

}  // namespace

Result<void, int> make_private_dir_at(int folder, std::string_view name) {
    // A C string ends at its first null byte, so "a\0b" would otherwise act on "a".
    if (name.find('\0') != std::string_view::npos) {
        return tl::unexpected(EINVAL);
    }
    // mkdirat makes the folder in one step with mode 0700, so it is never open to other users, not
    // even briefly. An existing name gives EEXIST and is not reused.
    if (with_c_name(name, [&](char const* text) { return ::mkdirat(folder, text, 0700); }) != 0) {
        return tl::unexpected(errno);
    }
    return {};
}

Result<base::UniqueFd, int> open_dir_at(int folder, std::string_view name) {
    if (name.find('\0') != std::string_view::npos) {
        return tl::unexpected(EINVAL);
    }
    int fd = with_c_name(name, [&](char const* text) {
        // O_RDONLY and not O_PATH, so the folder's entries can be read through the handle.
        return open_beneath(folder, text, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
    });
    if (fd < 0) {
        return tl::unexpected(errno);
    }
    return base::UniqueFd(fd);
}

Result<base::UniqueFd, int> open_file_at(int folder, std::string_view name) {
    if (name.find('\0') != std::string_view::npos) {
        return tl::unexpected(EINVAL);
    }
    int fd = with_c_name(name, [&](char const* text) {
        return open_beneath(folder, text, O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0);
    });
    if (fd < 0) {
        return tl::unexpected(errno);
    }
    return base::UniqueFd(fd);
}

RecordError record_error_from_io(int error_number) {
    // flock with LOCK_NB reports a conflicting lock this way, which callers need to tell from a
    // real failure.
    if (error_number == EWOULDBLOCK || error_number == EAGAIN) {
        return {.kind = RecordError::Kind::Locked};
    }
    return {.kind = RecordError::Kind::Io, .error_number = error_number};
}

// Keeps long-lived handles off descriptors 0 to 2, which may be free if the process started with a
// standard stream closed; output or a later redirection would then hit the handle. F_DUPFD_CLOEXEC
// gives the lowest free number from 3 up, and the low descriptor closes when `fd` goes out of
// scope.
RecordResult<base::UniqueFd> move_above_standard_streams(base::UniqueFd fd) {
    if (fd.get() > 2) {
        return fd;
    }
    int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
    if (moved < 0) {
        return tl::unexpected(record_error_from_io(errno));
    }
    return base::UniqueFd(moved);
}

// Walks the path one component at a time from "/", so a link at any level is refused, not just at
// the end. For "/a/b" it opens "/", then "a" beneath it, then "b" beneath "a". Callers therefore
// need a path already free of links; ".." and relative paths give `BadPath`.
RecordResult<base::UniqueFd> open_dir_handle(fs::path const& path) {
    auto bad = [&] { return tl::unexpected(RecordError{.kind = RecordError::Kind::BadPath, .path = path.string()}); };
    if (path.empty() || !path.string().starts_with('/')) {
        return bad();
    }
    base::UniqueFd current(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!current) {
        return tl::unexpected(record_error_from_io(errno));
    }
    for (auto const& part : path.relative_path()) {
        std::string name = part.string();
        if (name.empty() || name == ".") {
            continue;  // a trailing "/" or a "." names no new folder
        }
        if (!is_plain_name(name)) {
            return bad();
        }
        int next = open_beneath(current.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
        if (next < 0) {
            return tl::unexpected(record_error_from_io(errno));
        }
        // The parent's handle is closed only now, after the child was opened through it.
        current.reset(next);
    }
    return move_above_standard_streams(std::move(current));
}

// Three outcomes: an empty optional when nothing is there, the metadata when the type fits, and
// `BadPath` for another type. A link counts as another type, since lstat does not follow it.
RecordResult<std::optional<struct stat>> entry_metadata_no_follow(fs::path const& path, EntryWanted wanted) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) {
            return std::optional<struct stat>{};
        }
        return tl::unexpected(record_error_from_io(errno));
    }
    bool fits = wanted == EntryWanted::Folder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode);
    if (!fits) {
        return tl::unexpected(RecordError{.kind = RecordError::Kind::BadPath, .path = path.string()});
    }
    return std::optional<struct stat>(info);
}

// Returns false for a file system outside the list; an error means only that fstatfs failed.
// Callers turn false into `UnsupportedFileSystem`.
RecordResult<bool> check_run_filesystem(int fd) {
    struct statfs info;
    if (::fstatfs(fd, &info) != 0) {
        return tl::unexpected(record_error_from_io(errno));
    }
    // Local disks and memory file systems, whose flock locks are reliable between the
    // processes of this machine.
    static constexpr unsigned long k_supported[] = {
        0x4D44,      // FAT
        0xEF53,      // ext2, ext3, ext4
        0x01021994,  // tmpfs
        0x2011BAB0,  // exFAT
        0x2FC12FC1,  // ZFS
        0x58465342,  // XFS
        0x794C7630,  // overlayfs
        0x858458F6,  // ramfs
        0x9123683E,  // btrfs
        0xF2F52010,  // F2FS
    };
    // f_type is signed and its width depends on the platform. Keeping the low 32 bits lets values
    // with the top bit set, such as 0x9123683E, match even after sign extension.
    auto type = static_cast<unsigned long>(info.f_type) & 0xFFFFFFFFul;
    for (auto supported : k_supported) {
        if (type == supported) {
            return true;
        }
    }
    return false;
}

LockedFile& LockedFile::operator=(LockedFile&& other) noexcept {
    if (this != &other) {
        // The lock held so far is given up before the other's is taken over, and by this object's
        // own `m_close_only`, which is replaced afterwards.
        release();
        m_fd = std::move(other.m_fd);
        m_close_only = other.m_close_only;
    }
    return *this;
}

LockedFile::~LockedFile() { release(); }

void LockedFile::release() {
    // A flock lock belongs to the open file description, which duplicated or inherited descriptors
    // share. LOCK_UN would end it for all of them at once; with close-only, the lock lasts until
    // the last such descriptor closes.
    if (m_fd && m_close_only == CloseOnly::No) {
        ::flock(m_fd.get(), LOCK_UN);
    }
    m_fd.reset();
}

RecordResult<LockedFile> open_locked_file(int folder, std::string const& name, base::LockMode mode,
                                          CloseOnly close_only, bool create) {
    if (!is_plain_name(name)) {
        return tl::unexpected(RecordError{.kind = RecordError::Kind::BadPath, .path = name});
    }
    if (create) {
        // O_EXCL makes an existing name, even a dangling link, fail with EEXIST. That is fine
        // here, because the open below handles new and existing files alike and refuses a link.
        int made = open_beneath(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (made >= 0) {
            ::close(made);
        } else if (errno != EEXIST) {
            return tl::unexpected(record_error_from_io(errno));
        }
    }
    base::UniqueFd fd(open_beneath(folder, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0));
    if (!fd) {
        return tl::unexpected(record_error_from_io(errno));
    }
    struct stat info;
    if (::fstat(fd.get(), &info) != 0) {
        return tl::unexpected(record_error_from_io(errno));
    }
    // Checked on the opened descriptor and not on the name, so the file that was checked is the
    // file that gets locked.
    if (!S_ISREG(info.st_mode)) {
        return tl::unexpected(RecordError{.kind = RecordError::Kind::BadPath, .path = name});
    }
    fd = TRY(move_above_standard_streams(std::move(fd)));
    fd = TRY(lock_file_descriptor(std::move(fd), mode));
    return LockedFile(std::move(fd), close_only);
}

// Takes ownership of the descriptor: on success it comes back locked, on failure it is closed.
// LOCK_NB makes a conflict return at once as `Locked`.
RecordResult<base::UniqueFd> lock_file_descriptor(base::UniqueFd fd, base::LockMode mode) {
    int operation = (mode == base::LockMode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    if (::flock(fd.get(), operation) != 0) {
        return tl::unexpected(record_error_from_io(errno));
    }
    return fd;
}

RecordResult<RunLeases> open_run_leases(int root_fd, fs::path const& root, bool create, base::LockMode gate_mode,
                                        CloseOnly close_only) {
    // Comes before anything is created, so an unsupported file system is left without a
    // `run-leases` folder.
    if (!TRY(check_run_filesystem(root_fd))) {
        return tl::unexpected(RecordError{.kind = RecordError::Kind::UnsupportedFileSystem});
    }
    // EEXIST is accepted because earlier or parallel launches make the same folder. With `create`
    // off, a missing folder or gate shows up as ENOENT from the opens below.
    if (create && ::mkdirat(root_fd, "run-leases", 0777) != 0 && errno != EEXIST) {
        return tl::unexpected(record_error_from_io(errno));
    }
    base::UniqueFd leases(open_beneath(root_fd, "run-leases", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0));
    if (!leases) {
        // A link or a plain file in place of the folder is a bad path, not a system error, and the
        // message names the full path.
        if (errno == ENOTDIR || errno == ELOOP) {
            return tl::unexpected(RecordError{.kind = RecordError::Kind::BadPath, .path = (root / "run-leases").string()});
        }
        return tl::unexpected(record_error_from_io(errno));
    }
    leases = TRY(move_above_standard_streams(std::move(leases)));
    auto gate = TRY(open_locked_file(leases.get(), "gate", gate_mode, close_only, create));
    return RunLeases{std::move(leases), std::move(gate)};
}

// A missing root is made, while a link or a file in its place is refused before anything is
// created. The gate is taken shared, so several launches can hold it together, but not while a
// cleanup holds it exclusively.
RecordResult<RunRoot> open_run_root(fs::path const& root, CloseOnly close_only) {
    TRY(entry_metadata_no_follow(root, EntryWanted::Folder));
    std::error_code error;
    fs::create_directories(root, error);
    if (error) {
        return tl::unexpected(record_error_from_io(error.value()));
    }
    // Resolved only after the folder exists; the canonical form is what the state keeps.
    auto canonical = base::canonical_path(root);
    if (!canonical) {
        return tl::unexpected(record_error_from_io(canonical.error()));
    }
    base::UniqueFd root_fd(::open(canonical->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root_fd) {
        return tl::unexpected(record_error_from_io(errno));
    }
    auto opened = TRY(open_run_leases(root_fd.get(), *canonical, true, base::LockMode::Shared, close_only));
    auto state = std::make_shared<RunRoot::State const>(
        RunRoot::State{*canonical, std::move(opened.leases), std::move(opened.gate), close_only, true});
    return RunRoot(std::move(state));
}

// `root` already holds the gate when this lock is taken, so the order is gate first, then
// publication.
RecordResult<Publication> open_publication(RunRoot const& root, base::LockMode mode) {
    auto lock = TRY(open_locked_file(root.leases_fd(), "publication", mode, root.close_only(), root.create()));
    return Publication{root, std::move(lock)};
}

// The name depends on the folder's identity and not its path, so a renamed folder keeps its
// record. Device 1 and inode 23 hash the text "1:23"; the colon keeps that apart from device 12
// and inode 3, "12:3".
std::string path_record_name(dev_t device, ino_t inode) {
    auto text = fmt::format("{}:{}", static_cast<unsigned long long>(device), static_cast<unsigned long long>(inode));
    return base::digest_hex(base::DigestKind::Sha256, text);
}

// Locks the record of the folder behind an open handle. Processes that reach the same folder by
// different paths get the same name, and so compete for one lock. The file system checked here is
// the folder's own, which may differ from the run root's.
RecordResult<PathRecord> open_path_record(RunRoot const& root, int folder, base::LockMode mode) {
    if (!TRY(check_run_filesystem(folder))) {
        return tl::unexpected(RecordError{.kind = RecordError::Kind::UnsupportedFileSystem});
    }
    struct stat info;
    if (::fstat(folder, &info) != 0) {
        return tl::unexpected(record_error_from_io(errno));
    }
    auto name = path_record_name(info.st_dev, info.st_ino);
    auto lock = TRY(open_locked_file(root.leases_fd(), name, mode, root.close_only(), root.create()));
    return PathRecord{std::move(name), std::move(lock), root, mode};
}

RecordResult<void> remove_path_record(PathRecord record) {
    // A shared holder may not remove the record, since others may hold it too; that gives EINVAL
    // and leaves the file in place.
    if (record.mode != base::LockMode::Exclusive) {
        return tl::unexpected(RecordError{.kind = RecordError::Kind::Io, .error_number = EINVAL});
    }
    // Unlinked while the lock is still held, so no one can take the record between.
    if (::unlinkat(record.root.leases_fd(), record.name.c_str(), 0) != 0) {
        return tl::unexpected(record_error_from_io(errno));
    }
    // The record was passed by value, so its lock ends when the function returns, after the name
    // is gone.
    return {};
}

}  // namespace varneth::mod_package::holder
