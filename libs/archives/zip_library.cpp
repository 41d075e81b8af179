/*
 * Defines the libzip functions under their own names and forwards each call to the real one in
 * libzip.so.4, which is opened at run time. The first use of the table opens the library and looks
 * up every listed function; the outcome, good or bad, is then kept for the life of the process.
 * load_zip_library has to be called and its result checked before any other function here that
 * forwards, because those can't report a missing library and end the process instead. Only
 * zip_source_make_command_bitmap works without the library.
 */
#include "archives/zip_library.hpp"

#include <zip.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/system_library.hpp"

// The libzip functions the launcher calls, each defined below.
#define VARNETH_ZIP_FUNCTIONS(X)                                                                       \
    X(zip_close) X(zip_discard) X(zip_error_fini) X(zip_error_init) X(zip_error_init_with_code)        \
    X(zip_error_set) X(zip_error_strerror) X(zip_error_to_data) X(zip_fclose) X(zip_fdopen)            \
    X(zip_file_add) X(zip_file_get_error) X(zip_file_get_external_attributes) X(zip_file_set_dostime)  \
    X(zip_file_set_external_attributes) X(zip_fopen_index) X(zip_fread) X(zip_get_error) X(zip_get_name) \
    X(zip_get_num_entries) X(zip_open) X(zip_open_from_source) X(zip_set_file_compression)            \
    X(zip_source_buffer) X(zip_source_buffer_create) X(zip_source_close) X(zip_source_error)          \
    X(zip_source_file) X(zip_source_free) X(zip_source_function_create) X(zip_source_keep)            \
    X(zip_source_open) X(zip_source_read) X(zip_source_seek_compute_offset) X(zip_source_stat)         \
    X(zip_stat_index) X(zip_stat_init) X(zip_strerror)

namespace varneth::archives {

namespace {

// One pointer for each listed name, its type taken from the declaration in zip.h, so a forwarder
// whose arguments don't fit fails to compile. A name left out of the list has no member here, and
// its forwarder doesn't compile either. A new function therefore needs both a list entry and a
// definition below.
struct ZipFunctions {
// The leading `::` names the function of zip.h; the member being declared has the same name.
#define VARNETH_ZIP_SLOT(name) decltype(&::name) name = nullptr;
    VARNETH_ZIP_FUNCTIONS(VARNETH_ZIP_SLOT)
#undef VARNETH_ZIP_SLOT
};

// The pointers may be used only while `failure` is empty. After a failure some or all of them can
// still be null.
struct LoadedZip {
    ZipFunctions functions;
    std::string failure;  // empty once every function is found
};

// The static is initialised once, and threads that arrive during that time wait for it, so later
// reads need no lock. A failure is kept as well: installing the library while the process runs
// changes nothing until it is restarted.
LoadedZip const& loaded_zip() {
    static LoadedZip const s_loaded = [] {
        LoadedZip loaded;
        auto library = base::SystemLibrary::open("libzip.so.4", "Reading and writing zip archives");
        if (!library) {
            loaded.failure = library.error();
            return loaded;
        }
        bool found = true;
// `#name` turns the list entry into the symbol's text to look up, and the same entry picks the
// member that receives it. Because of `found &&`, no further lookup is made after the first one
// that fails.
#define VARNETH_ZIP_BIND(name) found = found && library->bind(#name, loaded.functions.name);
        VARNETH_ZIP_FUNCTIONS(VARNETH_ZIP_BIND)
#undef VARNETH_ZIP_BIND
        if (!found) {
            // Asked for only after a failed bind, since value() needs a failure to be there.
            loaded.failure = library->failure().value();
        }
        return loaded;
    }();
    return s_loaded;
}

// The gate in front of every forwarded call. After the first call it costs a check of the static
// and of an empty string, and the reference it returns stays valid because the table is never
// replaced.
ZipFunctions const& zip() {
    auto const& loaded = loaded_zip();
    if (!loaded.failure.empty()) {
        // Only a call that skipped load_zip_library gets here, and it has no way to fail.
        std::fprintf(stderr, "%s\n", loaded.failure.c_str());
        std::abort();
    }
    return loaded.functions;
}

}  // namespace

// Does the loading on the first call and reports the kept outcome on each later one, so calling it
// again is cheap and gives the same answer.
Result<void> load_zip_library() {
    auto const& loaded = loaded_zip();
    if (!loaded.failure.empty()) {
        return fail(loaded.failure);
    }
    return {};
}

}  // namespace varneth::archives

using varneth::archives::zip;

