/*
 * Builds a ZIP archive through libzip, in a memory buffer or in an open file. The add methods only
 * register entries; `finish` calls zip_close, and that is when libzip pulls the entries' bytes,
 * compresses them and writes the archive. Entry files and the output file are sources driven by
 * callbacks, which answer libzip's commands from a small state object that lives as long as its
 * source. These states and the writer share one string, where the first failure leaves its
 * sentence for `finish` to return.
 */
#include "archives/zip_writer.hpp"

#include <errno.h>
#include <fcntl.h>
#include <fmt/core.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstring>

#include "archives/zip_library.hpp"
#include "base/files.hpp"

namespace varneth::archives {

namespace {

// The text is copied before zip_error_fini, since zip_error_strerror returns memory that the error
// may own. The caller's error is spent afterwards.
std::string error_text(zip_error_t* error) {
    std::string text = zip_error_strerror(error);
    zip_error_fini(error);
    return text;
}

std::string not_regular(std::filesystem::path const& path) {
    return fmt::format("{} is not a regular file.", path.string());
}

// Keeps the first sentence of a failure for the writer, and libzip's code for libzip.
zip_int64_t failed(zip_error_t* error, std::string& failure, int code, int system_code, std::string sentence) {
    zip_error_set(error, code, system_code);
    if (failure.empty()) failure = std::move(sentence);
    return -1;
}

// The archive's own file: libzip writes, seeks and tells in it as in the file it
// would otherwise make beside its path and rename, so the caller's name is the only
// one the archive is ever under.
struct OutputFile {
    base::UniqueFd fd;
    std::filesystem::path path;
    // Shared, as this state can be gone when the sentence is read: `create_in` frees the source
    // first and looks at the string after.
    std::shared_ptr<std::string> failure;
    // The read position alone. Writes go by the descriptor's own offset, which pread leaves where
    // it is, so reading and writing don't disturb each other.
    std::uint64_t position = 0;
    zip_error_t error{};
};

// The system's error of the last call, named by the source's file.
template <class Source>
zip_int64_t system_failed(Source& source, int code) {
    int system_code = errno;
    return failed(&source.error, *source.failure, code, system_code, base::path_error(source.path, system_code));
}

// What every source of this file answers alike: its error, its end, and a refusal of
// any command it doesn't take.
template <class Source>
zip_int64_t common_command(Source* source, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    switch (command) {
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&source->error, data, length);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&source->error);
        delete source;
        return 0;
    default:
        zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

zip_int64_t output_callback(void* userdata, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* file = static_cast<OutputFile*>(userdata);
    int fd = file->fd.get();
    switch (command) {
    case ZIP_SOURCE_OPEN:
        file->position = 0;
        return 0;
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_READ: {
        auto got = ::pread(fd, data, length, static_cast<off_t>(file->position));
        if (got < 0) return system_failed(*file, ZIP_ER_READ);
        file->position += static_cast<std::uint64_t>(got);
        return got;
    }
    case ZIP_SOURCE_SEEK: {
        struct stat info;
        if (::fstat(fd, &info) != 0) return system_failed(*file, ZIP_ER_SEEK);
        // Works out the new position from the offset and whence in `data` and refuses one outside
        // the file: at 100 in a file of 120 bytes, 30 further on fails. The descriptor's offset
        // stays put; only `position` changes.
        auto position = zip_source_seek_compute_offset(file->position, static_cast<zip_uint64_t>(info.st_size), data,
                                                       length, &file->error);
        if (position < 0) return -1;
        file->position = static_cast<std::uint64_t>(position);
        return 0;
    }
    case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(file->position);
    case ZIP_SOURCE_STAT: {
        struct stat info;
        if (::fstat(fd, &info) != 0) return system_failed(*file, ZIP_ER_READ);
        auto* stat = static_cast<zip_stat_t*>(data);
        zip_stat_init(stat);
        stat->size = static_cast<zip_uint64_t>(info.st_size);
        stat->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    // ftruncate doesn't move the offset, so lseek has to follow: otherwise the next write would
    // land at the old place and leave a gap of zeros before it.
    case ZIP_SOURCE_BEGIN_WRITE:
    case ZIP_SOURCE_ROLLBACK_WRITE:
    case ZIP_SOURCE_REMOVE:
        // Writing starts from an empty file; a rollback or a removal leaves it empty,
        // and its name to the caller.
        if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) return system_failed(*file, ZIP_ER_WRITE);
        return 0;
    case ZIP_SOURCE_WRITE: {
        auto const* bytes = static_cast<char const*>(data);
        zip_uint64_t done = 0;
        // A write may take only part: if 6 of 10 bytes go out, the next round offers the remaining
        // 4. Zero counts as a failure, which also keeps the loop from running for ever.
        while (done < length) {
            auto wrote = ::write(fd, bytes + done, length - done);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) return system_failed(*file, ZIP_ER_WRITE);
            done += static_cast<zip_uint64_t>(wrote);
        }
        return static_cast<zip_int64_t>(done);
    }
    case ZIP_SOURCE_SEEK_WRITE: {
        auto* seek = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &file->error);
        if (seek == nullptr) return -1;
        if (::lseek(fd, static_cast<off_t>(seek->offset), seek->whence) < 0) return system_failed(*file, ZIP_ER_SEEK);
        return 0;
    }
    case ZIP_SOURCE_TELL_WRITE: {
        auto at = ::lseek(fd, 0, SEEK_CUR);
        if (at < 0) return system_failed(*file, ZIP_ER_TELL);
        return at;
    }
    case ZIP_SOURCE_COMMIT_WRITE:
        // On the disk before the caller renames it into place.
        if (::fsync(fd) != 0) return system_failed(*file, ZIP_ER_WRITE);
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        // libzip learns from this set what the source can do, writing included, so a command
        // handled above has to be listed here too; the -1 ends the list.
        return zip_source_make_command_bitmap(
            ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
            ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE,
            ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE,
            ZIP_SOURCE_REMOVE, ZIP_SOURCE_SUPPORTS, -1);
    default:
        return common_command(file, data, length, command);
    }
}

