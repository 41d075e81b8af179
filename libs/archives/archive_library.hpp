// libarchive, loaded on first use rather than linked: only release installs and build
// imports read tar and release archives with it, and it brings libxml2, LZ4 and ACL
// along, which every other command would otherwise map to start. The header gives the
// each function's exact signature; calls go through the table.
// Failure: "the archive reader needs {library}: {reason}".
// Thread rule: any thread; the library is loaded once for the process and a failure
// stays the answer.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "base/result.hpp"

// libarchive's handles stay opaque here: only the loader's source sees its headers,
// and checks there that each entry below has the library's own type.
struct archive;
struct archive_entry;

namespace varneth::archives {

struct ArchiveLibrary {
    char const* (*error_string)(struct archive*);
    struct archive* (*read_new)();
    int (*read_free)(struct archive*);
    int (*read_support_filter_gzip)(struct archive*);
    int (*read_support_format_tar)(struct archive*);
    int (*read_support_format_gnutar)(struct archive*);
    int (*read_support_format_zip_seekable)(struct archive*);
    int (*read_open_fd)(struct archive*, int, std::size_t);
    int (*read_open_memory)(struct archive*, void const*, std::size_t);
    int (*read_next_header)(struct archive*, struct archive_entry**);
    ssize_t (*read_data)(struct archive*, void*, std::size_t);
    int (*read_data_block)(struct archive*, void const**, std::size_t*, std::int64_t*);
    struct archive* (*write_disk_new)();
    int (*write_disk_set_options)(struct archive*, int);
    int (*write_header)(struct archive*, struct archive_entry*);
    ssize_t (*write_data_block)(struct archive*, void const*, std::size_t, std::int64_t);
    int (*write_finish_entry)(struct archive*);
    int (*write_close)(struct archive*);
    int (*write_free)(struct archive*);
    char const* (*entry_pathname)(struct archive_entry*);
    void (*entry_set_pathname)(struct archive_entry*, char const*);
    mode_t (*entry_filetype)(struct archive_entry*);
    char const* (*entry_hardlink)(struct archive_entry*);
    void (*entry_set_hardlink)(struct archive_entry*, char const*);
    char const* (*entry_symlink)(struct archive_entry*);
    mode_t (*entry_perm)(struct archive_entry*);
    void (*entry_set_perm)(struct archive_entry*, mode_t);
};

Result<ArchiveLibrary const*> archive_library();

}  // namespace varneth::archives
