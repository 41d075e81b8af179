// libarchive, loaded on first use rather than linked: only release installs and build
// imports read tar and release archives with it, and it brings libxml2, LZ4 and ACL
// along, which every other command would otherwise map to start. The header gives the
// types and each function's exact signature; calls go through the table.
// Failure: "the archive reader needs {library}: {reason}".
// Thread rule: any thread; the library is loaded once for the process and a failure
// stays the answer.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include "base/result.hpp"

namespace varneth::archives {

struct ArchiveLibrary {
    decltype(&::archive_error_string) error_string;
    decltype(&::archive_read_new) read_new;
    decltype(&::archive_read_free) read_free;
    decltype(&::archive_read_support_filter_gzip) read_support_filter_gzip;
    decltype(&::archive_read_support_format_tar) read_support_format_tar;
    decltype(&::archive_read_support_format_gnutar) read_support_format_gnutar;
    decltype(&::archive_read_support_format_zip_seekable) read_support_format_zip_seekable;
    decltype(&::archive_read_open_fd) read_open_fd;
    decltype(&::archive_read_open_memory) read_open_memory;
    decltype(&::archive_read_next_header) read_next_header;
    decltype(&::archive_read_data) read_data;
    decltype(&::archive_read_data_block) read_data_block;
    decltype(&::archive_write_disk_new) write_disk_new;
    decltype(&::archive_write_disk_set_options) write_disk_set_options;
    decltype(&::archive_write_header) write_header;
    decltype(&::archive_write_data_block) write_data_block;
    decltype(&::archive_write_finish_entry) write_finish_entry;
    decltype(&::archive_write_close) write_close;
    decltype(&::archive_write_free) write_free;
    decltype(&::archive_entry_pathname) entry_pathname;
    decltype(&::archive_entry_set_pathname) entry_set_pathname;
    decltype(&::archive_entry_filetype) entry_filetype;
    decltype(&::archive_entry_hardlink) entry_hardlink;
    decltype(&::archive_entry_set_hardlink) entry_set_hardlink;
    decltype(&::archive_entry_symlink) entry_symlink;
    decltype(&::archive_entry_perm) entry_perm;
    decltype(&::archive_entry_set_perm) entry_set_perm;
};

Result<ArchiveLibrary const*> archive_library();

}  // namespace varneth::archives
