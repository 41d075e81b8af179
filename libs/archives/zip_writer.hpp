// Writes a ZIP archive in memory, entry by entry, with fixed options so that the same
// entries always give the same bytes: Deflate at level 6, the DOS epoch as the time,
// mode 0o100644, names as UTF-8.
// Thread rule: one writer belongs to one thread.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"

struct zip;
struct zip_source;

namespace varneth::archives {

class ZipWriter {
public:
    static Result<std::unique_ptr<ZipWriter>> create();
    ~ZipWriter();
    ZipWriter(ZipWriter const&) = delete;
    ZipWriter& operator=(ZipWriter const&) = delete;

    // libzip's message on failure.
    Result<void> add(std::string_view name, std::string bytes);
    // The archive's bytes; the writer is spent afterwards.
    Result<std::string> finish();

private:
    ZipWriter(::zip* archive, ::zip_source* source) : m_archive(archive), m_source(source) {}

    ::zip* m_archive;
    ::zip_source* m_source;
    // libzip reads the entries' bytes only when the archive is finished.
    std::deque<std::string> m_bytes;
};

}  // namespace varneth::archives
