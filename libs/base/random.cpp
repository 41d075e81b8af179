/*
 * Draws random bytes from the kernel and turns them into names of lowercase letters and digits,
 * one character per byte.
 */
#include "base/random.hpp"

#include <sys/random.h>

#include <cerrno>

#include "base/files.hpp"

namespace varneth::base {

Result<std::string> random_bytes(std::size_t count) {
    std::string bytes(count, '\0');
    std::size_t filled = 0;
    while (filled < count) {
        auto got = ::getrandom(bytes.data() + filled, count - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(system_error_text(errno));
        }
        // getrandom may deliver fewer bytes than asked, so the next round continues behind those
        // already filled.
        filled += static_cast<std::size_t>(got);
    }
    return bytes;
}

Result<std::string> random_name(std::size_t count) {
    constexpr std::string_view k_characters = "abcdefghijklmnopqrstuvwxyz0123456789";
    auto bytes = TRY(random_bytes(count));
    std::string name;
    for (unsigned char byte : bytes) {
        // Byte 200 gives 200 % 36 = 20, the letter u.
        name.push_back(k_characters[byte % k_characters.size()]);
    }
    return name;
}

}  // namespace varneth::base
