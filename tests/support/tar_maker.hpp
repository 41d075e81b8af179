// Tar archives made in memory for tests, compressed with gzip or xz: plain files,
// folders and links, hostile names included (the maker writes whatever it is given).
// Failures throw, which fails the test that asked.
// Thread rule: any thread.
#pragma once

#include <string>
#include <vector>

namespace varneth::testing {

struct TarEntry {
    enum class Type { File, Folder, Symlink, Hardlink };
    std::string path;
    std::string bytes{};
    Type type = Type::File;
    int mode = 0644;
    // The target of a link.
    std::string target{};
};

enum class TarCompression { Gzip, Xz };

std::string make_tar(std::vector<TarEntry> const& entries, TarCompression compression = TarCompression::Gzip);

// `size` bytes that no compressor shrinks, the same for one seed.
std::string incompressible_bytes(std::size_t size, unsigned seed = 1);

}  // namespace varneth::testing
