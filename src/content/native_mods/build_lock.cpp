#include "content/native_mods/build_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

namespace varneth::native_mods {

namespace fs = std::filesystem;
using leases::NativeCacheError;

leases::StorageResult<NativeBuildLock> lock_native_build(fs::path const& launcher_home) {
    auto native = launcher_home / "native";
    auto io = [](fs::path const& path, int error_number) {
        return leases::error_with_path(path, NativeCacheError::io(base::system_error_text(error_number)));
    };
    struct stat info;
    if (::lstat(native.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode)) {
            return tl::unexpected(NativeCacheError{.kind = NativeCacheError::Kind::UnexpectedEntry, .path = native});
        }
    } else if (errno != ENOENT) {
        return tl::unexpected(io(native, errno));
    } else if (auto made = base::create_folders(native); !made) {
        return tl::unexpected(NativeCacheError::io(made.error()));
    }
    auto path = native / ".build.lock";
    base::UniqueFd file(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!file) {
        return tl::unexpected(io(path, errno));
    }
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            return tl::unexpected(NativeCacheError::busy());
        }
        return tl::unexpected(io(path, errno));
    }
    return NativeBuildLock{.file = std::move(file), .native = native};
}

leases::StorageResult<NativeBuildLock> duplicate_build_lock(NativeBuildLock const& lock) {
    base::UniqueFd copy(::fcntl(lock.file.get(), F_DUPFD_CLOEXEC, 3));
    if (!copy) {
        return tl::unexpected(NativeCacheError::io(base::system_error_text(errno)));
    }
    return NativeBuildLock{.file = std::move(copy), .native = lock.native};
}

}  // namespace varneth::native_mods