// An entry's file, opened only when libzip reads it and without blocking: a FIFO put
// where a file was would otherwise hold the archive (and whoever waits on it) for ever.
struct InputFile {
    std::filesystem::path path;
    std::shared_ptr<std::string> failure;
    base::UniqueFd fd;
    zip_error_t error{};
};

// The file's own status when it is open, else its path's; a refusal when it is not a
// regular file.
zip_int64_t input_status(InputFile& file, struct stat& info) {
    // libzip may ask for the status before it opens the file. Once open, the descriptor answers,
    // so a path that has been given to another file meanwhile changes nothing.
    int got = file.fd ? ::fstat(file.fd.get(), &info) : ::stat(file.path.c_str(), &info);
    if (got != 0) return system_failed(file, ZIP_ER_READ);
    if (!S_ISREG(info.st_mode)) return failed(&file.error, *file.failure, ZIP_ER_READ, EINVAL, not_regular(file.path));
    return 0;
}

zip_int64_t input_callback(void* userdata, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* file = static_cast<InputFile*>(userdata);
    struct stat info;
    switch (command) {
    case ZIP_SOURCE_OPEN:
        file->fd.reset(::open(file->path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (!file->fd) return system_failed(*file, ZIP_ER_OPEN);
        // The check `add_file` made is repeated on the file now open, as the path may lead
        // elsewhere by the time of `finish`. On refusal the descriptor is dropped, and
        // `input_status` goes by the path again.
        if (input_status(*file, info) != 0) {
            file->fd.reset();
            return -1;
        }
        return 0;
    case ZIP_SOURCE_READ: {
        ssize_t got;
        // Only an interrupted read is repeated. A short one is passed on as it is, and 0 tells
        // libzip the file has ended.
        do {
            got = ::read(file->fd.get(), data, length);
        } while (got < 0 && errno == EINTR);
        if (got < 0) return system_failed(*file, ZIP_ER_READ);
        return got;
    }
    case ZIP_SOURCE_CLOSE:
        file->fd.reset();
        return 0;
    case ZIP_SOURCE_STAT: {
        if (input_status(*file, info) != 0) return -1;
        // As a buffer of the same bytes states itself, so both give the same archive.
        auto* stat = static_cast<zip_stat_t*>(data);
        zip_stat_init(stat);
        stat->size = static_cast<zip_uint64_t>(info.st_size);
        stat->comp_size = stat->size;
        stat->comp_method = ZIP_CM_STORE;
        stat->encryption_method = ZIP_EM_NONE;
        stat->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_SEEK: {
        if (input_status(*file, info) != 0) return -1;
        auto position = zip_source_seek_compute_offset(
            static_cast<zip_uint64_t>(::lseek(file->fd.get(), 0, SEEK_CUR)), static_cast<zip_uint64_t>(info.st_size),
            data, length, &file->error);
        if (position < 0) return -1;
        if (::lseek(file->fd.get(), static_cast<off_t>(position), SEEK_SET) < 0) return system_failed(*file, ZIP_ER_SEEK);
        return 0;
    }
    case ZIP_SOURCE_TELL: {
        auto at = ::lseek(file->fd.get(), 0, SEEK_CUR);
        if (at < 0) return system_failed(*file, ZIP_ER_TELL);
        return at;
    }
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                              ZIP_SOURCE_SUPPORTS, -1);
    default:
        return common_command(file, data, length, command);
    }
}

// A source over `state`, whose callback frees it with the source; freed here when
// libzip can't make the source.
template <class State>
Result<zip_source_t*> function_source(zip_source_callback callback, State* state) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(callback, state, &error);
    // A source that was never made sends no ZIP_SOURCE_FREE, so the state is cleaned up by hand
    // here. After success it belongs to the source, and callers must not delete it.
    if (source == nullptr) {
        zip_error_fini(&state->error);
        delete state;
        return fail(error_text(&error));
    }
    zip_error_fini(&error);
    return source;
}

}  // namespace