extern "C" {

// Inside each forwarder `zip().zip_close` is the pointer from the table, not this function, so
// nothing recurses. The forwarders add no checks, locks or ownership of their own: arguments,
// results and error codes pass through unchanged, and libzip's rules on who frees what hold as if
// it were called directly.
int zip_close(zip_t* archive) { return zip().zip_close(archive); }
void zip_discard(zip_t* archive) { zip().zip_discard(archive); }
void zip_error_fini(zip_error_t* error) { zip().zip_error_fini(error); }
void zip_error_init(zip_error_t* error) { zip().zip_error_init(error); }
void zip_error_init_with_code(zip_error_t* error, int code) { zip().zip_error_init_with_code(error, code); }
void zip_error_set(zip_error_t* error, int code, int system_code) { zip().zip_error_set(error, code, system_code); }
char const* zip_error_strerror(zip_error_t* error) { return zip().zip_error_strerror(error); }
zip_int64_t zip_error_to_data(zip_error_t const* error, void* data, zip_uint64_t length) {
    return zip().zip_error_to_data(error, data, length);
}
int zip_fclose(zip_file_t* file) { return zip().zip_fclose(file); }
// `code` is handed on as a pointer, so the library writes its error code straight into the
// caller's variable. A missing library is not reported that way: it aborts before the call.
zip_t* zip_fdopen(int fd, int flags, int* code) { return zip().zip_fdopen(fd, flags, code); }
zip_int64_t zip_file_add(zip_t* archive, char const* name, zip_source_t* source, zip_flags_t flags) {
    return zip().zip_file_add(archive, name, source, flags);
}
zip_error_t* zip_file_get_error(zip_file_t* file) { return zip().zip_file_get_error(file); }
int zip_file_get_external_attributes(zip_t* archive, zip_uint64_t index, zip_flags_t flags, zip_uint8_t* system,
                                     zip_uint32_t* attributes) {
    return zip().zip_file_get_external_attributes(archive, index, flags, system, attributes);
}
int zip_file_set_dostime(zip_t* archive, zip_uint64_t index, zip_uint16_t time, zip_uint16_t date, zip_flags_t flags) {
    return zip().zip_file_set_dostime(archive, index, time, date, flags);
}
int zip_file_set_external_attributes(zip_t* archive, zip_uint64_t index, zip_flags_t flags, zip_uint8_t system,
                                     zip_uint32_t attributes) {
    return zip().zip_file_set_external_attributes(archive, index, flags, system, attributes);
}
zip_file_t* zip_fopen_index(zip_t* archive, zip_uint64_t index, zip_flags_t flags) {
    return zip().zip_fopen_index(archive, index, flags);
}
zip_int64_t zip_fread(zip_file_t* file, void* data, zip_uint64_t length) { return zip().zip_fread(file, data, length); }
zip_error_t* zip_get_error(zip_t* archive) { return zip().zip_get_error(archive); }
char const* zip_get_name(zip_t* archive, zip_uint64_t index, zip_flags_t flags) {
    return zip().zip_get_name(archive, index, flags);
}
zip_int64_t zip_get_num_entries(zip_t* archive, zip_flags_t flags) { return zip().zip_get_num_entries(archive, flags); }
zip_t* zip_open(char const* path, int flags, int* code) { return zip().zip_open(path, flags, code); }
zip_t* zip_open_from_source(zip_source_t* source, int flags, zip_error_t* error) {
    return zip().zip_open_from_source(source, flags, error);
}
int zip_set_file_compression(zip_t* archive, zip_uint64_t index, zip_int32_t method, zip_uint32_t level) {
    return zip().zip_set_file_compression(archive, index, method, level);
}
// With a nonzero `free_data` the library releases the buffer with free(), so the data must then
// come from malloc and not from new or a string.
zip_source_t* zip_source_buffer(zip_t* archive, void const* data, zip_uint64_t length, int free_data) {
    return zip().zip_source_buffer(archive, data, length, free_data);
}
zip_source_t* zip_source_buffer_create(void const* data, zip_uint64_t length, int free_data, zip_error_t* error) {
    return zip().zip_source_buffer_create(data, length, free_data, error);
}
int zip_source_close(zip_source_t* source) { return zip().zip_source_close(source); }
zip_error_t* zip_source_error(zip_source_t* source) { return zip().zip_source_error(source); }
zip_source_t* zip_source_file(zip_t* archive, char const* path, zip_uint64_t start, zip_int64_t length) {
    return zip().zip_source_file(archive, path, start, length);
}
void zip_source_free(zip_source_t* source) { zip().zip_source_free(source); }
// The library keeps the callback and calls it directly later, not through this table, so
// `userdata` has to live as long as the source does.
zip_source_t* zip_source_function_create(zip_source_callback callback, void* userdata, zip_error_t* error) {
    return zip().zip_source_function_create(callback, userdata, error);
}
void zip_source_keep(zip_source_t* source) { zip().zip_source_keep(source); }
int zip_source_open(zip_source_t* source) { return zip().zip_source_open(source); }
zip_int64_t zip_source_read(zip_source_t* source, void* data, zip_uint64_t length) {
    return zip().zip_source_read(source, data, length);
}
zip_int64_t zip_source_seek_compute_offset(zip_uint64_t offset, zip_uint64_t length, void* data,
                                           zip_uint64_t data_length, zip_error_t* error) {
    return zip().zip_source_seek_compute_offset(offset, length, data, data_length, error);
}
int zip_source_stat(zip_source_t* source, zip_stat_t* stat) { return zip().zip_source_stat(source, stat); }
int zip_stat_index(zip_t* archive, zip_uint64_t index, zip_flags_t flags, zip_stat_t* stat) {
    return zip().zip_stat_index(archive, index, flags, stat);
}
void zip_stat_init(zip_stat_t* stat) { zip().zip_stat_init(stat); }
char const* zip_strerror(zip_t* archive) { return zip().zip_strerror(archive); }

// The library's own takes a list of commands ended by -1, which a call cannot pass on;
// it sets one bit for each command, as this does, and needs nothing of the library.
zip_int64_t zip_source_make_command_bitmap(zip_source_cmd_t first, ...) {
    // The first command is a named parameter and not part of the variable list, so its bit is set
    // before the loop. Open, read, close and stat are 0 to 3 in zip.h and give 1 | 2 | 4 | 8 = 15.
    zip_int64_t bitmap = ZIP_SOURCE_MAKE_COMMAND_BITMASK(first);
    va_list commands;
    va_start(commands, first);
    // Commands are read as int, the type in which the ending -1 is passed. Any negative value ends
    // the list; without one the loop would read past the arguments, which is undefined.
    for (int command = va_arg(commands, int); command >= 0; command = va_arg(commands, int)) {
        // A command given twice sets the same bit again and changes nothing.
        bitmap |= ZIP_SOURCE_MAKE_COMMAND_BITMASK(command);
    }
    va_end(commands);
    return bitmap;
}

}  // extern "C"
