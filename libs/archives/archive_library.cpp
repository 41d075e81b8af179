/*
 * Fills a table of libarchive function pointers at run time and hands the whole process one shared
 * copy. The compile-time checks come first: each pointer type in the table must equal the type
 * that libarchive's own header declares. load_library then opens the shared object and binds the
 * entries by symbol name, giving up at the first one that is missing. archive_library runs that
 * once, keeps the table or the error in a function-local static, and answers later calls from
 * there.
 */
#include "archives/archive_library.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <type_traits>

#include "base/system_library.hpp"

namespace varneth::archives {

// The table's types are written out in the header so it needn't include libarchive's;
// these keep them the library's own.
static_assert(std::is_same_v<decltype(ArchiveLibrary::error_string), decltype(&::archive_error_string)>);
// decltype does not evaluate its operand, so naming the function here asks nothing of the linker
// and the library stays out of the link. Each table entry is listed twice in this source, by type
// in these checks and by symbol name in load_library, so a new entry needs a line in both places.
static_assert(std::is_same_v<decltype(ArchiveLibrary::read_new), decltype(&::archive_read_new)>);
static_assert(std::is_same_v<decltype(ArchiveLibrary::read_free), decltype(&::archive_read_free)>);
static_assert(std::is_same_v<decltype(ArchiveLibrary::read_support_filter_gzip), decltype(&::archive_read_support_filter_gzip)>);
static_assert(std::is_same_v<decltype(ArchiveLibrary::read_support_format_tar), decltype(&::archive_read_support_format_tar)>);
static_assert(std::is_same_v<decltype(ArchiveLibrary::read_support_format_gnutar), decltype(&::archive_read_support_format_gnutar)>);
static_assert(std::is_same_v<decltype(ArchiveLibrary::read_support_format_zip_seekable), decltype(&::archive_read_support_format_zip_seekable)>);
static_assert(std::is_same_v<decltype(ArchiveLibrary::read_open_fd), decltype(&::archive_read_open_fd)>);
static_assert(std::is_same_v<decltype(ArchiveLibrary::read_open_memory), decltype(&::archive_read_open_memory)>);
static_assert(std::is_same_v<decltype(ArchiveLibrary::read_next_header), decltype(&::archive_read_next_header)>);
static_assert(std::is_same_v<decltype(ArchiveLibrary::read_data), decltype(&::archive_read_data)>);
// is_same compares types, not widths: where int64_t is long, a long long offset in the table would
// fail the build although both hold 64 bits.
static_assert(std::is_same_v<decltype(ArchiveLibrary::read_data_block), decltype(&::archive_read_data_block)>);
static_assert(std::is_same_v<decltype(ArchiveLibrary::write_disk_new), decltype(&::archive_write_disk_new)>);
static_assert(std::is_same_v<decltype(ArchiveLibrary::write_disk_set_options), decltype(&::archive_write_disk_set_options)>);
static_assert(std::is_same_v<decltype(ArchiveLibrary::write_header), decltype(&::archive_write_header)>);
static_assert(std::is_same_v<decltype(ArchiveLibrary::write_data_block), decltype(&::archive_write_data_block)>);
static_assert(std::is_same_v<decltype(ArchiveLibrary::write_finish_entry), decltype(&::archive_write_finish_entry)>);
static_assert(std::is_same_v<decltype(ArchiveLibrary::write_close), decltype(&::archive_write_close)>);
static_assert(std::is_same_v<decltype(ArchiveLibrary::write_free), decltype(&::archive_write_free)>);
static_assert(std::is_same_v<decltype(ArchiveLibrary::entry_pathname), decltype(&::archive_entry_pathname)>);
static_assert(std::is_same_v<decltype(ArchiveLibrary::entry_set_pathname), decltype(&::archive_entry_set_pathname)>);
static_assert(std::is_same_v<decltype(ArchiveLibrary::entry_filetype), decltype(&::archive_entry_filetype)>);
static_assert(std::is_same_v<decltype(ArchiveLibrary::entry_hardlink), decltype(&::archive_entry_hardlink)>);
static_assert(std::is_same_v<decltype(ArchiveLibrary::entry_set_hardlink), decltype(&::archive_entry_set_hardlink)>);
static_assert(std::is_same_v<decltype(ArchiveLibrary::entry_symlink), decltype(&::archive_entry_symlink)>);
static_assert(std::is_same_v<decltype(ArchiveLibrary::entry_perm), decltype(&::archive_entry_perm)>);
static_assert(std::is_same_v<decltype(ArchiveLibrary::entry_set_perm), decltype(&::archive_entry_set_perm)>);

namespace {

Result<ArchiveLibrary> load_library() {
    // The 13 belongs to the soname, so the loader asks for that ABI number and not for whichever
    // libarchive happens to be installed. A failed open returns its error from here.
    auto const loaded = TRY(base::SystemLibrary::open("libarchive.so.13", "the archive reader"));
    // The braces set every pointer to null, so an entry that was not bound is null and not a stray
    // address.
    ArchiveLibrary library{};
    // The && chain stops at the first bind that returns false, and the entries after it stay null.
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
    // A partly filled table is not handed out. No other bind runs between the one that failed and
    // this call, so the failure belongs to that symbol.
    if (!found) {
        return loaded.failure();
    }
    // Just the pointers leave this function: `loaded` goes at the return, and the table is usable
    // for as long as the library stays mapped in the process.
    return library;
}

}  // namespace

// On success the pointer is not null and points into the static below, so callers share one table
// and must not free it.
Result<ArchiveLibrary const*> archive_library() {
    // The language runs this initializer once: threads that arrive during the first call wait for
    // it to finish and then see the same result. Installing the library after a failure therefore
    // helps only a new process.
    static Result<ArchiveLibrary> const s_library = load_library();
    if (!s_library) {
        // Each caller gets a copy of the stored error, and the static keeps its own for the next
        // call.
        return fail(s_library.error());
    }
    return &*s_library;
}

}  // namespace varneth::archives
