// Opening a ZIP archive from outside (a modpack, a pack, an instance archive, a build)
// only after its end records and central directory pass fixed limits: at most 100,000
// entries and a 64 MiB central directory, every header in place. Only the tail of the
// source is read for the checks (131,114 bytes, and the central directory when it lies
// before that), so an archive that lies about itself is refused before the archive
// reader parses anything or allocates by entry.
// Failures read "invalid Zip archive: {message}" for a refused archive and
// "i/o error: {error}" when the source could not be read.
// Thread rule: pure functions over the source; nothing is kept between calls.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "archives/zip_archive.hpp"
#include "archives/zip_records.hpp"
#include "base/files.hpp"
#include "base/result.hpp"

namespace varneth::archives {

struct DirectoryPlace {
    // The central directory's first byte in the source.
    std::uint64_t start = 0;
    // Bytes in front of the archive.
    std::uint64_t prefix = 0;
};

// The limits, and the central directory ending exactly at the end record.
Result<DirectoryPlace> check_end_record(EndRecord const& record);

// Every header of exactly the central directory's bytes in place, followed by nothing
// or by one digital signature record (a signed archive); the signature record's size,
// 0 when there is none.
Result<std::uint64_t> walk_central_directory(std::span<std::uint8_t const> directory, std::uint64_t entries);

// The archive at `path`, checked and then opened over the checked bytes: the archive reader reads the file through the descriptor the checks read,
// and its central directory and end records from memory. A signed archive opens, its
// signature record left unread; the archive reader's own refusals are worded
// "invalid Zip archive: {message}" too.
Result<std::shared_ptr<ZipArchive>> open_zip_checked(std::filesystem::path const& path);

// The same over a regular file the caller has already opened to read (and worded its
// own refusals for): the file is not opened again, so what was checked of it is what
// is read.
Result<std::shared_ptr<ZipArchive>> open_zip_checked(base::UniqueFd fd);

// The same checks over an archive already in memory (an archive inside another).
Result<std::shared_ptr<ZipArchive>> open_zip_checked_bytes(std::string bytes);

// "{archive}: {entry}: {error}", for an entry of an opened archive that can't be read.
std::string entry_error_text(std::filesystem::path const& archive, std::string_view entry, std::string_view error);

}  // namespace varneth::archives
