// Sections: routes and assets; the XZ byte source; the tar reader; sdk_unpack;
// mark_installed.
#include "mod_package/native/sdk_unpack.hpp"

#include <fcntl.h>
#include <lzma.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "base/text.hpp"

namespace varneth::mod_package::native {

namespace fs = std::filesystem;

namespace {

// The whole message goes into one field, since text() returns an Io error's field 0 unchanged.
SdkError io_error(std::string const& subject, int error_number) {
    return SdkError{SdkError::Kind::Io, {subject + ": " + base::system_error_text(error_number)}, {}};
}

}  // namespace

// Gives the file names a route needs, in the route's order: runtime for x86_64-unknown-linux-gnu
// on the server is "runtime-x86_64-unknown-linux-gnu-server.tar.xz". A route with no SDK kinds
// gives an empty list, not an error.
SdkResult<std::vector<std::string>> route_assets(SdkIndex const& index, std::string_view route, std::string_view target,
                                                 bool server) {
    auto found = index.inputs.routes.find(std::string(route));
    if (found == index.inputs.routes.end()) {
        return tl::unexpected(SdkError{SdkError::Kind::NoRoute, {std::string(route)}, {}});
    }
    std::vector<std::string> names;
    std::vector<std::string> missing;
    for (auto kind : found->second.sdk) {
        auto name = fmt::format("{}-{}{}.tar.xz", asset_kind_name(kind), target, server ? "-server" : "");
        if (!index.assets.contains(name)) {
            // Gathered instead of returned at once, so that the error lists each absent asset.
            // This copies the name, because the next step moves it away.
            missing.push_back(name);
        }
        names.push_back(std::move(name));
    }
    if (!missing.empty()) {
        return tl::unexpected(SdkError{SdkError::Kind::MissingAssets, std::move(missing), {}});
    }
    return names;
}

// Returns a copy, so the result does not depend on the index staying alive.
SdkResult<SdkAsset> find_asset(SdkIndex const& index, std::string_view name) {
    auto found = index.assets.find(std::string(name));
    if (found == index.assets.end()) {
        return tl::unexpected(SdkError{SdkError::Kind::NotListed, {std::string(name)}, {}});
    }
    return found->second;
}

// ---- The XZ byte source ----

namespace {

// The decompressed stream of an open .xz file, counted against a limit: every read adds
// what it returned and fails once the count is past the limit.
class CountingReader {
public:
    // The descriptor is borrowed: it is read from its current offset and not closed here, so it
    // must stay open as long as the reader is used.
    CountingReader(int fd, std::uint64_t limit) : m_fd(fd), m_limit(limit) {}
    // m_stream begins as LZMA_STREAM_INIT, which lzma_end accepts, so this also works when start()
    // failed or was not called.
    ~CountingReader() { lzma_end(&m_stream); }
    // A copy would share the decoder's internal state, and both destructors would free it.
    CountingReader(CountingReader const&) = delete;
    CountingReader& operator=(CountingReader const&) = delete;

    // Past the limit exactly when a read failed for that reason; unpack_tar_xz uses this to tell a
    // too large archive from a damaged one.
    std::uint64_t counted() const { return m_counted; }

    // Must succeed before the first read(). With flags 0 the decoder stops after one XZ stream and
    // does not go on to a second one joined to it.
    Result<void> start() {
        // The decoder's memory, dictionary included, stays within 64 MiB.
        if (lzma_stream_decoder(&m_stream, 64u << 20, 0) != LZMA_OK) {
            return fail("the XZ decoder could not start");
        }
        return {};
    }

