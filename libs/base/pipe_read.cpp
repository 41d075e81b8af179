/*
 * Two ways of draining a descriptor: a single read whose result tells the end of the stream from a
 * pause, and a loop that cuts the stream into lines, carrying an unfinished line over to the next
 * read.
 */
#include "base/pipe_read.hpp"

#include <errno.h>
#include <unistd.h>

#include <array>

#include "base/files.hpp"

namespace varneth::base {

Result<bool> read_available(int fd, std::string& buffer) {
    std::array<char, 16384> scratch{};
    while (true) {
        auto got = ::read(fd, scratch.data(), scratch.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                return false;
            }
            return fail(system_error_text(errno));
        }
        if (got == 0) {
            return true;
        }
        buffer.append(scratch.data(), static_cast<std::size_t>(got));
        return false;
    }
}

Result<void> read_lines(int fd, std::function<Result<void>(std::string_view line)> const& line) {
    std::string pending;
    char buffer[8192];
    for (;;) {
        auto got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return fail(system_error_text(errno));
        }
        if (got == 0) {
            break;
        }
        pending.append(buffer, static_cast<std::size_t>(got));
        std::size_t start = 0;
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n', start)) {
            // The view points into `pending`, so it holds only during the call; the erase below
            // invalidates it.
            TRY(line(std::string_view(pending).substr(start, end - start)));
            start = end + 1;
        }
        // After "ab\ncd", `start` is 3 and "cd" stays for the next read to extend.
        pending.erase(0, start);
    }
    if (!pending.empty()) {
        TRY(line(pending));
    }
    return {};
}

void read_lines_to_end(int fd, std::function<void(std::string_view line)> const& line) {
    (void)read_lines(fd, [&](std::string_view each) -> Result<void> {
        line(each);
        return {};
    });
}

}  // namespace varneth::base
