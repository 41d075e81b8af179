/*
 * Opens ZIP archives through libzip and unpacks their entries under limits. An archive comes from
 * a path, a caller's ZipSource or bytes in memory, and each way ends in a ZipArchive whose name
 * list is indexed by libzip's entry numbers. check_unpack judges the sizes an archive declares
 * before anything is written, and stream then holds the data to the declared size as it is read.
 * check_local_header reads the headers again through m_source, beside libzip, and compares the two
 * records kept for an entry; its first successful pass caches the central directory in m_central.
 */
#include "archives/zip_archive.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <zip.h>
#include <zlib.h>

#include <cerrno>

#include "archives/zip_library.hpp"
#include "base/files.hpp"
#include "base/staging.hpp"
#include "base/text.hpp"

namespace varneth::archives {

namespace {

// Code points of the bytes 0x80 to 0xFF in code page 437; the lower half is ASCII.
constexpr char32_t k_cp437_upper[128] = {
    0xc7, 0xfc, 0xe9, 0xe2, 0xe4, 0xe0, 0xe5, 0xe7,
    0xea, 0xeb, 0xe8, 0xef, 0xee, 0xec, 0xc4, 0xc5,
    0xc9, 0xe6, 0xc6, 0xf4, 0xf6, 0xf2, 0xfb, 0xf9,
    0xff, 0xd6, 0xdc, 0xa2, 0xa3, 0xa5, 0x20a7, 0x192,
    0xe1, 0xed, 0xf3, 0xfa, 0xf1, 0xd1, 0xaa, 0xba,
    0xbf, 0x2310, 0xac, 0xbd, 0xbc, 0xa1, 0xab, 0xbb,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255d, 0x255c, 0x255b, 0x2510,
    0x2514, 0x2534, 0x252c, 0x251c, 0x2500, 0x253c, 0x255e, 0x255f,
    0x255a, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256c, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256b,
    0x256a, 0x2518, 0x250c, 0x2588, 0x2584, 0x258c, 0x2590, 0x2580,
    0x3b1, 0xdf, 0x393, 0x3c0, 0x3a3, 0x3c3, 0xb5, 0x3c4,
    0x3a6, 0x398, 0x3a9, 0x3b4, 0x221e, 0x3c6, 0x3b5, 0x2229,
    0x2261, 0xb1, 0x2265, 0x2264, 0x2320, 0x2321, 0xf7, 0x2248,
    0xb0, 0x2219, 0xb7, 0x221a, 0x207f, 0xb2, 0x25a0, 0xa0,
};

// The text zip_error_strerror returns belongs to the error object, so it is copied into a string
// before zip_error_fini releases it.
std::string libzip_message(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// The returned string is a copy, so it outlives the archive; the call itself has to come before
// zip_discard.
std::string libzip_message(zip_t* archive) {
    return zip_error_strerror(zip_get_error(archive));
}

// Judges a name by its components: "a/../b" and ".." fail, while "a..b", "./a", "a//b" and the
// empty name pass.
bool is_plain_path(std::string_view name) {
    if (name.starts_with('/') || name.find('\\') != std::string_view::npos) {
        return false;
    }
    std::size_t start = 0;
    // The <= lets the empty component after a trailing slash take its turn: for "a/" the second
    // round starts at 2, the size, where substr is still allowed, and the third start, 3, ends the
    // loop.
    while (start <= name.size()) {
        auto end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

// The choice is made for the whole name: one byte sequence that is not UTF-8 makes every byte of
// it code page 437. The lone byte 0x81 is not UTF-8, so it takes table entry 1, U+00FC, and comes
// out as the two bytes C3 BC.
std::string zip_name_text(std::string_view raw) {
    if (base::is_valid_utf8(raw)) {
        return std::string(raw);
    }
    std::string text;
    // A first guess, not a bound: table values from U+0800 up take three bytes each, and the
    // string grows if it must.
    text.reserve(raw.size() * 2);
    // The byte is unsigned so that values from 0x80 up give a table index of 0 to 127 and not a
    // negative one.
    for (unsigned char byte : raw) {
        base::append_utf8(text, byte < 0x80 ? char32_t(byte) : k_cp437_upper[byte - 0x80]);
    }
    return text;
}

namespace {

// Every entry's name, in the archive's order, as text.
Result<std::vector<std::string>> entry_names(zip_t* archive) {
    auto count = zip_get_num_entries(archive, 0);
    std::vector<std::string> names;
    // libzip answers -1 where it has no count; the clamp keeps that from turning into a huge
    // reservation, and the loop then runs zero times.
    names.reserve(static_cast<std::size_t>(std::max<zip_int64_t>(count, 0)));
    for (zip_int64_t index = 0; index < count; ++index) {
        // The raw flag keeps libzip from converting the name, so zip_name_text is the one place
        // that decodes it, here and in check_local_header.
        char const* raw = zip_get_name(archive, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_RAW);
        if (raw == nullptr) {
            return fail(libzip_message(archive));
        }
        names.push_back(zip_name_text(raw));
    }
    return names;
}

// A file read by position through a descriptor of its own, for the header checks of an
// archive libzip reads through another descriptor of the same file.
class FileSource final : public ZipSource {
public:
    // The length is fixed when the archive opens. If the file shrinks later, a read past its new
    // end comes back from read_file_at as a failure.
    FileSource(base::UniqueFd fd, std::uint64_t length) : m_fd(std::move(fd)), m_length(length) {}
    std::uint64_t length() const override { return m_length; }
    Result<std::size_t> read_at(std::uint64_t position, std::span<char> out) override {
        return read_file_at(m_fd.get(), out.data(), out.size(), position);
    }

private:
    base::UniqueFd m_fd;
    std::uint64_t m_length;
};

}  // namespace

ZipArchive::ZipArchive(zip_t* archive, std::vector<std::string> names)
    : m_archive(archive), m_names(std::move(names)) {}

ZipArchive::~ZipArchive() {
    // Discarding closes the archive without writing. For an archive from open_source it also makes
    // libzip call source_callback, which uses the ZipSource, so this must run while m_source is
    // alive; members are destroyed after the destructor's body.
    zip_discard(m_archive);
}

Result<std::shared_ptr<ZipArchive>> ZipArchive::open(std::filesystem::path const& path) {
    // Stands before the first libzip call. The member functions need no such line, since a
    // ZipArchive exists only once this has succeeded.
    TRY(load_zip_library());
    // Never waits on a FIFO or a device named as an archive: only a regular file opens.
    auto fd = TRY(base::open_regular_file(path));
    // The header checks read the very file libzip reads, through a descriptor of their
    // own so libzip's read position is never moved under it.
    struct stat status {};
    // The duplicate lives on after libzip closes its own descriptor. Both share one file offset,
    // so it is the positioned pread in read_file_at that leaves libzip's place alone. The 3 keeps
    // the new number clear of standard input, output and error.
    base::UniqueFd own(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3));
    if (!own || ::fstat(own.get(), &status) != 0) {
        return fail(base::path_error(path, errno));
    }
    int code = 0;
    zip_t* archive = zip_fdopen(fd.get(), ZIP_RDONLY, &code);
    // When zip_fdopen fails the descriptor is still ours, and `fd` closes it on the way out.
    if (archive == nullptr) {
        return fail(libzip_message(code));
    }
    fd.release();  // libzip owns the descriptor now
    auto names = entry_names(archive);
    if (!names) {
        // No ZipArchive owns the handle yet, so this path has to discard it by hand.
        zip_discard(archive);
        return fail(names.error());
    }
    std::shared_ptr<ZipArchive> opened(new ZipArchive(archive, std::move(*names)));
    opened->m_source = std::make_shared<FileSource>(std::move(own), static_cast<std::uint64_t>(status.st_size));
    return opened;
}

namespace {

// libzip's view of a ZipSource: a read position and the last error.
struct SourceState {
    // Not owned. open_source holds the source during opening, and the ZipArchive's m_source holds
    // it afterwards.
    ZipSource* source = nullptr;
    std::uint64_t position = 0;
    zip_error_t error{};
    // The ZipSource's own error text, kept because libzip's error carries just codes.
    std::string message;
};

// Answers libzip's commands by its convention: -1 for a failure, whose codes libzip then fetches
// with ZIP_SOURCE_ERROR, otherwise 0 or a count. The state belongs to libzip once the source is
// created, and ends with ZIP_SOURCE_FREE.
zip_int64_t source_callback(void* userdata, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* state = static_cast<SourceState*>(userdata);
    std::uint64_t size = state->source->length();
    switch (command) {
    // Opening does not rewind: the position stays where it was until a seek moves it.
    case ZIP_SOURCE_OPEN:
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_READ: {
        std::uint64_t done = 0;
        // Short reads are joined until the request or the source is used up. With 100 bytes in the
        // source, position 90 and a request for 64, `want` is 10 and the answer is 10; at the end
        // it is 0. read_at has to give at least one byte or fail, since nothing else moves the
        // loop on.
        while (done < length && state->position < size) {
            auto want = std::min<std::uint64_t>(length - done, size - state->position);
            auto got = state->source->read_at(
                state->position, std::span<char>(static_cast<char*>(data) + done, static_cast<std::size_t>(want)));
            if (!got) {
                state->message = got.error();
                zip_error_set(&state->error, ZIP_ER_READ, EIO);
                return -1;
            }
            done += *got;
            state->position += *got;
        }
        return static_cast<zip_int64_t>(done);
    }
    case ZIP_SOURCE_STAT: {
        auto* stat = static_cast<zip_stat_t*>(data);
        zip_stat_init(stat);
        stat->size = size;
        // Just the size is marked valid, so libzip takes nothing else from this record.
        stat->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&state->error, data, length);
    case ZIP_SOURCE_FREE:
        // The last command libzip sends. `state` is gone after it, so nothing may read the state
        // once the archive is discarded or the source freed.
        zip_error_fini(&state->error);
        delete state;
        return 0;
    case ZIP_SOURCE_SEEK: {
        // Works out the new position from the offset and origin in `data`, and refuses one outside
        // 0 to `size`, which keeps the subtraction in the read loop from wrapping.
        auto position = zip_source_seek_compute_offset(state->position, size, data, length, &state->error);
        if (position < 0) {
            return -1;
        }
        state->position = static_cast<std::uint64_t>(position);
        return 0;
    }
    case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(state->position);
    case ZIP_SOURCE_SUPPORTS:
        // The list must end in -1. Seek and tell mark the source as seekable, which libzip needs
        // to reach the directory at the archive's end; no write command is offered.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                              ZIP_SOURCE_SUPPORTS, -1);
    default:
        zip_error_set(&state->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

}  // namespace

// Ownership moves in steps: `state` is ours until the zip source exists, the zip source is ours
// until the archive opens, and from then on discarding the archive releases both.
Result<std::shared_ptr<ZipArchive>> ZipArchive::open_source(std::shared_ptr<ZipSource> source) {
    TRY(load_zip_library());
    auto* state = new SourceState;
    state->source = source.get();
    zip_error_init(&state->error);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* zip_source = zip_source_function_create(source_callback, state, &error);
    // Without a zip source libzip never sends ZIP_SOURCE_FREE, so the state is released here.
    if (zip_source == nullptr) {
        zip_error_fini(&state->error);
        delete state;
        std::string message = zip_error_strerror(&error);
        zip_error_fini(&error);
        return fail(message);
    }
    zip_t* archive = zip_open_from_source(zip_source, ZIP_RDONLY, &error);
    if (archive == nullptr) {
        // The source's own sentence says more than libzip's "Read error".
        std::string message = state->message.empty() ? zip_error_strerror(&error) : state->message;
        // A failed open leaves the zip source with the caller. Freeing it deletes `state`, which
        // is why the message is copied out first.
        zip_source_free(zip_source);
        zip_error_fini(&error);
        return fail(message);
    }
    zip_error_fini(&error);
    auto names = entry_names(archive);
    if (!names) {
        zip_discard(archive);
        return fail(names.error());
    }
    std::shared_ptr<ZipArchive> opened(new ZipArchive(archive, std::move(*names)));
    // Keeps alive the object that `state` points to without owning, and gives check_local_header
    // its way to the bytes.
    opened->m_source = std::move(source);
    return opened;
}

namespace {

// An archive held in memory, which libzip reads in place.
class BytesSource final : public ZipSource {
public:
    explicit BytesSource(std::string bytes) : m_bytes(std::move(bytes)) {}
    std::uint64_t length() const override { return m_bytes.size(); }
    Result<std::size_t> read_at(std::uint64_t position, std::span<char> out) override {
        // `position` must not lie past the end, or the subtraction would wrap. source_callback
        // reads just while it is below the size, and read_exactly checks the range first.
        auto count = std::min<std::uint64_t>(out.size(), m_bytes.size() - position);
        std::copy_n(m_bytes.data() + position, count, out.data());
        return static_cast<std::size_t>(count);
    }

private:
    std::string m_bytes;
};

}  // namespace

Result<std::shared_ptr<ZipArchive>> ZipArchive::open_bytes(std::string bytes) {
    return open_source(std::make_shared<BytesSource>(std::move(bytes)));
}

// Compares the decoded text exactly, case included, in archive order; of two entries with the same
// name the earlier index is returned.
std::optional<std::size_t> ZipArchive::find(std::string_view name) const {
    for (std::size_t index = 0; index < m_names.size(); ++index) {
        if (m_names[index] == name) {
            return index;
        }
    }
    return std::nullopt;
}

// 0 means an empty entry or one whose size libzip doesn't know. stream takes it at its word, so
// the first byte of such an entry is already one too many.
std::uint64_t ZipArchive::declared_size(std::size_t index) const {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(m_archive, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
        return 0;
    }
    return stat.size;
}

// 0 also stands for an unknown size, and past_ratio counts that as past any ratio once the
// unpacked size reaches the floor.
std::uint64_t ZipArchive::packed_size(std::size_t index) const {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(m_archive, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_COMP_SIZE)) {
        return 0;
    }
    return stat.comp_size;
}

// An absent checksum is nullopt and not 0, because 0 is a real CRC-32, that of an empty file.
std::optional<std::uint32_t> ZipArchive::declared_crc32(std::size_t index) const {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(m_archive, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_CRC)) {
        return std::nullopt;
    }
    return stat.crc;
}

// The file type and permission bits of an entry, or 0 when the archive records none.
std::uint32_t ZipArchive::unix_mode(std::size_t index) const {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(m_archive, index, 0, &system, &attributes) != 0 || attributes == 0) {
        return 0;
    }
    // DOS attributes hold no Unix mode, so one is made up from two bits: 0x10 marks a directory
    // and 0x01 a read-only file.
    if (system == ZIP_OPSYS_DOS) {
        if ((attributes & 0x10) != 0) {
            return 040775;
        }
        return (attributes & 0x01) != 0 ? 0100444 : 0100664;
    }
    // Other systems are read as keeping the mode in the upper 16 bits. 0x89ED0000 gives 0104755,
    // and the mask drops the setuid, setgid and sticky bits, leaving 0100755.
    return (attributes >> 16) & ~07000u;
}

namespace {

constexpr std::size_t k_piece = 65'536;

// One open entry, closed when it goes.
struct OpenEntry {
    // Null when libzip could not open the entry, so users check it before reading. The struct
    // closes the file once, so it must not be copied.
    zip_file_t* file = nullptr;
    ~OpenEntry() {
        if (file != nullptr) zip_fclose(file);
    }
};

// Rounds up without adding to `bytes` first, which could overflow near the top of the range:
// 1,048,577 bytes give 2, and 0 gives 0.
std::uint64_t mebibytes_up(std::uint64_t bytes) {
    return bytes / (1u << 20) + (bytes % (1u << 20) != 0 ? 1 : 0);
}

}  // namespace

std::string larger_than_declared_text(std::string_view entry) {
    return fmt::format("{} is larger than the archive says: the pack is damaged or hostile", entry);
}

// Returns the number of bytes handed to the sink. On a failure the sink may already hold earlier
// pieces, so the caller has to treat its output as partial; the EntryFailure tells which stage
// stopped.
Result<std::uint64_t, EntryError> ZipArchive::stream(std::size_t index, std::uint64_t limit,
                                                     EntrySink const& sink) const {
    auto declared = declared_size(index);
    // Refused on the declared size alone, before any data is unpacked. A limit of whole mebibytes
    // is shown as such, 67,108,864 as "64 MiB", and 1000 as "1000 bytes".
    if (declared > limit) {
        auto amount = limit % (1u << 20) == 0 ? fmt::format("{} MiB", limit >> 20) : fmt::format("{} bytes", limit);
        return tl::unexpected(
            EntryError{EntryFailure::OverLimit, fmt::format("{} is larger than {}", name(index), amount)});
    }
    OpenEntry entry{zip_fopen_index(m_archive, index, 0)};
    if (entry.file == nullptr) {
        return tl::unexpected(EntryError{EntryFailure::Read, libzip_message(m_archive)});
    }
    // One buffer serves all pieces, so the view given to the sink holds good just until the sink
    // returns.
    std::string buffer(k_piece, '\0');
    std::uint64_t total = 0;
    for (;;) {
        auto got = zip_fread(entry.file, buffer.data(), buffer.size());
        if (got < 0) {
            return tl::unexpected(EntryError{EntryFailure::Read, zip_error_strerror(zip_file_get_error(entry.file))});
        }
        if (got == 0) {
            return total;
        }
        // Counted before the sink sees the piece, so no byte past the declared size is handed on.
        // As the declared size is within `limit`, this one comparison keeps both.
        total += static_cast<std::uint64_t>(got);
        // The declared size is what every check before this one judged; bytes past it
        // are a lie about the entry, not more of it.
        if (total > declared) {
            return tl::unexpected(EntryError{EntryFailure::OverDeclared, larger_than_declared_text(name(index))});
        }
        if (auto taken = sink(std::string_view(buffer.data(), static_cast<std::size_t>(got))); !taken) {
            return tl::unexpected(EntryError{EntryFailure::Sink, taken.error()});
        }
    }
}

// Writes from the descriptor's current position and leaves it open. `shown` serves just to name
// the target in a write error; the size rules are those of stream.
Result<std::uint64_t, EntryError> ZipArchive::copy_to(std::size_t index, std::uint64_t limit, int fd,
                                                      std::filesystem::path const& shown) const {
    return stream(index, limit, [&](std::string_view piece) -> Result<void> {
        if (auto written = base::write_all(fd, piece); !written) {
            return fail("{}: {}", shown.string(), written.error());
        }
        return {};
    });
}

// Reads without asking the declared size, and stops at `limit` with no error: a longer entry comes
// back cut, so a result of exactly `limit` bytes does not tell whether more follow.
Result<std::string> ZipArchive::read(std::size_t index, std::size_t limit) const {
    OpenEntry entry{zip_fopen_index(m_archive, index, 0)};
    if (entry.file == nullptr) {
        return fail(libzip_message(m_archive));
    }
    std::string bytes;
    char buffer[65536];
    while (bytes.size() < limit) {
        // Asks for no more than is left under the limit: for 100,000 bytes a full first read takes
        // 65,536 and the second asks for 34,464.
        auto wanted = std::min<std::size_t>(sizeof buffer, limit - bytes.size());
        auto got = zip_fread(entry.file, buffer, wanted);
        if (got < 0) {
            return fail(zip_error_strerror(zip_file_get_error(entry.file)));
        }
        if (got == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

namespace {

constexpr std::uint32_t k_local_signature = 0x04034b50;
// The fixed part of a local header; the name and the extra field follow it, with their lengths at
// offsets 26 and 28.
constexpr std::size_t k_local_size = 30;
// Bit 3 of the flags: the CRC-32 and sizes follow the data, and the local header may
// hold zeros for them.
constexpr std::uint16_t k_data_descriptor = 0x0008;

std::uint64_t little(std::string_view bytes, std::size_t at, int width) {
    return read_little_endian({reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size()}, at, width);
}

// Exactly `size` bytes at `position` of the source, or why not.
Result<std::string> read_exactly(ZipSource& source, std::uint64_t position, std::uint64_t size) {
    // The end is tested by subtraction, because position plus size could wrap around. It comes
    // before the allocation, so a forged size cannot ask for more memory than the archive has
    // bytes.
    if (position > source.length() || size > source.length() - position) {
        return invalid_zip("a header lies past the end of the archive");
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        done += TRY(source.read_at(position + done, std::span<char>(bytes.data() + done, bytes.size() - done)));
    }
    return bytes;
}

// The ZIP64 extra field's values among `extra`, taken in its fixed order for those of
// `fields` that read 0xFFFFFFFF; a value the field lacks stays as it was.
void apply_zip64(std::string_view extra, std::initializer_list<std::uint64_t*> fields) {
    std::size_t at = 0;
    // The extra data is a run of records, each a 2-byte id, a 2-byte size and that many bytes. A
    // record that claims more than is left ends the walk with the fields unchanged.
    while (at + 4 <= extra.size()) {
        auto id = little(extra, at, 2);
        auto size = static_cast<std::size_t>(little(extra, at + 2, 2));
        if (size > extra.size() - at - 4) {
            return;
        }
        if (id == 0x0001) {
            std::size_t value = at + 4;
            for (auto* field : fields) {
                // A value is stored just for a field that was full. With uncompressed at
                // 0xFFFFFFFF and compressed at 500, the first 8 bytes go to uncompressed and 500
                // stays; taking a slot for each field would shift the later ones.
                if (*field != 0xFFFFFFFF) {
                    continue;
                }
                if (value + 8 > at + 4 + size) {
                    return;
                }
                *field = little(extra, value, 8);
                value += 8;
            }
            return;
        }
        at += 4 + size;
    }
}

}  // namespace

// Fails at the first difference between an entry's local header and its central record. Though
// const, the first call fills m_central with no lock of its own, so first calls on one archive
// must not overlap.
Result<void> ZipArchive::check_local_header(std::size_t index) const {
    if (m_source == nullptr) {
        return invalid_zip("its headers cannot be read again");
    }
    if (m_central.empty()) {
        auto length = m_source->length();
        // An archive shorter than the tail size is read whole, from position 0.
        auto tail_position = length > k_zip_tail_size ? length - k_zip_tail_size : 0;
        auto tail = TRY(read_exactly(*m_source, tail_position, length - tail_position));
        auto end = TRY(find_end_record(
            std::span(reinterpret_cast<std::uint8_t const*>(tail.data()), tail.size()), tail_position));
        // Checked before the directory is read, since its size comes from the archive and decides
        // the next allocation.
        if (end.directory_size > k_zip_directory_limit) {
            return invalid_zip("ZIP central directory size exceeds the 64 MiB limit");
        }
        // Where libzip reads the directory: at the offset the end record states.
        auto directory = TRY(read_exactly(*m_source, end.directory_offset, end.directory_size));
        // Built aside and moved into m_central once every name has matched, so a failed pass
        // leaves the cache empty and the next call reads again.
        std::vector<CentralRecord> records;
        records.reserve(m_names.size());
        auto directory_bytes = std::span(reinterpret_cast<std::uint8_t const*>(directory.data()), directory.size());
        std::size_t at = 0;
        // Runs over libzip's entries, so record n belongs to m_names[n] and one index serves both.
        for (std::size_t entry = 0; entry < m_names.size(); ++entry) {
            auto header = read_central_header(directory_bytes, at);
            if (!header) {
                return invalid_zip("its central directory reads differently the second time");
            }
            CentralRecord record{*header, directory.substr(at + k_central_header_size, header->name_size)};
            apply_zip64(std::string_view(directory).substr(at + k_central_header_size + header->name_size,
                                                           header->extra_size),
                        {&record.uncompressed, &record.compressed, &record.offset});
            // Ties this reading of the directory to libzip's: a name that differs means the two
            // are not looking at the same entries.
            if (zip_name_text(record.raw_name) != m_names[entry]) {
                return invalid_zip("its central directory reads differently the second time");
            }
            records.push_back(std::move(record));
            at += header->size();
        }
        m_central = std::move(records);
    }
    // at() throws for an index past the last entry.
    auto const& central = m_central.at(index);
    auto shown = base::quoted_text(name(index));
    auto header = read_exactly(*m_source, central.offset, k_local_size);
    if (!header || little(*header, 0, 4) != k_local_signature) {
        return invalid_zip(fmt::format("{}: its local header is missing", shown));
    }
    // The lengths come from the local header itself, as its extra field may differ in length from
    // the central one.
    auto name_size = static_cast<std::size_t>(little(*header, 26, 2));
    auto extra_size = static_cast<std::size_t>(little(*header, 28, 2));
    auto rest = read_exactly(*m_source, central.offset + k_local_size, name_size + extra_size);
    if (!rest) {
        return invalid_zip(fmt::format("{}: its local header is cut short", shown));
    }
    auto local_name = std::string_view(*rest).substr(0, name_size);
    // Raw bytes are compared, not decoded text, since two spellings in different encodings can
    // decode to the same name.
    if (local_name != central.raw_name) {
        return invalid_zip(fmt::format("{}: its local header names {}", shown,
                                   base::quoted_text(zip_name_text(local_name))));
    }
    if (little(*header, 8, 2) != central.method) {
        return invalid_zip(fmt::format("{}: its local header gives another compression method", shown));
    }
    auto flags = static_cast<std::uint16_t>(little(*header, 6, 2));
    // With bit 3 set the comparison of sizes and checksum is skipped: flags of 0x0808 leave 0x0008
    // here, and zeros in the header are then no mismatch.
    if ((flags & k_data_descriptor) == 0) {
        auto crc = static_cast<std::uint32_t>(little(*header, 14, 4));
        std::uint64_t compressed = little(*header, 18, 4);
        std::uint64_t uncompressed = little(*header, 22, 4);
        // The header stores compressed before uncompressed, but the ZIP64 field holds uncompressed
        // first, so the order of this list matters.
        apply_zip64(std::string_view(*rest).substr(name_size), {&uncompressed, &compressed});
        if (crc != central.crc || compressed != central.compressed || uncompressed != central.uncompressed) {
            return invalid_zip(fmt::format("{}: its local header gives other sizes or another CRC-32", shown));
        }
    }
    return {};
}

std::vector<std::size_t> every_entry(ZipArchive const& archive) {
    std::vector<std::size_t> indices(archive.size());
    for (std::size_t index = 0; index < indices.size(); ++index) indices[index] = index;
    return indices;
}

std::uint64_t declared_total(ZipArchive const& archive, std::span<std::size_t const> indices) {
    std::uint64_t total = 0;
    for (auto index : indices) {
        auto size = archive.declared_size(index);
        // Sticks at UINT64_MAX where the sum would overflow, so a huge total can't wrap to a small
        // one that passes a limit.
        total = size > UINT64_MAX - total ? UINT64_MAX : total + size;
    }
    return total;
}

namespace {

// The folder as the user knows it: a folder built under a staging name is named by the
// folder it is built in (the instances folder for an instance being imported), where
// it takes its place once whole.
std::filesystem::path known_folder(std::filesystem::path const& folder) {
    // Keeps the components before the first staging name: a path of "/data/instances", a staging
    // folder and "mods" gives "/data/instances". If the very first component is a staging name
    // nothing is left, and the folder is returned as it came.
    std::filesystem::path known;
    for (auto const& part : folder) {
        if (base::is_staging_name(part.string())) break;
        known /= part;
    }
    return known.empty() ? folder : known;
}

}  // namespace

Result<void> check_unpack_room(std::filesystem::path const& folder, std::uint64_t bytes) {
    struct statvfs status {};
    if (::statvfs(folder.c_str(), &status) != 0) {
        return fail(base::path_error(folder, errno));
    }
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize. The cast widens it
    // before the product.
    auto free = static_cast<std::uint64_t>(status.f_bavail) * status.f_frsize;
    if (bytes > free) {
        // Free space is rounded down and the need up, so the sentence can't show two equal
        // numbers: 10.5 MiB free against 10.7 reads as 10 and 11.
        return fail("{} has {} MiB free, and the archive unpacks to {} MiB: make room first.",
                    known_folder(folder).string(), free >> 20, mebibytes_up(bytes));
    }
    // Follows the test above, without which the subtraction could wrap. Leaving exactly the margin
    // is accepted.
    if (free - bytes < k_unpack_free_margin) {
        return fail("{} has {} MiB free, and the archive unpacks to {} MiB, which would leave less than {} MiB: make "
                    "room first.",
                    known_folder(folder).string(), free >> 20, mebibytes_up(bytes), k_unpack_free_margin >> 20);
    }
    return {};
}

namespace {

// "4.0 GiB", "1.5 MiB", "12 KiB", "300 bytes": the sizes of the unpack sentences.
std::string size_text(std::uint64_t bytes) {
    constexpr std::uint64_t k_kib = 1u << 10;
    constexpr std::uint64_t k_mib = 1u << 20;
    constexpr std::uint64_t k_gib = 1u << 30;
    if (bytes >= k_gib) return fmt::format("{:.1f} GiB", static_cast<double>(bytes) / static_cast<double>(k_gib));
    if (bytes >= k_mib) return fmt::format("{:.1f} MiB", static_cast<double>(bytes) / static_cast<double>(k_mib));
    // Whole KiB, rounded down: 2047 bytes read "1 KiB", while 1,572,864 bytes read "1.5 MiB".
    if (bytes >= k_kib) return fmt::format("{} KiB", bytes / k_kib);
    return fmt::format("{} bytes", bytes);
}

struct KindCap {
    std::uint64_t cap;
    std::string_view name;
};

KindCap kind_cap(UnpackKind kind) {
    switch (kind) {
    case UnpackKind::Modpack: return {k_modpack_unpack_cap, "modpack"};
    case UnpackKind::Instance: return {k_instance_unpack_cap, "instance archive"};
    case UnpackKind::ModPackage: return {k_mod_package_unpack_cap, "mod package"};
    case UnpackKind::ShaderPack: return {k_shader_pack_unpack_cap, "shader pack"};
    }
    // Reached just by a value outside the enumerators, which gets the modpack's cap. With no
    // default in the switch, a compiler can warn about a kind left out.
    return {k_modpack_unpack_cap, "modpack"};
}

// Past the ratio: more than `k_unpack_ratio_cap` times the packed bytes, once past the
// floor. A stored size of 0 with bytes to unpack is past any ratio.
bool past_ratio(std::uint64_t unpacked, std::uint64_t packed) {
    if (unpacked < k_unpack_ratio_floor) return false;
    // Divides instead of multiplying the packed size, which could overflow; the remainder catches
    // fractions. Were the cap 100, 1000 bytes from 10 would pass, and 1001 would give quotient 100
    // with 1 left over and be past it.
    return packed == 0 || unpacked / packed > k_unpack_ratio_cap ||
           (unpacked / packed == k_unpack_ratio_cap && unpacked % packed != 0);
}

std::uint64_t add_capped(std::uint64_t total, std::uint64_t size) {
    return size > UINT64_MAX - total ? UINT64_MAX : total + size;
}

}  // namespace

// Works on declared sizes alone and unpacks nothing. The ratio of the whole, the ratio of each
// entry, the cap for the kind and the room on disk are tried in that order, and the first to fail
// gives the message.
Result<void> check_unpack(ZipArchive const& archive, std::span<std::size_t const> entries, UnpackPlan const& plan) {
    std::uint64_t unpacked = 0;
    std::uint64_t packed = 0;
    for (auto index : entries) {
        unpacked = add_capped(unpacked, archive.declared_size(index));
        packed = add_capped(packed, archive.packed_size(index));
    }
    // The whole first, which tells a bomb of many entries as one; then each entry, so
    // one among honest files is named.
    if (past_ratio(unpacked, packed)) {
        return fail("{} unpacks to {} from {}: not imported.", plan.shown, size_text(unpacked), size_text(packed));
    }
    for (auto index : entries) {
        auto size = archive.declared_size(index);
        auto stored = archive.packed_size(index);
        if (past_ratio(size, stored)) {
            return fail("{} unpacks to {} from {}: not imported.", archive.name(index), size_text(size),
                        size_text(stored));
        }
    }
    auto [cap, kind] = kind_cap(plan.kind);
    if (unpacked > cap) {
        return fail("{} unpacks to {}, past the {} a {} may hold: not imported.", plan.shown, size_text(unpacked),
                    size_text(cap), kind);
    }
    // Without a folder the disk is not asked. Bytes the caller will write besides the archive
    // count toward the room needed, but not toward the cap above.
    if (plan.folder) {
        TRY(check_unpack_room(*plan.folder, add_capped(unpacked, plan.also_written)));
    }
    return {};
}

// One name that is not plain refuses the whole archive, so a returned list holds just relative
// paths without ".." components or backslashes.
Result<ArchiveEntries> list_archive_entries(std::filesystem::path const& path) {
    auto archive = TRY(ZipArchive::open(path));
    for (auto const& name : archive->names()) {
        if (!is_plain_path(name)) {
            return fail("{} is not a plain path", base::quoted_text(name));
        }
    }
    // Copied before the archive is moved into the result, after which the local pointer is null.
    auto names = archive->names();
    return ArchiveEntries{std::move(archive), std::move(names)};
}

// False means the file is missing, is a link or doesn't match; an error means that it could not be
// examined.
Result<bool> file_has_size_and_crc32(std::filesystem::path const& path, std::uint64_t size, std::uint32_t crc) {
    base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) {
        // O_NOFOLLOW makes a symbolic link as the last component fail with ELOOP, which counts as
        // no match, like a missing file.
        if (errno == ENOENT || errno == ELOOP) {
            return false;
        }
        return fail(base::path_error(path, errno));
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        return fail(base::path_error(path, errno));
    }
    // The size settles most mismatches without reading any data.
    if (!S_ISREG(status.st_mode) || static_cast<std::uint64_t>(status.st_size) != size) {
        return false;
    }
    // With a null buffer zlib's crc32 returns its starting value, which the pieces are then folded
    // into one after another.
    uLong sum = crc32(0, nullptr, 0);
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return fail(base::path_error(path, errno));
        }
        if (got == 0) {
            break;
        }
        sum = crc32(sum, reinterpret_cast<Bytef const*>(buffer), static_cast<uInt>(got));
    }
    return static_cast<std::uint32_t>(sum) == crc;
}

// Returns between 1 and `want` bytes, so callers loop for the rest. An interrupted call is
// repeated.
Result<std::size_t> read_file_at(int fd, char* out, std::uint64_t want, std::uint64_t position) {
    while (true) {
        auto got = ::pread(fd, out, want, static_cast<off_t>(position));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return fail("i/o error: {}", base::system_error_text(errno));
        }
        // End of file counts as a failure: callers ask within the length noted at opening, so
        // reaching it means the file has shrunk. It also spares their loops a success that makes
        // no progress.
        if (got == 0) {
            return fail("i/o error: failed to fill whole buffer");
        }
        return static_cast<std::size_t>(got);
    }
}

}  // namespace varneth::archives
