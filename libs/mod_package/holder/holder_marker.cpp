#include "mod_package/holder/holder_marker.hpp"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>

#include "base/files.hpp"

namespace varneth::mod_package::holder {

// The linker would drop a constant nobody reads; a volatile read keeps its bytes.
void keep_holder_marker() {
    static char const s_marker[] = "varneth-private-holder-v2;";
    volatile char first = s_marker[0];
    (void)first;
    asm volatile("" : : "r"(s_marker) : "memory");
}

Result<bool> program_has_holder_mark(std::filesystem::path const& path) {
    base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        return fail(base::path_error(path, errno));
    }
    // The last marker-length-minus-one bytes of each piece go in front of the next, so a
    // marker split between two pieces is still found.
    constexpr std::size_t k_piece = 8192;
    std::size_t const keep = k_holder_marker.size() - 1;
    std::string window;
    std::array<char, k_piece> buffer;
    for (;;) {
        ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(base::path_error(path, errno));
        }
        if (got == 0) {
            return false;
        }
        window.append(buffer.data(), static_cast<std::size_t>(got));
        if (window.find(k_holder_marker) != std::string::npos) {
            return true;
        }
        if (window.size() > keep) {
            window.erase(0, window.size() - keep);
        }
    }
}

}  // namespace varneth::mod_package::holder
