/*
 * Writes the bytes to a hidden sibling under a random name, syncs them, then hard-links that file
 * to the first free numbered name.
 */
#include "base/numbered_file.hpp"

#include <fmt/core.h>
#include <unistd.h>

#include <cerrno>

#include "base/files.hpp"
#include "base/random.hpp"

namespace varneth::base {

namespace fs = std::filesystem;

Result<fs::path> write_new_numbered_file(fs::path const& folder, std::string_view stem, std::string_view extension,
                                         std::string_view bytes) {
    auto random = TRY(random_bytes(4));
    std::string suffix;
    for (unsigned char c : random) suffix += fmt::format("{:02x}", c);
    auto temporary = folder / fmt::format(".{}{}.tmp-{}", stem, extension, suffix);
    auto file = TRY(create_new_file(temporary, 0644));
    auto written = write_all_and_sync(file.get(), bytes, temporary);
    // Runs on every return from here on. After a successful link it drops just the temporary name;
    // the data lives on under the other.
    struct RemoveTemporary {
        fs::path const& path;
        ~RemoveTemporary() { ::unlink(path.c_str()); }
    } remove_temporary{temporary};
    if (!written) return fail("{}", written.error());
    for (int n = 1;; ++n) {
        auto name = n == 1 ? fmt::format("{}{}", stem, extension) : fmt::format("{}-{}{}", stem, n, extension);
        auto path = folder / name;
        if (::link(temporary.c_str(), path.c_str()) == 0) return path;
        // Only a taken name moves on to the next number; another error, such as a missing
        // permission, would otherwise repeat without end.
        if (errno != EEXIST) return fail("{}", path_error(path, errno));
    }
}

}  // namespace varneth::base
