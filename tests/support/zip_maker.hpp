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

// An entry of an archive written by hand, as a zip bomb is: either `bytes` stored as
// they are, or `zeros` zero bytes (a whole number of MiB below 4 GiB) deflated as an
// archiver would, about 1 KiB per MiB, without the zeros ever being held. `declared`,
// when given, is the uncompressed size both headers record instead of the true one,
// and `declared_packed` the packed size (the bytes written stay the true ones).
struct BombEntry {
    std::string name;
    std::string bytes{};
    std::uint64_t zeros = 0;
    std::optional<std::uint32_t> declared{};
    std::optional<std::uint32_t> declared_packed{};
};

void make_zip_bomb(std::filesystem::path const& path, std::vector<BombEntry> const& entries);

// `size` bytes no archiver packs smaller, as textures and worlds, already compressed,
// are; the same bytes on every call.
std::string incompressible_bytes(std::size_t size);

}  // namespace varneth::testing
