// Writes small ZIP archives for tests, entry by entry in the order given, with names
// stored byte for byte. Failures throw, which fails the test that asked.
// Thread rule: any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace varneth::testing {

void make_zip(std::filesystem::path const& path,
              std::vector<std::pair<std::string, std::string>> const& entries);

// An entry with what an archive may say of it beside its bytes.
struct ZipEntry {
    ZipEntry(std::string name, std::string bytes, std::optional<std::uint32_t> mode = {},
             std::optional<std::uint32_t> declared_size = {}, bool compress = false)
        : name(std::move(name)), bytes(std::move(bytes)), mode(mode), declared_size(declared_size), compress(compress) {}

    std::string name;
    std::string bytes;
    // Unix mode in the external attributes (0o120777 for a link, 0o100755 ...).
    std::optional<std::uint32_t> mode;
    // An uncompressed size to record instead of the true one, in both headers.
    std::optional<std::uint32_t> declared_size;
    // Deflated rather than stored.
    bool compress = false;
};

void make_zip_entries(std::filesystem::path const& path, std::vector<ZipEntry> const& entries);

}  // namespace varneth::testing