    // Up to `size` bytes; 0 at the end of the stream.
    Result<std::size_t> read(unsigned char* out, std::size_t size) {
        // A request for 0 bytes must leave here, because the loop below takes an unchanged
        // avail_out as no progress.
        if (m_finished || size == 0) {
            return 0;
        }
        m_stream.next_out = out;
        m_stream.avail_out = size;
        // Repeats until at least one byte comes out, since headers and partial blocks use up input
        // without giving output. It then returns what there is, which may be less than asked for.
        while (m_stream.avail_out == size) {
            if (m_stream.avail_in == 0 && !m_input_ended) {
                ssize_t got = ::read(m_fd, m_input, sizeof m_input);
                if (got < 0) {
                    if (errno == EINTR) {
                        // avail_in is still 0, so the next round repeats the interrupted read.
                        continue;
                    }
                    return fail(base::system_error_text(errno));
                }
                // A read of 0 bytes is the end of the file. From then on nothing more is read, and
                // LZMA_FINISH tells the decoder that no input will follow.
                m_input_ended = got == 0;
                m_stream.next_in = m_input;
                m_stream.avail_in = static_cast<std::size_t>(got);
            }
            lzma_ret ret = lzma_code(&m_stream, m_input_ended ? LZMA_FINISH : LZMA_RUN);
            // The last call may have produced bytes too, so this leaves the loop to count and
            // return them; the next read() then gives 0.
            if (ret == LZMA_STREAM_END) {
                m_finished = true;
                break;
            }
            // The decoder can get no further and the file has ended, so the archive is cut short,
            // not corrupt.
            if (ret == LZMA_BUF_ERROR && m_input_ended) {
                return fail("unexpected end of file");
            }
            // How much memory is needed is known from the data, so the limit given in start()
            // shows up here and not there.
            if (ret == LZMA_MEMLIMIT_ERROR) {
                return fail("the XZ dictionary is over 64 MiB");
            }
            if (ret != LZMA_OK) {
                return fail("corrupt XZ data");
            }
        }
        std::size_t produced = size - m_stream.avail_out;
        // Added before the check, so that counted() stays past the limit after the failure. A
        // limit of 100 lets exactly 100 bytes through and fails at the 101st.
        m_counted += produced;
        if (m_counted > m_limit) {
            return fail("over the limit");
        }
        return produced;
    }

    // Exactly `size` bytes, or a failure.
    Result<void> read_exact(unsigned char* out, std::size_t size) {
        // read() may return less than asked, hence the loop. A size of 0 succeeds without touching
        // the source, which skip_padding relies on for bodies that fill their last block.
        while (size > 0) {
            auto got = TRY(read(out, size));
            if (got == 0) {
                return fail("unexpected end of file");
            }
            out += got;
            size -= got;
        }
        return {};
    }

private:
    int m_fd;
    std::uint64_t m_limit;
    std::uint64_t m_counted = 0;
    lzma_stream m_stream = LZMA_STREAM_INIT;
    unsigned char m_input[65536];
    // The end of the compressed file; m_finished is the end of the decoded stream, which can come
    // while input is still left.
    bool m_input_ended = false;
    bool m_finished = false;
};

// ---- The tar reader ----

constexpr std::size_t s_extension_limit = 65536;

// A tar text field ends at a NUL or at its full width, so a name of exactly 100 bytes has no NUL
// and the scan must stop at size.
std::string field_text(unsigned char const* field, std::size_t size) {
    std::size_t length = 0;
    while (length < size && field[length] != 0) {
        ++length;
    }
    return std::string(reinterpret_cast<char const*>(field), length);
}

// Reads octal digits after optional spaces, with just NULs or spaces behind them: "0000644" and a
// NUL give 420. A blank field gives 0.
Result<std::uint64_t> number_field(unsigned char const* field, std::size_t size) {
    if ((field[0] & 0x80) != 0) {
        // Base-256, for sizes past the octal field.
        std::uint64_t value = field[0] & 0x7f;
        for (std::size_t i = 1; i < size; ++i) {
            // If any of the top eight bits is in use, the next shift would lose it, so a number
            // beyond 64 bits fails instead of wrapping.
            if (value >> 56) {
                return fail("corrupt tar header");
            }
            value = (value << 8) | field[i];
        }
        return value;
    }
    std::uint64_t value = 0;
    std::size_t i = 0;
    while (i < size && field[i] == ' ') {
        ++i;
    }
    for (; i < size && field[i] >= '0' && field[i] <= '7'; ++i) {
        // Times eight needs three free bits at the top; this stops as soon as one of the top four
        // is set. The widest field read here, 12 bytes, reaches 36 bits at most.
        if (value >> 60) {
            return fail("corrupt tar header");
        }
        value = value * 8 + (field[i] - '0');
    }
    // The digit loop stops at the first other character, so a stray 8 or letter is caught here.
    for (; i < size; ++i) {
        if (field[i] != 0 && field[i] != ' ') {
            return fail("corrupt tar header");
        }
    }
    return value;
}

// Windows reserves these names in every folder and with any extension, so just the part before the
// first dot counts, in either case: "nul.tar.gz" is compared as "NUL".
bool is_device_stem(std::string const& part) {
    std::string stem = part.substr(0, part.find('.'));
    for (auto& c : stem) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
        if (stem == device) {
            return true;
        }
    }
    for (std::string_view prefix : {"COM", "LPT"}) {
        // COM1 to COM9 and LPT1 to LPT9; COM0 and COM10 are ordinary names.
        if (stem.size() == 4 && stem.starts_with(prefix) && stem[3] >= '1' && stem[3] <= '9') {
            return true;
        }
        // Windows also takes the superscript digits one, two and three as port numbers; these are
        // their UTF-8 bytes.
        for (std::string_view superscript : {"\xc2\xb9", "\xc2\xb2", "\xc2\xb3"}) {
            if (stem == std::string(prefix) + std::string(superscript)) {
                return true;
            }
        }
    }
    return false;
}

// The entry's place below `staging`, or nothing when the path may not be there.
std::optional<fs::path> place_of(std::string const& path, fs::path const& staging) {
    // An absolute path is refused, not made relative; appended to staging with the path operator,
    // it would replace it.
    if (!base::is_valid_utf8(path) || path.starts_with('/')) {
        return std::nullopt;
    }
    fs::path out = staging;
    std::size_t start = 0;
    // start runs one past the end to mark that the last part is done. "a//./b/" has the parts a,
    // nothing, ".", b and nothing, and lands at a/b; an empty path gives staging itself.
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        start = slash == std::string::npos ? path.size() + 1 : slash + 1;
        if (part.empty() || part == ".") {
            continue;
        }
        // ".." would climb out of staging, and Windows gives backslash and colon a meaning and
        // drops a space or dot at the end of a name. The length 3 keeps the NUL in the set, where
        // a plain literal would stop. part is not empty here, so back() is valid.
        if (part == ".." || part.find_first_of(std::string("\\:\0", 3)) != std::string::npos || part.back() == ' ' ||
            part.back() == '.' || is_device_stem(part)) {
            return std::nullopt;
        }
        out /= part;
    }
    return out;
}