Result<std::unique_ptr<ZipWriter>> ZipWriter::create() {
    TRY(load_zip_library());
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (source == nullptr) {
        return fail(error_text(&error));
    }
    zip_t* archive = zip_open_from_source(source, ZIP_TRUNCATE, &error);
    // A failed open leaves the source with the caller; a successful one hands it to the archive.
    if (archive == nullptr) {
        zip_source_free(source);
        return fail(error_text(&error));
    }
    // Kept past zip_close, which would otherwise free it with the archive.
    zip_source_keep(source);
    return std::unique_ptr<ZipWriter>(new ZipWriter(archive, source));
}

Result<std::unique_ptr<ZipWriter>> ZipWriter::create_in(base::UniqueFd file, std::filesystem::path const& path) {
    TRY(load_zip_library());
    auto failure = std::make_shared<std::string>();
    // From here the descriptor belongs to the output state and is closed with the source, on
    // failure as well as after `finish`.
    auto* output = new OutputFile{.fd = std::move(file), .path = path, .failure = failure};
    zip_error_init(&output->error);
    auto* source = TRY(function_source(output_callback, output));
    zip_error_t error;
    zip_error_init(&error);
    zip_t* archive = zip_open_from_source(source, ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        zip_source_free(source);
        auto text = failure->empty() ? fmt::format("{}: {}", path.string(), zip_error_strerror(&error)) : *failure;
        zip_error_fini(&error);
        return fail(text);
    }
    zip_error_fini(&error);
    // The null source tells `finish` there are no bytes to hand back. The callback's string
    // replaces the writer's own before any entry is added, so output and entries report into the
    // same one.
    auto writer = std::unique_ptr<ZipWriter>(new ZipWriter(archive, nullptr));
    writer->m_failure = std::move(failure);
    return writer;
}

Result<std::unique_ptr<ZipWriter>> ZipWriter::create_file(std::filesystem::path const& path) {
    // Opened for reading too, since the output callback answers read commands on the same
    // descriptor.
    base::UniqueFd file(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!file) {
        return fail(base::path_error(path, errno));
    }
    return create_in(std::move(file), path);
}

