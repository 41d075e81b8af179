/*
 * Loops over partial writes with SIGPIPE blocked, keeps the failing errno in a local, and reports
 * it once the signal mask is back.
 */
#include "base/pipe_write.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace varneth::base {

// A SIGPIPE raised here is taken back before the mask is restored.
Result<void> write_to_pipe(int fd, std::string_view bytes) {
    sigset_t pipe_signal, saved;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    // A SIGPIPE pending before this call isn't ours, so the cleanup below must leave it.
    bool already_pending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &saved);
    int error_number = 0;
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            error_number = errno;
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    if (error_number == EPIPE && !already_pending) {
        timespec no_wait{0, 0};
        // The zero timeout takes the signal without waiting. Left pending, it would be delivered
        // on unblocking and by default end the process.
        while (sigtimedwait(&pipe_signal, nullptr, &no_wait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    if (error_number != 0) return fail("{}", std::strerror(error_number));
    return {};
}

}  // namespace varneth::base
