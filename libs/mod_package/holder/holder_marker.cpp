#include "mod_package/holder/holder_marker.hpp"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>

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
    // Read in large pieces: a game program is tens of megabytes, and the storage report
    // reads each one whole. The last marker-length-minus-one bytes of each piece stay in
    // front of the next, so a marker split between two pieces is still found.
    constexpr std::size_t k_piece = std::size_t{1} << 20;
    std::size_t const keep = k_holder_marker.size() - 1;
    auto buffer = std::make_unique_for_overwrite<char[]>(keep + k_piece);
    std::size_t held = 0;
    for (;;) {
        ssize_t got = ::read(fd.get(), buffer.get() + held, k_piece);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(base::path_error(path, errno));
        }
        if (got == 0) {
            return false;
        }
        held += static_cast<std::size_t>(got);
        if (::memmem(buffer.get(), held, k_holder_marker.data(), k_holder_marker.size()) != nullptr) {
            return true;
        }
        if (held > keep) {
            std::memmove(buffer.get(), buffer.get() + held - keep, keep);
            held = keep;
        }
    }
}

}  // namespace varneth::mod_package::holder
