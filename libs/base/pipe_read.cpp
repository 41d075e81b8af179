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

}  // namespace varneth::base
