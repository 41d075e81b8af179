/*
 * Finds where a ZIP archive's directory ends by searching the last bytes of a source, and decodes
 * the directory's headers one at a time. The search for the 22-byte end record runs backwards; a
 * locator directly in front of a candidate leads on to the ZIP64 record. Indexes count within the
 * tail, and `tail_position` turns them into positions in the source. The number readers check no
 * bounds, so their callers make sure of the room first.
 */
#include "archives/zip_records.hpp"

#include <algorithm>
#include <limits>
#include <optional>

namespace varneth::archives {

namespace {

constexpr std::uint32_t k_end_signature = 0x06054b50;
constexpr std::uint32_t k_locator_signature = 0x07064b50;
constexpr std::uint32_t k_zip64_end_signature = 0x06064b50;
constexpr std::uint32_t k_central_signature = 0x02014b50;
// How far before the end of the source the 22-byte end record may start: its own size
// and the longest comment.
constexpr std::uint64_t k_end_search = 65'558;
// `k_zip_tail_size` in the header is the sum of both search lengths and the locator's 20 bytes, so
// a change to either number has to be made there as well.
constexpr std::uint64_t k_zip64_search = 65'536;

using Bytes = std::span<std::uint8_t const>;

std::uint32_t u32(Bytes bytes, std::size_t at) {
    return static_cast<std::uint32_t>(read_little_endian(bytes, at, 4));
}

std::uint16_t u16(Bytes bytes, std::size_t at) {
    return static_cast<std::uint16_t>(read_little_endian(bytes, at, 2));
}

std::uint64_t u64(Bytes bytes, std::size_t at) {
    return read_little_endian(bytes, at, 8);
}

// The ZIP64 end record that ends exactly at the locator at `locator` in the tail.
Result<EndRecord> read_zip64(Bytes tail, std::uint64_t tail_position, std::size_t locator) {
    if (u32(tail, locator + 4) != 0 || u32(tail, locator + 16) != 1) {
        return invalid_zip("multi-disk ZIP archives are not supported");
    }
    std::uint64_t stated = u64(tail, locator + 8);
    std::size_t farthest = std::min<std::size_t>(k_zip64_search, locator);
    std::optional<std::size_t> found;
    // The smallest record is 56 bytes. Its size field leaves out the first 12 bytes, so a
    // candidate counts only when it ends at the locator: a stated 44 matches at distance 56 and
    // nowhere else.
    for (std::size_t distance = 56; distance <= farthest; ++distance) {
        std::size_t at = locator - distance;
        if (u32(tail, at) != k_zip64_end_signature) {
            continue;
        }
        std::uint64_t size = u64(tail, at + 4);
        if (size <= std::numeric_limits<std::uint64_t>::max() - 12 && size + 12 == distance) {
            found = at;
            break;
        }
    }
    if (!found) {
        return invalid_zip("missing or oversized ZIP64 end record");
    }
    std::uint64_t actual = tail_position + *found;
    // Bytes put in front of an archive move its record later. With 1000 stated and 1500 found, the
    // prefix is 500; a record found before the stated place would make the subtraction wrap.
    if (actual < stated) {
        return invalid_zip("invalid ZIP64 end record offset");
    }
    std::size_t at = *found;
    if (u32(tail, at + 16) != 0 || u32(tail, at + 20) != 0 || u64(tail, at + 24) != u64(tail, at + 32)) {
        return invalid_zip("multi-disk ZIP archives are not supported");
    }
    EndRecord record;
    record.kind = EndRecord::Kind::Zip64;
    record.prefix = actual - stated;
    record.entries = u64(tail, at + 32);
    record.directory_size = u64(tail, at + 40);
    record.directory_offset = u64(tail, at + 48);
    record.end_position = actual;
    return record;
}

}  // namespace

tl::unexpected<std::string> invalid_zip(std::string_view message) {
    return fail("invalid Zip archive: {}", message);
}

std::uint64_t read_little_endian(std::span<std::uint8_t const> bytes, std::size_t at, int width) {
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
    }
    return value;
}

Result<EndRecord> find_end_record(Bytes tail, std::uint64_t tail_position) {
    std::size_t n = tail.size();
    std::size_t lowest = n > k_end_search ? n - k_end_search : 0;
    if (n < 22) {
        return invalid_zip("ZIP end record not found");
    }
    // The test comes before the decrement, so `at` runs from n - 22 down to `lowest` itself
    // without going below zero. With 22 bytes the only index tried is 0.
    for (std::size_t at = n - 22 + 1; at-- > lowest;) {
        // A comment running past the tail rules the candidate out; bytes left over after it don't.
        if (u32(tail, at) != k_end_signature || at + 22 + u16(tail, at + 20) > n) {
            continue;
        }
        std::uint16_t entries_here = u16(tail, at + 8);
        std::uint16_t entries = u16(tail, at + 10);
        std::uint32_t size = u32(tail, at + 12);
        std::uint32_t offset = u32(tail, at + 16);
        bool zip64_marked = entries == 0xFFFF || size == 0xFFFFFFFF || offset == 0xFFFFFFFF;
        bool locator = at >= 20 && u32(tail, at - 20) == k_locator_signature;
        // A field at its maximum means the real value is in the ZIP64 record, so a failure there
        // ends the search. Without a locator the numbers are taken as written.
        if (zip64_marked && locator) {
            auto zip64 = TRY(read_zip64(tail, tail_position, at - 20));
            zip64.end_record_index = at;
            return zip64;
        }
        if (u16(tail, at + 4) != 0 || u16(tail, at + 6) != 0 || entries_here != entries) {
            continue;
        }
        EndRecord plain;
        plain.entries = entries;
        plain.directory_size = size;
        plain.directory_offset = offset;
        plain.end_position = tail_position + at;
        plain.end_record_index = at;
        if (!locator) {
            return plain;
        }
        auto zip64 = read_zip64(tail, tail_position, at - 20);
        // Here the 22-byte record is complete by itself, so the ZIP64 record is used only when all
        // three values agree; a bad one isn't an error.
        if (!zip64 || zip64->entries != plain.entries || zip64->directory_size != plain.directory_size ||
            zip64->directory_offset != plain.directory_offset) {
            return plain;
        }
        zip64->marked = true;
        zip64->end_record_index = at;
        return zip64;
    }
    return invalid_zip("ZIP end record not found");
}

Result<CentralHeader, CentralHeaderFault> read_central_header(Bytes directory, std::size_t at) {
    // `at` must not lie past the end, or this subtraction wraps to a huge number.
    std::size_t left = directory.size() - at;
    if (left < k_central_header_size) {
        return tl::unexpected(CentralHeaderFault::Truncated);
    }
    if (u32(directory, at) != k_central_signature) {
        return tl::unexpected(CentralHeaderFault::NoSignature);
    }
    CentralHeader header;
    header.flags = u16(directory, at + 8);
    header.method = u16(directory, at + 10);
    header.crc = u32(directory, at + 16);
    header.compressed = u32(directory, at + 20);
    header.uncompressed = u32(directory, at + 24);
    header.name_size = u16(directory, at + 28);
    header.extra_size = u16(directory, at + 30);
    header.comment_size = u16(directory, at + 32);
    header.offset = u32(directory, at + 42);
    // Both sides are at least 46 here. With 50 bytes left, 4 may follow the fixed part, so a
    // five-byte name is past the end.
    if (header.size() - k_central_header_size > left - k_central_header_size) {
        return tl::unexpected(CentralHeaderFault::PastTheEnd);
    }
    return header;
}

}  // namespace varneth::archives