// PAX records: "{length} {key}={value}\n".
Result<std::optional<std::string>> read_pax(std::string_view body, bool global) {
    std::optional<std::string> path;
    while (!body.empty()) {
        std::size_t space = body.find(' ');
        if (space == std::string_view::npos || space == 0) {
            return fail("a malformed tar PAX record");
        }
        std::size_t length = 0;
        for (char c : body.substr(0, space)) {
            // A length beyond the body cannot be right, and stopping at once also keeps the
            // multiplication from overflowing.
            if (c < '0' || c > '9' || length > body.size()) {
                return fail("a malformed tar PAX record");
            }
            length = length * 10 + static_cast<std::size_t>(c - '0');
        }
        // The length covers the whole record with its own digits, the space and the newline: "12
        // path=a/b" and a newline are 12 bytes. The first test also keeps the subtraction below
        // from going under zero.
        if (length <= space + 1 || length > body.size() || body[length - 1] != '\n') {
            return fail("a malformed tar PAX record");
        }
        std::string_view record = body.substr(space + 1, length - space - 2);
        body.remove_prefix(length);
        std::size_t equals = record.find('=');
        if (equals == std::string_view::npos) {
            return fail("a malformed tar PAX record");
        }
        std::string key(record.substr(0, equals));
        // An unreadable key becomes an empty one, which matches nothing below and ends in the last
        // failure.
        if (!base::is_valid_utf8(key)) {
            key.clear();
        }
        std::string_view value = record.substr(equals + 1);
        // Times, owners and comments change neither where a file goes nor what is in it, and
        // linkpath matters just for links, which read_tar refuses.
        constexpr std::array<std::string_view, 9> ignored{"uid",   "gid",   "mtime",   "atime",   "ctime",
                                                          "uname", "gname", "comment", "linkpath"};
        if (std::find(ignored.begin(), ignored.end(), key) != ignored.end()) {
            continue;
        }
        if (key == "path") {
            // A global record holds for the entries that follow it, and a single path cannot fit
            // them all.
            if (global) {
                return fail("a global tar PAX path");
            }
            // With several path records in one header, the last one wins.
            path = std::string(value);
            continue;
        }
        // Other keys fail instead of being skipped, since one like "size" would change how the
        // next entry must be read.
        return fail("a tar PAX record {}", base::quoted_text(key));
    }
    return path;
}

