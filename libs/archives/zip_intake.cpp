#include "archives/zip_intake.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <limits>
#include <vector>

#include "base/files.hpp"
#include "base/text.hpp"

namespace varneth::archives {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t k_digital_signature = 0x05054b50;

using Bytes = std::span<std::uint8_t const>;

// Reads `size` bytes at `position` of the source, all of them or an error.
using ReadAt = std::function<Result<std::string>(std::uint64_t position, std::uint64_t size)>;

// What the checks read of a source: its bytes from `base` to the end, the central
// directory and end records among them, and the bytes in front of the archive.
struct CheckedTail {
    std::string buffer;
    std::uint64_t base = 0;
    std::uint64_t prefix = 0;
};

// The checked bytes from the absolute position `at` on.
Bytes tail_bytes_of(CheckedTail const& checked, std::uint64_t at) {
    return Bytes(reinterpret_cast<std::uint8_t const*>(checked.buffer.data()), checked.buffer.size())
        .subspan(static_cast<std::size_t>(at - checked.base));
}

Result<CheckedTail> check_source(std::uint64_t length, ReadAt const& read_at) {
    std::uint64_t tail_position = length > k_zip_tail_size ? length - k_zip_tail_size : 0;
    auto tail = TRY(read_at(tail_position, length - tail_position));
    auto tail_bytes = Bytes(reinterpret_cast<std::uint8_t const*>(tail.data()), tail.size());
    auto record = TRY(find_end_record(tail_bytes, tail_position));
    auto place = TRY(check_end_record(record));
    if (record.marked) {
        // Both counts of the 22-byte record read 0xFFFF, so the archive reader takes
        // them from the ZIP64 record, whose values were just checked.
        std::fill_n(tail.begin() + static_cast<std::ptrdiff_t>(record.end_record_index + 8), 4, '\xFF');
    }
    CheckedTail checked{std::move(tail), tail_position, place.prefix};
    if (place.start < tail_position) {
        auto front = TRY(read_at(place.start, tail_position - place.start));
        checked.buffer.insert(0, front);
        checked.base = place.start;
    }
    auto directory = Bytes(reinterpret_cast<std::uint8_t const*>(checked.buffer.data()), checked.buffer.size())
                         .subspan(place.start - checked.base, record.directory_size);
    auto signature = TRY(walk_central_directory(directory, record.entries));
    if (signature > 0) {
        // The archive reader counts a signature record after the headers as bytes no
        // header accounts for and calls the archive inconsistent. It is served a
        // central directory that ends at the last header instead: the record stays
        // where it is, between the headers and the end record, unread.
        auto patch = [&](std::uint64_t at, std::uint64_t value, int width) {
            for (int i = 0; i < width; ++i) {
                checked.buffer[static_cast<std::size_t>(at - checked.base) + static_cast<std::size_t>(i)] =
                    static_cast<char>((value >> (8 * i)) & 0xFF);
            }
        };
        std::uint64_t size = record.directory_size - signature;
        auto end_record = tail_position + record.end_record_index;
        if (read_little_endian(tail_bytes_of(checked, end_record + 12), 0, 4) != 0xFFFFFFFF) patch(end_record + 12, size, 4);
        if (record.kind == EndRecord::Kind::Zip64) patch(record.end_position + 40, size, 8);
    }
    return checked;
}

// The archive as the archive reader sees it: the source from the archive's first byte
// (past any stub in front of it), its central directory and end records served from
// the checked bytes in memory and only entry data read from the source itself. A file
// is read through the descriptor that was checked, so a file renamed over the path
// after the checks is never read.
class TailReader final : public ZipSource {
public:
    TailReader(base::UniqueFd fd, std::uint64_t length, CheckedTail checked)
        : m_fd(std::move(fd)), m_length(length), m_checked(std::move(checked)) {}

    std::uint64_t length() const override { return m_length - m_checked.prefix; }

    Result<std::size_t> read_at(std::uint64_t position, std::span<char> out) override {
        if (position > std::numeric_limits<std::uint64_t>::max() - m_checked.prefix) {
            return fail("i/o error: ZIP position is out of range");
        }
        std::uint64_t at = position + m_checked.prefix;
        if (at >= m_checked.base) {
            std::uint64_t from = at - m_checked.base;
            auto count = std::min<std::uint64_t>(out.size(), m_checked.buffer.size() - from);
            std::copy_n(m_checked.buffer.data() + from, count, out.data());
            return static_cast<std::size_t>(count);
        }
        return read_file_at(m_fd.get(), out.data(), std::min<std::uint64_t>(out.size(), m_checked.base - at), at);
    }

private:
    base::UniqueFd m_fd;
    std::uint64_t m_length;
    CheckedTail m_checked;
};

// The archive reader over checked bytes. Its own refusals keep the prefix every
// refusal of an archive has; a source that could not be read already says so.
Result<std::shared_ptr<ZipArchive>> worded_refusal(Result<std::shared_ptr<ZipArchive>> opened) {
    if (!opened && !opened.error().starts_with("i/o error: ")) {
        return invalid_zip(opened.error());
    }
    return opened;
}

}  // namespace

