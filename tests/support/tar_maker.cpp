/*
 * Builds a compressed tar archive in memory with libarchive. Each entry becomes a header and, for
 * a file with content, a body; the compressed output reaches a string through a write callback.
 * Failing libarchive statuses are turned into exceptions, and the owning pointers free the handles
 * on that path as well.
 */
#include "support/tar_maker.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <stdexcept>

namespace varneth::testing {

namespace {

struct WriterFree {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryFree {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// Returning the full length tells libarchive that the whole block was taken; a smaller count would
// make it offer the rest again.
la_ssize_t append_to_string(archive*, void* client, void const* buffer, size_t length) {
    static_cast<std::string*>(client)->append(static_cast<char const*>(buffer), length);
    return static_cast<la_ssize_t>(length);
}

// Warnings pass: ARCHIVE_WARN is -20, so ARCHIVE_FAILED (-25) and ARCHIVE_FATAL (-30) throw. The
// error text may be null.
void check(archive* a, int status) {
    if (status < ARCHIVE_WARN) {
        char const* text = archive_error_string(a);
        throw std::runtime_error(text ? text : "tar maker failed");
    }
}

}  // namespace

std::string make_tar(std::vector<TarEntry> const& entries, TarCompression compression) {
    // Declared before the writer so that it is destroyed after it: freeing a writer that is still
    // open closes it, which can call append_to_string once more.
    std::string out;
    std::unique_ptr<archive, WriterFree> writer(archive_write_new());
    check(writer.get(), archive_write_set_format_pax_restricted(writer.get()));
    check(writer.get(), compression == TarCompression::Gzip ? archive_write_add_filter_gzip(writer.get())
                                                            : archive_write_add_filter_xz(writer.get()));
    // Keeps the last block at its real length, with no padding after the compressed stream. It has
    // to be set before the archive is opened.
    check(writer.get(), archive_write_set_bytes_in_last_block(writer.get(), 1));
    check(writer.get(), archive_write_open(writer.get(), &out, nullptr, append_to_string, nullptr));
    for (auto const& entry : entries) {
        std::unique_ptr<archive_entry, EntryFree> header(archive_entry_new());
        archive_entry_set_pathname(header.get(), entry.path.c_str());
        archive_entry_set_perm(header.get(), static_cast<mode_t>(entry.mode));
        switch (entry.type) {
            case TarEntry::Type::File:
                archive_entry_set_filetype(header.get(), AE_IFREG);
                // The tar header carries the size, so it must be known before the header is
                // written.
                archive_entry_set_size(header.get(), static_cast<la_int64_t>(entry.bytes.size()));
                break;
            case TarEntry::Type::Folder:
                archive_entry_set_filetype(header.get(), AE_IFDIR);
                break;
            case TarEntry::Type::Symlink:
                archive_entry_set_filetype(header.get(), AE_IFLNK);
                archive_entry_set_symlink(header.get(), entry.target.c_str());
                break;
            case TarEntry::Type::Hardlink:
                // A hard link is a regular file entry that names another one. It gets no size and
                // no body, and `bytes` is ignored.
                archive_entry_set_filetype(header.get(), AE_IFREG);
                archive_entry_set_hardlink(header.get(), entry.target.c_str());
                break;
        }
        check(writer.get(), archive_write_header(writer.get(), header.get()));
        if (entry.type == TarEntry::Type::File && !entry.bytes.empty()) {
            // archive_write_data returns a byte count or a negative error, so an error is mapped
            // to a status that makes check() throw.
            if (archive_write_data(writer.get(), entry.bytes.data(), entry.bytes.size()) < 0) {
                check(writer.get(), ARCHIVE_FATAL);
            }
        }
    }
    // Closing writes the end of the archive and flushes the compressor, so `out` is complete only
    // after this. Done here, a failure throws; the deleter would drop it.
    check(writer.get(), archive_write_close(writer.get()));
    return out;
}

std::string incompressible_bytes(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    // The shifts below turn a zero state into zero again, so seed 0 is moved to 1 before the
    // multiplication.
    std::uint64_t state = 0x9E3779B97F4A7C15ULL * (seed + 1);
    for (auto& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        byte = static_cast<char>(state & 0xFF);
    }
    return bytes;
}

}  // namespace varneth::testing