Result<void> write_file(CountingReader& source, fs::path const& place, std::uint64_t size, std::uint64_t mode) {
    std::error_code error;
    // An archive may list a file without an entry for its folder. A folder that already exists is
    // not an error here.
    fs::create_directories(place.parent_path(), error);
    if (error) {
        return fail("{}: {}", place.parent_path().string(), error.message());
    }
    // O_TRUNC lets a later entry with the same path replace the earlier contents, and O_NOFOLLOW
    // makes the open fail if the last part is a link.
    base::UniqueFd file(::open(place.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!file) {
        return fail(base::path_error(place, errno));
    }
    unsigned char buffer[8192];
    while (size > 0) {
        std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof buffer));
        TRY(source.read_exact(buffer, chunk));
        for (std::size_t written = 0; written < chunk;) {
            ssize_t put = ::write(file.get(), buffer + written, chunk - written);
            if (put < 0 && errno != EINTR) {
                return fail(base::path_error(place, errno));
            }
            // A short write moves on by what was taken; an interrupted one adds 0 and is tried
            // again.
            written += put > 0 ? static_cast<std::size_t>(put) : 0;
        }
        size -= chunk;
    }
    // Keeps the execute bits and the read bits of group and others, and gives the owner read and
    // write: 0777 becomes 0755 and 0644 stays 0644. Set-user-ID and the like are dropped. Unlike
    // the mode given to open, this is not cut by the umask.
    if (::fchmod(file.get(), static_cast<mode_t>((mode & 0155) | 0600)) != 0) {
        return fail(base::path_error(place, errno));
    }
    return {};
}

Result<void> skip_padding(CountingReader& source, std::uint64_t size) {
    // Bodies are filled up to whole 512-byte blocks: 700 bytes need 324 more, and 1024 need none
    // thanks to the outer remainder.
    std::size_t padding = static_cast<std::size_t>((512 - size % 512) % 512);
    unsigned char buffer[512];
    return source.read_exact(buffer, padding);
}

// Walks the archive one 512-byte header at a time. Extension entries just leave a name in pending,
// which the next file or folder uses up. Body and padding must be read to the last byte for each
// entry, or the next header would start in the wrong place.
Result<void> read_tar(CountingReader& source, fs::path const& staging) {
    std::optional<std::string> pending;
    unsigned char header[512];
    for (;;) {
        // One byte is tried alone, so that a stream ending between entries is a normal end, while
        // one ending inside a header fails in read_exact.
        auto got = TRY(source.read(header, 1));
        if (got == 0) {
            break;
        }
        TRY(source.read_exact(header + 1, 511));
        // The first all-zero block ends the archive. This must come before the checksum test,
        // where such a block would count as corrupt: its field reads 0, but its sum is 8 spaces of
        // 32, or 256.
        if (std::all_of(header, header + 512, [](unsigned char b) { return b == 0; })) {
            break;
        }
        std::uint64_t checksum = TRY(number_field(header + 148, 8));
        std::uint64_t sum = 0;
        for (std::size_t i = 0; i < 512; ++i) {
            // The checksum is defined with its own eight bytes taken as spaces.
            sum += (i >= 148 && i < 156) ? ' ' : header[i];
        }
        if (sum != checksum) {
            return fail("corrupt tar header");
        }
        std::uint64_t size = TRY(number_field(header + 124, 12));
        std::uint64_t mode = TRY(number_field(header + 100, 8));
        char type = static_cast<char>(header[156]);
        if (type == 'L' || type == 'K' || type == 'g' || type == 'x') {
            // Tested before the body is allocated, because the size comes from the header. Exactly
            // 65536 bytes still pass.
            if (size > s_extension_limit) {
                return fail("a tar extension entry of {} bytes, over {}", size, s_extension_limit);
            }
            std::string body(static_cast<std::size_t>(size), '\0');
            TRY(source.read_exact(reinterpret_cast<unsigned char*>(body.data()), body.size()));
            TRY(skip_padding(source, size));
            if (type == 'L') {
                // The GNU long name normally ends in a NUL that its size includes; without one the
                // whole body is the name. A K entry, a long link name, is read just to get past
                // it.
                pending = body.substr(0, body.find('\0'));
            } else if (type == 'g' || type == 'x') {
                auto path = TRY(read_pax(body, type == 'g'));
                // A PAX header without a path leaves a name from an earlier extension entry in
                // place.
                if (path) {
                    pending = std::move(path);
                }
            }
            continue;
        }
        std::string path;
        if (pending) {
            path = std::move(*pending);
            // Moving the string out leaves the optional set, so without this the name would be
            // used again for the next entry.
            pending.reset();
        } else {
            // Only a POSIX ustar header has a prefix field; GNU headers keep times there.
            bool ustar = std::memcmp(header + 257, "ustar\0", 6) == 0 && std::memcmp(header + 263, "00", 2) == 0;
            std::string prefix = ustar ? field_text(header + 345, 155) : "";
            // A prefix "a/b" and a name "c" give "a/b/c". Both fields may fill their whole width.
            path = prefix.empty() ? field_text(header, 100) : prefix + "/" + field_text(header, 100);
        }
        // For messages alone; the raw bytes go to place_of, which refuses a path that is not
        // UTF-8.
        std::string shown = base::utf8_lossy(path);
        // A NUL type is the older mark for a regular file. Links are never created, and place_of
        // depends on that: it judges the text of a path, not what is on disk.
        if (type != '0' && type != '\0' && type != '5') {
            return fail("{} is not a file or folder", shown);
        }
        auto place = place_of(path, staging);
        if (!place) {
            return fail("{} is not a plain path inside the folder", shown);
        }
        if (type == '5') {
            std::error_code error;
            fs::create_directories(*place, error);
            if (error) {
                return fail("{}: {}", place->string(), error.message());
            }
            // A folder has no body; any bytes its header declares are passed over.
            for (std::uint64_t left = size; left > 0;) {
                unsigned char skipped[512];
                std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, sizeof skipped));
                TRY(source.read_exact(skipped, chunk));
                left -= chunk;
            }
            TRY(skip_padding(source, size));
            continue;
        }
        TRY(write_file(source, *place, size, mode));
        TRY(skip_padding(source, size));
    }
    // Reached from both ends of the loop; a name still waiting means that the archive stopped
    // right after an extension entry.
    if (pending) {
        return fail("a long name with no entry after it");
    }
    return {};
}

}  // namespace