ZipWriter::~ZipWriter() {
    // Still set only when `finish` was never called, so the entries are dropped unwritten.
    // `m_bytes` is destroyed after this body, so the buffers outlast the sources that point into
    // them.
    if (m_archive != nullptr) {
        zip_discard(m_archive);
    }
    if (m_source != nullptr) {
        zip_source_free(m_source);
    }
}

Result<void> ZipWriter::add_source(std::string_view name, zip_source_t* source) {
    // The view may lack a closing zero, so a string is made for the call. A name already in the
    // archive is refused, as ZIP_FL_OVERWRITE isn't given.
    zip_int64_t index = zip_file_add(m_archive, std::string(name).c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        return fail(zip_strerror(m_archive));
    }
    // Once added, the source belongs to the archive, so the failure below doesn't free it. The
    // mode goes in the upper 16 bits: 0100644 is 0x81A4, giving 0x81A40000.
    auto at = static_cast<zip_uint64_t>(index);
    // 1980-01-01 00:00:00 in DOS form: time 0, date (0 << 9) | (1 << 5) | 1.
    if (zip_set_file_compression(m_archive, at, ZIP_CM_DEFLATE, 6) != 0 ||
        zip_file_set_dostime(m_archive, at, 0, 0x21, 0) != 0 ||
        zip_file_set_external_attributes(m_archive, at, 0, ZIP_OPSYS_UNIX, 0100644u << 16) != 0) {
        return fail(zip_strerror(m_archive));
    }
    return {};
}

Result<void> ZipWriter::add(std::string_view name, std::string bytes) {
    if (m_archive == nullptr) {
        return fail("the archive is already finished");
    }
    // libzip keeps a pointer into this string until `finish`. A deque doesn't move its elements
    // when it grows at the end; in a vector, a short string's bytes could move with it.
    auto const& kept = m_bytes.emplace_back(std::move(bytes));
    zip_source_t* source = zip_source_buffer(m_archive, kept.data(), kept.size(), 0);
    if (source == nullptr) {
        return fail(zip_strerror(m_archive));
    }
    return add_source(name, source);
}

Result<void> ZipWriter::add_file(std::string_view name, std::filesystem::path const& path) {
    if (m_archive == nullptr) {
        return fail("the archive is already finished");
    }
    // Without blocking: a FIFO would wait for a writer that never comes.
    base::UniqueFd probe(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!probe) {
        return fail(base::path_error(path, errno));
    }
    struct stat info;
    if (::fstat(probe.get(), &info) != 0) {
        return fail(base::path_error(path, errno));
    }
    if (!S_ISREG(info.st_mode)) {
        return fail(not_regular(path));
    }
    // Only the path is carried over; `probe` closes on return and the file is opened again in
    // `finish`.
    auto* input = new InputFile{.path = path, .failure = m_failure, .fd = {}};
    zip_error_init(&input->error);
    return add_source(name, TRY(function_source(input_callback, input)));
}

Result<std::string> ZipWriter::finish() {
    if (m_archive == nullptr) {
        return fail("the archive is already finished");
    }
    if (zip_close(m_archive) != 0) {
        // zip_close leaves the archive allocated when it fails, so its message is copied before
        // zip_discard frees it. The shared sentence is preferred because it names a path.
        std::string text = m_failure->empty() ? std::string(zip_strerror(m_archive)) : *m_failure;
        zip_discard(m_archive);
        m_archive = nullptr;
        return fail(text);
    }
    m_archive = nullptr;
    m_bytes.clear();
    // For a file archive zip_close has already written everything and freed the output source, and
    // with it the descriptor.
    if (m_source == nullptr) {
        return std::string();
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(m_source, &stat) != 0 || zip_source_open(m_source) != 0) {
        return fail(zip_error_strerror(zip_source_error(m_source)));
    }
    std::string bytes(stat.size, '\0');
    zip_int64_t got = zip_source_read(m_source, bytes.data(), bytes.size());
    zip_source_close(m_source);
    // A short read counts as a failure too, or the string would end in the zeros it was filled
    // with.
    if (got < 0 || static_cast<zip_uint64_t>(got) != stat.size) {
        return fail(zip_error_strerror(zip_source_error(m_source)));
    }
    return bytes;
}

}  // namespace varneth::archives
