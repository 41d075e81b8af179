// The launcher's one ZIP writer: an archive in memory or in a file, entry by entry,
// with fixed options so that the same entries always give the same bytes: Deflate at
// level 6, the DOS epoch (1980-01-01 00:00:00) as the time, mode 0o100644, names as
// UTF-8. Mod packages are written in memory; instance exports to a file, with entries
// read from files as the archive finishes, so a large world is never held whole.
// Thread rule: one writer belongs to one thread.
#pragma once

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"

struct zip;
struct zip_source;

namespace varneth::archives {

class ZipWriter {
public:
    // An archive in memory; `finish` returns its bytes.
    static Result<std::unique_ptr<ZipWriter>> create();
    // An archive written to `path` (created, or truncated) when it finishes; `finish`
    // returns no bytes. "{path}: {error}" when it cannot be opened.
    static Result<std::unique_ptr<ZipWriter>> create_file(std::filesystem::path const& path);
    ~ZipWriter();
    ZipWriter(ZipWriter const&) = delete;
    ZipWriter& operator=(ZipWriter const&) = delete;

    // libzip's message on failure.
    Result<void> add(std::string_view name, std::string bytes);
    // An entry whose bytes libzip reads from `path` when the archive finishes, one file
    // at a time. The file is opened once now, so an unreadable one fails with its own
    // path ("{path}: {error}").
    Result<void> add_file(std::string_view name, std::filesystem::path const& path);
    // The archive's bytes (nothing for a file archive); the writer is spent afterwards.
    // A failed finish leaves no archive: the writer discards it.
    Result<std::string> finish();

private:
    ZipWriter(::zip* archive, ::zip_source* source) : m_archive(archive), m_source(source) {}
    // Adds the source under `name` with the fixed options; frees it on failure.
    Result<void> add_source(std::string_view name, ::zip_source* source);

    ::zip* m_archive;
    // The memory the archive is written to; null for a file archive.
    ::zip_source* m_source;
    // libzip reads the entries' bytes only when the archive is finished.
    std::deque<std::string> m_bytes;
};

}  // namespace varneth::archives