// The limit applies to the decoded tar stream, headers and padding included, not just to file
// contents. After a failure, whatever was written stays in staging for the caller to deal with.
SdkResult<void> unpack_tar_xz(std::string_view asset, int fd, fs::path const& staging, std::uint64_t limit) {
    CountingReader source(fd, limit);
    auto unpacked = [&]() -> Result<void> {
        TRY(source.start());
        return read_tar(source, staging);
    }();
    if (!unpacked) {
        // The count decides, not the message: passing the limit ends as an ordinary read failure
        // somewhere inside read_tar.
        if (source.counted() > limit) {
            return tl::unexpected(SdkError{SdkError::Kind::TooLarge, {std::string(asset), std::to_string(limit)}, {}});
        }
        return tl::unexpected(SdkError{SdkError::Kind::DamagedArchive, {std::string(asset), unpacked.error()}, {}});
    }
    return {};
}

// ---- sdk_unpack ----

SdkResult<void> sdk_unpack(SdkIndex const& index, std::string_view asset, fs::path const& archive,
                           fs::path const& destination, std::uint64_t limit) {
    // The lock file sits beside destination and is left there afterwards, so that later callers
    // lock the same file. The lock is held as long as this descriptor is open.
    fs::path lock_path = destination.string() + ".lock";
    base::UniqueFd lock(::open(lock_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    if (!lock) {
        return tl::unexpected(io_error(lock_path.string(), errno));
    }
    for (int attempt = 0;; ++attempt) {
        // Does not block, so that a busy folder is reported after 20 tries 50 ms apart, about a
        // second, instead of waiting without end.
        if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
            break;
        }
        // Saved at once, because the sleep and the string building below may change errno.
        int error = errno;
        if (error == EWOULDBLOCK) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (attempt + 1 == 20) {
                return tl::unexpected(SdkError{SdkError::Kind::Busy, {destination.string()}, {}});
            }
            continue;
        }
        if (error == ENOLCK || error == EOPNOTSUPP) {
            return tl::unexpected(SdkError{SdkError::Kind::NoFileLocks, {destination.string()}, {}});
        }
        return tl::unexpected(io_error(lock_path.string(), error));
    }
    struct stat status {};
    // Checked under the lock, since another program may have finished this very folder while we
    // waited. lstat also counts a dangling link as existing.
    if (::lstat(destination.c_str(), &status) == 0) {
        return tl::unexpected(SdkError{SdkError::Kind::AlreadyExists, {destination.string()}, {}});
    }
    base::UniqueFd file(::open(archive.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) {
        return tl::unexpected(io_error(archive.string(), errno));
    }
    auto listed = TRY(find_asset(index, asset));
    base::Hasher hasher(base::DigestKind::Sha256);
    std::uint64_t counted = 0;
    std::vector<char> buffer(65536, '\0');
    // Asks for at most one byte more than listed, which is enough to notice a longer file without
    // reading it all: with 3 listed, counting stops at 4.
    while (counted <= listed.size) {
        std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), listed.size + 1 - counted));
        ssize_t got = ::read(file.get(), buffer.data(), wanted);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return tl::unexpected(io_error(std::string(asset), errno));
        }
        if (got == 0) {
            break;
        }
        hasher.update(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        counted += static_cast<std::uint64_t>(got);
    }
    // Tested before the digest, so that a download cut short is reported by its size.
    if (counted != listed.size) {
        return tl::unexpected(SdkError{
            SdkError::Kind::SizeMismatch, {std::to_string(listed.size), std::to_string(counted), std::string(asset)}, {}});
    }
    if (hasher.finish_hex() != listed.sha256) {
        return tl::unexpected(SdkError{SdkError::Kind::ChecksumMismatch, {std::string(asset)}, {}});
    }
    // An asset such as surface.json is listed with codec none and holds nothing to unpack.
    if (listed.codec != Codec::Xz) {
        return tl::unexpected(SdkError{SdkError::Kind::DamagedArchive, {std::string(asset), "not an archive"}, {}});
    }
    // Rewinds the same descriptor instead of opening the path again, so that what is unpacked is
    // the file just hashed even if the path now leads elsewhere.
    if (::lseek(file.get(), 0, SEEK_SET) != 0) {
        return tl::unexpected(io_error(archive.string(), errno));
    }
    fs::path staging = destination.string() + ".partial";
    // Left over from a run that did not finish; holding the lock means that no other caller of
    // this function is still filling it. lstat makes a link be removed itself and not followed.
    if (::lstat(staging.c_str(), &status) == 0) {
        std::error_code error;
        if (S_ISDIR(status.st_mode)) {
            fs::remove_all(staging, error);
        } else {
            fs::remove(staging, error);
        }
        if (error) {
            return tl::unexpected(io_error(staging.string(), error.value()));
        }
    } else if (errno != ENOENT) {
        return tl::unexpected(io_error(staging.string(), errno));
    }
    // Fails if something has appeared at that path since, so unpacking starts in a new, empty
    // folder.
    if (::mkdir(staging.c_str(), 0777) != 0) {
        return tl::unexpected(io_error(staging.string(), errno));
    }
    // A failure here leaves the staging folder behind, and the next call for this destination
    // clears it.
    TRY(unpack_tar_xz(asset, file.get(), staging, limit));
    // Staging has the same parent as destination, so this is one step: destination appears with
    // everything in it or not at all.
    if (::rename(staging.c_str(), destination.c_str()) != 0) {
        return tl::unexpected(
            SdkError{SdkError::Kind::MoveFailed, {destination.string(), base::system_error_text(errno)}, {}});
    }
    return {};
}

