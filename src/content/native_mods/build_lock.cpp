/*
 * Takes and shares an exclusive flock that keeps native builds and storage runs apart. Locking
 * goes from the folder to the file: the folder is checked or created, opened, its file system
 * tested, and then the lock file is opened through that descriptor, checked and locked. The lock
 * lives as long as a descriptor of that opening does, so the returned value must be kept for the
 * whole guarded work. A result without a descriptor is still a success and stands for a read-only
 * disk.
 */
#include "content/native_mods/build_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

#include "base/file_lock.hpp"
#include "base/files.hpp"
#include "mod_package/holder/run_root.hpp"

namespace varneth::native_mods {

namespace fs = std::filesystem;
using leases::NativeCacheError;

leases::StorageResult<NativeBuildLock> lock_native_build(fs::path const& launcher_home) {
    auto native = launcher_home / "native";
    auto io = [](fs::path const& path, int error_number) {
        return leases::error_with_path(path, NativeCacheError::io(base::system_error_text(error_number)));
    };
    struct stat info;
    // lstat looks at the entry itself, so a link named `native` counts as an unexpected entry even
    // when it leads to a folder, and a dangling one is not taken for a missing folder.
    if (::lstat(native.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode)) {
            return tl::unexpected(NativeCacheError{.kind = NativeCacheError::Kind::UnexpectedEntry, .path = native});
        }
    } else if (errno != ENOENT) {
        return tl::unexpected(io(native, errno));
    } else if (auto made = base::create_folders(native); !made) {
        if (base::on_read_only_disk(native)) {
            // No build can run on a read-only disk, nor leave anything there: a report
            // of it needs no lock.
            return NativeBuildLock{.file = base::UniqueFd(), .native = native};
        }
        return tl::unexpected(NativeCacheError::io(made.error()));
    }
    // The folder is opened once, without following a link, and its file system checked:
    // flock between processes holds only on local file systems.
    base::UniqueFd folder(::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) {
        // The entry can change between lstat and open; a link or a plain file put there meanwhile
        // ends up here.
        if (errno == ELOOP || errno == ENOTDIR) {
            return tl::unexpected(NativeCacheError{.kind = NativeCacheError::Kind::UnexpectedEntry, .path = native});
        }
        return tl::unexpected(io(native, errno));
    }
    auto supported = mod_package::holder::check_run_filesystem(folder.get());
    if (!supported) {
        return tl::unexpected(io(native, errno));
    }
    if (!*supported) {
        return tl::unexpected(NativeCacheError{.kind = NativeCacheError::Kind::UnsupportedFileSystem, .path = native});
    }
    auto path = native / ".build.lock";
    // Opening relative to the checked folder keeps the lock file on the file system just tested,
    // even if the path is renamed meanwhile. O_NONBLOCK keeps an odd entry such as a FIFO from
    // stalling the open until the type check below.
    base::UniqueFd file(::openat(folder.get(), ".build.lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
    if (!file && errno == EROFS) {
        return NativeBuildLock{.file = base::UniqueFd(), .native = native};  // as above: nothing builds here
    }
    if (!file) {
        if (errno == ELOOP || errno == EISDIR) {
            return tl::unexpected(NativeCacheError{.kind = NativeCacheError::Kind::UnexpectedEntry, .path = path});
        }
        return tl::unexpected(io(path, errno));
    }
    struct stat opened;
    // The type is read from the open descriptor, so the file checked is the very one that gets
    // locked.
    if (::fstat(file.get(), &opened) != 0) {
        return tl::unexpected(io(path, errno));
    }
    if (!S_ISREG(opened.st_mode)) {
        return tl::unexpected(NativeCacheError{.kind = NativeCacheError::Kind::UnexpectedEntry, .path = path});
    }
    // Each call makes its own open file description, so a second call in the same process is
    // refused just like one from another process.
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            return tl::unexpected(NativeCacheError::busy());
        }
        return tl::unexpected(io(path, errno));
    }
    return NativeBuildLock{.file = std::move(file), .native = native};
}

leases::StorageResult<NativeBuildLock> duplicate_build_lock(NativeBuildLock const& lock) {
    // A lock from a read-only disk has no descriptor to copy; its duplicate is the same empty
    // success.
    if (!lock.file) {
        return NativeBuildLock{.file = base::UniqueFd(), .native = lock.native};
    }
    // The copy shares the open file description, so the flock lasts until both handles are closed.
    // The minimum of 3 keeps it off the standard streams.
    base::UniqueFd copy(::fcntl(lock.file.get(), F_DUPFD_CLOEXEC, 3));
    if (!copy) {
        return tl::unexpected(NativeCacheError::io(base::system_error_text(errno)));
    }
    return NativeBuildLock{.file = std::move(copy), .native = lock.native};
}

}  // namespace varneth::native_mods
