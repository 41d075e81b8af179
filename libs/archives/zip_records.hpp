// The records of the ZIP format read from their bytes, for the two readers that walk
// them before or beside libzip: the intake's checks of an archive from outside
// (`zip_intake.hpp`) and the archive's own check of its local headers
// (`ZipArchive::check_local_header`). Each reads the end records and the central
// directory's headers here, and words what it finds its own way.
// Thread rule: pure functions of their bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace varneth::archives {

// The tail of a source the end records are searched in: the largest end record with
// its comment, the ZIP64 locator and the farthest a ZIP64 end record is looked for.
inline constexpr std::uint64_t k_zip_tail_size = 65'558 + 20 + 65'536;
inline constexpr std::uint64_t k_zip_entry_limit = 100'000;
inline constexpr std::uint64_t k_zip_directory_limit = 64ull << 20;
// The fixed part of a central directory header.
inline constexpr std::size_t k_central_header_size = 46;

// "invalid Zip archive: {message}", the prefix every refusal of an archive has.
tl::unexpected<std::string> invalid_zip(std::string_view message);

// The unsigned little-endian number of `width` bytes (at most 8) at `at`, as ZIP
// headers write them; the caller has checked the bytes are there.
std::uint64_t read_little_endian(std::span<std::uint8_t const> bytes, std::size_t at, int width);

struct EndRecord {
    enum class Kind { Plain, Zip64 };
    Kind kind = Kind::Plain;
    // Bytes in front of the archive, as the ZIP64 locator states it (ZIP64 only).
    std::uint64_t prefix = 0;
    std::uint64_t entries = 0;
    std::uint64_t directory_size = 0;
    std::uint64_t directory_offset = 0;
    // Where the record that must directly follow the central directory starts.
    std::uint64_t end_position = 0;
    // The 22-byte record agrees with a ZIP64 record.
    bool marked = false;
    // The 22-byte record's index in the tail.
    std::uint64_t end_record_index = 0;
};

// The end record among the tail's bytes, `tail_position` being where the tail starts
// in the source: "ZIP end record not found", "multi-disk ZIP archives are not
// supported", "missing or oversized ZIP64 end record" or "invalid ZIP64 end record
// offset".
Result<EndRecord> find_end_record(std::span<std::uint8_t const> tail, std::uint64_t tail_position);

// One header of the central directory: its fields as written (a ZIP64 extra field
// among `extra` may stand for sizes and offset that read 0xFFFFFFFF) and the lengths of
// the name, extra field and comment that follow its fixed part.
struct CentralHeader {
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0;
    std::uint64_t uncompressed = 0;
    std::uint64_t offset = 0;
    std::size_t name_size = 0;
    std::size_t extra_size = 0;
    std::size_t comment_size = 0;

    // The header's bytes in all, up to where the next header starts.
    std::size_t size() const { return k_central_header_size + name_size + extra_size + comment_size; }
};

enum class CentralHeaderFault {
    // Fewer bytes are left than a header's fixed part.
    Truncated,
    // The bytes there are no central directory header.
    NoSignature,
    // Its name, extra field and comment run past the bytes left.
    PastTheEnd,
};

// The header at `at` of the central directory's bytes, or what is wrong with it.
Result<CentralHeader, CentralHeaderFault> read_central_header(std::span<std::uint8_t const> directory,
                                                              std::size_t at);

}  // namespace varneth::archives