// ---- mark_installed ----

Result<void> mark_installed(fs::path const& folder) {
    // The marker is an empty regular file. If it is already there nothing is touched, so calling
    // this again does no harm.
    fs::path marker = folder / ".installed";
    struct stat status {};
    if (::lstat(marker.c_str(), &status) == 0) {
        if (S_ISREG(status.st_mode) && status.st_size == 0) {
            return {};
        }
        // A file with contents, or a link, is replaced; unlink takes away the link and not its
        // target. ENOENT means that it is already gone, which is just as good.
        if (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode)) {
            if (::unlink(marker.c_str()) != 0 && errno != ENOENT) {
                return fail(base::path_error(marker, errno));
            }
        } else {
            return fail("{} is not a regular file", marker.string());
        }
    } else if (errno != ENOENT) {
        return fail(base::path_error(marker, errno));
    }
    // O_EXCL creates the marker just when nothing is there, so something put there since the check
    // above is not opened or changed.
    base::UniqueFd file(::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (file) {
        return {};
    }
    if (errno != EEXIST) {
        return fail(base::path_error(marker, errno));
    }
    // Another program made it first. That counts as success if it is the same empty regular file
    // this would have made.
    if (::lstat(marker.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size != 0) {
        return fail("{} is not an empty regular file", marker.string());
    }
    return {};
}

}  // namespace varneth::mod_package::native