Result<DirectoryPlace> check_end_record(EndRecord const& record) {
    if (record.entries > k_zip_entry_limit) {
        return invalid_zip("ZIP entry count exceeds the 100000-entry limit");
    }
    if (record.directory_size > k_zip_directory_limit) {
        return invalid_zip("ZIP central directory size exceeds the 64 MiB limit");
    }
    if (record.directory_size < k_central_header_size * record.entries) {
        return invalid_zip("ZIP central directory size does not match its entry count");
    }
    if (record.end_position < record.directory_size) {
        return invalid_zip("invalid ZIP central directory offset");
    }
    std::uint64_t start = record.end_position - record.directory_size;
    if (start < record.directory_offset) {
        return invalid_zip("invalid ZIP central directory offset");
    }
    std::uint64_t prefix = start - record.directory_offset;
    if (record.kind == EndRecord::Kind::Zip64 && prefix != record.prefix) {
        return invalid_zip("invalid ZIP central directory offset");
    }
    return DirectoryPlace{start, prefix};
}

Result<std::uint64_t> walk_central_directory(Bytes directory, std::uint64_t entries) {
    std::size_t at = 0;
    for (std::uint64_t entry = 0; entry < entries; ++entry) {
        auto header = read_central_header(directory, at);
        if (!header) {
            auto fault = header.error();
            return invalid_zip(fault == CentralHeaderFault::Truncated     ? "truncated ZIP central directory header"
                               : fault == CentralHeaderFault::NoSignature ? "invalid ZIP central directory header"
                                                                          : "ZIP entry exceeds the central directory size");
        }
        at += header->size();
    }
    std::size_t left = directory.size() - at;
    if (left == 0 ||
        (left >= 6 && read_little_endian(directory, at, 4) == k_digital_signature &&
         left == read_little_endian(directory, at + 4, 2) + 6)) {
        return left;
    }
    return invalid_zip("ZIP central directory size does not match its entries");
}

Result<std::shared_ptr<ZipArchive>> open_zip_checked(fs::path const& path) {
    // Never waits on a FIFO or a device named as an archive: only a regular file opens.
    auto opened = base::open_regular_file(path, FailureText::ReasonOnly);
    if (!opened) {
        return fail("i/o error: {}", opened.error());
    }
    return open_zip_checked(std::move(*opened));
}

Result<std::shared_ptr<ZipArchive>> open_zip_checked(base::UniqueFd fd) {
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        return fail("i/o error: {}", base::system_error_text(errno));
    }
    auto read_at = [&](std::uint64_t position, std::uint64_t size) -> Result<std::string> {
        std::string bytes(size, '\0');
        std::uint64_t done = 0;
        while (done < size) {
            done += TRY(read_file_at(fd.get(), bytes.data() + done, size - done, position + done));
        }
        return bytes;
    };
    auto length = static_cast<std::uint64_t>(status.st_size);
    auto checked = TRY(check_source(length, read_at));
    return worded_refusal(ZipArchive::open_source(std::make_shared<TailReader>(std::move(fd), length, std::move(checked))));
}

Result<std::shared_ptr<ZipArchive>> open_zip_checked_bytes(std::string bytes) {
    auto read_at = [&](std::uint64_t position, std::uint64_t size) -> Result<std::string> {
        return bytes.substr(static_cast<std::size_t>(position), static_cast<std::size_t>(size));
    };
    auto checked = TRY(check_source(bytes.size(), read_at));
    // The archive reader is served the checked bytes (their counts marked, a signature
    // record left out of the directory) behind the entry data, from the archive's
    // first byte on.
    bytes.resize(static_cast<std::size_t>(checked.base));
    bytes += checked.buffer;
    bytes.erase(0, static_cast<std::size_t>(checked.prefix));
    return worded_refusal(ZipArchive::open_bytes(std::move(bytes)));
}

std::string entry_error_text(fs::path const& archive, std::string_view entry, std::string_view error) {
    return fmt::format("{}: {}: {}", base::utf8_lossy(archive.native()), entry, error);
}

}  // namespace varneth::archives
