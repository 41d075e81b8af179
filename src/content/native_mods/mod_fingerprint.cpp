/*
 * Feeds the inputs of a mod into one SHA-256 in the order of the map, which sorts by relative
 * path. The same files thus give the same digest, however the map was filled. One file that can't
 * be opened, sized or read ends the whole call with nothing, so no digest of a partial set gets
 * out.
 */
#include "content/native_mods/mod_fingerprint.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "base/digest.hpp"
#include "base/files.hpp"

namespace varneth::native_mods {

std::optional<std::string> hash_mod_inputs(std::map<std::string, std::filesystem::path> const& inputs) {
    base::Hasher hasher(base::DigestKind::Sha256);
    std::array<char, 65536> buffer{};
    for (auto const& [relative, path] : inputs) {
        if (relative == "uses.json") {
            continue;
        }
        base::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        std::error_code error;
        auto size = std::filesystem::file_size(path, error);
        if (!file || error) {
            return std::nullopt;
        }
        hasher.update(relative);
        // The lowest byte goes first whatever the machine's own order: a size of 258 becomes 02 01
        // and six zero bytes. The length marks where the content ends and the next path begins.
        std::array<char, 8> length{};
        for (std::size_t i = 0; i < length.size(); ++i) {
            length[i] = static_cast<char>((static_cast<std::uint64_t>(size) >> (8 * i)) & 0xFF);
        }
        hasher.update(std::string_view(length.data(), length.size()));
        while (true) {
            ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
            // A signal can interrupt a read before data arrives; that is no failure of the file,
            // so the read is tried again.
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                return std::nullopt;
            }
            if (got == 0) {
                break;
            }
            hasher.update(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        }
    }
    return hasher.finish_hex();
}

}  // namespace varneth::native_mods
