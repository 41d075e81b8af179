// The launcher's one ZIP writer: an archive in memory or in a file, entry by entry,
// with fixed options so that the same entries always give the same bytes: Deflate at
// level 6, the DOS epoch (1980-01-01 00:00:00) as the time, mode 0o100644, names as
// UTF-8. Mod packages are written in memory; instance exports and world backups into a
// file the caller opened, with entries read from files as the archive finishes, so a
// large world is never held whole. libzip writes straight into that file and makes no
// file of its own, so a caller that registers its one name for removal on a signal
// leaves nothing behind. A file entry is opened without blocking and must be a regular
// file: a FIFO or a device put in a file's place fails the archive with a sentence
// rather than holding it for ever.
// Thread rule: one writer belongs to one thread.
#pragma once

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/files.hpp"
#include "base/result.hpp"

struct zip;
struct zip_source;

namespace varneth::archives {

class ZipWriter {
public:
    // An archive in memory; `finish` returns its bytes.
    static Result<std::unique_ptr<ZipWriter>> create();
    // An archive written from the start of `file` (open for writing; whatever it held
    // is cut off) as it finishes; `path` names the file in messages. `finish` returns
    // no bytes and closes the file; after a failed finish the file holds part of an
    // archive and is the caller's to remove.
    static Result<std::unique_ptr<ZipWriter>> create_in(base::UniqueFd file, std::filesystem::path const& path);
    // The same into `path`, created (mode 0644) or truncated now; "{path}: {error}" when
    // it can't be.
    static Result<std::unique_ptr<ZipWriter>> create_file(std::filesystem::path const& path);
    ~ZipWriter();
    ZipWriter(ZipWriter const&) = delete;
    ZipWriter& operator=(ZipWriter const&) = delete;

    // libzip's message on failure.
    Result<void> add(std::string_view name, std::string bytes);
    // An entry whose bytes libzip reads from `path` when the archive finishes, one file
    // at a time. The file is opened once now, so an unreadable one fails with its own
    // path ("{path}: {error}"), as does one that is not a regular file ("{path} is not
    // a regular file."), now or when it is read.
    Result<void> add_file(std::string_view name, std::filesystem::path const& path);
    // The archive's bytes (nothing for a file archive); the writer is spent afterwards.
    // A failed finish leaves no archive: the writer discards it.
    Result<std::string> finish();

private:
    ZipWriter(::zip* archive, ::zip_source* source)
        : m_archive(archive), m_source(source), m_failure(std::make_shared<std::string>()) {}
    // Adds the source under `name` with the fixed options; frees it on failure.
    Result<void> add_source(std::string_view name, ::zip_source* source);

    ::zip* m_archive;
    // The memory the archive is written to; null for a file archive.
    ::zip_source* m_source;
    // libzip reads the entries' bytes only when the archive is finished.
    std::deque<std::string> m_bytes;
    // The first sentence a file entry or the output file gave, naming its path, which
    // says more than libzip's own "Read error".
    std::shared_ptr<std::string> m_failure;
};

}  // namespace varneth::archives
