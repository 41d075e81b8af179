#include "archives/archive_library.hpp"

#include "base/system_library.hpp"

namespace varneth::archives {

namespace {

Result<ArchiveLibrary> load_library() {
    auto const loaded = TRY(base::SystemLibrary::open("libarchive.so.13", "the archive reader"));
    ArchiveLibrary library{};
    bool const found = loaded.bind("archive_error_string", library.error_string) &&
                       loaded.bind("archive_read_new", library.read_new) &&
                       loaded.bind("archive_read_free", library.read_free) &&
                       loaded.bind("archive_read_support_filter_gzip", library.read_support_filter_gzip) &&
                       loaded.bind("archive_read_support_format_tar", library.read_support_format_tar) &&
                       loaded.bind("archive_read_support_format_gnutar", library.read_support_format_gnutar) &&
                       loaded.bind("archive_read_support_format_zip_seekable",
                                   library.read_support_format_zip_seekable) &&
                       loaded.bind("archive_read_open_fd", library.read_open_fd) &&
                       loaded.bind("archive_read_open_memory", library.read_open_memory) &&
                       loaded.bind("archive_read_next_header", library.read_next_header) &&
                       loaded.bind("archive_read_data", library.read_data) &&
                       loaded.bind("archive_read_data_block", library.read_data_block) &&
                       loaded.bind("archive_write_disk_new", library.write_disk_new) &&
                       loaded.bind("archive_write_disk_set_options", library.write_disk_set_options) &&
                       loaded.bind("archive_write_header", library.write_header) &&
                       loaded.bind("archive_write_data_block", library.write_data_block) &&
                       loaded.bind("archive_write_finish_entry", library.write_finish_entry) &&
                       loaded.bind("archive_write_close", library.write_close) &&
                       loaded.bind("archive_write_free", library.write_free) &&
                       loaded.bind("archive_entry_pathname", library.entry_pathname) &&
                       loaded.bind("archive_entry_set_pathname", library.entry_set_pathname) &&
                       loaded.bind("archive_entry_filetype", library.entry_filetype) &&
                       loaded.bind("archive_entry_hardlink", library.entry_hardlink) &&
                       loaded.bind("archive_entry_set_hardlink", library.entry_set_hardlink) &&
                       loaded.bind("archive_entry_symlink", library.entry_symlink) &&
                       loaded.bind("archive_entry_perm", library.entry_perm) &&
                       loaded.bind("archive_entry_set_perm", library.entry_set_perm);
    if (!found) {
        return loaded.failure();
    }
    return library;
}

}  // namespace

Result<ArchiveLibrary const*> archive_library() {
    static Result<ArchiveLibrary> const s_library = load_library();
    if (!s_library) {
        return fail(s_library.error());
    }
    return &*s_library;
}

}  // namespace varneth::archives
