#include "base/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace varneth::base {

Result<FileLock> FileLock::open(fs::path path, FailureText text) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    if (!fd) {
        return fail(path_error(path, errno, text));
    }
    return FileLock(std::move(path), std::move(fd));
}

Result<FileLock, LockError> FileLock::open_locked(fs::path const& path, LockMode mode) {
    auto opened = open(path);
    if (!opened) {
        return tl::unexpected(LockError{LockFailure::Io, opened.error()});
    }
    if (auto locked = opened->try_lock(mode); !locked) {
        return tl::unexpected(locked.error());
    }
    return std::move(*opened);
}

namespace {

Result<void, LockError> flock_call(int fd, LockMode mode, bool wait) {
    int operation = (mode == LockMode::Shared ? LOCK_SH : LOCK_EX) | (wait ? 0 : LOCK_NB);
    for (;;) {
        if (::flock(fd, operation) == 0) {
            return {};
        }
        int error_number = errno;
        if (error_number == EINTR) {
            continue;
        }
        LockFailure kind = error_number == EWOULDBLOCK ? LockFailure::WouldBlock : LockFailure::Io;
        return tl::unexpected(LockError{kind, system_error_text(error_number)});
    }
}

}  // namespace

Result<void, LockError> FileLock::try_lock(LockMode mode) {
    auto locked = flock_call(m_fd.get(), mode, false);
    if (!locked) {
        if (m_held && m_mode == LockMode::Shared && mode == LockMode::Exclusive) {
            m_held = static_cast<bool>(flock_call(m_fd.get(), LockMode::Shared, false));
        } else {
            m_held = false;
        }
        return locked;
    }
    m_held = true;
    m_mode = mode;
    return {};
}

Result<void, LockError> FileLock::lock(LockMode mode) {
    TRY(flock_call(m_fd.get(), mode, true));
    m_held = true;
    m_mode = mode;
    return {};
}

Result<void, LockError> FileLock::lock_until(LockMode mode,
                                             std::chrono::steady_clock::time_point deadline,
                                             std::chrono::milliseconds interval) {
    for (;;) {
        auto attempt = try_lock(mode);
        if (attempt || attempt.error().kind != LockFailure::WouldBlock) {
            return attempt;
        }
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return attempt;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(interval, deadline - now));
    }
}

void FileLock::unlock() {
    if (m_held) {
        ::flock(m_fd.get(), LOCK_UN);
        m_held = false;
    }
}

}  // namespace varneth::base
